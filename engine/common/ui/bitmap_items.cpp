/*
 * Loads bitmap files named by a module's resources and paints list items with them. DrawBitmapItem
 * loads its picture anew on each call and falls back to a single white pixel, so drawing goes on
 * when loading fails.
 */
#include "engine/common/ui/bitmap_items.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/ui/resources.h"

namespace {

// Largest picture file read for a list item.
constexpr std::streamoff kMaxBitmapFile = 16 * 1024 * 1024;
constexpr size_t kFileHeaderSize = 14;  // "BM", size, two reserved words, bits offset

qrx::Dib EmptyBitmap() {
    qrx::Dib d = qrx::Dib::Create(1, 1, 24, true);
    d.SetPixel(0, 0, 0xFFFFFF);
    return d;
}

}  // namespace

std::optional<qrx::Dib> LoadBitmapResource(std::string_view module, int id) {
    const qrx::ImageResource* res = qrx::ModuleResources(module).Bitmap(id);
    if (!res) return std::nullopt;
    // Opened at the end so that tellg gives the file size.
    std::ifstream in(res->file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    std::streamoff size = in.tellg();
    // The lower limit also makes the two signature bytes and the cut after the header valid.
    if (size < std::streamoff(kFileHeaderSize) || size > kMaxBitmapFile) return std::nullopt;
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    // A packed DIB starts at the info header, so the file header is taken off.
    return qrx::ReadPackedDib(std::string_view(bytes).substr(kFileHeaderSize));
}

void DrawBitmapItem(qrx::ListControlBase& owner, const qrx::DrawItem& item, qrx::Dc& dc, std::string_view module) {
    std::optional<qrx::Dib> bmp;
    if (item.itemData > 0) bmp = LoadBitmapResource(module, int(item.itemData));
    if (!bmp) bmp = EmptyBitmap();
    const qrx::Rect& r = item.rect;
    // Only the height is stretched: a 16 x 16 picture in an item 20 high is drawn 16 x 20.
    dc.StretchDIBits(r.left, r.top, bmp->width, r.Height(), 0, 0, bmp->width, bmp->height, *bmp, qrx::SRCCOPY);

    std::string text = item.itemId >= 0 ? owner.GetString(item.itemId) : std::string();
    if (text.empty()) text = item.text;
    std::string shown = qrx::SJ("（") + text + qrx::SJ("）");
    // Saved so that the text alignment set here does not stay with the caller's device context.
    int saved = dc.SaveDC();
    dc.SetTextAlign(qrx::TA_LEFT | qrx::TA_TOP);
    qrx::Size ext = dc.GetTextExtent(shown);
    // An item 20 high with text 12 high starts the text 4 below its top.
    dc.TextOut(r.left + bmp->width, r.top + (r.Height() - ext.cy) / 2, shown);
    dc.RestoreDC(saved);
}
