#include "engine/viewer/engine/package_ops.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/memfile.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/package/state_digest.h"
#include "engine/viewer/engine/dbg_lines.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/exports/qrxwin_api.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/switching/document_switch.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/figure_place.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/cursor.h"

namespace {

// The items whose values a rewrite stores: the kept edited documents' and
// then the shown document's, so that the shown values win on reading.
const Tkdats* ItemsToWrite(Tkdats& merged) {
    Tkdats* shown = DocumentItems();
    if (CachedDocumentCount() == 0) return shown;
    ForEachCachedDocumentItems(
        [&](const Tkdats& kept) { merged.items.insert(merged.items.end(), kept.items.begin(), kept.items.end()); });
    if (shown) merged.items.insert(merged.items.end(), shown->items.begin(), shown->items.end());
    return &merged;
}

// Where the view's tracked and edited figures stand before a write.
struct ViewFigures {
    FigurePlace tracked, edited;
};

ViewFigures PlacesBeforeWrite(const TGWinMain& view) {
    return {PlaceOf(view, view.TrackFigure), PlaceOf(view, view.EditedFigure)};
}

// Writing moves the figure documents between their pages: the view's
// figures are found again at their places and the field links follow the form.
void RelinkAfterWrite(TGWinMain& view, const ViewFigures& before) {
    if (view.TrackFigure) view.TrackFigure = FigureAt(before.tracked);
    if (view.EditedFigure) view.EditedFigure = FigureAt(before.edited);
    if (view.FormDoc && view.FormDoc->IsChanged() && view.DataDoc) view.BuildFieldLinks(view.DataDoc->GetCurrentPage());
}

// The package rewritten with the current values.
int Rewrite(TGWinMain& view, const char* file, bool withLayers, bool stampSend) {
    GFILE_DATA* data = withLayers ? view.DataDoc : nullptr;
    GFILE_DATA* form = withLayers ? view.FormDoc : nullptr;
    Tkdats merged(5, 0, 5);
    // Documents switched away from keep their drawings only in memory.
    const std::vector<KeptEntryLayer> kept = CachedEntryLayers();
    const ViewFigures before = PlacesBeforeWrite(view);
    int written = AppendTxtToFile(CurrentPackagePath(), file, ItemsToWrite(merged), data, form, stampSend, kept);
    RelinkAfterWrite(view, before);
    return written ? 0 : -1;
}

int PlainCopy(const char* file) { return CopyFileKeepTime(file, CurrentPackagePath()) == 0 ? 0 : -1; }

int CopyWithSeals(const char* file) { return CopyPackageWithStampList(CurrentPackagePath(), file) ? 0 : -1; }

// The shown document's pages: the only ones a working-state image fills.
bool ShowsDocumentPages(const TGWinMain& view) {
    return view.ShownKind == 0 && view.FormDoc && view.DataDoc && DocumentItems();
}

}  // namespace

int TGWinMain::MakeFile(const char* file, int mode) {
    // What is being typed is part of what is written.
    CommitEdit();
    if (!file || !*file) return -1;
    const PackageState& pkg = Package();
    if (mode == 1) {
        if (pkg.EditingAllowed) return Rewrite(*this, file, true, false);
        if (!pkg.MailHeaderPresent) return PlainCopy(file);
        return CopyWithSeals(file);
    }
    if (pkg.DataOnlyMode) return Rewrite(*this, file, false, false);
    return Rewrite(*this, file, true, false);
}

int TGWinMain::SaveToFile(const char* file) {
    // What is being typed is part of what is written.
    CommitEdit();
    if (!file || !*file) return -1;
    const PackageState& pkg = Package();
    FioError = 0;
    int result;
    bool viaWriter = true;
    if (!pkg.EditingAllowed) {
        viaWriter = pkg.MailHeaderPresent;
        if (!pkg.MailHeaderPresent)
            result = PlainCopy(file);
        else if (!GetEngineState().electronicSeal)
            result = CopyWithSeals(file);
        else
            result = Rewrite(*this, file, true, false);
    } else {
        result = Rewrite(*this, file, true, true);
    }
    // A save that failed without a word (a full disk, a rename refused)
    // would pass for done.
    if (result != 0 && !(viaWriter && RewriteFailureShown())) {
        int word = FioError & ~FIO_OPEN_FAILED;
        if ((word & (FIO_CREATE_FAILED | FIO_SHORT_READ | FIO_WRITE_FAILED)) == 0) word = FIO_WRITE_FAILED;
        FioShowError(Handle(), word, file);
    }
    return result;
}

namespace {

// Writes the working state through `write` (an image writer taking the
// source, the items and the layers): what is being typed is part of it,
// and the view's figures are found again after. 1, 0, or -1 for a document
// that keeps no working state.
template <class Write>
int WithWorkingState(TGWinMain& view, Write write) {
    view.CommitEdit();
    if (!Package().EditingAllowed) return -1;
    Tkdats merged(5, 0, 5);
    const ViewFigures before = PlacesBeforeWrite(view);
    const int written =
        write(CurrentPackagePath(), ItemsToWrite(merged), view.DataDoc, view.FormDoc, CachedEntryLayers());
    RelinkAfterWrite(view, before);
    return written;
}

}  // namespace

int TGWinMain::SaveToMemory(char* out) {
    std::string path;
    const int written = WithWorkingState(*this, [&](const char* src, const Tkdats* items, GFILE_DATA* entry,
                                                    GFILE_DATA* form, const std::vector<KeptEntryLayer>& kept) {
        return WriteWorkingStateImage(src, items, entry, form, path, kept);
    });
    if (written != 1) return -1;
    // A path the host's buffer cannot hold whole would name another file.
    if (!out || path.size() >= kDocumentInfoSize) return -1;
    CopyTextBounded(out, kDocumentInfoSize, path);
    return 0;
}

int TGWinMain::DigestWorkingState(unsigned char* out) {
    qrx::Sha256Digest digest;
    const int taken = WithWorkingState(*this, [&](const char* src, const Tkdats* items, GFILE_DATA* entry,
                                                  GFILE_DATA* form, const std::vector<KeptEntryLayer>& kept) {
        return DigestWorkingStateImage(src, items, entry, form, digest, kept);
    });
    if (taken < 0) return -1;
    if (taken == 0 || !out) {
        DbgLinef("DigestWorkingState: not taken (%d)", FioError);
        return -2;
    }
    std::memcpy(out, digest.data(), digest.size());
    return 0;
}

int TGWinMain::LoadFromMemory(const char* file) {
    // A fill that could not write everything it brings writes nothing.
    if (TellEditLock(Handle(), ValuesLock())) return kQeltoLoadMemRefused;
    if (!file || !*file || !ShowsDocumentPages(*this)) return -1;
    qrx::WaitCursor wait;

    // Back to the first page.
    LeaveShownPage();
    if (!(ListFormFlag && DataDoc->GetCurrentPage() == 0)) FormDoc->GotoPage(0);
    if (DataDoc->GetPageCount() == 0) DataDoc->AppendPages(1);
    DataDoc->GotoPage(0);
    if (FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
    BuildFieldLinks(DataDoc->GetCurrentPage());
    UpdatePageIndicator();
    // The zoom the user chose stays: the whole page is fitted to the first
    // page again, any other scale keeps its extents.
    if (ZoomPercent == 0)
        SetZoom(0);
    else
        UpdateScrollBars();
    UpdateCursor();

    std::unique_ptr<GFILE_DATA> entry;
    const size_t attachedBefore = Package().AttachmentOrder.size();
    AttachmentsNotBack notBack;
    // A file that is not a whole image changes nothing and is no reload.
    if (!LoadMemFile(Handle(), CurrentPackagePath(), file, *DocumentItems(), entry, &notBack)) {
        DbgLinef("LoadFromMemory: not read (%d)", FioError);
        return -1;
    }
    MarkItemsChanged(*DocumentItems());

    if (entry) {
        // The links and the figure being edited point into the old pages.
        UnbindFieldLinks();
        ForgetPageFigures();
        delete DataDoc;
        DataDoc = entry.release();
        DataDoc->GotoPage(0);
    }
    ActiveDoc = DataDoc;
    if (FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
    ListPageCount = CountListPages();
    BuildFieldLinks(0);
    // The reloaded pages may count differently from the ones shown before.
    UpdatePageIndicator();
    Invalidate(true);
    // The tab counts the attached files that came back.
    TTxWin* bar = Frame ? Frame->TextBar : nullptr;
    if (bar && bar->IsCreated() && Package().AttachmentOrder.size() != attachedBefore) bar->Invalidate(true);
    // Said once the view shows what did come back.
    TellAttachmentsNotBack(Handle(), notBack);
    return 0;
}

int MakeDocumentFile(TGWinMain& view, const char* file, int mode) { return view.MakeFile(file, mode); }

int SaveDocumentToFile(TGWinMain& view, const char* file) { return view.SaveToFile(file); }

int GetDocumentInfo(char* out1, char* out2) {
    const PackageState& pkg = Package();
    if (out1) out1[0] = '\0';
    if (out2) out2[0] = '\0';
    if (!pkg.EditingAllowed) return -1;
    std::string first;
    if (!pkg.AttachmentOrder.empty() && pkg.AttachmentOrder[0] < pkg.KDocAry.size())
        first = pkg.KDocAry[pkg.AttachmentOrder[0]].title;
    if (out1) CopyTextBounded(out1, kDocumentInfoSize, pkg.SiteName);
    if (out2) CopyTextBounded(out2, kDocumentInfoSize, first);
    return 0;
}
