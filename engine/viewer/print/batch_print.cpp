// Batch printing: every file the batch-print list names is downloaded
// through the host and printed by its kind; the form is shown again with
// its entries, and one message tells which entries failed.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/viewer/print/print_view.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/print/printer.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

const std::string& ListName() { return qrx::SJ("一括印刷リスト"); }

// Gives the first displayed column with exactly this name, or -1, which ReadBatchList takes as a
// sign that the table is not a batch list.
int ColumnNamed(const Tarrys& t, const std::string& name) {
    for (int c = 0; c < t.DisplayCount(); ++c)
        if (t.GetName(c, true) == name) return c;
    return -1;
}

std::string Upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which bytes of Japanese
    // text have where char is signed.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The extension after the last "." of a name; empty without one.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Hands a downloaded file of a kind the print system takes to it; false
// for any other kind.
bool PrintByKind(TGWinMain& v, const std::string& winPath, BatchKind kind) {
    // A PDF goes to the host under its Windows path, while pictures and text go to the print
    // system, which needs the Linux path. A package gives false here, as BatchPrint opens and
    // prints it itself.
    switch (kind) {
        case BatchKind::Pdf:
            return ConfirmPdfPrint(v, winPath.c_str());
        case BatchKind::Image:
        case BatchKind::Text:
            return qrx::PrintFileOnPrinter(qrx::ToLinuxPath(winPath), "");
        default:
            return false;
    }
}

// The items changed since the form was opened get their values back, by
// name, in the form opened again.
void RestoreTypedItems(const Tkdats& typed) {
    // The items are fetched anew because the form has been opened again since the copy was taken.
    Tkdats* items = DocumentItems();
    if (!items) return;
    for (const Tkdat& before : typed.items) {
        if (!(before.flags & ITEM_CHANGED) || (before.flags & ITEM_NOT_ENTRY)) continue;
        for (Tkdat& now : items->items)
            if (now.name == before.name && (now.flags & ITEM_TABLE) == (before.flags & ITEM_TABLE)) {
                // A match needs the same name and the same table flag, so a plain value is not put
                // into a table or the reverse. The first match ends the search.
                now.content = before.content;
                if (before.flags & ITEM_TABLE) now.table = before.table;
                // The item is marked as changed again, since this function restores changed items
                // alone: without the mark, a second batch would lose the value.
                now.flags = (now.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
                break;
            }
    }
}

}  // namespace

// The host reports success as 0, which becomes true here.
bool ConfirmPdfPrint(TGWinMain& /*view*/, const char* path) { return HostPRTRUN(path) == 0; }

// False means that the document has no batch list or that the list lacks one of its two columns.
// True with an empty result means a proper list without rows, which BatchPrint leaves without a
// message. The output is cleared in either case.
bool ReadBatchList(const Tkdats& items, std::vector<BatchEntry>& out) {
    out.clear();
    const Tkdat* list = nullptr;
    for (const Tkdat& k : items.items)
        if (k.name == ListName()) {
            list = &k;
            break;
        }
    if (!list) return false;
    const int url = ColumnNamed(list->table, qrx::SJ("ＵＲＬ"));
    const int text = ColumnNamed(list->table, qrx::SJ("説明"));
    if (url < 0 || text < 0) return false;
    const int rows = list->table.UsedRowCount(url, true);
    for (int k = 0; k < rows; ++k) {
        const std::string& address = list->table.GetCell(url, k, true);
        // The first blank address ends the list, even if later rows are filled in.
        if (address.empty()) break;
        out.push_back({address, list->table.GetCell(text, k, true)});
    }
    return true;
}

BatchKind BatchKindOf(const std::string& extension) {
    // Compared in upper case, so "pdf" and "Pdf" are both taken. An unknown or empty extension is
    // refused, which BatchPrint reports before it downloads anything.
    const std::string e = Upper(extension);
    if (e == "WQD") return BatchKind::Package;
    if (e == "PDF") return BatchKind::Pdf;
    if (e == "JPG" || e == "JPEG" || e == "PNG" || e == "GIF" || e == "BMP" || e == "TIF" || e == "TIFF")
        return BatchKind::Image;
    if (e == "TXT") return BatchKind::Text;
    return BatchKind::Refused;
}

// Splits at the last slash and the last dot: "/forms/a.b.PDF" gives the name "a.b.PDF" and the
// extension "PDF". An address that lacks either character gives false. True can still come with an
// empty name, so the caller has to test for that as well.
bool SplitBatchAddress(const std::string& address, std::string& baseName, std::string& extension) {
    const size_t slash = address.rfind('/');
    const size_t dot = address.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos) return false;
    extension = address.substr(dot + 1);
    // Only a plain file name is kept: no folder of any kind, no drive, no
    // name of dots alone.
    std::string name = address.substr(slash + 1);
    const size_t back = name.find_last_of("\\:");
    if (back != std::string::npos) name = name.substr(back + 1);
    std::string safe;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Both bytes of a double-byte character are copied together. The second byte can have the
        // value of "|", and replacing it would turn the character into another one.
        if (qrx::IsLeadByte(c) && i + 1 < name.size()) {
            safe += name.substr(i, 2);
            ++i;
        } else if (c < 0x20 || std::string_view("<>\"|?*").find(char(c)) != std::string_view::npos) {
            safe += '_';
        } else {
            safe += char(c);
        }
    }
    // A name such as ".." is emptied here, and BatchPrint then lists the entry as having a bad
    // name.
    if (safe.find_first_not_of('.') == std::string::npos) safe.clear();
    baseName = safe;
    return true;
}

std::string BatchErrorText(const std::vector<std::pair<std::string, std::string>>& errors) {
    std::string text;
    for (const auto& [key, error] : errors) text += key + "\n     " + error + "\n";
    return text;
}

// Each entry goes through the same stages: split the address, choose the kind, download, print. A
// failure is noted under the entry's description and the loop goes on, so one bad entry does not
// stop the rest. Opening a package replaces the current document, so the form's path, title and
// typed items are kept first and the form is opened again at the end.
void TGWinMain::BatchPrint() {
    const std::string savedPath = CurrentPackagePath();
    const std::string formTitle = Package().CurrentDocTitle;
    std::vector<BatchEntry> work;
    Tkdats* items = DocumentItems();
    if (!items || !ReadBatchList(*items, work)) {
        AppMessageBox(Handle(), qrx::SJ("一括印刷用帳票ではありません").c_str(), nullptr, qrx::MB_OK);
        return;
    }
    if (work.empty()) return;

    // What was typed into the form comes back after the batch.
    const Tkdats typed = *items;

    ShownKind = -1;
    std::vector<std::pair<std::string, std::string>> errors;
    // Downloaded files are collected and not deleted one by one, because a print job may still be
    // reading them after the call that started it has returned.
    std::vector<std::string> downloaded;
    const std::string badName = qrx::SJ("ファイル名が異常");
    const std::string badDownload = qrx::SJ("帳票のﾀﾞｳﾝﾛｰﾄﾞに異常がありました");
    const std::string cannotPrint = qrx::SJ("その種類の印刷ができません");
    const std::string cannotOpen = qrx::SJ("帳票を開けませんでした");
    const ModuleInstance instance = ModuleInstance(GetEngineState().hostInstance);
    for (const BatchEntry& e : work) {
        std::string base, extension;
        if (!SplitBatchAddress(e.address, base, extension) || base.empty()) {
            errors.emplace_back(e.description, badName);
            continue;
        }
        const BatchKind kind = BatchKindOf(extension);
        if (kind == BatchKind::Refused) {
            errors.emplace_back(e.description, cannotPrint);
            continue;
        }
        // A file of its own in the temporary folder, made anew under a name
        // nobody can foresee (the download is renamed over it): a listed
        // name never lands on another file there.
        std::string stem, local;
        MakeTempPath(stem, "BP");
        // The work file is closed again at once; what the download needs is its path, not the open
        // handle.
        const int made = qrx::NewWorkFile(stem, "_" + base, local);
        if (made >= 0) qrx::FileClose(made);
        if (made < 0 || HostGetFile(e.address.c_str(), local.c_str()) != 0) {
            // A failed download is deleted here because its name has not yet been added to the
            // list that is cleared at the end.
            qrx::DeleteFileAt(local);
            errors.emplace_back(e.description, badDownload);
            continue;
        }
        downloaded.push_back(local);
        if (kind != BatchKind::Package) {
            if (!PrintByKind(*this, local, kind)) errors.emplace_back(e.description, cannotPrint);
            continue;
        }
        char titles[2048];
        // Success makes the package the current document, and that is what PrintDirect then
        // prints. The options are applied in between so that they belong to the opened document.
        if (OpenDocumentFile(instance, local.c_str(), titles, sizeof titles) != 0) {
            // Nothing of the form left shown is printed in its place.
            errors.emplace_back(e.description, cannotOpen);
            continue;
        }
        ApplyDocumentOptions(false);
        PrintDirect(false, nullptr, nullptr, nullptr);
        const PackageState& p = Package();
        // AttachmentOrder holds indexes into KDocAry, and position 0 is not handled by this loop.
        // Both OpenDocCount and the size of the order list end the walk, and an index outside
        // KDocAry is passed over.
        for (int i = 1; i < OpenDocCount && size_t(i) < p.AttachmentOrder.size(); ++i) {
            const size_t at = p.AttachmentOrder[i];
            if (at >= p.KDocAry.size()) continue;
            const std::string& tempName = p.KDocAry[at].tempName;
            if (tempName.empty()) continue;
            std::string path;
            MakeTempPath(path, tempName);
            const std::string ext = ExtensionOf(path);
            if (path.find('.') == std::string::npos) continue;
            const BatchKind attached = BatchKindOf(ext);
            // A package attached to a package is not opened; it is listed as not printable, like
            // an attachment that PrintByKind turns down.
            if (attached == BatchKind::Package || !PrintByKind(*this, path, attached))
                errors.emplace_back(e.description + tempName, cannotPrint);
        }
    }

    OpenDocumentFile(instance, savedPath.c_str(), nullptr, 0);
    ApplyDocumentOptions(false);
    // The typed values go back only if the title matches the one kept at the start. If the form
    // could not be opened again, they are not written into whatever document is current.
    if (Package().CurrentDocTitle == formTitle) {
        RestoreTypedItems(typed);
        // The links are built after the items have their values back, and the repaint comes last
        // so that it shows both.
        if (DataDoc) BuildFieldLinks(DataDoc->GetCurrentPage());
        if (IsCreated()) Invalidate(true);
    }
    if (!errors.empty())
        qrx::ShowMessageBox(Handle(), BatchErrorText(errors), qrx::SJ("一括印刷"), qrx::MB_OK | qrx::MB_ICONWARNING);
    else
        qrx::ShowMessageBox(Handle(), qrx::SJ("全印刷完了(全ての印刷が完了してから押してください）"),
                            qrx::SJ("一括印刷"), qrx::MB_OK);
    // Deleting waits until the message box is closed. The success message asks the user to press
    // the button once all printing has finished, so the files last that long.
    for (const std::string& f : downloaded) qrx::DeleteFileAt(f);
}
