#pragma once
// Fonts and text measuring over Qt, shared by the device contexts (platform
// code only).
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace qrx {

// One character as the toolkit lays it out in a font: drawing these glyphs
// gives the pixels drawing the character's text gives, without shaping the
// text again for each drawing (which was most of the cost of a page's
// text). Not for underlined or struck-out fonts, whose lines the toolkit
// draws its own way for glyphs, nor for devices other than images.
struct LaidOutChar {
    QList<QGlyphRun> runs;  // positions from the top of the line
    double ascent = 0;      // the line's baseline below its top
};

// A logical font made for a device. The cell is the em square: the faces
// the documents name have no internal leading, so their cell height and
// character height are one, and the layouts were made that way. Ascent is
// the face's own (at most the em), descent the rest of the em.
//
// "@" faces (vertical writing): a double-byte character takes one em along
// the baseline and is turned a quarter turn counter-clockwise against the
// baseline, so that with escapement 2700 (baseline running down) it stands
// upright; bars, dashes and brackets stay turned with the baseline, as
// vertical forms of them do, and the ideographic comma and full stop (and
// small kana, a little) move to the upper right of their cell.
// Single-byte characters lie along the baseline in every face.
struct RealizedFont {
    LogFont logFont;
    int emPx = 0;
    int widthPx = 0;
    bool vertical = false;
    QFont font;
    QFontMetrics metrics{QFont()};
    int ascent = 0;  // device pixels
    int descent = 0;
    double angle = 0;  // degrees clockwise on the device (Qt's sense)
    // The face's own advance of a character, by CP932 code: asking the
    // font engine for each character of every measured and drawn text was
    // most of the cost of long lists and full pages.
    mutable std::unordered_map<unsigned, int> advances;
    // Characters laid out once and drawn again from their glyphs, by code.
    mutable std::unordered_map<unsigned, LaidOutChar> laidOut;
};

// How a character is set in a vertical ("@") face.
enum class VerticalSet { Along, Upright, UprightShifted, UprightSmall };

struct Glyph {
    QString text;
    int advance = 0;    // device pixels
    int own = 0;        // the face's own advance (differs from advance for wide glyphs of "@" faces)
    unsigned code = 0;  // CP932 code (one byte, or lead << 8 | trail)
    bool wide = false;
    VerticalSet set = VerticalSet::Along;
};

std::unique_ptr<RealizedFont> RealizeFont(const LogFont& lf, int emPx, int widthPx);
// The same, shared with every device context that selects the same font:
// a figure's text selects its font and gives the old one back each time,
// and realizing it again (and asking each glyph's advance again) cost more
// than the drawing. A few recent fonts are kept.
std::shared_ptr<const RealizedFont> SharedFont(const LogFont& lf, int emPx, int widthPx);
// One glyph per CP932 character (one byte, or two with a lead byte).
std::vector<Glyph> ShapeText(const RealizedFont& f, std::string_view cp932);
int TotalAdvance(const std::vector<Glyph>& glyphs);
// The glyph's character laid out in the font, once per code.
const LaidOutChar& LaidOut(const RealizedFont& f, const Glyph& g);
// The width ShapeText's glyphs add up to, without making the glyphs.
int TextAdvance(const RealizedFont& f, std::string_view cp932);

}  // namespace qrx
