#pragma once
// What every setup dialog shares for the life of the process (never
// saved): the custom colours of the colour chooser, the remembered length
// units, and the way lengths are shown and read back.
#include <array>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"

namespace qrx {
class Dialog;
}

// The custom colours handed to every colour chooser of the setup dialogs.
extern std::array<qrx::ColorRef, 16> CustomColors;
// Entry 0 is 0x010101, entry i a grey of i x 0x101010. Runs once when the
// engine loads; tests call it again to start clean.
void InitCustomColors();

// Unit indexes (units.h) remembered for the line width, the character
// spacing and the line pitch (also the unit margins are shown in); each
// starts as mm.
extern int LineWidthUnit;
extern int SpacingUnit;
extern int PitchUnit;

// Colour a swatch shows while the selection's colours differ.
inline constexpr qrx::ColorRef kSetupMixedColor = 0xC0C0C0;
// Edit boxes of lengths take at most this many characters.
inline constexpr int kSetupLengthChars = 23;
// The label of a group the selection does not agree on.
const std::string& MixedLabelText();  // "(不定)"

// "%2.1f" of the twips in the unit, then the unit's name.
std::string FormatSetupLength(int twips, int unit);
// A typed length: a number without a unit is in `unit`; afterwards `unit`
// is the unit that was read.
int ReadSetupLength(std::string_view text, int& unit);
// The same with a fixed default unit that is not remembered.
int ReadSetupLengthFixed(std::string_view text, int defaultUnit);

// Caption text of a setup dialog (CP932): the title, " (", "選択図形" or
// "ﾃﾞﾌｫﾙﾄ", and "）".
std::string SetupCaption(std::string_view title, bool forSelection);

// Opens the colour chooser on `color` with CustomColors; true and the
// chosen colour on OK.
bool ChooseSetupColor(qrx::Hwnd owner, qrx::ColorRef& color);
