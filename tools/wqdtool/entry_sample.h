#pragma once
// The entry items of the fill-in sample: one of every kind the item entry
// screen treats differently (plain, required, numeric, date, choices in a
// dialog and in the row, value buttons that cycle or work as a radio
// group, a full-width input format, a long text, an element item, a group
// heading, a read-only item and a link to a sample CSV table), the input
// figures that show them on a form page, and that table.
#include <string>
#include <vector>

#include "engine/common/items/items.h"

class GGG_LIST;

namespace wqdtool {

// The table item of the sample: materials with their own database link
// on the name column and a check button column, this many rows.
inline constexpr int kEntrySampleGridRows = 30;
Tkdat EntrySampleGridItem();

// The table the database link names (in the system folder).
inline constexpr const char* kEntrySampleTable = "ENTRYDB.CSV";

std::vector<Tkdat> EntrySampleItems();
// Input figures for the items, in a column from `top` (twips) down.
void AddEntrySampleInputs(GGG_LIST& list, int top);
// The bytes of the sample table.
std::string EntrySampleTableBytes();

}  // namespace wqdtool
