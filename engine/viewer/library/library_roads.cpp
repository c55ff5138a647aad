// The library save and fill of the shown document.
#include "engine/viewer/library/library_roads.h"

#include <cstring>
#include <utility>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile_copy.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "engine/document/seals/seals.h"
#include "engine/library/containers/library_failure.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/notes/note_archive.h"
#include "engine/library/records/record_file.h"
#include "engine/library/records/record_import.h"
#include "engine/library/records/record_load.h"
#include "engine/library/tree/mtree.h"
#include "engine/setup/site/library_site.h"
#include "engine/setup/site/site_select.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/dde_client.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/write_operation.h"

namespace {

const std::string& Subtitle() {
    static const std::string s = qrx::SJ("「ポルナ台帳」への取り込み");
    return s;
}

int Tell(qrx::Hwnd window, const char* text, unsigned style = qrx::MB_OK) {
    return AppMessageBox(window, qrx::SJ(text).c_str(), Subtitle().c_str(), style);
}

// What a road did not find or could not read whole. Where the library lies
// comes from the unit settings read at the open: a file of those, or the
// library's own, that another's link kept from being read then or in this
// command leaves it unfound, not missing, and is said in its place. A read
// refused elsewhere in the run says nothing of it.
// The reads of the library command that runs.
const qrx::ReadRefusalWatch* g_commandReads = nullptr;

class CommandReads {
public:
    CommandReads() : outer_(std::exchange(g_commandReads, &reads_)) {}
    ~CommandReads() { g_commandReads = outer_; }
    CommandReads(const CommandReads&) = delete;
    CommandReads& operator=(const CommandReads&) = delete;

private:
    const qrx::ReadRefusalWatch reads_;
    const qrx::ReadRefusalWatch* outer_;
};

// The unit settings' reads and the command's own: what decides where the
// library lies and whether it was found.
qrx::ReadRefusalWatch LibraryReads() {
    qrx::ReadRefusalWatch reads = UnitSettingsReads();
    if (g_commandReads) reads.Add(*g_commandReads);
    return reads;
}

// text: CP932, the library file and its cause under it (library_failure.h).
int TellUnlessRefused(qrx::Hwnd window, const std::string& text) {
    const qrx::ReadRefusalWatch reads = LibraryReads();
    return AppMessageBox(window, reads.Met() ? reads.TakeText().c_str() : text.c_str(), Subtitle().c_str(), qrx::MB_OK);
}

// The objects one library command works on.
struct LibraryContext {
    MNote note;
    Tkdats items{300, 0, 20};
    VCnames names;
    TDicAry groups;
    std::string description;
    int32_t headWord = -1;
};

// The system folder as the command found it, set back on every way out.
class SystemFolderKeeper {
public:
    SystemFolderKeeper() : dir_(GetSystemDir()), file_(GetSystemFileName()) {}
    ~SystemFolderKeeper() {
        if (!changed_) return;
        SetSystemDir(dir_.c_str());
        SetSysPath(32, file_.c_str());
    }
    void Changed() { changed_ = true; }

private:
    std::string dir_;
    std::string file_;
    bool changed_ = false;
};

bool ReadSheetInto(SSDlib& lib, LibraryContext& c) {
    SSDSheet sheet;
    sheet.groups = &c.groups;
    sheet.names = &c.names;
    sheet.items = &c.items;
    sheet.note = &c.note;
    sheet.description = &c.description;
    const int r = lib.ReadSheet(sheet);
    c.headWord = sheet.headWord;
    lib.Close();
    return r == 0;
}

// The sheet library and the form in it, as the roads open them; messages
// for what is missing. The library stays open at the member.
bool OpenForm(qrx::Hwnd window, SSDlib& lib, std::string& title) {
    if (lib.ReadTitle(title) != 0) {
        TellUnlessRefused(window, LibraryNotReadText(lib.library));
        return false;
    }
    uint32_t size = 0;
    if (lib.FindMember(size) < 0) {
        TellUnlessRefused(window, MemberNotFoundText(lib.library));
        return false;
    }
    return true;
}

std::string SiteFolder(const TrnsGnbAttr& rec) {
    std::string f = rec.rootDir;
    AppendBackslashStr(f);
    if (!rec.siteDir.empty()) f += rec.siteDir + "\\";
    return f;
}

}  // namespace

void MergeItemValues(Tkdats& library, const Tkdats& document) {
    for (Tkdat& lib : library.items) {
        lib.flags &= ~ITEM_AS_LOADED;
        if (lib.flags & ITEM_NOT_ENTRY) continue;
        const Tkdat* doc = nullptr;
        for (const Tkdat& d : document.items) {
            if (!(d.flags & ITEM_NOT_ENTRY) && d.name == lib.name) {
                doc = &d;
                break;
            }
        }
        if (!doc) continue;
        const bool libTable = (lib.flags & ITEM_TABLE) != 0, docTable = (doc->flags & ITEM_TABLE) != 0;
        if (libTable && docTable)
            CopyItemValuesByName(lib, *doc);
        else if (!libTable && !docTable)
            lib.content = doc->content;
    }
}

void CopyItemValuesByName(Tkdat& library, const Tkdat& document) {
    Tarrys& to = library.table;
    const Tarrys& from = document.table;
    to.DeleteRow(-1);
    for (int c = 0; c < to.ColumnCount(); ++c) {
        for (int d = 0; d < from.ColumnCount(); ++d) {
            if (from.GetName(d, false) != to.GetName(c, false)) continue;
            const int rows = from.GetRowCount(d, false);
            // Of several namesakes the later one wins where both have cells.
            for (int j = 0; j < rows; ++j) to.SetCell(c, j, from.GetCell(d, j, false), false);
        }
    }
}

int ParseItemNameMap(MNote& note, VCnames& names, const std::string& text) {
    note.commonCount = 0;
    names.clear();
    if (text.empty()) return -2;
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\x01', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (size_t i = 1; i < fields.size(); i += 2) {
        VCname n(-1, 0, nullptr);
        n.SetName(fields[i].substr(0, qrx::SafeCutLength(fields[i], kVCnameTextMax)));
        const std::string comment = i + 1 < fields.size() ? fields[i + 1] : std::string();
        n.SetComment(comment.substr(0, qrx::SafeCutLength(comment, kVCnameTextMax)));
        names.push_back(std::move(n));
    }
    // Every name is kept: the note's list grows with them.
    note.SetCommonRecords(int(names.size()));
    note.commonCount = int(names.size());
    return 0;
}

int SaveLibraryFiles(qrx::Hwnd window, MNote& note, Tkdats& items, const VCnames& names) {
    if (SaveCommonRecords(note, items, names) != 0) {
        Tell(window, "共通ファイルのセーブができませんでした");
        return -1;
    }
    if (note.state & MNOTE_READ_ONLY) return 0;
    if (SaveIndividualRecord(note, items) != 0) {
        Tell(window, "個別ファイルのセーブができませんでした");
        return -1;
    }
    return 0;
}

std::vector<std::string> LibraryProgramArgs(const std::string& root, const std::string& site,
                                            const std::string& library, const std::string& form, int mode) {
    std::vector<std::string> args{"-R" + root, "-U" + site, "-L" + library, "-D" + form};
    if (mode == 0 || mode == 1) args.push_back("-K0");
    args.push_back("-v");
    return args;
}

void NotifyUnitProgram() {
    // "ZK" with its NUL, as a text item is handed over.
    qrx::DdePokeNotice("Rendak_Server", "Rendak", "ZUDATA", std::string_view("ZK", 3), 10000, 5000);
}

int SaveDocumentToLibrary(TGWinMain& view, const std::string& library, const std::string& form,
                          const std::string& siteName, const std::string& sender, int newSite, int mode) {
    const qrx::Hwnd window = view.Handle();
    const CommandReads command;
    SystemFolderKeeper keeper;
    SSDlib lib;
    lib.library = library;
    lib.member = form;
    int exists = SSDlib::Exists(library);
    // The first look follows the unit settings; a later one the folder chosen.
    qrx::ReadRefusalWatch reads = LibraryReads();
    while (exists < 0) {
        qrx::ShowMessageBox(window, reads.Met() ? reads.TakeText() : LibraryNotFoundText(library), "QrxWeb",
                            qrx::MB_OK);
        reads = qrx::ReadRefusalWatch();
        std::string folder = GetSystemDir();
        if (!ChooseFolder(window, folder, qrx::SJ("書類ライブラリ").c_str())) return -1;
        SetSystemDir(folder.c_str());
        keeper.Changed();
        exists = SSDlib::Exists(library);
    }
    std::string title;
    if (!OpenForm(window, lib, title)) return -1;

    TrnsGnbAttr rec;
    rec.newSite = uint8_t(newSite != 0);
    rec.libName = library;
    rec.libTitle = title;
    rec.formName = form;
    rec.siteName = siteName;
    rec.mode = mode >= 0 && mode <= 2 ? mode : 0;
    rec.comment = sender.empty() ? qrx::SJ("ポルナメールからのデータ")
                                 : qrx::SJ("ポルナメール(") + sender + qrx::SJ(")からのデータ");
    if (!RunSaveToSiteDialog(window, rec)) {
        lib.Close();
        return 0;
    }

    LibraryContext c;
    if (!ReadSheetInto(lib, c)) {
        TellUnlessRefused(window, SheetNotReadText(library));
        return -1;
    }
    c.note.ParseOptions();
    if (exists == 1) c.note.state |= MNOTE_LIBRARY_READ_ONLY;
    if (!c.description.empty()) c.note.state |= MNOTE_HAS_DESCRIPTION;
    if (Tkdats* shown = DocumentItems()) MergeItemValues(c.items, *shown);

    int result = 0;
    std::string key;
    if (rec.mode == 2) {
        result = SaveLibraryFiles(window, c.note, c.items, c.names);
        if (result == 0) StampSealsIntoRecord(c.note, -1, true);
    } else {
        // A second record in the same minute gets the next free minute, so
        // its archive members never replace the first one's.
        RecordSaveSwitches sw;
        sw.uniqueStamp = true;
        const std::string label = rec.mode == 0 ? "[F]" + rec.comment : rec.comment;
        std::string stamp;
        result = ImportRecordIntoNoteWith(sw, window, c.note, c.items, label.c_str(), -1, &stamp);
        if (result == 0) {
            StampSealsIntoRecord(c.note, 0, false);
            key = stamp.substr(0, 16);
        }
    }
    // The layers and attachments go with a record that was written, and
    // only then.
    if (result == 0) {
        const char* k = rec.mode == 2 ? nullptr : key.c_str();
        const bool stored = SaveDocumentToNote(view.DataDoc, c.note, k) == 0 &&
                            SaveFormToNote(view.FormDoc, c.note, k, rec.mode == 0) == 0 &&
                            SaveAttachmentsToNote(c.note, k) == 0;
        if (!stored) {
            Tell(window, "図面・添付ファイルのセーブができませんでした");
            result = -1;
        }
    }

    if (view.DataDoc && view.FormDoc && view.FormDoc->List1())
        view.DataDoc->LoadDataFigureSettings(*view.FormDoc->List1());
    if (view.DataDoc) view.BuildFieldLinks(view.DataDoc->GetCurrentPage());
    if (view.IsCreated()) view.Invalidate(true);

    if (result == 0) {
        NotifyUnitProgram();
        if (Tell(window, "指定の書式の取り込みを完了しました\n書類を「ポルナ台帳」で編集しますか",
                 qrx::MB_YESNO | qrx::MB_ICONQUESTION) == qrx::IDYES) {
            std::string program = GetSystemPath();
            AppendBackslashStr(program);
            program += "TALVEX.EXE";
            std::vector<std::string> args;
            for (const std::string& a : LibraryProgramArgs(rec.rootDir, rec.siteDir, library, form, rec.mode))
                args.push_back(qrx::Cp932ToUtf8(a));
            std::string refused;
            if (GetSystemPath()[0] == '\0' || !qrx::FileExists(program) ||
                !StartProgramNamedIn(GetSystemPathSource(), program, args, refused)) {
                // A refusal says which file named the program and why.
                const std::string text = qrx::SJ("「ポルナ台帳」を起動できませんでした");
                AppMessageBox(window, (refused.empty() ? text : text + "\n" + refused).c_str(), Subtitle().c_str(),
                              qrx::MB_OK | qrx::MB_ICONERROR);
            }
        }
    }
    return 0;
}

int FillDocumentFromLibrary(TGWinMain& view, const std::string& library, const std::string& form,
                            const std::string& siteName, FilledLayers& out) {
    const qrx::Hwnd window = view.Handle();
    const CommandReads command;
    // The fill replaces values, drawing, seals and attached files at once.
    if (TellEditLock(window, ValuesLock())) return -1;
    SSDlib lib;
    lib.library = library;
    lib.member = form;
    std::string title;
    if (!OpenForm(window, lib, title)) return -1;
    LibraryContext c;
    if (!ReadSheetInto(lib, c)) {
        TellUnlessRefused(window, SheetNotReadText(library));
        return -1;
    }
    ParseItemNameMap(c.note, c.names, Package().PackageItemMap);

    TrnsGnbAttr rec;
    rec.libName = library;
    rec.libTitle = title;
    rec.formName = form;
    rec.siteName = siteName;
    rec.comment = c.note.GetArchivePath();
    if (!RunFillFromSiteDialog(window, rec)) return -1;

    const std::string folder = SiteFolder(rec);
    Tkdats* shown = DocumentItems();
    if (!shown) return -1;
    // Let in as a whole: the seals it brings back lock nothing of the rest.
    EditLockExempt filling;
    if (rec.recordIndex < 0)
        LoadRecordIntoItems(c.note, *shown, 0, folder.c_str(), 0, false, c.names);
    else
        ReadKsxRecord(c.note, *shown, rec.recordIndex, 2, folder.c_str());

    // The seals the record was saved with.
    GetDocumentSealList().Clear();
    GetEditingSealList().LoadFromStampKey(false);

    const std::string base = folder + c.note.GetArchivePath();
    std::string member = form;
    if (rec.recordIndex >= 0) {
        std::string stamp;
        FindRecordStamp((base + ".KSX").c_str(), form.c_str(), rec.recordIndex, stamp);
        member += '\x01';
        member += stamp;
    }
    out.entry = std::make_unique<GFILE_DATA>(window, "KFX.WRK", 0, base.c_str(), member.c_str(), false);
    out.entry->SetChanged(true);
    if (IsArchiveMemberOfKind(base.c_str(), member.c_str(), 1)) {
        out.form = std::make_unique<GFILE_DATA>(window, "KFY.WRK", 0, base.c_str(), member.c_str(), true);
        out.form->SetChanged(true);
    }
    LoadAttachmentsFromNote(base.c_str(), member.c_str());
    return 0;
}

int RunSaveToLibrary(TGWinMain& view) {
    const PackageState& p = Package();
    SaveDocumentToLibrary(view, p.CurrentDocName, p.CurrentDocTitle, p.SiteName, p.SendText, p.NewSiteFlag,
                          p.ConversionMode);
    return 0;
}

int RunFillFromLibrary(TGWinMain& view, FilledLayers& out) {
    const PackageState& p = Package();
    return FillDocumentFromLibrary(view, p.CurrentDocName, p.CurrentDocTitle, p.SiteName, out);
}

void TGWinMain::CmSaveToLibrary() { RunSaveToLibrary(*this); }

void TGWinMain::CmFillFromLibrary() {
    FilledLayers layers;
    if (RunFillFromLibrary(*this, layers) != 0) return;
    // The links point into the documents that go.
    UnbindFieldLinks();
    ForgetPageFigures();
    ActiveDoc = nullptr;
    delete DataDoc;
    DataDoc = layers.entry.release();
    if (layers.form) {
        delete FormDoc;
        FormDoc = layers.form.release();
    }
    ActiveDoc = LayoutMode ? FormDoc : DataDoc;
    if (FormDoc) FormDoc->GotoPage(0);
    DataDoc->GotoPage(0);
    if (FormDoc && FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
    BuildFieldLinks(DataDoc->GetCurrentPage());
    if (IsCreated()) Invalidate(true);
}
