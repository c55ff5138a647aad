#include "engine/document/figures/text_layout.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_env.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

qrx::Dc* TextMeasureDC = nullptr;

namespace {

constexpr qrx::ColorRef kNoColour = 0xFFFFFFFF;
// Shrink steps a text may take; each is 4/5 of the size before.
constexpr int kMaxShrinks = 4;
// Lines in a row that take nothing before a glyph is forced onto one.
constexpr int kMaxEmptyLines = 10;
// No page reaches this far from its origin. Coordinates, sizes and spacing
// are held within it, so that no sum of a few of them leaves int whatever
// a frame or a stored style says.
constexpr int kReach = 1 << 27;

int Bounded(int64_t v) { return int(std::clamp<int64_t>(v, -kReach, kReach)); }

std::string_view UpToNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A lead byte needs a byte after it to be a two-byte glyph; at the end of
// the text it stands alone, so nothing past the text is ever read.
int GlyphLen(std::string_view t, size_t i) { return (qrx::IsLeadByte(t[i]) && i + 1 < t.size()) ? 2 : 1; }

// Glyph widths of one font on one measuring context. Both passes of one
// size measure the same glyphs, so a small direct-mapped table halves the
// work.
class GlyphWidths {
public:
    explicit GlyphWidths(qrx::Dc& measure) : dc_(measure) { Reset(); }
    void Reset() { std::fill(std::begin(code_), std::end(code_), 0xFFFFFFFFu); }
    int Width(std::string_view t, size_t i, int len) {
        const unsigned code = len == 2 ? (unsigned(uint8_t(t[i])) << 8) | uint8_t(t[i + 1]) : uint8_t(t[i]);
        const unsigned slot = (code ^ (code >> 8)) & 255u;
        if (code_[slot] != code) {
            code_[slot] = code;
            width_[slot] = std::clamp(dc_.GetTextExtent(t.substr(i, size_t(len))).cx, 0, kReach);
        }
        return width_[slot];
    }

private:
    qrx::Dc& dc_;
    unsigned code_[256];
    int width_[256];
};

struct LineGlyph {
    size_t offset;
    int len;
    int width;
};

struct LineResult {
    int used = 0;
    int chars = 0;
    int spaces = 0;
};

LineResult MeasureLine(GlyphWidths& widths, int available, std::string_view t, size_t& pos, int spacing,
                       std::vector<LineGlyph>* glyphs) {
    LineResult r;
    if (glyphs) glyphs->clear();
    while (pos < t.size()) {
        const unsigned char b = uint8_t(t[pos]);
        if (b == 0x1F) {
            ++pos;
            break;
        }
        if (b < 0x20) {
            ++pos;
            continue;
        }
        const int len = GlyphLen(t, pos);
        const int w = widths.Width(t, pos, len);
        if (r.used + w > available) break;
        r.used += w + spacing;
        if (b == 0x20) ++r.spaces;
        if (glyphs) glyphs->push_back(LineGlyph{pos, len, w});
        pos += size_t(len);
        ++r.chars;
    }
    return r;
}

qrx::ColorRef TextColour(const FigureTextStyle& st, int flags) {
    if (PrintingFlag) return st.printColour != kNoColour ? st.printColour : st.colour;
    if (flags & FTD_SELECTED) return SelectedTextColor();
    if (flags & FTD_ENTRY_ITEM) return st.colour != 0 ? st.colour : EntryTextColor();
    return st.colour;
}

qrx::LogFont MakeFont(const FigureTextStyle& st, int height, bool vertical) {
    qrx::LogFont f;
    const std::string& mincho = qrx::SJ("ＭＳ 明朝");
    std::string face = st.faceName.empty() ? mincho : std::string(st.faceName);
    if (vertical) {
        face.insert(face.begin(), '@');
        f.escapement = 2700;
    }
    f.faceName = std::move(face);
    f.height = height;
    f.width = 0;
    f.weight = (st.flags & FTS_BOLD) ? qrx::FW_BOLD : qrx::FW_NORMAL;
    f.italic = (st.flags & FTS_ITALIC) != 0;
    f.underline = (st.flags & FTS_UNDERLINE) != 0;
    f.strikeOut = false;
    f.charSet = qrx::SHIFTJIS_CHARSET;
    return f;
}

// Selects the font into the drawing context and the measuring one, and
// gives both their fonts back when the layout ends, whatever path it takes.
class FontScope {
public:
    FontScope(qrx::Dc& dc, qrx::Dc* measure)
        : dc_(dc), measure_(measure != &dc ? measure : nullptr), oldDc_(dc.GetFont()) {
        if (measure_) oldMeasure_ = measure_->GetFont();
    }
    ~FontScope() {
        if (!selected_) return;
        dc_.SelectFont(oldDc_);
        if (measure_) measure_->SelectFont(oldMeasure_);
    }
    void Select(const qrx::LogFont& f) {
        selected_ = true;
        dc_.SelectFont(f);
        if (measure_) measure_->SelectFont(f);
    }

private:
    qrx::Dc& dc_;
    qrx::Dc* measure_;
    qrx::LogFont oldDc_, oldMeasure_;
    bool selected_ = false;
};

// -percent per cent of the height h (>= 1), rounded as MulDiv rounds,
// held within reach.
int PercentOf(int h, int percent) { return Bounded((int64_t(h) * -int64_t(percent) + 50) / 100); }

// The size-dependent spacing values of one try.
struct Pitch {
    int charSpacing;
    int line;
};

Pitch PitchFor(const FigureTextStyle& st, int h, int p, int across) {
    Pitch r;
    if ((st.flags & FTS_CHAR_ALIGN) == 3)
        r.charSpacing = 0;
    else
        r.charSpacing = st.charSpacing >= 0 ? Bounded(st.charSpacing) : PercentOf(h, st.charSpacing);
    r.line = p >= 0 ? Bounded(p) : PercentOf(h, p);
    if (across < r.line) r.line = std::max(across, h);
    // A pitch of 0 would let the passes stand still.
    r.line = std::max(r.line, 1);
    return r;
}

// Where the first line starts across the area and the extra gap between
// lines, from the line alignment and the placement in the pitch.
void StartOfLines(unsigned flags, bool textLeft, int start, int across, int used, int lines, int lp, int h, int* first,
                  int* gap) {
    *gap = 0;
    if (textLeft) {
        *first = start;
    } else {
        const int rest = across - used;
        switch (flags & FTS_LINE_ALIGN) {
            case 8:
                *first = start + rest / 2;
                break;
            case 16:
                *first = start + rest;
                break;
            case 24:
                if (lines < 2) {
                    *first = start + rest / 2;
                } else {
                    *first = start;
                    *gap = rest / (lines - 1);
                }
                break;
            default:
                *first = start;
                break;
        }
    }
    switch (flags & FTS_GLYPH_PLACE) {
        case 0x40:
            *first += (lp - h) / 2;
            break;
        case 0x60:
            *first += lp - h;
            break;
        default:
            break;
    }
}

// Start of a line along its length and the extra space after each glyph.
void StartInLine(unsigned flags, int start, int length, const LineResult& line, int* at, int* extra) {
    const int rem = length - line.used;
    *extra = 0;
    switch (flags & FTS_CHAR_ALIGN) {
        case 1:
            *at = start + rem / 2;
            break;
        case 2:
            *at = start + rem;
            break;
        case 3:
            if (line.chars >= 2) {
                *at = start;
                *extra = rem / (line.chars - 1);
            } else {
                *at = start + rem / 2;
            }
            break;
        default:
            *at = start;
            break;
    }
}

struct FitResult {
    bool textLeft = false;
    int used = 0;
    int lines = 0;
};

// One try at one size: how many lines fit across the area and whether
// text is left. `forceAfterEmpty` forces a glyph onto a line after more
// than ten empty lines (horizontal writing); without it an empty line ends
// the pass, as every later one would be empty too.
FitResult FitPass(GlyphWidths& widths, std::string_view t, int length, int across, int lp, int cs, bool forceAfterEmpty,
                  bool mayShrink, bool* shrinkNow) {
    FitResult r;
    *shrinkNow = false;
    size_t pos = 0;
    int empty = 0;
    while (pos < t.size() && r.used + lp <= across) {
        const size_t start = pos;
        MeasureLine(widths, length, t, pos, cs, nullptr);
        if (pos == start) {
            if (!forceAfterEmpty) break;
            if (++empty > kMaxEmptyLines) {
                if (mayShrink) {
                    *shrinkNow = true;
                    return r;
                }
                pos += size_t(GlyphLen(t, pos));
                empty = 0;
            }
        } else {
            empty = 0;
        }
        r.used += lp;
        ++r.lines;
    }
    r.textLeft = pos < t.size();
    return r;
}

// Takes the next line for drawing: its glyphs and measures. After more than
// ten empty lines in a row one glyph is forced onto a line of its own.
LineResult TakeLine(GlyphWidths& widths, std::string_view t, size_t& pos, int length, int cs, int& empty,
                    std::vector<LineGlyph>& glyphs) {
    const size_t start = pos;
    LineResult line = MeasureLine(widths, length, t, pos, cs, &glyphs);
    if (pos != start) {
        empty = 0;
        return line;
    }
    if (++empty > kMaxEmptyLines) {
        const int len = GlyphLen(t, pos);
        const int w = widths.Width(t, pos, len);
        glyphs.assign(1, LineGlyph{pos, len, w});
        line.used = w + cs;
        line.chars = 1;
        line.spaces = t[pos] == ' ' ? 1 : 0;
        pos += size_t(len);
        empty = 0;
    }
    return line;
}

void Layout(const FigureTextStyle& st, qrx::Dc& dc, int fl, int ft, int fr, int fb, std::string_view text, int flags,
            bool vertical) {
    const std::string_view t = UpToNul(text);
    if (t.empty()) return;

    qrx::Dc& measure = TextMeasureDC ? *TextMeasureDC : dc;
    FontScope fonts(dc, &measure);
    GlyphWidths widths(measure);

    // The text area.
    const int left = Bounded(int64_t(fl) + st.leftMargin);
    int right = Bounded(int64_t(fr) - st.rightMargin);
    const int top = Bounded(int64_t(ft) + st.topMargin);
    const int bottom = Bounded(int64_t(fb) - st.bottomMargin);
    if (!vertical && (st.flags & FTS_ITALIC)) right = Bounded(int64_t(right) - st.size / 4);
    const int width = right - left;
    const int height = bottom - top;
    // Along a line (or column) and across the lines.
    const int length = vertical ? height : width;
    const int across = vertical ? width : height;

    // A size below one unit would ask for the device's default font.
    int h = std::clamp(st.size, 1, kReach);
    int p = Bounded(st.linePitch);
    int shrinks = ((flags & FTD_NO_SHRINK) || (st.flags & FTS_NO_SHRINK)) ? kMaxShrinks : 0;

    Pitch pitch{};
    FitResult fit;
    for (;;) {
        fonts.Select(MakeFont(st, h, vertical));
        widths.Reset();
        pitch = PitchFor(st, h, p, across);
        bool shrinkNow = false;
        fit = FitPass(widths, t, length, across, pitch.line, pitch.charSpacing, !vertical, shrinks < kMaxShrinks,
                      &shrinkNow);
        if ((shrinkNow || fit.textLeft) && shrinks < kMaxShrinks) {
            ++shrinks;
            h = std::max(h * 4 / 5, 1);
            if (p > 0) p = p * 4 / 5;
            continue;
        }
        break;
    }

    int first = 0, gap = 0;
    StartOfLines(st.flags, fit.textLeft, vertical ? left : top, across, fit.used, fit.lines, pitch.line, h, &first,
                 &gap);

    dc.SetTextColor(TextColour(st, flags));
    dc.SetTextAlign(qrx::TA_LEFT | qrx::TA_TOP);

    const bool reverse = (st.flags & FTS_REVERSE_LINES) != 0;
    const qrx::Rect frame{fl, ft, fr, fb};
    const qrx::Rect area{left, top, right, bottom};
    const qrx::Rect& clip = vertical ? area : frame;
    std::vector<LineGlyph> glyphs;
    size_t pos = 0;
    int empty = 0;
    int at = first;  // y of a line, or the offset of a column from the left
    while (pos < t.size() && (vertical ? at + h <= right : at < bottom)) {
        const LineResult line = TakeLine(widths, t, pos, length, pitch.charSpacing, empty, glyphs);
        int along = 0, extra = 0;
        StartInLine(st.flags, vertical ? top : left, length, line, &along, &extra);
        for (const LineGlyph& g : glyphs) {
            const std::string_view glyph = t.substr(g.offset, size_t(g.len));
            if (vertical) {
                const int x = reverse ? at + h : right - (at - left);
                dc.ExtTextOut(x, along, qrx::ETO_CLIPPED, &clip, glyph);
            } else {
                const int y = reverse ? bottom - (at - top) - h : at;
                dc.ExtTextOut(along, y, qrx::ETO_CLIPPED, &clip, glyph);
            }
            along += g.width + pitch.charSpacing + extra;
        }
        at += pitch.line + gap;
    }
}

}  // namespace

int MeasureFigureTextLine(qrx::Dc& dc, int available, std::string_view text, int* pos, int spacing, int* chars,
                          int* spaces) {
    const std::string_view t = UpToNul(text);
    GlyphWidths widths(TextMeasureDC ? *TextMeasureDC : dc);
    size_t p = pos && *pos > 0 ? std::min(size_t(*pos), t.size()) : 0;
    const LineResult r = MeasureLine(widths, available, t, p, spacing, nullptr);
    if (pos) *pos = int(p);
    if (chars) *chars = r.chars;
    if (spaces) *spaces = r.spaces;
    return r.used;
}

void DrawFigureText(const FigureTextStyle& style, qrx::Dc& dc, int left, int top, int right, int bottom,
                    std::string_view text, int flags) {
    Layout(style, dc, left, top, right, bottom, text, flags, (style.flags & FTS_VERTICAL) != 0);
}

void DrawFigureVerticalText(const FigureTextStyle& style, qrx::Dc& dc, int left, int top, int right, int bottom,
                            std::string_view text, int flags) {
    Layout(style, dc, left, top, right, bottom, text, flags, true);
}

FigureTextStyle TextStyleOf(const GTXT_ATR& a) {
    FigureTextStyle s;
    s.colour = a.color;
    s.size = a.size;
    s.flags = unsigned(a.flags);
    s.linePitch = a.linePitch;
    s.charSpacing = a.charSpacing;
    s.leftMargin = a.leftMargin;
    s.rightMargin = a.rightMargin;
    s.topMargin = a.topMargin;
    s.bottomMargin = a.bottomMargin;
    s.printColour = a.printColor;
    s.faceName = a.faceName;
    return s;
}

// The text record's own entry points. A null text draws nothing.
void GTXT_ATR::DrawText(qrx::Dc& dc, int left, int top, int right, int bottom, const char* text, int flags) const {
    if (text) DrawFigureText(TextStyleOf(*this), dc, left, top, right, bottom, text, flags);
}

void GTXT_ATR::DrawVerticalText(qrx::Dc& dc, int left, int top, int right, int bottom, const char* text,
                                int flags) const {
    if (text) DrawFigureVerticalText(TextStyleOf(*this), dc, left, top, right, bottom, text, flags);
}

int GTXT_ATR::MeasureLine(qrx::Dc& dc, int available, const char* text, int* position, int spacing, int* charCount,
                          int* spaceCount) const {
    return MeasureFigureTextLine(dc, available, text ? std::string_view(text) : std::string_view(), position, spacing,
                                 charCount, spaceCount);
}
