// Opening the file the host hands over and the list of document titles.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/items.h"
#include "engine/document/package/addin_file.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_failure.h"
#include "engine/document/package/tagged_file.h"
#include "engine/document/seals/seals.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/switching/document_switch.h"
#include "engine/viewer/view/doc_options.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"
#include "platform/write_operation.h"

namespace {

constexpr unsigned WM_QRX_ADDIN_HANDOFF = 0x2009;

std::unique_ptr<Tkdats>& Items() {
    static std::unique_ptr<Tkdats> items;
    return items;
}

std::string& ShownNameOfNextOpen() {
    static std::string name;
    return name;
}

// The name the user knows the open package by (empty: its path).
std::string& ShownNameOfOpenPackage() {
    static std::string name;
    return name;
}

// What the last set left behind: its cached documents, options, library,
// items, and a notice or layout of a document no longer shown (one closed
// before its first paint).
void ForgetLastSet() {
    ForgetCachedDocuments();
    ConfirmationNoticePending = 0;
    ListFormFlag = 0;
    ResetDocumentOptionValues();
    ResetOpenLibrary();
    *DocumentItems() = Tkdats(5, 0, 5);
}

// The extension a package named without any dot is opened with.
constexpr const char* kPackageExtension = ".WQD";

// Why the package at path could not be opened, the file as the user named
// it. A name given without its extension (given: path without it) was
// looked for with it: where nothing stands there but something unusable
// stands at the name as given (a folder, a link that leads nowhere), that
// is why; where a file stands at the name as given, the name looked for is
// said.
qrx::Failure OpenFailure(const std::string& path, const std::string& given, const std::string& shownName) {
    qrx::Failure f = qrx::FailureFor(path);
    f.file = shownName.empty() ? path : shownName;
    if (path == given) return f;
    if (f.cause == qrx::Cause::NotThere) {
        qrx::Failure atGiven = qrx::FailureOf(given, 0);
        // Nothing at either name: the name the user knows is not there.
        if (atGiven.cause == qrx::Cause::NotThere) return f;
        if (atGiven) {
            atGiven.file = shownName.empty() ? given : shownName;
            return atGiven;
        }
    }
    if (!shownName.empty()) f.file = shownName + kPackageExtension;
    return f;
}

// One box: the refusal and, under it, the file as the user named it. A
// read another's link kept from the file says so instead: the file may be
// whole.
void ShowFormatErrorFor(const std::string& path, const std::string& given, const std::string& shownName,
                        const qrx::ReadRefusalWatch& reads) {
    std::string text;
    if (reads.Met(false)) {
        text = reads.TakeText(false);
    } else {
        const qrx::Failure f = OpenFailure(path, given, shownName);
        text = qrx::FailureText(DocumentFailureHeading(f), f);
    }
    qrx::ShowMessageBox(0, text, "QrxView", qrx::MB_OK | qrx::MB_ICONERROR);
}

// Appends a title and its NUL when both fit before the final NUL.
bool AppendTitle(char* buf, size_t bufSize, size_t& used, std::string_view title) {
    if (used + title.size() + 1 >= bufSize) return false;
    std::memcpy(buf + used, title.data(), title.size());
    used += title.size();
    buf[used++] = '\0';
    return true;
}

// What an open replaces, put back when the open fails.
class KeptSet {
public:
    KeptSet()
        : package_(Package()),
          seals_(GetDocumentSealList()),
          path_(CurrentPackagePath()),
          shown_(CurrentPackageShownName()),
          count_(OpenDocCount),
          kind_(OpenDocKind) {}
    int Restore() {
        Package() = package_;
        GetDocumentSealList() = seals_;
        SetCurrentPackagePath(path_.c_str());
        SetCurrentPackageShownName(shown_);
        OpenDocCount = count_;
        OpenDocKind = kind_;
        return -1;
    }
    // The new set is shown: nothing of the old one is put back.
    void Accept() { held_.Drop(); }

private:
    // Set aside first: reading the new package lets go of what is held.
    HeldFilesAside held_;
    PackageState package_;
    XHanAry seals_;
    std::string path_, shown_;
    int count_, kind_;
};

}  // namespace

Tkdats* DocumentItems() {
    if (!Items()) {
        Items() = std::make_unique<Tkdats>(5, 0, 5);
        SetOpenDocumentItems(Items().get());
    }
    return Items().get();
}

size_t WriteDocList(char* buf, size_t bufSize) {
    if (!buf || bufSize == 0) return 0;
    size_t used = 0;
    const PackageState& p = Package();
    if (OpenDocKind == 2) {
        AppendTitle(buf, bufSize, used, p.CurrentDocTitle);
    } else {
        for (uint16_t index : p.AttachmentOrder) {
            if (index >= p.KDocAry.size()) continue;
            // A title that does not fit is left out whole, with all behind
            // it: the list still ends with its two NULs.
            if (!AppendTitle(buf, bufSize, used, p.KDocAry[index].title)) break;
        }
    }
    buf[used] = '\0';
    if (used == 0 && bufSize > 1) buf[1] = '\0';
    return used == 0 ? std::min<size_t>(bufSize, 2) : used + 1;
}

void SetShownNameOfNextOpen(const std::string& name) { ShownNameOfNextOpen() = name; }

std::string OpenPackageShownName() {
    return ShownNameOfOpenPackage().empty() ? std::string(CurrentPackagePath()) : ShownNameOfOpenPackage();
}

void ForgetOpenDocuments() {
    ShownNameOfNextOpen().clear();
    ShownNameOfOpenPackage().clear();
    ForgetLastSet();
    ResetPackageState();
    ForgetCurrentPackagePath();
    OpenDocCount = 0;
    OpenDocKind = -1;
}

int OpenDocumentFile(ModuleInstance instance, const char* file, char* dbuf, size_t dbufSize) {
    if (dbuf && dbufSize > 0) {
        dbuf[0] = '\0';
        if (dbufSize > 1) dbuf[1] = '\0';
    }
    const std::string shownName = std::exchange(ShownNameOfNextOpen(), std::string());
    // A failed open changes nothing: the set on show stays shown and usable.
    KeptSet kept;
    const std::string given = file ? file : "";
    std::string path = given;
    // A path without any dot is a package named without its extension; the
    // path kept for the later reads is the one actually opened.
    if (!path.empty() && path.find('.') == std::string::npos) path += kPackageExtension;
    if (path.empty()) return -1;
    if (path.size() >= kPackagePathSize) {
        // More than the engine keeps of a path: said, never cut.
        qrx::Failure f;
        f.file = shownName.empty() ? given : shownName;
        f.cause = qrx::Cause::NameTooLong;
        qrx::ShowMessageBox(0, qrx::FailureText(DocumentFailureHeading(f), f), "QrxView",
                            qrx::MB_OK | qrx::MB_ICONERROR);
        return -1;
    }

    const qrx::ReadRefusalWatch reads;
    if (RunAddinForFile(path.c_str())) {
        AddinHandedOff = 1;
        if (qrx::Hwnd host = HostViewWindow()) qrx::SendMessage(host, WM_QRX_ADDIN_HANDOFF, 0, 0);
        return -1;
    }

    int count = 0, kind = -1;
    if (IsTaggedItemFile(path.c_str()) == 0) {
        if (ReadWqdTextHeader(path.c_str()) != 0) {
            // Read at its head a moment ago: a refusal now is said.
            if (reads.Met(false))
                qrx::ShowMessageBox(0, reads.TakeText(false), "QrxView", qrx::MB_OK | qrx::MB_ICONERROR);
            return kept.Restore();
        }
        count = 1;
        kind = 2;
    } else {
        const int h = FioOpenRead(path.c_str());
        count = h >= 0 ? ReadDocumentPackage(instance, h) : 0;
        const bool found = count > 0 && SeekAttachment(h, -1) >= 0;
        if (count > 0) FioClose(h);
        if (!found) {
            kept.Restore();
            ShowFormatErrorFor(path, given, shownName, reads);
            return -1;
        }
    }

    // The new set is read: only now does the one on show go. The view lets
    // go of its documents itself, so nothing it points at is freed twice.
    if (TGWinMain* view = EnginePageView()) {
        view->ReleaseDocuments();
        view->ShownKind = -1;
        view->Invalidate(true);
    }
    ForgetLastSet();
    kept.Accept();
    ShownNameOfOpenPackage() = shownName;
    SetCurrentPackagePath(path.c_str());
    SetCurrentPackageShownName(shownName);
    OpenDocCount = count;
    OpenDocKind = kind;
    if (dbuf) WriteDocList(dbuf, dbufSize);
    return 0;
}
