// Item-value CSV files and tagged item files read into a fixed set of items
// (plain, protected, hidden, tables with a row setting and protected rows),
// then written back and updated in place. First byte: which reader, whether
// items are marked.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "fuzz/fuzz_env.h"

namespace {

std::vector<Tkdat> Items(bool marked) {
    std::vector<Tkdat> items(6);
    const char* names[] = {"A", "B", "P", "H", "T", "E"};
    for (size_t i = 0; i < items.size(); ++i) items[i].name = names[i];
    items[1].flags = marked ? ITEM_MARKED : 0;
    items[2].flags = ITEM_PROTECTED;
    items[3].flags = ITEM_NOT_ENTRY;
    for (size_t t : {size_t(4), size_t(5)}) {
        items[t].flags |= ITEM_TABLE;
        for (const char* c : {"c1", "c2", "c1"}) {
            Tarry col;
            col.name = c;
            col.cells = {"k0", "k1"};
            items[t].table.columns.push_back(col);
        }
    }
    items[4].table.columns[1].flags = COL_RESETS;
    items[4].table.columns[1].rowList = {1};
    items[5].table.rowCount = 1;
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr const char* kIn = "C:\\TEMP\\ITEMS.CSV";
    qrxfuzz::ResetRoot();
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    if (!qrxfuzz::WriteInput(kIn, bytes)) return 0;
    std::vector<Tkdat> items = Items(data[0] & 1);
    switch ((data[0] >> 1) % 3) {
        case 0: ReadItemsCsv(kIn, items.data(), int(items.size())); break;
        case 1: ReadTaggedItemValues(kIn, items.data(), int(items.size())); break;
        default: {
            // Records that name no item stay byte for byte.
            std::vector<Tkdat> none(1);
            none[0].name = "\r";  // no field holds a CR
            if (UpdateItemsCsv(kIn, none.data(), 1) != 0) std::abort();
            int h = FioOpenRead(kIn);
            if (h < 0) std::abort();
            std::string again(size_t(FioFileSize(h)), '\0');
            if (!again.empty()) FioRead(h, again.data(), again.size());
            FioClose(h);
            if (again != bytes) std::abort();
            UpdateItemsCsv(kIn, items.data(), int(items.size()));
            break;
        }
    }
    for (const Tkdat& t : items)
        for (const Tarry& c : t.table.columns)
            if (c.cells.size() > 9999 + 2) std::abort();
    WriteItemsCsv("C:\\TEMP\\OUT.CSV", items.data(), int(items.size()));
    return 0;
}
