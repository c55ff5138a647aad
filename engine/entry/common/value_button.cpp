/*
 * Finds the R entry of an attribute, has NextButtonValue work out the press, and passes a radio
 * press on to the owner's linked items before the new value goes back.
 */
#include "engine/entry/common/value_button.h"

#include "engine/common/items/attr_strings.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/rules/entry_rules.h"

namespace qrx::entry {

std::optional<std::string> PressedButtonValue(TSWin& owner, std::string_view attr, std::string before) {
    std::string entry;
    if (GetAttrEntry(attr, entry, 'R', 'R', nullptr) != 0) return std::nullopt;
    const ValueButtonStep step = NextButtonValue(entry, before);
    if (step.radio) owner.PropagateLinkedItems(step.group, before, step.valueA);
    if (!step.change) return std::nullopt;
    return step.value;
}

}  // namespace qrx::entry
