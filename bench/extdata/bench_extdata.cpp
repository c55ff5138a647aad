// The CSV download's merge of two 9,999-row tables beside reading both with
// CCsvFile and writing one back (aim: within 2x, so keys are never matched
// row by row over the whole table); the import window grid's Reload with
// column fitting of a 9,999 by 100 table beside reading every record with
// DB_LIB (aim: within 10x).
//
//   bench_extdata [working folder]   (default: a new folder under /tmp)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_steps.h"
#include "csvdownload/csvfile/csv_file.h"
#include "csvdownload/csvget/csv_get.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_grid.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/ui/message_loop.h"

namespace {

using namespace benchsteps;

constexpr int kRows = 9999;

bool WriteTable(const char* path, int columns, int firstKey, const char* tag) {
    FILE* f = qrx::StreamOpen(path, "wb");
    if (!f) return false;
    std::string line = "KEY";
    for (int c = 1; c < columns; ++c) line += ",C" + std::to_string(c);
    std::fprintf(f, "%s\r\n", line.c_str());
    for (int r = 0; r < kRows; ++r) {
        line = std::to_string(firstKey + r);
        for (int c = 1; c < columns; ++c) line += std::string(",") + tag + std::to_string(r * c % 977);
        std::fprintf(f, "%s\r\n", line.c_str());
    }
    return std::fclose(f) == 0;
}

bool ReadBothWriteOne() {
    CCsvFile a, b, out;
    CCsvRow row;
    if (a.Open("C:\\BENCH\\local.csv", CCsvFile::kRead) != 0 || b.Open("C:\\BENCH\\server.csv", CCsvFile::kRead) != 0)
        return false;
    std::vector<CCsvRow> rows;
    while (a.ReadRow(&row) == 0) rows.push_back(row);
    while (b.ReadRow(&row) == 0) {
    }
    a.Close();
    b.Close();
    if (out.Open("C:\\BENCH\\copy.csv", CCsvFile::kWrite) != 0) return false;
    for (const CCsvRow& r : rows) out.WriteRow(&r);
    return out.Close() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* kProgram = "bench_extdata";
    Args args;
    if (!ParseArgs(argc, argv, kProgram, args)) return 2;
    if (PrepareRoot(args, kProgram).empty()) return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qrx::AppInit(argc, argv);

    // Half of the server's keys are the local ones; it has one column more.
    if (!WriteTable("C:\\BENCH\\local.csv", 12, 0, "l") || !WriteTable("C:\\BENCH\\server.csv", 13, kRows / 2, "s"))
        return 1;
    Step plain{"read both tables and write one (CCsvFile)"};
    if (!Timed(ReadBothWriteOne)(plain.seconds)) return 1;
    Step merge{"merge the server's table into the local one"};
    if (!Timed([] { return MergeCsvTables("C:\\BENCH\\local.csv", "C:\\BENCH\\server.csv", "KEY") == 0; })(
            merge.seconds))
        return 1;
    std::printf("%-50s %8.3f s\n%-50s %8.3f s  (%.1fx, aim 2x)\n", plain.name, plain.seconds, merge.name, merge.seconds,
                merge.seconds / (plain.seconds > 0 ? plain.seconds : 1e-9));

    if (!WriteTable("C:\\BENCH\\grid.csv", 100, 0, "value ")) return 1;
    DB_LIB db;
    if (db.Open("C:\\BENCH\\grid.csv") != 0 || db.BuildIndex(nullptr, false) != kRows) return 1;
    Step read{"read every record (DB_LIB)"};
    if (!Timed([&] {
            CsvRecord r;
            for (int i = 0; i < db.rowCount; ++i)
                if (db.ReadRecord(i, r) != 0) return false;
            return true;
        })(read.seconds))
        return 1;
    CreateUiFonts();
    qrx::Window host(static_cast<qrx::Window*>(nullptr), "bench");
    host.Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    auto* grid = new TDBWin(&host, &db, false);
    if (!host.Create()) return 1;
    grid->Move(0, 0, 800, 600);
    Step reload{"grid Reload with fitting"};
    if (!Timed([&] {
            grid->Reload();
            return grid->Main()->RowCount() == kRows;
        })(reload.seconds))
        return 1;
    std::printf("%-50s %8.3f s\n%-50s %8.3f s  (%.1fx, aim 10x)\n", read.name, read.seconds, reload.name,
                reload.seconds, reload.seconds / (read.seconds > 0 ? read.seconds : 1e-9));
    return 0;
}
