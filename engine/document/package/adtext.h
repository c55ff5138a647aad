#pragma once
// Attachment data of a package as text: the text values (record 0x0801)
// and the attribute list (record 0x0B01), their grammars, and applying them
// to the entry items and to the command figures of the shown page.
//
// Text values: entries back to back, each
//   name 0x01 value 0x01                      (a value entry), or
//   name 0x01 column 0x02 {cell 0x02} 0x01    (a column entry of a table)
// Attribute list: entries back to back, each
//   item [0x01 column [0x01 row]] 0x02 key 0x02 value 0x02
// The bytes 0x01 and 0x02 never occur inside a name or value. Both readers
// stop at the end of the text; an entry cut before its end is dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/package/package.h"
#include "platform/types.h"

class GFILE_DATA;

// A value or cell holds at most this many bytes (a 15000-byte area with
// its NUL); longer ones are cut on a character boundary, on writing and on
// reading.
inline constexpr size_t kAdValueMax = 14999;
// Each part of an attribute entry holds at most this many bytes.
inline constexpr size_t kAdAtrPartMax = 199;

// One entry of a text-values text.
struct AdTxtEntry {
    std::string name;
    std::string value;  // the column name of a column entry
    bool column = false;
    std::vector<std::string> cells;
};

// One entry of an attribute list.
struct TADITEM {
    std::string item;    // "*": every item
    std::string column;  // empty: none
    int32_t row = -1;    // -1: none
    std::string key;
    std::string value;
};

// The field links of the shown page; the viewer owns them.
using CMD_LNK = std::vector<std::unique_ptr<CMD_OBJ>>;

// ---- grammars
// The complete entries of a text.
void ParseAdTxtText(std::string_view text, std::vector<AdTxtEntry>& out);
void ParseAdAtrText(std::string_view text, std::vector<TADITEM>& out);
// The text of the changed items: every item that is not excluded (0x10),
// is changed (0x200) and not as loaded (0x80); a table item gives one
// column entry per displayed column. Empty when nothing changed.
std::string BuildAdTxtText(const Tkdats& items);
// Every entry of the attribute records read (TADATRARY), in order.
std::vector<TADITEM> CurrentAdAtrItems();

// ---- applying
void ApplyAdTxtValues(const std::vector<TADTXT>& list, Tkdats& items, bool restricted);
void ApplyAdTxtList(Tkdats& items, bool restricted);
void ApplyAdAtrList(const std::vector<TADITEM>& list, Tkdats& items);
void ApplyAdAtrListToDoc(Tkdats& items);
void ApplyAdAtrColors(const std::vector<TADITEM>& list, const CMD_LNK& links);
void ApplyAdAtrColorsToDoc(const CMD_LNK& links);
// Entries of the attribute list.
int GetAdAtrCount();

// Every item neither excluded (0x10) nor protected (0x4): 0x80 cleared,
// 0x200 set.
void MarkItemsChanged(Tkdats& items);
// Empties the cells of every column; unless toEmpty, refills them with the
// column's initial values.
void ResetTableCells(Tarrys& table, bool toEmpty);

// "RRGGBB" as a colour value 0x00BBGGRR; a component that is not two
// hexadecimal digits reads as 0.
uint32_t ParseAdColor(std::string_view text);

// ---- the layers and pictures of a package
// When the package has an entry-layer record (EntryLayerOffset), the entry
// layer becomes that record's figure document (embedded, two lists) read
// from the open handle, which is put back where it was. A record that
// cannot be read leaves the layer as it was.
void LoadAdPicData(qrx::Hwnd owner, const char* workName, const char* packagePath, int handle,
                   std::unique_ptr<GFILE_DATA>& entry);
// Places the pending pictures of that key into the entry layer's current
// list, each fitted into its picture frame of the form layer's current
// list. A picture that could not be placed stays pending (and its record
// stays in the package).
void LoadAdObjectsForKey(uint32_t key, const char* packagePath, GFILE_DATA* entry, GFILE_DATA* form);
