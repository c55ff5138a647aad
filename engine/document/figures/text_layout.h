#pragma once
// Text layout of figures: one routine fits a text into a frame less its
// margins, horizontally or in vertical writing. It breaks lines by width
// (at any character; the byte 0x1F is a line break, other control bytes
// are skipped), aligns characters within a line and lines within the
// area, places glyphs within the line pitch, and shrinks the font by 4/5
// up to four times when the text does not fit.
//
// Texts are CP932 bytes; the text ends at its first NUL or at the end of
// the view, whichever comes first. A lead byte with nothing after it is
// one glyph of its own.
#include <string_view>

#include "platform/types.h"

class GTXT_ATR;
namespace qrx {
class Dc;
}

// What the layout reads of a text attribute record.
struct FigureTextStyle {
    qrx::ColorRef colour = 0;
    int size = 200;         // character height in page units
    unsigned flags = 0x40;  // layout and font flags (below)
    int linePitch = -125;   // negative: per cent of the character height
    int charSpacing = 0;    // negative: per cent of the character height
    int leftMargin = 0;
    int rightMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;
    qrx::ColorRef printColour = 0xFFFFFFFF;  // none
    std::string_view faceName;               // empty: the default mincho
};

// The style of a text attribute record (the face is borrowed from it).
FigureTextStyle TextStyleOf(const GTXT_ATR& attr);

// Layout and font flags of the text record.
enum : unsigned {
    FTS_CHAR_ALIGN = 0x7,    // 0 start, 1 centre, 2 end, 3 justified, 4 as 0
    FTS_LINE_ALIGN = 0x18,   // 0 first line at the start, 8 centred, 16 at the end, 24 spread
    FTS_GLYPH_PLACE = 0x60,  // 0x40 centred in the pitch, 0x60 at its end
    FTS_VERTICAL = 0x80,
    FTS_BOLD = 0x100,
    FTS_ITALIC = 0x200,
    FTS_UNDERLINE = 0x400,
    FTS_REVERSE_LINES = 0x1000,
    FTS_NO_SHRINK = 0x2000,
};

// Flags of a drawing call.
enum : int {
    FTD_SELECTED = 1,    // drawn selected: the selected entry-item text colour
    FTD_ENTRY_ITEM = 2,  // an entry item: colour 0 shows as the entry-item text colour
    FTD_NO_SHRINK = 4,   // overflowing text keeps its size
};

// While a page is drawn into a device context given by the host, glyph
// widths come from this one (a window of the view), so that the layout is
// the screen's. Null otherwise: widths come from the drawing context.
extern qrx::Dc* TextMeasureDC;

// Takes characters from *pos into one line of at most `available` units and
// moves *pos past them (and past a closing 0x1F). Answers the length used,
// the spacing after the last character included; *chars and *spaces count
// the characters and blanks taken. Widths come from TextMeasureDC when set,
// else from dc, in their selected fonts.
int MeasureFigureTextLine(qrx::Dc& dc, int available, std::string_view text, int* pos, int spacing, int* chars,
                          int* spaces);

// Draws the text into the frame (left, top, right, bottom; page units) by
// the style; vertical writing when the style's flags ask for it. The
// context's font (and the measuring context's) is put back afterwards;
// the text colour and alignment are left as set.
void DrawFigureText(const FigureTextStyle& style, qrx::Dc& dc, int left, int top, int right, int bottom,
                    std::string_view text, int flags);
// Vertical writing whatever the style's flags say.
void DrawFigureVerticalText(const FigureTextStyle& style, qrx::Dc& dc, int left, int top, int right, int bottom,
                            std::string_view text, int flags);
