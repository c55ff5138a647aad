#pragma once
// The rules of the entry windows that need no window: which items are
// listed, how far the paging keys move, the value buttons of R entries and
// the copying of a radio group's value into the items that mirror it.
#include <functional>
#include <string>
#include <string_view>

class Tkdat;
class Tkdats;

// Note flags of the open document.
enum : int32_t {
    NOTE_READ_ONLY = 0x8,
    NOTE_WRITE_PROTECTED = 0x2000,
    NOTE_PROTECTED_MASK = 0x6008,
    NOTE_MEMO_CHANGED = 0x800,
};

// The document the entry screen works on, as its note tells it.
struct EntryNote {
    int32_t flags = 0;
    std::string name;
    int year = 0;  // 0: never updated
    int month = 0;
    int day = 0;
    int recordIndex = -1;  // negative: not stored as a record
    std::string memo;      // 0x1F between lines
};

// TSWin::CanEdit on the note's flags.
bool EntryCanEdit(int32_t noteFlags, bool write);

// Items shown in the list: all but the trailing run whose attribute string
// has an entry beginning with 'Z'.
int CountShownRows(const Tkdats& items);

// How many rows PgDn and PgUp move from row `current` of `count`.
int PageDownCount(int current, int count);
int PageUpCount(int current);

// The next value of an R entry's button, or nothing to change (false).
// `entry` is the whole R entry ("RT,有,無"), `content` the value now.
// For a radio ('R') entry, `group` and `valueA` receive the group name and
// the first value, for PropagateLinkedItems.
struct ValueButtonStep {
    bool change = false;
    bool radio = false;
    std::string group;
    std::string valueA;
    std::string value;  // the new value
};
ValueButtonStep NextButtonValue(std::string_view entry, std::string_view content);

// Caption and status texts of the entry screen.
std::string EntryCaption(const EntryNote& note, std::string_view siteName);
// Texts 0, 1 and 2 of the status pane.
void EntryStatusTexts(const EntryNote& note, std::string out[3]);

// Copies a new value into every item or cell whose R entry begins with
// "RR" + source name + ",", unless it holds the source text or the new
// value already. `changed` hears each plain item (column -1) and each cell
// written. Answers whether anything was written.
bool PropagateLinkedValue(Tkdats& items, int32_t noteFlags, std::string_view sourceName, std::string_view sourceText,
                          std::string_view newValue, const std::function<void(int item, int column, int row)>& changed);
