#pragma once
// Adding the values on the entry screen to the external database (a CSV
// table) that an item's D entry names: one record, its fields taken by
// column name, appended or put in place of the record with the same key.
#include <functional>
#include <string>

#include "platform/types.h"

// The value for a column name (after the entry's name pairs), or null when
// nothing on the screen has that name.
using DbFieldSource = std::function<const std::string*(const std::string& name)>;

enum class DbAddResult { Written, Cancelled, NoLink, Failed };

// attr: the attribute text holding the D entry; element: null or "" for
// the base entry, else the element of an individual entry. keyName: the
// name whose column is the key when the user chooses to merge.
DbAddResult AddToExternalDbTable(qrx::Hwnd owner, const std::string& attr, const char* element,
                                 const DbFieldSource& valueOf, const std::string& keyName);
