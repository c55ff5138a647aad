#include "engine/viewer/switching/document_switch.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_failure.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "engine/library/containers/library_failure.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/write_operation.h"

namespace {

constexpr const char* kFormWorkName = "KFM.WRK";
constexpr const char* kEntryWorkName = "KFM2.WRK";

std::unique_ptr<APDFiles>& AppendedFiles() {
    static std::unique_ptr<APDFiles> files;
    return files;
}

// A document read from the package (or kept from an earlier visit), not yet
// shown.
struct ReadDocument {
    Tkdats items{5, 0, 5};
    std::unique_ptr<GFILE_DATA> form;
    std::unique_ptr<GFILE_DATA> entry;
    std::unique_ptr<APDFiles> appended;
    uint8_t listForm = 0;
    int16_t noteFlag = 0;  // as stored: the list form's flag
    // Where the document's own entry layer lies in the package, so that a
    // rewrite can put the edited one in its place.
    int64_t entryStart = 0, entryEnd = 0;
};

// The span of the shown document's stored entry layer.
struct EntrySpan {
    int64_t start = 0, end = 0;
};
EntrySpan& ShownEntrySpan() {
    static EntrySpan span;
    return span;
}

std::map<int, ReadDocument>& Cache() {
    static std::map<int, ReadDocument> cache;
    return cache;
}

bool ItemsChanged(const Tkdats& items) {
    return std::any_of(items.items.begin(), items.items.end(),
                       [](const Tkdat& k) { return (k.flags & ITEM_CHANGED) != 0; });
}

// Kept documents are known by their attachment entry, which a new display
// order does not change.
int AttachmentIndexOf(int n) {
    const PackageState& p = Package();
    return n >= 0 && size_t(n) < p.AttachmentOrder.size() ? int(p.AttachmentOrder[size_t(n)]) : -1 - n;
}

// A file read refused for another's link since the watch began is said in
// place of the format error: the file may be whole.
// Otherwise the file read (the open package, or the sheet library of a
// tagged document) is said with its cause.
void ShowFormatError(const qrx::ReadRefusalWatch& reads, const std::string& file = std::string()) {
    const std::string text = reads.Met(false) ? reads.TakeText(false)
                             : file.empty()   ? DocumentFailureText(CurrentPackagePath(), OpenPackageShownName())
                                              : DocumentFailureText(file, std::string());
    qrx::ShowMessageBox(0, text, GetAppName(), qrx::MB_OK | qrx::MB_ICONERROR);
}

// Reads the body of the document the handle is positioned on.
bool ReadDocumentBody(qrx::Hwnd owner, int h, int n, ReadDocument& doc) {
    const char* path = CurrentPackagePath();
    FioError = 0;
    {
        // One reader over the note flag and the whole run of items: a reader
        // per item would ask the handle for its place and size each time.
        RecordReader r(h);
        doc.noteFlag = r.I16();
        doc.listForm = doc.noteFlag != 0 ? 1 : 0;
        const size_t count = r.Count(16);
        if (FioError || !r.ok()) return false;
        const bool haveServerInfo = !Package().ServerInfoText.empty();
        const std::string siteName = qrx::SJ("工事名");
        doc.items.items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Tkdat& k = doc.items.items.emplace_back();
            k.Read(r, 1, RECORD_CONTENTS);
            if (!r.ok()) {
                doc.items.items.pop_back();
                return false;
            }
            // The site name is entered on the server when the server sent its information.
            if (haveServerInfo && k.name == siteName) k.flags &= ~ITEM_PROTECTED;
        }
        r.Sync();
        if (FioError) return false;
    }
    ApplyAdTxtList(doc.items, false);
    ApplyAdAtrListToDoc(doc.items);
    LockItemsForUserType(doc.items);

    doc.form = std::make_unique<GFILE_DATA>(owner, kFormWorkName, path, h, 0);
    if (FioError) return false;
    if (n == 0 && Package().FormLayerOffset != 0) {
        const int64_t back = FioTell(h);
        FioSeek(h, Package().FormLayerOffset, SEEK_SET);
        doc.form = std::make_unique<GFILE_DATA>(owner, kFormWorkName, path, h, 0);
        doc.form->SetChanged(true);
        FioSeek(h, back, SEEK_SET);
        if (FioError) return false;
    }
    doc.form->SeekPastPages(h);
    doc.entryStart = FioTell(h);
    doc.entry = std::make_unique<GFILE_DATA>(owner, kEntryWorkName, path, h, GFILE_DATA::MODE_EMBEDDED_ENTRY);
    if (FioError) return false;
    doc.entry->SeekPastPages(h);
    doc.entryEnd = FioTell(h);
    LoadAdPicData(owner, kEntryWorkName, path, h, doc.entry);
    doc.appended = std::make_unique<APDFiles>();
    doc.appended->Read(h, GetSessionTempFolder());
    if (FioError) return false;
    if (!doc.listForm) doc.entry->TruncatePages(doc.form->GetPageCount());
    return true;
}

}  // namespace

bool ReadDocumentBodyOnly(qrx::Hwnd owner, int h, int n) {
    ReadDocument doc;
    return ReadDocumentBody(owner, h, n, doc);
}

void ReleaseAppendedFiles() {
    SetOpenAppendedFiles(nullptr);
    AppendedFiles().reset();
}

int CachedDocumentCount() { return int(Cache().size()); }

void ForgetCachedDocuments() {
    // Each kept document's figures point at nothing: links live only for the shown page.
    Cache().clear();
}

void ForEachCachedDocumentItems(const std::function<void(const Tkdats&)>& visit) {
    for (const auto& [index, doc] : Cache()) visit(doc.items);
}

std::vector<KeptEntryLayer> CachedEntryLayers() {
    std::vector<KeptEntryLayer> out;
    const PackageState& p = Package();
    for (const auto& [index, doc] : Cache()) {
        if (index < 0 || size_t(index) >= p.TkmxAry.size() || !doc.entry || !doc.entry->IsChanged()) continue;
        KeptEntryLayer k;
        k.bodyOffset = p.TkmxAry[size_t(index)].bodyOffset;
        k.layerStart = doc.entryStart;
        k.layerEnd = doc.entryEnd;
        k.layer = doc.entry.get();
        out.push_back(k);
    }
    return out;
}

std::string MakeViewCaption(const std::string& packageTitle, const std::string& documentTitle, bool mailHeader) {
    std::string s = "QRXVIEW " + packageTitle + "  ";
    if (mailHeader) s += qrx::SJ("(要返信）");
    s += "[" + documentTitle + "]";
    return s;
}

void TGWinMain::SetCaptionOfHost() {
    const PackageState& p = Package();
    const bool mail = ShownKind != 2 && p.MailHeaderPresent;
    const qrx::Hwnd host = Frame ? qrx::GetParent(Frame->Handle()) : 0;
    if (host) qrx::SetWindowText(host, MakeViewCaption(p.SiteName, p.CurrentDocTitle, mail));
}

bool TGWinMain::OpenAttachmentForEdit(int n) {
    const PackageState& p = Package();
    if (n < 0 || size_t(n) >= p.AttachmentOrder.size()) return false;
    const size_t index = p.AttachmentOrder[size_t(n)];
    if (index >= p.KDocAry.size() || p.KDocAry[index].attribute != 1) return false;
    const bool readOnly = GetStampLockState() != 0 || !p.EditingAllowed;
    const bool opened = OpenAttachment(Handle(), n, readOnly);
    if (opened && !readOnly && SwitchOnEdit && Frame) {
        // The host watches the file for growth; the path text stays until
        // the next attachment is opened.
        const qrx::Hwnd host = qrx::GetParent(Frame->Handle());
        if (host)
            qrx::PostMessage(host, WM_QRX_ATTACHMENT_OPENED, 0,
                             qrx::LParam(reinterpret_cast<std::intptr_t>(Package().LastOpenedAttachment.c_str())));
    }
    return true;
}

void TGWinMain::LoadAttachmentIcon() {
    const PackageState& p = Package();
    if (CurrentDocument < 0 || size_t(CurrentDocument) >= p.AttachmentOrder.size()) return;
    const ::AttachmentIcon icon = GetAttachmentIcon(int(p.AttachmentOrder[size_t(CurrentDocument)]));
    if (icon) AttachmentIcon = icon;
}

void TGWinMain::CmOpenShownAttachment() {
    if (ShownKind != 1) return;
    OpenAttachment(Handle(), CurrentDocument, false);
}

int TGWinMain::ChangeDocument(int n) {
    if (DocumentCount == 0) return 0;
    // The value being typed goes into the document it belongs to.
    CommitEdit();
    if (OpenAttachmentForEdit(n)) return 0;
    // A tagged text document set up before its options were applied is
    // still one: its road does not depend on having been shown.
    if (ShownKind == 2 || (ShownKind == -1 && OpenDocKind == 2)) return ChangeTaggedDocument();

    if (n < 0) n = (CurrentDocument + 1) % DocumentCount;
    // The package reader would take the nearest document; a document that is
    // not in the set is refused instead.
    if (n >= DocumentCount) return 0;
    // The shown document is already there, edits and all.
    if (ShownKind == 0 && n == CurrentDocument && FormDoc && DataDoc) {
        SetCaptionOfHost();
        Invalidate(true);
        return 1;
    }

    PackageState& p = Package();
    const std::string oldName = p.CurrentDocName, oldTitle = p.CurrentDocTitle;
    const qrx::ReadRefusalWatch reads;
    auto fail = [&](int h) {
        if (h >= 0) FioClose(h);
        // The shown document stays; only the names the seek made current go back.
        p.CurrentDocName = oldName;
        p.CurrentDocTitle = oldTitle;
        ShowFormatError(reads);
        return 0;
    };

    const int h = FioOpenRead(CurrentPackagePath());
    if (h < 0) return fail(h);
    const int kind = SeekAttachment(h, n);
    if (kind < 0) return fail(h);

    if (kind & 1) {
        FioClose(h);
        ParkShownDocument();
        CurrentDocument = n;
        SetCaptionOfHost();
        ShownKind = 1;
        LoadAttachmentIcon();
        Invalidate(true);
        return 1;
    }

    ReadDocument doc;
    auto kept = Cache().find(AttachmentIndexOf(n));
    const bool fromCache = kept != Cache().end();
    if (fromCache) {
        FioClose(h);
        doc = std::move(kept->second);
        Cache().erase(kept);
    } else {
        const bool ok = ReadDocumentBody(Handle(), h, n, doc);
        if (!ok) {
            // Which document of the package did not read (a read the
            // system failed has noted its own cause).
            if (!(FioError & FIO_READ_FAILED))
                FioNoteDamaged(h, qrx::Cause::Damaged, qrx::SJ("書類「") + p.CurrentDocTitle + qrx::SJ("」"));
            return fail(h);
        }
        FioClose(h);
    }

    // The new document is whole: only now does the shown one go.
    ParkShownDocument();
    CurrentDocument = n;
    SetCaptionOfHost();
    ShownKind = 0;
    ListFormFlag = doc.listForm;
    CurrentLibraryNote().listForm = doc.noteFlag;
    Tkdats* items = DocumentItems();
    items->items.swap(doc.items.items);
    items->dics.swap(doc.items.dics);
    FormDoc = doc.form.release();
    DataDoc = doc.entry.release();
    AppendedFiles() = std::move(doc.appended);
    SetOpenAppendedFiles(AppendedFiles().get());
    ShownEntrySpan() = EntrySpan{doc.entryStart, doc.entryEnd};
    ShowReadDocument(!fromCache);
    if (p.MailHeaderPresent) ConfirmationNoticePending = 1;
    return 1;
}

void TGWinMain::ShowReadDocument(bool freshlyRead) {
    FormDoc->GotoPage(0);
    DataDoc->GotoPage(0);
    if (freshlyRead) {
        // The pictures the package brings are placed whatever locks the page.
        EditLockExempt building;
        if (FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
        LoadAdObjectsForKey(0, CurrentPackagePath(), DataDoc, FormDoc);
    }
    ListPageCount = std::max(CountListPages(), DataDoc->GetPageCount());
    BuildFieldLinks(DataDoc->GetCurrentPage());
    ActiveDoc = LayoutMode ? FormDoc : DataDoc;
    UpdatePageIndicator();
    ResetZoom();
    Invalidate(true);
    UpdateWindow();
}

int TGWinMain::ChangeTaggedDocument() {
    // A tagged text document keeps its values in the item file; its form
    // lives in the sheet library named after the document, as the member
    // named by its title.
    std::string libraryName, formName;
    GetCurrentDocumentName(libraryName, formName);
    SSDlib lib;
    lib.library = libraryName;
    lib.member = formName;
    SetCaptionOfHost();
    const qrx::ReadRefusalWatch reads;
    auto missing = [&] {
        ParkShownDocument();
        ShownKind = -1;
        // Where the library lies comes from the unit settings read at the
        // open: a file of those, or on the way to the library, that another's
        // link kept from being read then or in this switch leaves the form
        // unfound, not missing.
        qrx::ReadRefusalWatch run = UnitSettingsReads();
        run.Add(reads);
        const std::string text = run.Met() ? run.TakeText() : MemberNotFoundText(libraryName);
        AppMessageBox(Handle(), text.c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONERROR);
        return 0;
    };
    uint32_t size = 0;
    if (lib.FindMember(size) < 0) return missing();

    // The sheet goes into the open document's note and lists, which live
    // while the document is open; only a whole read replaces them.
    SheetParts sheet;
    sheet.note->SetTitle(formName);
    std::string libraryPath;
    MakeSysPathStr(libraryPath, SP_DIR_SYSTEM, libraryName.c_str(), "SSD");
    if (ReadSheetParts(lib, sheet) != 0) {
        lib.Close();
        ParkShownDocument();
        ShownKind = -1;
        ShowFormatError(reads, libraryPath);
        return 0;
    }
    std::unique_ptr<GFILE_DATA> form;
    if (sheet.headWord >= 0)
        form = std::make_unique<GFILE_DATA>(Handle(), kFormWorkName, libraryPath.c_str(), lib.handle, 0);
    const bool formRead = !FioError;
    lib.Close();
    if (!form) form = std::make_unique<GFILE_DATA>(Handle(), kFormWorkName, "", -1, 0);
    if (!formRead) {
        if (!(FioError & FIO_READ_FAILED))
            qrx::NoteDamaged(libraryPath, qrx::Cause::Damaged, qrx::SJ("書式 ") + formName + qrx::SJ(" の図面"));
        ParkShownDocument();
        ShownKind = -1;
        ShowFormatError(reads, libraryPath);
        return 0;
    }
    ReadTaggedItemValues(CurrentPackagePath(), sheet.items.items.data(), sheet.items.Count());
    // Values the item file kept back for another's link are not shown as
    // empty ones.
    if (reads.Met(false)) {
        ParkShownDocument();
        ShownKind = -1;
        ShowFormatError(reads);
        return 0;
    }
    auto entry = std::make_unique<GFILE_DATA>(Handle(), kEntryWorkName, 0, "", "", false);

    ParkShownDocument();
    CurrentDocument = 0;
    ShownKind = 2;
    ListFormFlag = uint8_t(sheet.note->listForm != 0);
    SetCurrentLibraryNote(std::move(sheet.note));
    CurrentCommonNames() = std::move(sheet.names);
    CurrentLibraryList() = std::move(sheet.groups);
    Tkdats* shown = DocumentItems();
    shown->items.swap(sheet.items.items);
    shown->dics.swap(sheet.items.dics);
    FormDoc = form.release();
    DataDoc = entry.release();
    FormDoc->GotoPage(0);
    DataDoc->GotoPage(0);
    if (FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
    ShowReadDocument(false);
    return 1;
}

void TGWinMain::ParkShownDocument() {
    // The links point into the shown form; they go before anything else.
    UnbindFieldLinks();
    ForgetPageFigures();
    ActiveDoc = nullptr;
    Tkdats* items = DocumentItems();
    const bool edited = ShownKind == 0 && FormDoc && DataDoc &&
                        ((items && ItemsChanged(*items)) || FormDoc->IsChanged() || DataDoc->IsChanged());
    if (edited) {
        ReadDocument keep;
        keep.items.items.swap(items->items);
        keep.items.dics.swap(items->dics);
        keep.form.reset(FormDoc);
        keep.entry.reset(DataDoc);
        keep.appended = std::move(AppendedFiles());
        keep.listForm = ListFormFlag;
        keep.noteFlag = int16_t(CurrentLibraryNote().listForm);
        keep.entryStart = ShownEntrySpan().start;
        keep.entryEnd = ShownEntrySpan().end;
        FormDoc = DataDoc = nullptr;
        SetOpenAppendedFiles(nullptr);
        Cache()[AttachmentIndexOf(CurrentDocument)] = std::move(keep);
    } else {
        if (items) {
            items->items.clear();
            items->dics.clear();
        }
        ReleaseDocuments();
    }
}
