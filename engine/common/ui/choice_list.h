#pragma once
// Choice lists of entry items and the separators that join several chosen
// values into one: the logic of the choice dialogs, apart from the widgets.
#include <string>
#include <string_view>
#include <vector>

// Separator indexes of the choice dialog's combo box: 0 none, 1-9 fixed
// separators, 10 the item's own separator.
constexpr int kFixedSeparatorCount = 10;
constexpr int kOwnSeparatorIndex = 10;
// The item's own separator is kept to this many bytes.
constexpr size_t kOwnSeparatorMax = 7;
// A chosen value is stored in a buffer of this many bytes (NUL included).
constexpr size_t kChoiceValueBufferSize = 2049;

// Separator text of a fixed index (CP932; empty for 0 and outside 0-9).
const std::string& ChoiceSeparatorText(int index);
// Combo box text of an index 0-10 (empty outside).
const std::string& ChoiceSeparatorLabel(int index);

// Index of the separator among the fixed ones (an empty text is index 0),
// or kOwnSeparatorIndex with the text in ownSeparator, cut to
// kOwnSeparatorMax bytes at a character boundary.
int MatchChoiceSeparator(std::string_view separator, std::string& ownSeparator);

// Choices of a list: separated by the byte 0x02, ending at the text's end
// or at a choice that begins with a blank.
std::vector<std::string> SplitChoiceList(std::string_view list);

// Index of the first choice that equals the value; -1 when none. Both are
// compared in edit form (a choice's 0x1F and "%n" breaks as CR LF).
int FindChoice(const std::vector<std::string>& choices, std::string_view editValue);

// A choice of a list in the one-line display form shown in the list box.
std::string ChoiceDisplayText(std::string_view choice);

// The result text with one more value: the separator goes between values,
// not before the first.
std::string AppendChoiceValue(std::string_view result, std::string_view separator, std::string_view value);

// Length of a chosen value in display form once cut for the value buffer:
// at most 2048 bytes and never half a double-byte character (the text is
// walked from its start).
size_t ChoiceResultLength(std::string_view display);
