/*
 * Keeps the colours and length units the setup dialogs share, and turns lengths from twips into
 * edit box text and back. ReadSetupLength stores the unit it read in the caller's variable, so the
 * next length can be shown and read in it.
 */
#include "engine/setup/common/setup_shared.h"

#include <cstdio>

#include "engine/common/text/units.h"
#include "platform/cp932.h"
#include "platform/ui/common_dialogs.h"

std::array<qrx::ColorRef, 16> CustomColors{};
int LineWidthUnit = 1;
int SpacingUnit = 1;
int PitchUnit = 1;

void InitCustomColors() {
    CustomColors[0] = 0x010101;
    // Entry 1 is 0x101010 and entry 15 is 0xF0F0F0, so the greys stop short of white.
    for (int i = 1; i < 16; ++i) CustomColors[size_t(i)] = qrx::ColorRef(i) * 0x101010;
}

namespace {
// The library's start-up fills the colours, as its loader would.
const bool kCustomColorsReady = (InitCustomColors(), true);
}  // namespace

const std::string& MixedLabelText() {
    static const std::string text = qrx::SJ("(不定)");
    return text;
}

std::string FormatSetupLength(int twips, int unit) {
    char buf[64];
    // In millimetres 1440 twips, one inch, give 25.4 before the unit's name.
    std::snprintf(buf, sizeof buf, "%2.1f%s", TwipsToUnit(unit, twips), GetUnitName(unit));
    return buf;
}

int ReadSetupLength(std::string_view text, int& unit) {
    int word = 0;
    int twips = ParseLength(text, word, unit);
    // The unit index shares the word with other bits, which the mask removes.
    unit = word & UNIT_INDEX_MASK;
    return twips;
}

int ReadSetupLengthFixed(std::string_view text, int defaultUnit) {
    int word = 0;
    return ParseLength(text, word, defaultUnit);
}

std::string SetupCaption(std::string_view title, bool forSelection) {
    std::string s(title);
    s += " (";
    s += qrx::SJ(forSelection ? "選択図形" : "ﾃﾞﾌｫﾙﾄ");
    s += qrx::SJ("）");
    return s;
}

bool ChooseSetupColor(qrx::Hwnd owner, qrx::ColorRef& color) {
    // The chooser works on a copy, so a cancelled choice leaves the caller's colour alone.
    qrx::ColorRef c = color;
    if (!qrx::ChooseColor(owner, c, CustomColors)) return false;
    color = c;
    return true;
}
