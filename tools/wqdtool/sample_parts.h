#pragma once
// Pieces both sample writers (the packages and the site) build from.
#include <time.h>

#include <vector>

#include "engine/document/figures/fig_attr.h"

class Tkdat;

namespace wqdtool {

// A local time (month 1 to 12): the same date in every time zone.
time_t LocalTime(int year, int month, int day, int hour, int minute);

// The built-in text attribute with its size and flags.
GTXT_ATR TextAttr(int size, int flags);

// Gives a table item its columns, in order, each with its cell of every row
// (UTF-8 names and cells), and the visible column names as its content.
void AddTableColumns(Tkdat& k, const std::vector<const char*>& columns,
                     const std::vector<std::vector<const char*>>& rows);

}  // namespace wqdtool
