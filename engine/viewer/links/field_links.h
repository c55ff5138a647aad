#pragma once
// Field links of the page shown: one per input item or picture frame of the
// form page, with the value it shows and what its item allows, so painting,
// the text bar and the keys need not look the data up again. The links are
// rebuilt (never patched) whenever the page, the document or the data
// change; the link list type is the document layer's CMD_LNK, which owns
// its links.
#include <string>
#include <string_view>

#include "engine/document/package/adtext.h"

class Tarrys;
class Tkdats;

// Link state bits (CMD_OBJ::flags).
enum : unsigned {
    LNK_COMMON = 1,     // the item has flag 0x40
    LNK_READONLY = 2,   // not editable (package or lock); CMD_OBJ_LOCKED
    LNK_CHOICES = 4,    // the item, or the table column, has a choice list
    LNK_EXTERNAL = 8,   // external-database link
    LNK_HAS_LINK = 16,  // the "R" entry is not empty
};
static_assert(LNK_READONLY == CMD_OBJ_LOCKED);

// What a figure's reference resolves to.
struct ResolvedLink {
    unsigned state = 0;
    int rowOffset = 0;
    std::string value;
    std::string format;  // "I" entry
    std::string link;    // "R" entry
};

// Column of a table part whose name equals `name`, as a display position;
// -1 when there is none.
int FindColumnByName(const Tarrys& table, std::string_view name);

// Resolves a data figure's reference (data name, element name, row number
// and absolute-row flag) against the items for the page index shown.
// editable: whether the package allows editing. False when no visible item
// has the name, the table has no such column, or an element is named for a
// plain item (out untouched then).
bool ResolveFieldLink(const Tkdats& items, bool editable, int page, std::string_view dataName,
                      std::string_view elementName, int row, int absoluteRow, ResolvedLink& out);
