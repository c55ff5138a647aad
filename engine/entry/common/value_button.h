#pragma once
// A press of a value button (an R entry), the same in the item list, the
// element editor and the table grid.
#include <optional>
#include <string>
#include <string_view>

class TSWin;

namespace qrx::entry {

// The value a press gives the cell whose attribute is `attr` and whose value
// is `before`; nothing where it has no value button or the press changes
// nothing. A radio press first sets the other items of its group, which may
// rewrite this cell too: hence `before` is a copy.
std::optional<std::string> PressedButtonValue(TSWin& owner, std::string_view attr, std::string before);

}  // namespace qrx::entry
