#pragma once
// Field links of the page shown: one per input item or picture frame of the
// form page, with the value it shows and what its item allows, so painting,
// the text bar and the keys need not look the data up again. The links are
// rebuilt (never patched) whenever the page, the document or the data change.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GGG_DATA;
class Tarrys;

// Link state bits.
enum : int {
    LNK_FLAG40 = 1,     // the item has flag 0x40
    LNK_READONLY = 2,   // not editable (package or lock)
    LNK_FLAG01 = 4,     // the item, or the table column, has flag 0x01
    LNK_EXTERNAL = 8,   // external-database link
    LNK_HAS_LINK = 16,  // the "R" entry is not empty
};

// One field link.
struct CMD_OBJ {
    GGG_DATA* Figure = nullptr;
    int State = 0;
    int RowOffset = 0;
    std::string Value;
    std::string FormatText;
    std::string LinkText;
};

// The links of the page; owns them. Addresses stay valid until the next
// Clear, so a figure may point at its link.
class CMD_LNK {
public:
    CMD_LNK() { links_.reserve(6); }
    ~CMD_LNK() { Clear(); }
    CMD_LNK(const CMD_LNK&) = delete;
    CMD_LNK& operator=(const CMD_LNK&) = delete;

    void Clear();
    CMD_OBJ* Append();
    int Count() const { return int(links_.size()); }
    CMD_OBJ* At(int i) const { return i >= 0 && i < Count() ? links_[size_t(i)].get() : nullptr; }
    // The link of a figure; null when it has none.
    CMD_OBJ* Find(const GGG_DATA* figure) const;

private:
    std::vector<std::unique_ptr<CMD_OBJ>> links_;
};

// Column of a table part whose name equals `name`, as a display index; -1
// when there is none.
int FindColumnByName(const Tarrys& table, std::string_view name);
