#pragma once
// Lengths: twips (1440 to the inch) inside, a unit of the user's choice in
// the dialogs. Unit indexes: 0 none, 1 "mm", 2 "cm", 3 "inchi", 4 "pt",
// 5 "in" (a second suffix of 3).
#include <string>
#include <string_view>

// Flags ParseLength or-s into its unit word beside the unit index.
enum : int {
    UNIT_INDEX_MASK = 0x0F,
    UNIT_BELOW_MIN = 0x10,  // below -32766: 0 was given
    UNIT_ABOVE_MAX = 0x20,  // above 32766: 32766 was given
    UNIT_DEFAULTED = 0x80,  // the text named no unit
};
constexpr int kMaxLengthTwips = 32766;

// Suffix of the unit; empty outside 0-5.
const char* GetUnitName(int index);
// Index of the first unit suffix in the text (case ignored; "in" gives 3); 0 when none.
int UnitIndexOfText(std::string_view text);
// Twips in the unit; mm and cm come out 0.05 higher, ready for one decimal.
double TwipsToUnit(int index, int twips);
// The number before the first unit suffix and that unit (0 when none).
double ParseLengthValue(std::string_view text, int& unit);
// Twips of a typed length, limited to +-32766; unitAndFlags gets the unit
// used (defaultUnit when the text has none) and the UNIT_ flags.
int ParseLength(std::string_view text, int& unitAndFlags, int defaultUnit);
// A plain number, fraction dropped, at most 32766.
int ParsePlainNumber(std::string_view text);
// out: the text with each double-byte character that has a half-width form
// replaced by it. The low byte of the answer is non-zero when some
// double-byte character had none.
int FoldFullWidth(std::string_view text, std::string& out);
