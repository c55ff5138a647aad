/*
 * Measures and shapes CP932 text with Qt fonts. A LogFont with its pixel sizes becomes a
 * RealizedFont, taken from a short list per thread when an equal one was used lately. ShapeText
 * then makes one glyph per character, while TextAdvance only adds up widths. Both fill the table
 * of advances inside the font, and LaidOut fills that of laid-out characters, so these tables
 * change although the font is const to its users: a shared font has to stay on its thread.
 */
#include <QCoreApplication>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/cp932.h"
#include "platform/gdi/font_map.h"
#include "platform/gdi/text_engine_p.h"
#include "platform/safe_int.h"

namespace qrx {

namespace {

// CP932 character code (one byte, or lead << 8 | trail) to a code point,
// converted once per code.
char32_t CodePoint(unsigned code, std::string_view bytes) {
    // Unlike the font list, this table is shared by all threads, hence the lock, which is held
    // through the conversion as well.
    static std::mutex m;
    static std::unordered_map<unsigned, char32_t> cache;
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(code);
    if (it != cache.end()) return it->second;
    QString s = QString::fromUtf8(Cp932ToUtf8(bytes));
    char32_t cp = U'?';
    if (!s.isEmpty()) {
        auto ucs4 = s.toUcs4();
        // A character that does not convert comes back as one '?' per byte.
        if (ucs4.size() == 1) cp = ucs4.front();
    }
    cache.emplace(code, cp);
    return cp;
}

// True for the characters ShapeText marks Along in a vertical face. The list has no code in common
// with IsSmallKana, so the order of the two tests does not matter.
bool TurnsWithBaseline(char32_t c) {
    switch (c) {
        case 0x30FC:
        case 0x2015:
        case 0x2014:
        case 0x2010:
        case 0xFF0D:
        case 0x2212:
        case 0xFF5E:
        case 0x301C:
        case 0x2026:
        case 0x2025:
        case 0xFF1D:
        case 0xFF08:
        case 0xFF09:
        case 0xFF3B:
        case 0xFF3D:
        case 0xFF5B:
        case 0xFF5D:
        case 0x3014:
        case 0x3015:
        case 0x3010:
        case 0x3011:
        case 0x300C:
        case 0x300D:
        case 0x300E:
        case 0x300F:
        case 0x3008:
        case 0x3009:
        case 0x300A:
        case 0x300B:
        case 0xFF1C:
        case 0xFF1E:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF3F:
        case 0xFF5C:
            return true;
        default:
            return false;
    }
}

bool IsSmallKana(char32_t c) {
    switch (c) {
        case 0x3041:
        case 0x3043:
        case 0x3045:
        case 0x3047:
        case 0x3049:
        case 0x3063:
        case 0x3083:
        case 0x3085:
        case 0x3087:
        case 0x308E:
        case 0x30A1:
        case 0x30A3:
        case 0x30A5:
        case 0x30A7:
        case 0x30A9:
        case 0x30C3:
        case 0x30E3:
        case 0x30E5:
        case 0x30E7:
        case 0x30EE:
        case 0x30F5:
        case 0x30F6:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The em is raised to at least 1, since the stretch below divides by it. The stretch is a
// percentage: with an em of 20, a width of 10 gives 100 and a width of 15 gives 150. A width of
// zero or less leaves the face as it is. The product is taken in 64 bits because a large width
// times 200 would overflow an int.
std::unique_ptr<RealizedFont> RealizeFont(const LogFont& lf, int emPx, int widthPx) {
    auto f = std::make_unique<RealizedFont>();
    f->logFont = lf;
    f->emPx = std::max(1, emPx);
    f->widthPx = widthPx;
    MappedFace face = MapFaceName(lf.faceName);
    f->vertical = face.vertical;
    QFont font(QString::fromUtf8(face.family));
    font.setPixelSize(f->emPx);
    // A weight of 0 leaves the choice open and becomes FW_NORMAL.
    font.setWeight(QFont::Weight(std::clamp(lf.weight == 0 ? FW_NORMAL : lf.weight, 1, 1000)));
    font.setItalic(lf.italic);
    font.setUnderline(lf.underline);
    font.setStrikeOut(lf.strikeOut);
    // Without kerning the width of a text is the sum of its characters' advances, which is how
    // TextAdvance and TotalAdvance count.
    font.setKerning(false);
    // A width asks for an average character width; these faces' average
    // is half the em.
    if (widthPx > 0) font.setStretch(int(std::clamp<std::int64_t>(std::int64_t(widthPx) * 200 / f->emPx, 1, 4000)));
    f->font = font;
    f->metrics = QFontMetrics(font);
    // Ascent and descent together are exactly one em: with an em of 20, a reported ascent of 23
    // becomes 20 and leaves a descent of 0.
    f->ascent = std::clamp(f->metrics.ascent(), 0, f->emPx);
    f->descent = f->emPx - f->ascent;
    // Tenths of a degree become degrees with the sign turned: 2700 gives -270.
    f->angle = -double(lf.escapement) / 10.0;  // the stored value may be INT_MIN
    return f;
}

namespace {

// Enough for the faces and sizes of a page and its measuring context.
constexpr size_t kSharedFonts = 16;

// Set once the thread's list is destroyed: at exit an application object
// that outlives it (a static one) must not reach into it.
thread_local bool recentGone = false;

// The flag is a plain bool without a destructor, so it can still be read after this list is gone.
struct RecentList {
    std::vector<std::shared_ptr<const RealizedFont>> fonts;
    ~RecentList() {
        fonts.clear();
        recentGone = true;
    }
};

std::vector<std::shared_ptr<const RealizedFont>>& RecentFonts() {
    // One list per thread: the advances a font keeps are filled as it is used.
    thread_local RecentList recent;
    return recent.fonts;
}

// The toolkit's fonts must go before the application object does.
void ForgetRecentFonts() {
    if (!recentGone) RecentFonts().clear();
}

}  // namespace

// The list runs from the font used longest ago to the latest. A hit moves to the back, and a full
// list drops its front; whoever still holds a dropped font keeps it alive. Without an application
// object, or once the list is gone, the font is made anew and not kept.
std::shared_ptr<const RealizedFont> SharedFont(const LogFont& lf, int emPx, int widthPx) {
    if (!QCoreApplication::instance() || recentGone) return RealizeFont(lf, emPx, widthPx);
    auto& recent = RecentFonts();
    // Raised as RealizeFont does it, or a request for 0 would never match the stored 1.
    const int em = std::max(1, emPx);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        const RealizedFont& f = **it;
        if (f.emPx != em || f.widthPx != widthPx || !(f.logFont == lf)) continue;
        // A copy of the pointer, since the erase ends the list's own hold on the font and leaves f
        // dangling.
        std::shared_ptr<const RealizedFont> found = *it;
        recent.erase(it);
        recent.push_back(found);
        return found;
    }
    // The list is empty only before its first font and after a clear, so the clean-up is
    // registered once for each filling.
    if (recent.empty()) qAddPostRoutine(ForgetRecentFonts);
    if (recent.size() >= kSharedFonts) recent.erase(recent.begin());
    recent.push_back(RealizeFont(lf, em, widthPx));
    return recent.back();
}

namespace {

// The casts keep bytes from 0x80 up from turning negative where char is signed: 0x82 and 0xA0 give
// 0x82A0. The character must have at least one byte.
unsigned CharCode(std::string_view ch) {
    return ch.size() == 2 ? (unsigned(std::uint8_t(ch[0])) << 8) | std::uint8_t(ch[1]) : std::uint8_t(ch[0]);
}

// The entry is made first and filled only when new, so a width of 0 is remembered too.
int OwnAdvance(const RealizedFont& f, unsigned code, char32_t cp) {
    auto [it, fresh] = f.advances.try_emplace(code, 0);
    if (fresh) it->second = f.metrics.horizontalAdvance(QString::fromUcs4(&cp, 1));
    return it->second;
}

// A vertical face gives every double-byte character one em.
int CharAdvance(const RealizedFont& f, unsigned code, std::string_view ch) {
    // Has to come before the lookup: the table holds the character's own width, not the em,
    // because ShapeText stores it there for vertical faces too.
    if (f.vertical && ch.size() == 2) return f.emPx;
    // A known code is answered without CodePoint and its lock.
    auto it = f.advances.find(code);
    return it != f.advances.end() ? it->second : OwnAdvance(f, code, CodePoint(code, ch));
}

}  // namespace

std::vector<Glyph> ShapeText(const RealizedFont& f, std::string_view s) {
    std::vector<Glyph> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLenAt(s, i);
        std::string_view ch = s.substr(i, n);
        i += n;
        Glyph g;
        const unsigned code = CharCode(ch);
        const char32_t cp = CodePoint(code, ch);
        g.code = code;
        g.wide = n == 2;
        // The own width is kept beside the advance, as the two can differ for a double-byte
        // character in a vertical face.
        g.own = OwnAdvance(f, code, cp);
        g.advance = f.vertical && g.wide ? f.emPx : g.own;
        g.text = QString::fromUcs4(&cp, 1);
        if (f.vertical && g.wide) {
            if (TurnsWithBaseline(cp))
                g.set = VerticalSet::Along;
            else if (cp == 0x3001 || cp == 0x3002 || cp == 0xFF0C || cp == 0xFF0E)
                g.set = VerticalSet::UprightShifted;
            else if (IsSmallKana(cp))
                g.set = VerticalSet::UprightSmall;
            else
                g.set = VerticalSet::Upright;
        }
        out.push_back(std::move(g));
    }
    return out;
}

int TotalAdvance(const std::vector<Glyph>& glyphs) {
    int w = 0;
    for (const Glyph& g : glyphs) w = AddInt(w, g.advance);
    return w;
}

// Keyed by the character code alone, which is enough because the table belongs to one font. The
// ascent and runs are stored while the layout still exists, since the line only refers to it.
const LaidOutChar& LaidOut(const RealizedFont& f, const Glyph& g) {
    auto [it, fresh] = f.laidOut.try_emplace(g.code);
    if (fresh) {
        QTextLayout layout(g.text, f.font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        it->second.ascent = line.ascent();
        it->second.runs = line.glyphRuns();
    }
    return it->second;
}

// Gives the same sum as TotalAdvance over ShapeText without building glyphs; a change to the
// advance rule in one must be made in the other, or measured and drawn text drift apart.
int TextAdvance(const RealizedFont& f, std::string_view s) {
    int w = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLenAt(s, i);
        const std::string_view ch = s.substr(i, n);
        i += n;
        w = AddInt(w, CharAdvance(f, CharCode(ch), ch));
    }
    return w;
}

}  // namespace qrx
