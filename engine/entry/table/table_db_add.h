#pragma once
// The rows of a table added to the external database (a CSV table) that
// its D entry names: each row one record, its fields taken by column name,
// appended or put in place of the records with the same key.
#include <functional>
#include <string>
#include <vector>

#include "engine/entry/rules/db_add.h"

// rowValue(row, name): the cell of the row in the column of that name
// (after the entry's name pairs), or null. Asks first (yes: append, no:
// merge by the key column, cancel). A record whose key a row holds is
// replaced by the first such row; rows left over are appended.
DbAddResult AddRowsToExternalDbTable(
    qrx::Hwnd owner, const std::string& attr, const char* element, const std::vector<int>& rows,
    const std::function<const std::string*(int row, const std::string& name)>& rowValue, const std::string& keyName);
