#include "tools/wqdtool/render.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_failure.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/png_bands.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "tools/wqdtool/name_cause.h"

namespace wqdtool {

namespace {

constexpr const char* kEntryWorkName = "KFM2.WRK";
// Largest picture drawn: the page at this many pixels a side.
constexpr int kMaxPixels = 20000;
// Pixels of a band drawn at once (32-bit pixels: 8 MB).
constexpr int64_t kBandPixels = 2 << 20;

// Rows of a band of a page this wide: whole multiples of the 8-row hatch
// tile keep the bands' edges away from the middle of a tile.
int BandRows(int width) { return std::max(8, int(kBandPixels / std::max(1, width)) / 8 * 8); }

// The value a data figure shows: an item's content, or for a table the
// cell of the column named by the parameter at the figure's row.
const Tkdat* FindItem(const Tkdats& items, const std::string& name) {
    for (const Tkdat& k : items.items)
        if (!(k.flags & ITEM_NOT_ENTRY) && k.name == name) return &k;
    return nullptr;
}

void BindFieldLinks(GGG_LIST& list, const Tkdats& items, CMD_LNK& links) {
    for (int i = 0; i < list.Count(); ++i) {
        auto* figure = dynamic_cast<GCMD_ROOT*>(list.At(i));
        if (!figure) continue;
        const Tkdat* item = FindItem(items, figure->CommandName());
        if (!item) continue;
        auto link = std::make_unique<CMD_OBJ>();
        link->figure = figure;
        if (item->flags & ITEM_PROTECTED) link->flags |= CMD_OBJ_LOCKED;
        if ((item->flags & ITEM_TABLE) && !figure->Parameter().empty()) {
            for (int c = 0; c < item->table.DisplayCount(); ++c) {
                const Tarry* col = item->table.Column(c, true);
                if (col && col->name == figure->Parameter()) {
                    link->value = item->table.GetCell(c, figure->Number(), true);
                    break;
                }
            }
        } else {
            link->value = item->content;
        }
        figure->SetLink(link.get());
        links.push_back(std::move(link));
        if (auto* frame = dynamic_cast<GGCX_DATA*>(figure)) frame->LoadPicture();
    }
    ApplyAdAtrColorsToDoc(links);
}

void UnbindFieldLinks(CMD_LNK& links) {
    for (const std::unique_ptr<CMD_OBJ>& link : links)
        if (auto* figure = dynamic_cast<GCMD_ROOT*>(link->figure)) figure->SetLink(nullptr);
    links.clear();
}

// The first display position that holds a document (not an attached file).
int FirstDocument() {
    const PackageState& p = Package();
    for (size_t i = 0; i < p.AttachmentOrder.size(); ++i) {
        const size_t index = p.AttachmentOrder[i];
        if (index < p.KDocAry.size() && !(p.KDocAry[index].attribute & 1)) return int(i);
    }
    return -1;
}

// The first document of a package, its layers read as the viewer reads them.
struct OpenedDocument {
    Tkdats items{0, 0, 5};
    std::unique_ptr<GFILE_DATA> form, entry;
    APDFiles appended;
    int note = 0;
    ~OpenedDocument() { SetOpenAppendedFiles(nullptr); }
};

// The files another's link kept from being read since the watch began, in
// the words the programs use (UTF-8), or empty.
std::string RefusedReads(const qrx::ReadRefusalWatch& reads, bool settingsToo) {
    return reads.Met(settingsToo) ? qrx::Cp932ToUtf8(reads.TakeText(settingsToo)) : std::string();
}

bool OpenFirstDocument(const std::string& winPath, OpenedDocument& d, std::string& error) {
    CreateSessionTempFolder();
    const qrx::ReadRefusalWatch reads;
    int h = FioOpenRead(winPath.c_str());
    if (h < 0 || ReadDocumentPackage(0, h) <= 0) {
        // A package behind another's link may be a good one: not read.
        error = RefusedReads(reads, false);
        if (error.empty()) {
            // Said as the viewer says it: the file is named by the caller.
            qrx::Failure f = qrx::FailureFor(winPath);
            f.file.clear();
            error = qrx::Cp932ToUtf8(DocumentFailureHeading(f) + qrx::FileWithCause(f));
        }
        return false;
    }
    const int display = FirstDocument();
    if (display < 0 || SeekAttachment(h, display) < 0) {
        FioClose(h);
        error = "the package holds no document";
        return false;
    }
    // The document's body: note flag, items, form layer, entry layer, appended files.
    FioError = 0;
    {
        RecordReader r(h);
        d.note = r.I16();
        const size_t count = r.Count(16);
        d.items.items.reserve(count);
        for (size_t i = 0; i < count && r.ok(); ++i) d.items.items.emplace_back().Read(r, 1, RECORD_CONTENTS);
    }
    if (FioError) {
        FioClose(h);
        error = "the document's items are damaged";
        return false;
    }
    ApplyAdTxtList(d.items, false);
    ApplyAdAtrListToDoc(d.items);

    d.form = std::make_unique<GFILE_DATA>(0, "FORM.KFM", winPath.c_str(), h, 0);
    d.form->SeekPastPages(h);
    if (display == 0 && Package().FormLayerOffset != 0) {
        const int64_t back = FioTell(h);
        FioSeek(h, Package().FormLayerOffset, SEEK_SET);
        d.form = std::make_unique<GFILE_DATA>(0, "FORM.KFM", winPath.c_str(), h, 0);
        d.form->SetChanged(true);
        FioSeek(h, back, SEEK_SET);
    }
    d.entry = std::make_unique<GFILE_DATA>(0, kEntryWorkName, winPath.c_str(), h, GFILE_DATA::MODE_EMBEDDED_ENTRY);
    d.entry->SeekPastPages(h);
    LoadAdPicData(0, kEntryWorkName, winPath.c_str(), h, d.entry);
    d.appended.Read(h, GetSessionTempFolder());
    FioClose(h);
    SetOpenAppendedFiles(&d.appended);
    if (d.note == 0) d.entry->TruncatePages(d.form->GetPageCount());
    return true;
}

// Width and height of the current page in twips, as it is printed.
void PageExtent(const GFILE_DATA& doc, int& width, int& height) {
    GPageSize size;
    doc.GetPageSize(size);
    width = size.width, height = size.height;
    if (size.orientation == 2) std::swap(width, height);
}

}  // namespace

bool RenderPackagePage(const std::string& winPath, int page, int dpi, const std::string& pngLinuxPath,
                       std::string& error, int bandRows, const std::string& shownPng) {
    OpenedDocument d;
    if (!OpenFirstDocument(winPath, d, error)) return false;
    GFILE_DATA* form = d.form.get();
    GFILE_DATA* entry = d.entry.get();
    if (page < 0 || page >= form->GetPageCount() || form->GotoPage(page) != 0) {
        error = "no such page";
        return false;
    }
    CMD_LNK links;  // outlives the binding below, whose figures point at it
    const bool entryPage = entry->GotoPage(std::min(page, entry->GetPageCount() - 1)) == 0;
    if (entryPage && form->List1()) entry->LoadDataFigureSettings(*form->List1());
    LoadAdObjectsForKey(0, winPath.c_str(), entry, form);
    if (form->List1()) BindFieldLinks(*form->List1(), d.items, links);

    int width = 0, height = 0;
    PageExtent(*form, width, height);
    const int px = std::clamp(int(int64_t(width) * dpi / 1440), 1, kMaxPixels);
    const int py = std::clamp(int(int64_t(height) * dpi / 1440), 1, kMaxPixels);
    // The page is drawn a band of rows at a time, each band written out
    // before the next is drawn: a page at a high resolution is never held
    // whole.
    const int rows = bandRows > 0 ? bandRows : BandRows(px);
    qrx::PngBandWriter png(pngLinuxPath, px, py, dpi, dpi);
    // Its work file is listed in the temporary folder: one that may not be
    // used keeps the picture from being made, whatever its own folder is.
    const bool listFailed = !png.ok() && qrx::WorkFileListFailed();
    for (int top = 0; top < py && png.ok(); top += rows) {
        qrx::ImageDc dc(px, py, dpi, dpi, top, std::min(rows, py - top));
        dc.SetMapMode(qrx::MM_ANISOTROPIC);
        dc.SetWindowExt(1440, 1440);
        dc.SetViewportExt(dpi, dpi);
        // The viewer paints a page with a transparent text background: the
        // fills of the figures show between the letters.
        dc.SetBkMode(qrx::TRANSPARENT);
        const qrx::Rect paint{0, top, px, top + std::min(rows, py - top)};
        if (Package().SampleMark) form->DrawWatermark(dc);
        if (form->List1()) form->List1()->Draw(dc, paint, 0);
        if (entryPage && entry->List1()) entry->List1()->Draw(dc, paint, 0);
        GetDocumentSealList().DrawPage(dc, page);
        GetEditingSealList().DrawPage(dc, page);
        png.Append(dc);
    }
    // A page that leaves out what a file another's link kept from being
    // read holds is not put in place: nothing is left behind.
    if (error = RefusedReads(qrx::ReadRefusalWatch::OfRun(), false); !error.empty()) {
        UnbindFieldLinks(links);
        return false;
    }
    const bool ok = png.Finish();
    UnbindFieldLinks(links);
    const std::string shown = shownPng.empty() ? pngLinuxPath : shownPng;
    if (!ok && listFailed) {
        std::string why = qrx::Cp932ToUtf8(qrx::TempFolderFaultText());
        std::replace(why.begin(), why.end(), '\n', ' ');
        error = "cannot write " + shown + ": " +
                (why.empty() ? std::string("the temporary folder's list of work files cannot be written") : why);
    } else if (!ok) {
        // What stands at the name or on its way; else what the failed call
        // said (a full disk, a read-only file system, a name too long), in
        // the programs' words.
        std::string cause = NameCause(pngLinuxPath, false);
        if (cause.empty() && png.Error() != 0)
            cause =
                qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureOf(qrx::ToWindowsPath(pngLinuxPath), png.Error(), true)));
        error = "cannot write " + shown + cause;
    }
    return ok;
}

bool FiguresOutsidePages(const std::string& winPath, std::vector<std::string>& outside, std::string& error) {
    OpenedDocument d;
    if (!OpenFirstDocument(winPath, d, error)) return false;
    for (GFILE_DATA* doc : {d.form.get(), d.entry.get()}) {
        const char* layer = doc == d.form.get() ? "form" : "entry";
        for (int page = 0; page < doc->GetPageCount(); ++page) {
            if (doc->GotoPage(page) != 0) {
                error = std::string("the ") + layer + " layer's page " + std::to_string(page + 1) + " cannot be read";
                return false;
            }
            int width = 0, height = 0;
            PageExtent(*d.form, width, height);
            const GGG_LIST* list = doc->List1();
            for (int i = 0; list && i < list->Count(); ++i) {
                const qrx::Rect b = list->At(i)->Bounds();
                if (b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height) continue;
                std::string what = std::string(layer) + " page " + std::to_string(page + 1) + ": figure " +
                                   std::to_string(i) + " at " + std::to_string(b.left) + "," + std::to_string(b.top) +
                                   "," + std::to_string(b.right) + "," + std::to_string(b.bottom);
                if (const auto* command = dynamic_cast<const GCMD_ROOT*>(list->At(i)))
                    what += " (item " + command->CommandName() + " " + command->Parameter() + ")";
                outside.push_back(what);
            }
        }
    }
    return true;
}

}  // namespace wqdtool
