/*
 * Builds the small values the sample writers share: local times, text attributes, and table items
 * filled column by column.
 */
#include "tools/wqdtool/sample_parts.h"

#include "engine/common/items/items.h"
#include "platform/cp932.h"

namespace wqdtool {

time_t LocalTime(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // Lets mktime decide whether summer time holds, so the given hour is kept.
    t.tm_isdst = -1;
    return mktime(&t);
}

GTXT_ATR TextAttr(int size, int flags) {
    GTXT_ATR t(AttrInit::BuiltIn);
    t.size = size;
    t.flags = flags;
    return t;
}

void AddTableColumns(Tkdat& k, const std::vector<const char*>& columns,
                     const std::vector<std::vector<const char*>>& rows) {
    for (size_t c = 0; c < columns.size(); ++c) {
        Tarry col;
        col.name = qrx::SJ(columns[c]);
        // Turns rows into columns; row[c] is unchecked, so a row needs at least as many cells as
        // there are columns.
        for (const std::vector<const char*>& row : rows) col.cells.Add(qrx::SJ(row[c]));
        k.table.columns.push_back(std::move(col));
        k.table.order.push_back(uint16_t(c));
        k.table.orderNames.Add(qrx::SJ(columns[c]));
    }
    JoinVisibleColumnNames(k);
}

}  // namespace wqdtool
