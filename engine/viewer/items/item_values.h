#pragma once
// The rules of input-item editing that need no window: choice attributes,
// titles, macro item specs and the bounded move of a value between its
// stored form and an editor.
#include <string>
#include <string_view>
#include <vector>

// Room of the long-text editor's value, with its NUL.
inline constexpr size_t kLongTextArea = 4000;

// A link's choice attribute: "RT" toggle, "RR" radio group, "RC" combo list.
enum class ChoiceKind { None, Toggle, Radio, Combo };
struct ChoiceAttribute {
    ChoiceKind kind = ChoiceKind::None;
    std::vector<std::string> entries;  // the comma-separated rest
};
ChoiceAttribute ParseChoiceAttribute(std::string_view attr);

// The entry after the one equal to current; the first after the last one
// or when current is not listed. Empty list: current.
std::string NextToggleValue(const std::vector<std::string>& entries, std::string_view current);

// "RR" + group, off value, on value (the entries of a radio attribute):
// false with fewer than three entries.
struct RadioGroup {
    std::string group;
    std::string off;
    std::string on;
};
bool ParseRadioGroup(const ChoiceAttribute& attr, RadioGroup& out);
// Whether another item's attribute belongs to the group: it begins with
// "RR" + group + ",".
bool InRadioGroup(std::string_view attr, std::string_view group);

// Title of the date dialog and the long-text editor: "name..element[row]"
// when an element is given, else the name.
std::string ItemTitle(std::string_view name, std::string_view element, int row, bool elementGiven);

// A macro target "name:element:row": colons after the second are dropped;
// the row is the number minus 1 when above 0, else 0.
struct ItemSpec {
    std::string name;
    std::string element;
    int row = 0;
};
ItemSpec ParseItemSpec(std::string_view spec);

// The choice list of an item's attribute text (blank-separated entries):
// the first entry beginning with "S" or "s"; its list runs from the
// entry's fourth character. False when there is none.
bool FindChoiceList(std::string_view attr, char& letter, std::string& list);

// A stored value (breaks 0x1F) in the editor's form (CR LF), cut at a
// character boundary so that it fits an area of `area` bytes with its NUL.
std::string UnpackForEditor(std::string_view stored, size_t area);
// An editor's text back to stored form, bounded the same way.
std::string PackFromEditor(std::string_view text, size_t area);
