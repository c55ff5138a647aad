// Reading and writing a large item set, against a plain copy of the same
// bytes: the record layer should cost a small multiple of the copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace {

constexpr int kItems = 5000;
constexpr int kColumns = 200;
constexpr int kRows = 500;
const char* const kFile = "C:\\BENCH\\ITEMS.DAT";
const char* const kCopy = "C:\\BENCH\\COPY.DAT";

Tkdats MakeItems() {
    Tkdats set(kItems, 0, 100);
    char buf[64];
    for (int i = 0; i < kItems; ++i) {
        Tkdat k;
        std::snprintf(buf, sizeof buf, "ITEM%05d", i);
        k.name = buf;
        std::snprintf(buf, sizeof buf, "value of item %d", i);
        k.content = buf;
        k.attr = "IH R1";
        k.comment = "comment";
        set.items.push_back(std::move(k));
    }
    Tkdat table;
    table.flags = ITEM_TABLE;
    table.name = "TABLE";
    for (int c = 0; c < kColumns; ++c) {
        Tarry col;
        std::snprintf(buf, sizeof buf, "COL%03d", c);
        col.name = buf;
        for (int r = 0; r < kRows; ++r) {
            std::snprintf(buf, sizeof buf, "%d-%d", r, c);
            col.cells.Add(buf);
        }
        table.table.columns.push_back(std::move(col));
        table.table.order.push_back(uint16_t(c));
        table.table.orderNames.Add(table.table.columns.back().name);
    }
    set.items.push_back(std::move(table));
    return set;
}

const Tkdats& Items() {
    static const Tkdats set = MakeItems();
    return set;
}

void WriteSet(const Tkdats& set, const char* path) {
    int h = FioCreate(path);
    {
        RecordWriter w(h);
        w.I32(set.Count());
        for (const Tkdat& k : set.items) k.WriteTo(w, RECORD_CONTENTS);
    }
    FioCloseTracked(h);
}

void BM_WriteItems(benchmark::State& state) {
    const Tkdats& set = Items();
    for (auto _ : state) WriteSet(set, kFile);
    if (FioError) state.SkipWithError("write failed");
}

void BM_ReadItems(benchmark::State& state) {
    WriteSet(Items(), kFile);
    for (auto _ : state) {
        Tkdats set(kItems, 0, 100);
        int h = FioOpenRead(kFile);
        {
            RecordReader r(h);
            int n = r.I32();
            for (int i = 0; i < n && r.ok(); ++i) {
                set.items.emplace_back();
                set.items.back().Read(r, 1, RECORD_CONTENTS);
            }
        }
        FioClose(h);
        benchmark::DoNotOptimize(set.items.data());
    }
    if (FioError) state.SkipWithError("read failed");
}

// The same through the handle form: one reader per item, as a container
// that reads item by item from its own handle does.
void BM_ReadItemsPerCall(benchmark::State& state) {
    WriteSet(Items(), kFile);
    for (auto _ : state) {
        Tkdats set(kItems, 0, 100);
        int h = FioOpenRead(kFile);
        int32_t n = 0;
        {
            RecordReader r(h);
            n = r.I32();
        }
        for (int i = 0; i < n && !FioError; ++i)
            set.items.push_back(std::move(*Tkdat::FromFile(h, 1, RECORD_CONTENTS)));
        FioClose(h);
        benchmark::DoNotOptimize(set.items.data());
    }
    if (FioError) state.SkipWithError("read failed");
}

void BM_CopyBytes(benchmark::State& state) {
    WriteSet(Items(), kFile);
    for (auto _ : state) {
        int in = FioOpenRead(kFile);
        std::string bytes(size_t(FioFileSize(in)), '\0');
        FioRead(in, bytes.data(), bytes.size());
        FioClose(in);
        int out = FioCreate(kCopy);
        FioWrite(out, bytes.data(), bytes.size());
        FioCloseTracked(out);
    }
    if (FioError) state.SkipWithError("copy failed");
}

BENCHMARK(BM_WriteItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItemsPerCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/qrxbench-XXXXXX";
    if (!::mkdtemp(root)) return 1;
    ::setenv("QRX_ROOT", root, 1);
    qrx::CreateFolder("C:\\");
    qrx::CreateFolder("C:\\BENCH");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    int h = FioOpenRead(kFile);
    long long size = h >= 0 ? FioFileSize(h) : 0;
    if (h >= 0) FioClose(h);
    double copy = reporter.times["BM_CopyBytes"];
    std::printf("item set: %d items + %d columns x %d rows, %lld bytes\n", kItems + 1, kColumns, kRows, size);
    if (copy > 0) {
        std::printf("write / copy: %.1f\n", reporter.times["BM_WriteItems"] / copy);
        std::printf("read / copy:  %.1f\n", reporter.times["BM_ReadItems"] / copy);
        std::printf("read item by item / copy: %.1f\n", reporter.times["BM_ReadItemsPerCall"] / copy);
    }
    qrx::DeleteFileAt(kFile);
    qrx::DeleteFileAt(kCopy);
    qrx::RemoveFolder("C:\\BENCH");
    return 0;
}
