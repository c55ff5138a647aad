// The table grid's two readers of outside input: the copied-rows block any
// program may put on the clipboard (first byte odd), and the copied-rows
// file a paste reads (first byte even; its bits choose insert or overwrite,
// the width and the row). An insert loses no cell it pushes down, past the
// table included; an overwrite writes nothing below the table; and the rows
// copied again read back as the cells hold them.
#include <cstdio>
#include <cstdlib>

#include "engine/common/items/items.h"
#include "engine/entry/table/table_rows.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

Tkdat Table(int rows) {
    Tkdat k;
    k.flags = ITEM_TABLE;
    for (const char* name : {"A", "B", "C"}) {
        Tarry col;
        col.name = name;
        for (int r = 0; r < rows; ++r) col.cells.Add(std::string(name) + std::to_string(r));
        k.table.columns.push_back(std::move(col));
        k.table.order.push_back(uint16_t(k.table.order.size()));
    }
    k.table.columns[2].flags |= COL_RESETS;
    k.table.columns[2].initials.Add("fixed");
    k.table.columns[2].rowList.push_back(1);
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view input = qrxfuzz::Bytes(data + 1, size - 1);
    if (data[0] & 1) {
        const auto path = DecodeRowBlock(input);
        if (!path) return 0;
        if (path->empty() || path->size() >= kRowBlockSize) Fail("a decoded path does not fit its block");
        if (DecodeRowBlock(EncodeRowBlock(*path)) != path) Fail("a decoded block does not encode back");
        RowCopyFileAcceptable(*path);
        return 0;
    }
    qrxfuzz::ResetRoot();
    const char* file = "C:\\TEMP\\CLIPARRY.CSV";
    if (!qrxfuzz::WriteInput(file, input)) return 0;
    FILE* in = qrx::StreamOpen(file, "rb");
    if (!in) return 0;
    const int rowCount = 6;
    Tkdat k = Table(4);
    auto buffers = CsvAllocBuffers();
    CsvRecord header;
    if (CsvReadRecord(*buffers, in, &header) == 0) {
        const int width = 1 + (data[0] >> 1) % 3;
        RowHeaderMatches(k.table, header, width);
        const PasteMode mode = (data[0] & 0x8) ? PasteMode::Overwrite : PasteMode::Insert;
        RowMarks marks(size_t(rowCount), 0);
        const int row = (data[0] >> 4) % (rowCount + 1);
        const Tarrys before = k.table;
        const int n = PasteGridRows(k, *buffers, in, width, row, rowCount, mode, &marks);
        if (n < 0 || n > rowCount - std::min(row, rowCount)) Fail("more rows written than the table has");
        if (MarkEnd(marks) > rowCount) Fail("a mark below the table");
        for (int c = 0; c < k.table.ColumnCount(); ++c) {
            if (mode == PasteMode::Overwrite) {
                if (k.table.GetRowCount(c, false) > std::max(rowCount, before.GetRowCount(c, false)))
                    Fail("a cell written below the table");
                continue;
            }
            // An insert moves the cells at and after the row down, past the
            // table if need be, and loses none.
            for (int r = 0; r < before.GetRowCount(c, false); ++r)
                if (k.table.GetCell(c, r < row ? r : r + n, false) != before.GetCell(c, r, false))
                    Fail("a cell pushed down by an insert is lost");
        }
        ResetElementValues(k.table);
    }
    std::fclose(in);
    // Every row copied and read back gives the cells.
    FILE* out = std::tmpfile();
    if (!out) return 0;
    RowMarks all(size_t(rowCount), 1);
    WriteRowCopy(out, k.table, all, 0);
    std::rewind(out);
    auto again = CsvAllocBuffers();
    CsvRecord record;
    CsvReadRecord(*again, out, &record);
    for (int r = 0; r < rowCount; ++r) {
        if (CsvReadRecord(*again, out, &record) != 0) Fail("a copied row is missing");
        for (int c = 0; c < k.table.DisplayCount(); ++c) {
            const std::string& want = k.table.GetCell(c, r, true);
            const std::string got = c < int(record.size()) ? record[size_t(c)] : std::string();
            if (got != want) Fail("a copied cell reads back otherwise");
        }
    }
    std::fclose(out);
    return 0;
}
