/*
 * Holds the font dialog's rules without its widgets. The constructor takes over the values whose
 * flags are set, the change methods add flags, and Accept writes only flagged values to the
 * record. Parsing and formatting sizes share one process-wide length unit, which each parse may
 * change.
 */
#include "engine/common/ui/font_setup_state.h"

#include <charconv>

#include "engine/common/text/units.h"
#include "platform/cp932.h"

namespace {

int g_fontSizeUnit = 4;  // pt

// The cut falls on a character boundary, so a double-byte character is never split and the name
// may end up shorter than the limit.
std::string BoundedFace(std::string_view face) {
    return std::string(face.substr(0, qrx::SafeCutLength(face, kFaceNameMax)));
}

}  // namespace

int GetFontSizeUnit() { return g_fontSizeUnit; }
void SetFontSizeUnit(int unit) { g_fontSizeUnit = unit & UNIT_INDEX_MASK; }

// In points, 180 twips gives " 9.0pt" and 210 gives "10.5pt".
std::string FormatFontSize(int unit, int twips) {
    double v = TwipsToUnit(unit, twips);
    // One decimal with a full stop whatever the process locale says.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    std::string out(v < 10 ? " " : "");
    out.append(buf, r.ptr);
    out += GetUnitName(unit);
    return out;
}

int FontStyleIndex(bool bold, bool italic) { return (bold ? 2 : 0) + (italic ? 1 : 0); }

bool ParseFontSize(std::string_view text, int& twips) {
    int unitAndFlags = 0;
    int v = ParseLength(text, unitAndFlags, GetFontSizeUnit());
    // The typed unit is kept even when the size is refused below, and sizes formatted later in the
    // current unit use it.
    SetFontSizeUnit(unitAndFlags & UNIT_INDEX_MASK);
    // A value far below zero comes back as 0 with a flag: it is refused
    // like any other negative size.
    if (v < 0 || v > kMaxFontTwips || (unitAndFlags & UNIT_BELOW_MIN)) return false;
    twips = v;
    return true;
}

FontSetupState::FontSetupState(const FontSetupRecord& record, int flags)
    : initial_(record), flags_(flags), color_(flags & FONT_FLAG_COLOR ? record.color : kMixedColor) {
    // Without the size flag the text stays empty, so the first text typed differs from it and
    // SizeEdited sets the flag.
    if (flags_ & FONT_FLAG_SIZE) {
        sizeTwips_ = record.height;
        sizeText_ = FormatFontSize(GetFontSizeUnit(), record.height);
    }
}

int FontSetupState::StyleIndex() const {
    return flags_ & FONT_FLAG_STYLE ? FontStyleIndex(initial_.bold, initial_.italic) : -1;
}

int FontSetupState::ShownWeight() const { return (flags_ & FONT_FLAG_STYLE) && initial_.bold ? 700 : 400; }
bool FontSetupState::ShownItalic() const { return (flags_ & FONT_FLAG_STYLE) && initial_.italic; }
bool FontSetupState::ShownStrikeOut() const { return (flags_ & FONT_FLAG_EFFECTS) && initial_.strikeOut; }
bool FontSetupState::ShownUnderline() const { return (flags_ & FONT_FLAG_EFFECTS) && initial_.underline; }

bool FontSetupState::EffectClicked() {
    if (flags_ & FONT_FLAG_EFFECTS) return false;
    flags_ |= FONT_FLAG_EFFECTS;
    return true;
}

int FontSetupState::SizeEdited(std::string_view text) {
    if (text != sizeText_) flags_ |= FONT_FLAG_SIZE;
    int twips = 0;
    if (!ParseFontSize(text, twips) || twips < 1) return 0;
    return twips;
}

bool FontSetupState::Accept(const Controls& c, FontSetupRecord& record) {
    // Works on a copy, because a missing style can still refuse the values after the size was
    // taken.
    FontSetupRecord r = record;
    if (flags_ & FONT_FLAG_SIZE) {
        int twips = 0;
        if (!ParseFontSize(c.sizeText, twips)) return false;
        r.height = twips;
    }
    if (flags_ & FONT_FLAG_FACE) r.faceName = BoundedFace(c.faceName);
    if (flags_ & FONT_FLAG_STYLE) {
        if (c.styleIndex < 0 || c.styleIndex > 3) return false;
        // Style 3 gives bold and italic, style 1 italic alone.
        r.bold = c.styleIndex >= 2;
        r.italic = (c.styleIndex & 1) != 0;
    }
    if (flags_ & FONT_FLAG_EFFECTS) {
        r.strikeOut = c.strikeOut;
        r.underline = c.underline;
    }
    record = r;
    return true;
}
