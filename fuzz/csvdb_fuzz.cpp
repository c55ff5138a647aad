// The CSV table database over a damaged table: open, index with and without
// conditions (taken from the first bytes), every row read, then a delete,
// an add with a key and a rewrite; the link attribute parser over the input
// as text. Nothing may be written outside the table's folder.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    constexpr const char* kTable = "C:\\TEMP\\DB\\T.CSV";
    qrxfuzz::ResetRoot();
    // The table lies in the system folder: its rewrites run without asking.
    SetSystemDir("C:\\TEMP\\DB\\");
    const std::string_view bytes = qrxfuzz::Bytes(data + 3, size - 3);
    if (!qrxfuzz::WriteInput(kTable, bytes)) return 0;
    const bool substring = data[0] & 1;
    Nstrs conditions;
    if (data[0] & 2) conditions.push_back({std::string(bytes.substr(0, data[1] % 4)), int(data[2] % 5)});
    if (data[0] & 4) conditions.push_back({"", int(data[2] / 16) - 1});

    {
        DB_LIB db;
        if (db.Open(kTable) == 0 || db.IsOpen()) {
            int rows = db.BuildIndex(data[0] & 6 ? &conditions : nullptr, substring);
            // -1 (no header to pass over) leaves no rows indexed.
            if (rows > DB_LIB::kMaxRows || (rows >= 0 ? rows : 0) != db.rowCount) std::abort();
            CsvRecord r;
            for (int i = 0; i < db.rowCount; ++i)
                if (db.ReadRecord(i, r) != 0) std::abort();
            // Rows past the index are counted only when it is full; rows
            // cut at a NUL are indexed rows, in order.
            if (db.unlistedRows < 0 || (db.unlistedRows > 0 && db.rowCount != DB_LIB::kMaxRows)) std::abort();
            for (size_t i = 0; i < db.cutRows.size(); ++i)
                if (db.cutRows[i] < 0 || db.cutRows[i] >= db.rowCount || (i && db.cutRows[i] <= db.cutRows[i - 1]))
                    std::abort();
            if (data[0] & 8) {
                if (db.rowCount > 1) db.recordMarks[size_t(db.rowCount / 2)] |= DB_MARK;
                db.DeleteRecords(0);
            }
            if (db.IsOpen() && (data[0] & 16))
                db.AddRecord(int(data[1] % 3) - 1, CsvRecord{"k", "v,1",
                                                             "l\x1F"
                                                             "2"});
            if (data[0] & 32 && db.BeginRewrite(kTable) == 0) {
                CsvWriteRecord(db.WorkStream(), CsvRecord{"x"});
                db.EndRewrite(data[1] & 1);
            }
        }
    }

    std::string path;
    std::vector<std::string> pairs;
    const std::string attr(bytes.substr(0, 4000));
    const char* element = data[1] % 3 == 0 ? nullptr : data[1] % 3 == 1 ? "" : "A";
    if (ParseDbLinkAttr(attr.c_str(), path, pairs, element) == 0 && pairs.size() % 2 != 0) std::abort();
    return 0;
}
