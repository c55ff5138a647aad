// Figure document: construction, opening from a file, an archive member or
// a container, new documents, names, changed state and page settings.
#include "engine/document/figdoc/gfile.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile_hooks.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/figures/fig_attr.h"
#include "platform/files.h"
#include "platform/process.h"

using gfile_detail::kDefaultPageSettings;

namespace {

// Turns a file, an archive member or a stretch of a container into a page table and the state
// around it. Both ways of opening let ReadDirectory check the bytes, take over its table only when
// it is accepted, and then register the document through the hooks. The constructors fall back to
// an empty document when opening fails, so their callers see no error code. The hooks and the
// selected archive kind are shared by the whole process, and opening a form archive has to put the
// kind back.
FigureDocHooks& Hooks() {
    static FigureDocHooks hooks;
    return hooks;
}

// The work file of the entry layer taken from the library carries the
// process id, so two documents never share it.
std::string MapWorkName(const char* name) {
    std::string n = name ? name : "";
    // Process 1234 gets KFX1234.WRK in the working folder. The comparison is exact, so a name in
    // other case or with a path passes through unchanged.
    if (n == "KFX.WRK") return gfile_detail::WorkFolder() + "KFX" + std::to_string(qrx::ProcessId()) + ".WRK";
    return n;
}

// OLE class of embedded documents.
constexpr const char* kEmbeddedClassName = "QRXVIEW";

}  // namespace

// Replaces the whole set. Documents keep no copy, so one registered under an earlier set is
// revoked through the hooks in place at that time.
void SetFigureDocHooks(FigureDocHooks hooks) { Hooks() = std::move(hooks); }
const FigureDocHooks& GetFigureDocHooks() { return Hooks(); }

// ---- construction ----------------------------------------------------------

void GFILE_DATA::Init(qrx::Hwnd owner) {
    owner_ = owner;
    pages_.clear();
    current_ = -1;
    objectCounter_ = 0;
    oleDoc_ = 0;
    state_ = 0;
    split_ = false;
    std::memcpy(settings_, kDefaultPageSettings, sizeof settings_);
    CreateMissingAttrDefaults();
    LoadAttrDefaultsFromSettings();
}

GFILE_DATA::GFILE_DATA(qrx::Hwnd owner, const char* name, int pageIndex, const char* archive, const char* member,
                       bool kfy) {
    Init(owner);
    const std::string n = MapWorkName(name);
    if (pageIndex < 0) {
        mode_ = MODE_OWN_FILE;
        NewDocument(n.c_str(), 0);
    } else if (Open(n.c_str(), pageIndex, archive, member, kfy) != 0) {
        // NewDocument leaves mode_ alone, so after a failed archive open the empty document keeps
        // the archive mode and with it the number of figure lists.
        NewDocument(n.c_str(), 0);
    }
}

GFILE_DATA::GFILE_DATA(qrx::Hwnd owner, const char* name, const char* container, int handle, int mode) {
    Init(owner);
    mode_ = mode < 1 ? MODE_EMBEDDED_FORM : mode;
    if (!container || !*container) {
        // "KFM" holds no dot, so NewDocument takes it as an extension and looks for a free name
        // from NONAME00.KFM on.
        NewDocument("KFM", 0);
    } else if (OpenEmbedded(MapWorkName(name).c_str(), container, handle, mode) != 0) {
        NewDocument("KFM", 0);
    }
}

GFILE_DATA::~GFILE_DATA() {
    DeleteTempPages();
    // Released by hand because members are otherwise destroyed only after this body, which would
    // be after the revoke.
    lists_.reset();
    if (oleDoc_ && Hooks().revokeClientDoc) Hooks().revokeClientDoc(oleDoc_);
}

void GFILE_DATA::RegisterClientDoc(const char* className, const std::string& docName) {
    // A document holds one registration at most: the old one goes before the new one is made.
    // Without a register hook oleDoc_ becomes 0, which also keeps the destructor from revoking.
    if (oleDoc_ && Hooks().revokeClientDoc) Hooks().revokeClientDoc(oleDoc_);
    oleDoc_ = Hooks().registerClientDoc ? Hooks().registerClientDoc(className, docName) : 0;
}

void GFILE_DATA::LogRead(const char* what, long value) const {
    if (!IsDbgLogOn()) return;
    char line[300];
    std::snprintf(line, sizeof line, "figure document %s: %s = %ld", docName_.c_str(), what, value);
    WriteDbgLog(line);
}

int GFILE_DATA::FailRead(const char* what, long value) {
    // Added to the word rather than assigned, so error bits already set survive.
    FioError |= FIO_SHORT_READ;
    LogRead(what, value);
    return -1;
}

// ---- opening ---------------------------------------------------------------

int GFILE_DATA::Open(const char* name, int pageIndex, const char* archive, const char* member, bool kfy) {
    DeleteTempPages();
    split_ = false;
    splitPath_.clear();
    docName_ = name ? name : "";
    state_ = STATE_OWN_FILE;

    int h = -1;
    int64_t base = 0;
    int64_t avail = 0;
    if (archive) {
        mode_ = kfy ? MODE_ARCHIVE_FORM : MODE_ARCHIVE_ENTRY;
        container_ = archive;
        // Must precede the look-up, which works on the selected kind. Each way out of Open from
        // here on selects the entry kind again.
        if (kfy) SelectArchiveKind(ARCHIVE_KIND_FORM);
        int memberSize = 0;
        int found = ArchiveFindMember(archive, member ? member : "", &memberSize);
        // The result has three meanings: 0 or less is no member, ARCHIVE_IN_SPLIT_FILE is a
        // marker, and other values are the byte offset of the body. The marker must therefore be
        // tested before the value serves as an offset.
        if (found <= 0) {
            SelectArchiveKind(ARCHIVE_KIND_ENTRY);
            return -1;
        }
        if (found == ARCHIVE_IN_SPLIT_FILE) {
            split_ = true;
            // The last look-up's split path is process-wide; keep our own.
            splitPath_ = ArchiveSplitFilePath();
            base = kSplitHeaderSize;
            h = FioOpenRead(splitPath_.c_str());
        } else {
            base = found;
            h = ArchiveOpen(archive);
        }
        if (h < 0) {
            SelectArchiveKind(ARCHIVE_KIND_ENTRY);
            return -1;
        }
        avail = FioFileSize(h) - base;
        // Keeps the directory check inside the member. With a file of 10000 bytes and a member of
        // 1500 at 4000, 6000 bytes remain and are cut to 1500; otherwise page entries could reach
        // into the next member.
        if (memberSize >= 0 && memberSize < avail) avail = memberSize;
        // A plain assignment, which drops STATE_OWN_FILE for a member.
        state_ = STATE_PAGE_CHANGED;
    } else {
        mode_ = MODE_OWN_FILE;
        container_.clear();
        h = FioOpenRead(docName_.c_str());
        if (h < 0) return -1;
        avail = FioFileSize(h);
    }

    gfile_detail::DirectoryResult dir;
    if (avail > 0 && FioSeek(h, base, SEEK_SET) == base) {
        RecordReader in(h);
        dir = gfile_detail::ReadDirectory(in, base, avail, false);
    } else {
        // Fills the result as a failed directory read would, so both cases leave through the one
        // exit below.
        dir.damaged = true;
        dir.what = "size";
        dir.value = long(avail);
    }
    FioClose(h);
    if (!dir.ok) {
        fileHandle_ = -1;
        if (dir.damaged) FailRead(dir.what, dir.value);
        SelectArchiveKind(ARCHIVE_KIND_ENTRY);
        return -1;
    }
    // Bad page entries do not fail the opening; the other pages stay usable.
    for (int i : dir.damagedPages) LogRead("page entry beyond the bytes", i);
    fileHandle_ = h;
    version_ = dir.version;
    objectCounter_ = 0;
    pages_ = std::move(dir.pages);
    const int n = int(pages_.size());

    RegisterClientDoc(GetAppName(), split_ ? splitPath_ : docName_);

    // With three pages, index 3 appends a fourth and makes it current, while index 4 falls back to
    // page 0 below.
    if (pageIndex == n || n == 0) {
        // One page more, as AppendPages makes it (nothing is loaded to save).
        AppendEmptyEntries(1);
        current_ = int(pages_.size()) - 1;
        ResetPage();
    } else {
        current_ = (pageIndex > n || pageIndex < 0) ? 0 : pageIndex;
        if (LoadCurrentPage() != 0) ResetPage();  // an unreadable page shows empty; its source stays
    }
    // Done last, so that bits set while opening do not pass for an edit.
    state_ &= ~(STATE_PAGE_CHANGED | STATE_DOC_CHANGED);
    SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    return 0;
}

int GFILE_DATA::OpenEmbedded(const char* name, const char* container, int handle, int mode) {
    DeleteTempPages();
    docName_ = name ? name : "";
    state_ = STATE_OWN_FILE;
    split_ = false;
    splitPath_.clear();
    fileHandle_ = handle;
    mode_ = mode < 1 ? MODE_EMBEDDED_FORM : mode;
    container_ = container ? container : "";

    // No source at all counts as success: the name given is kept, and the constructor does not go
    // on to NewDocument.
    if (handle < 0) {
        MakeEmptyDocumentInPlace();
        return 0;
    }
    // The document starts where the caller left the handle, and page offsets are worked out from
    // this base.
    const int64_t base = FioTell(handle);
    const int64_t size = FioFileSize(handle);
    state_ = STATE_PAGE_CHANGED;
    gfile_detail::DirectoryResult dir;
    if (base >= 0 && size > base) {
        RecordReader in(handle);
        dir = gfile_detail::ReadDirectory(in, base, size - base, true);
    } else {
        dir.damaged = true;
        dir.what = "size";
        dir.value = long(size - base);
    }
    // The handle came from the caller, so it is not closed here, unlike in Open.
    if (!dir.ok) return dir.damaged ? FailRead(dir.what, dir.value) : -1;
    for (int i : dir.damagedPages) LogRead("page entry beyond the bytes", i);
    version_ = dir.version;
    objectCounter_ = 0;
    pages_ = std::move(dir.pages);

    RegisterClientDoc(kEmbeddedClassName, docName_);

    if (!pages_.empty()) {
        current_ = -1;
        ResetPage();  // lists to draw, none of them a page's yet
    } else {
        // A directory without pages gets one empty page, which is current at once.
        AppendEmptyEntries(1);
        current_ = 0;
        ResetPage();
    }
    state_ &= ~(STATE_PAGE_CHANGED | STATE_DOC_CHANGED);
    return 0;
}

// Differs from NewDocument in keeping docName_, so no NONAME search takes place.
void GFILE_DATA::MakeEmptyDocumentInPlace() {
    objectCounter_ = 0;
    current_ = 0;
    DeleteTempPages();
    ResetPage();
    AppendEmptyEntries(1);
    state_ = 0;
    version_ = kFigureFileVersion;
    RegisterClientDoc(GetAppName(), docName_);
}

int GFILE_DATA::NewDocument(const char* name, int extraPages) {
    std::string n = name ? name : "";
    // The search starts at the second character, so a leading dot does not count: ".KFM" and "KFM"
    // both lead to NONAME00.KFM, while "A.KFM" is kept as given.
    if (n.empty() || n.find('.', 1) == std::string::npos) {
        // No name of its own: the first free NONAMEnn with the extension given.
        std::string ext = (!n.empty() && n[0] == '.') ? n.substr(1) : n;
        char candidate[300] = "";
        for (int i = 0; i <= 99; ++i) {
            std::snprintf(candidate, sizeof candidate, "NONAME%02d.%s", i, ext.c_str());
            if (!qrx::FileExists(candidate)) break;
        }
        n = candidate;
    }
    if (extraPages < 0) extraPages = 0;
    objectCounter_ = 0;
    // The last page becomes current: extraPages 2 makes three entries and current_ 2.
    current_ = extraPages;
    DeleteTempPages();
    ResetPage();
    split_ = false;
    splitPath_.clear();
    docName_ = n;
    AppendEmptyEntries(extraPages + 1);
    state_ = 0;
    version_ = kFigureFileVersion;
    RegisterClientDoc(GetAppName(), docName_);
    return 0;
}

void GFILE_DATA::AppendEmptyEntries(int count) {
    // A default entry has offset 0 and size 0, the mark of a page never saved, so no page file is
    // needed for it.
    for (int i = 0; i < count; ++i) pages_.emplace_back();
}

// ---- names, state, settings ------------------------------------------------

std::string GFILE_DATA::NextObjectName() {
    char buf[32];
    // The counter restarts at 0 whenever a document is opened or made: ObjE0, ObjE1 and so on in
    // archive entries.
    std::snprintf(buf, sizeof buf, "Obj%c%d", mode_ == MODE_ARCHIVE_ENTRY ? 'E' : 'B', objectCounter_++);
    return buf;
}

std::string GFILE_DATA::GetClientDocName() const {
    if (mode_ == MODE_OWN_FILE) return docName_;
    // A member moved out of its archive is known by its split file, so this test comes before the
    // container.
    if (split_) return splitPath_;
    return container_;
}

void GFILE_DATA::SetChanged(bool changed) {
    if (changed)
        state_ |= STATE_PAGE_CHANGED | STATE_DOC_CHANGED;
    else
        state_ &= ~(STATE_PAGE_CHANGED | STATE_DOC_CHANGED);
}

void GFILE_DATA::GetPageSize(GPageSize& out) const {
    // Array index is setting number less one: settings 1 to 4 lie at 0 to 3.
    out.paper = settings_[0];
    out.orientation = settings_[1];
    out.width = settings_[2];
    out.height = settings_[3];
}

void GFILE_DATA::SetPageSize(const GPageSize& in) {
    settings_[0] = in.paper;
    settings_[1] = in.orientation;
    settings_[2] = in.width;
    settings_[3] = in.height;
    // Marks the document changed even when the values are the same; SetViewSettings compares
    // first.
    SetChanged(true);
}

void GFILE_DATA::GetViewSettings(GViewSettings& out) const {
    out.gridPitch = settings_[7];
    out.gridOriginX = settings_[5];
    out.gridOriginY = settings_[6];
    out.displayFlags = settings_[4];
}

void GFILE_DATA::SetViewSettings(const GViewSettings& in) {
    // Equal values return early, so confirming unchanged settings does not mark the page.
    if (settings_[7] == in.gridPitch && settings_[5] == in.gridOriginX && settings_[6] == in.gridOriginY &&
        settings_[4] == in.displayFlags)
        return;
    settings_[7] = in.gridPitch;
    settings_[5] = in.gridOriginX;
    settings_[6] = in.gridOriginY;
    settings_[4] = in.displayFlags;
    // How the page is looked at is no edit of the document: the page keeps
    // it while another is shown, and it goes into a save only beside an edit.
    state_ |= STATE_PAGE_CHANGED;
}
