// The CSV table database over a damaged table: open, index with and without
// conditions (taken from the first bytes), every row read, then a delete,
// an add with a key and a rewrite (a table not read whole is never
// rewritten); the link attribute parser over the input as text. Nothing
// may be written outside the table's folder.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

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
            // So are the rows beyond the reader's limits.
            for (const std::vector<int>* rows : {&db.cutRows, &db.longValueRows, &db.longLineRows})
                for (size_t i = 0; i < rows->size(); ++i)
                    if ((*rows)[i] < 0 || (*rows)[i] >= db.rowCount || (i && (*rows)[i] <= (*rows)[i - 1]))
                        std::abort();
            for (int i = 0; i < db.rowCount; ++i)
                if (db.RowRefused(i) !=
                    (db.RowCut(i) || std::binary_search(db.longValueRows.begin(), db.longValueRows.end(), i) ||
                     std::binary_search(db.longLineRows.begin(), db.longLineRows.end(), i)))
                    std::abort();
            if (db.unreadFromLine < 0 || (db.NotRewritable() && !db.NotReadWhole())) std::abort();
            // A table not read whole is never rewritten: refused, the file as it was.
            auto bytesNow = [&] {
                std::string b;
                qrx::ReadFileWhole(kTable, b);
                return b;
            };
            auto refusedWhole = [&](bool notWhole, int result, const std::string& before) {
                if (notWhole && (result == 0 || bytesNow() != before)) std::abort();
            };
            if (data[0] & 8) {
                if (db.rowCount > 1) db.recordMarks[size_t(db.rowCount / 2)] |= DB_MARK;
                const std::string before = bytesNow();
                refusedWhole(static_cast<bool>(db.NotRewritable()), db.DeleteRecords(0), before);
            }
            if (db.IsOpen() && (data[0] & 16)) {
                // Judged as the table stands now, by a reader of its own.
                DB_LIB probe;
                const bool notWhole = probe.Open(kTable) == 0 && probe.BuildIndex(nullptr, false) >= 0 &&
                                      static_cast<bool>(probe.NotRewritable());
                probe.Close();
                const std::string before = bytesNow();
                refusedWhole(notWhole,
                             db.AddRecord(int(data[1] % 3) - 1, CsvRecord{"k", "v,1",
                                                                          "l\x1F"
                                                                          "2"}),
                             before);
            }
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
