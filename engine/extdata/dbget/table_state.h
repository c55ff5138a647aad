#pragma once
// What the import window says of the table it shows: on its status line,
// the rows the grid does not list, the rows it cannot take (cut at a NUL,
// a value or a line beyond the reader's limits) and the part a Ctrl-Z
// leaves unread; and, when such rows are chosen, why they are not taken.
#include <cstddef>
#include <string>
#include <vector>

class DB_LIB;

// The status line's text as the last index build found the table, at most
// width bytes of CP932 text (the pane's characters): the fewer words the
// more there is to say. Empty when the grid shows the table whole.
std::string DbTableStateText(const DB_LIB& db, size_t width);

// The message for the rows (indexed rows, any order) among which some are
// not read whole: which, and why; empty when all of them are whole.
std::string DbRefusedRowsText(const DB_LIB& db, const std::vector<int>& rows, const std::string& path);

// Rows by the numbers the grid shows (from 1): the first `shown`, and how
// many more.
std::string DbRowNumbers(const std::vector<int>& rows, size_t shown = 5);
