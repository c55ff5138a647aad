#pragma once
// What the two metafile players share: the objects a metafile creates and
// their conversion to the device context's values.
#include <cstdint>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/safe_int.h"

namespace qrx::metafile {

// An object a record creates. Palettes, regions and the like only take
// their slot in the object table. A pen of an enhanced metafile keeps its
// width in the metafile's units until it is selected.
struct Object {
    enum Kind { kOther, kPen, kBrush, kFont } kind = kOther;
    Pen pen;
    bool cosmeticPen = false;
    Brush brush;
    LogFont font;

    static Object Other() { return Object{}; }
    static Object Of(const Pen& p, bool cosmetic = false) {
        Object o;
        o.kind = kPen;
        o.pen = p;
        o.cosmeticPen = cosmetic;
        return o;
    }
    static Object Of(const Brush& b) {
        Object o;
        o.kind = kBrush;
        o.brush = b;
        return o;
    }
    static Object Of(const LogFont& f) {
        Object o;
        o.kind = kFont;
        o.font = f;
        return o;
    }
};

// A colour as a record stores it: 0x01 in the high byte is a palette index
// (kept), any other high byte is dropped.
inline ColorRef RecordColor(std::uint32_t c) { return (c >> 24) == 1 ? c : (c & 0xFFFFFF); }

inline Pen MakePen(std::uint32_t style, int width, std::uint32_t color) {
    int s = int(style & 0x0F);
    if (s > PS_INSIDEFRAME) s = PS_SOLID;  // user and alternate styles draw solid
    return Pen{s, AbsInt(width), RecordColor(color)};
}

// Brush styles as records store them.
enum : std::uint32_t { kBsSolid = 0, kBsNull = 1, kBsHatched = 2, kBsPattern = 3, kBsDibPattern = 5 };

inline Brush MakeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch) {
    switch (style) {
        case kBsNull:
            return Brush::Hollow();
        case kBsHatched:
            return Brush::Hatched(hatch <= HS_DIAGCROSS ? int(hatch) : HS_CROSS, RecordColor(color));
        default:
            return Brush::Solid(RecordColor(color));
    }
}

// A pattern brush drawn as the average colour of its pattern (a packed
// bitmap); grey when the pattern does not read.
Brush PatternBrush(std::string_view packedDib);

}  // namespace qrx::metafile
