// An import into a note record file that already holds 1,000 records: every
// import rewrites the whole file through its work file. Set beside a plain
// copy of the same file; the import should cost a small multiple of it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/library/records/record_import.h"
#include "engine/library/tree/mtree.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

constexpr int kRecords = 1000;
// The note's archive path BASE leads the imports to this file; kSaved keeps its state after the
// first 1,000.
const char* const kRecord = "C:\\LIB\\SITE\\BASE.KSX";
const char* const kSaved = "C:\\LIB\\SITE\\SAVED.DAT";
const char* const kCopy = "C:\\LIB\\SITE\\COPY.DAT";

// A form's worth of items: 30 plain values and a table of 3 columns x 20 rows.
Tkdats MakeItems() {
    Tkdats items(40, 0, 10);
    char buf[64];
    for (int i = 0; i < 30; ++i) {
        Tkdat k;
        std::snprintf(buf, sizeof buf, "ITEM%02d", i);
        k.name = buf;
        std::snprintf(buf, sizeof buf, "value of item %d, a typical entry", i);
        k.content = buf;
        items.items.push_back(std::move(k));
    }
    Tkdat t;
    t.name = "TABLE";
    t.flags = ITEM_TABLE;
    // Column c is listed at place c, so the order is 0, 1, 2. Each column holds "cell 0" to "cell
    // 19", 60 cells in all.
    for (int c = 0; c < 3; ++c) {
        Tarry col;
        col.name = "COL" + std::to_string(c);
        for (int r = 0; r < 20; ++r) col.cells.Add("cell " + std::to_string(r));
        t.table.order.push_back(uint16_t(c));
        t.table.columns.push_back(std::move(col));
    }
    // Moved in only once the columns are filled, as the 31st item after the 30 plain ones.
    items.items.push_back(std::move(t));
    return items;
}

std::unique_ptr<MNote> g_note;

// Builds the record file by the same import that is measured, then takes the snapshot that Restore
// and the plain copy read. It must succeed before any benchmark runs.
bool Prepare() {
    char root[] = "/tmp/bench_library.XXXXXX";
    if (!mkdtemp(root)) return false;
    setenv("QRX_ROOT", root, 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    std::filesystem::create_directories(qrx::ToLinuxPath("C:\\LIB\\SITE"));
    SetRootAndSite("C:\\LIB\\", "SITE");
    g_note = std::make_unique<MNote>("NOTE", nullptr);
    g_note->SetArchivePath("BASE");
    Tkdats items = MakeItems();
    // As each import rewrites all records so far, this loop writes about 1 + 2 + ... + 1000 =
    // 500,500 of them; raising kRecords lengthens the preparation with its square.
    for (int i = 0; i < kRecords; ++i)
        if (ImportRecordIntoNote(0, *g_note, items, "bench", -1, nullptr) != 0) return false;
    return CopyFileKeepTime(kSaved, kRecord) == 0;
}

// Puts the file back to its 1,000 records. Without it every round would import into a file one
// record longer, and the time would depend on the number of rounds. A failed copy aborts, since
// any later figure would be measured on the wrong file.
void Restore() {
    if (CopyFileKeepTime(kRecord, kSaved) != 0) std::abort();
}

void BM_ImportIntoThousandRecords(benchmark::State& state) {
    Tkdats items = MakeItems();
    for (auto _ : state) {
        // The restore is itself a full copy of the file, about what the import is compared with,
        // so it must stay outside the timing.
        state.PauseTiming();
        Restore();
        state.ResumeTiming();
        if (ImportRecordIntoNote(0, *g_note, items, "bench", -1, nullptr) != 0) state.SkipWithError("import failed");
    }
    // Counts the size of the snapshot, not of the file after the import. The plain copy counts the
    // same bytes, so the rates differ only by time.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(qrx::ToLinuxPath(kSaved))));
}
// No iteration count is fixed, so the library picks one; the restore before each round keeps the
// result independent of it.
BENCHMARK(BM_ImportIntoThousandRecords)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfTheSameFile(benchmark::State& state) {
    for (auto _ : state) {
        if (CopyFileKeepTime(kCopy, kSaved) != 0) state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(qrx::ToLinuxPath(kSaved))));
}
BENCHMARK(BM_PlainCopyOfTheSameFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!Prepare()) {
        std::fprintf(stderr, "bench_library: cannot prepare the record file\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* root = getenv("QRX_ROOT");
    if (root) std::filesystem::remove_all(root);
    return 0;
}
