#pragma once
// Value types and codes of the drawing layer. The codes keep the numbers the
// figures and their stored records use, so a stored pen style or mix mode
// goes to the device as it stands.
#include <string>

#include "platform/safe_int.h"
#include "platform/types.h"

namespace qrx {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are outside the rectangle, as everywhere in the layer.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Held at the ends of the int range when the corners are further apart.
    int Width() const { return SubInt(right, left); }
    int Height() const { return SubInt(bottom, top); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Left <= right and top <= bottom.
    Rect Normalized() const;
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Mapping modes.
enum : int { MM_TEXT = 1, MM_TWIPS = 6, MM_ANISOTROPIC = 8 };

// Pen styles. Dashes and dots are drawn only by one-pixel pens; a wider pen
// draws them solid.
enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
};

// Brush styles and hatches.
enum : int { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2 };
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };

// Mix modes of pens and brushes (result from pen P and destination D).
enum : int {
    R2_BLACK = 1,         // 0
    R2_NOTMERGEPEN = 2,   // ~(P | D)
    R2_MASKNOTPEN = 3,    // ~P & D
    R2_NOTCOPYPEN = 4,    // ~P
    R2_MASKPENNOT = 5,    // P & ~D
    R2_NOT = 6,           // ~D
    R2_XORPEN = 7,        // P ^ D
    R2_NOTMASKPEN = 8,    // ~(P & D)
    R2_MASKPEN = 9,       // P & D
    R2_NOTXORPEN = 10,    // ~(P ^ D)
    R2_NOP = 11,          // D
    R2_MERGENOTPEN = 12,  // ~P | D
    R2_COPYPEN = 13,      // P
    R2_MERGEPENNOT = 14,  // P | ~D
    R2_MERGEPEN = 15,     // P | D
    R2_WHITE = 16,        // 1
};

// Raster operations of the block transfers (source S, destination D).
enum : unsigned {
    SRCCOPY = 0x00CC0020,     // S
    SRCPAINT = 0x00EE0086,    // S | D
    SRCAND = 0x008800C6,      // S & D
    SRCINVERT = 0x00660046,   // S ^ D
    NOTSRCCOPY = 0x00330008,  // ~S
    DSTINVERT = 0x00550009,   // ~D
    PATCOPY = 0x00F00021,     // the selected brush
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Polygon fill modes.
enum : int { ALTERNATE = 1, WINDING = 2 };
// Stretch modes: the first three keep or drop whole pixels, HALFTONE smooths.
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// Text alignment flags.
enum : unsigned {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
// ExtTextOut options.
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// Device facts for GetDeviceCaps.
enum : int { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };

// Answers of the clipping calls.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

// Weights and the code page of Japanese fonts.
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
enum : int { SHIFTJIS_CHARSET = 128 };

// No colour (GetPixel outside the device).
constexpr ColorRef CLR_INVALID = 0xFFFFFFFF;

// A pen as a value: selecting it into a device context is all it takes.
// Width in logical units; 0 and 1 draw one device pixel.
struct Pen {
    int style = PS_SOLID;
    int width = 0;
    ColorRef color = 0;
    static Pen Solid(ColorRef c, int w = 0) { return Pen{PS_SOLID, w, c}; }
    static Pen Null() { return Pen{PS_NULL, 0, 0}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    int style = BS_SOLID;
    ColorRef color = 0xFFFFFF;
    int hatch = HS_HORIZONTAL;  // with BS_HATCHED
    static Brush Solid(ColorRef c) { return Brush{BS_SOLID, c, 0}; }
    static Brush Hollow() { return Brush{BS_NULL, 0, 0}; }
    static Brush Hatched(int h, ColorRef c) { return Brush{BS_HATCHED, c, h}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// A logical font. Height in logical units: positive is the cell height,
// negative the character height (the same for the faces in use, whose
// cell is their em square); 0 is a default of 12 points. Escapement in
// tenths of a degree, counter-clockwise. The face is CP932 bytes; an
// initial "@" asks for the vertical form of the face.
struct LogFont {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = SHIFTJIS_CHARSET;
    std::string faceName;
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// The metrics of the selected font, in logical units.
struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

}  // namespace qrx
