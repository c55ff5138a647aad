// Reading and writing a large item set (5,000 items and a table of 200
// columns x 500 rows, times the size asked for), against a plain copy of
// the same bytes: the record layer should cost a small multiple of the
// copy. Measured in a fresh process each, as a document is read when it
// opens, and again repeated in one warm process.
//
//   bench_items [--size N] [benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace {

constexpr int kColumns = 200;
// main scales this by a whole factor. FreshStep divides by 5000 to get the factor back, so the two
// numbers have to change together.
int kItems = 5000;
int kRows = 500;
// Both paths lie below the root named by QRX_ROOT. A child process is given the parent's root and
// so finds the file that the parent wrote.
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
        // The name is taken from the stored column, because col was moved from two lines above.
        table.table.orderNames.Add(table.table.columns.back().name);
    }
    set.items.push_back(std::move(table));
    return set;
}

// Built on the first call, so main has to scale the counts before it. The fresh-process steps
// never call this, which keeps the building of the set out of their time and peak memory.
const Tkdats& Items() {
    static const Tkdats set = MakeItems();
    return set;
}

// The count goes first and the items follow; the reading functions rely on that order and on the
// same RECORD_CONTENTS.
void WriteSet(const Tkdats& set, const char* path) {
    int h = FioCreate(path);
    {
        // The inner block ends the writer before the handle is closed, so anything its destructor
        // still does finds the handle open.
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
    // Each reading benchmark writes its own input, so it also works when a filter leaves out the
    // others.
    WriteSet(Items(), kFile);
    for (auto _ : state) {
        // A new set in each pass, so the measured time covers growing the set and also destroying
        // it.
        Tkdats set(kItems, 0, 100);
        int h = FioOpenRead(kFile);
        {
            RecordReader r(h);
            int n = r.I32();
            // The count comes from the file, so the loop also stops at the first failed read
            // instead of trusting n to the end.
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
            // This reader only fetches the count. It is ended before FromFile goes on reading from
            // the same handle.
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
        // Holds the whole file, so the copy is one read and one write; allocating and filling the
        // buffer counts as part of its time.
        std::string bytes(size_t(FioFileSize(in)), '\0');
        FioRead(in, bytes.data(), bytes.size());
        FioClose(in);
        int out = FioCreate(kCopy);
        FioWrite(out, bytes.data(), bytes.size());
        FioCloseTracked(out);
    }
    if (FioError) state.SkipWithError("copy failed");
}

// ---- fresh processes: this program started again for one step

double ReadOnce(const char* path) {
    const auto t0 = std::chrono::steady_clock::now();
    Tkdats set(kItems, 0, 100);
    int h = FioOpenRead(path);
    {
        RecordReader r(h);
        const int n = r.I32();
        for (int i = 0; i < n && r.ok(); ++i) set.items.emplace_back().Read(r, 1, RECORD_CONTENTS);
    }
    FioClose(h);
    benchmark::DoNotOptimize(set.items.data());
    return FioError ? -1 : benchsteps::Seconds(t0);
}

double CopyOnce(const char* path, const char* copy) {
    const auto t0 = std::chrono::steady_clock::now();
    int in = FioOpenRead(path);
    std::string bytes(size_t(FioFileSize(in)), '\0');
    FioRead(in, bytes.data(), bytes.size());
    FioClose(in);
    int out = FioCreate(copy);
    FioWrite(out, bytes.data(), bytes.size());
    FioCloseTracked(out);
    return FioError ? -1 : benchsteps::Seconds(t0);
}

// Runs `--step name` in fresh processes: the best of the times they report.
double FreshStep(const char* self, const char* step, int rounds, double& peakMb) {
    // Keeps the shortest time, as other load can only lengthen a run: 12, 10 and 11 ms give 10 ms.
    // A single failed round makes the whole result -1. peakMb is only ever raised, so the caller
    // has to start it at zero.
    double best = -1;
    for (int i = 0; i < rounds; ++i) {
        // The child needs the same factor, so 15,000 items are passed on as --size 3. The root
        // goes last as the bare argument that main stores in given.
        const benchsteps::Run run = benchsteps::RunProgram(
            "bench_items", {self, "--step", step, "--size", std::to_string(kItems / 5000), qrx::QrxRoot()});
        // A failed child prints -1, and output that is no number converts to 0; the next line
        // rejects both.
        const double t = std::atof(run.out.c_str());
        if (t <= 0) return -1;
        if (best < 0 || t < best) best = t;
        peakMb = std::max(peakMb, run.peakMb);
    }
    return best;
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
        // The base class still prints the usual table; this class only listens in.
        ConsoleReporter::ReportRuns(runs);
        // The value is in the benchmark's own unit. All four use milliseconds, so their quotients
        // need no conversion. When a name is reported more than once, the last run stays.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Our own options come first; the rest is the benchmark library's.
    int size = 1;
    const char* step = nullptr;
    std::string given;
    int k = 1;
    // Stops at the first argument that is not ours, so our options have to stand before the
    // library's. A bare argument is accepted only after --step, and only once.
    for (; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--size" && k + 1 < argc)
            size = std::max(1, std::atoi(argv[++k]));
        else if (a == "--step" && k + 1 < argc)
            step = argv[++k];
        else if (step && given.empty() && a[0] != '-')
            given = a;
        else
            break;
    }
    // Moves the program name to just before the remaining arguments. For "bench_items --size 2
    // --benchmark_filter=X" k is 3, so argv[2] becomes the name and argc goes from 4 to 2. Without
    // options of our own k is 1 and nothing changes.
    argv[k - 1] = argv[0];
    argc -= k - 1;
    argv += k - 1;
    kItems *= size;
    // The rows stop at the table's limit while the items go on growing, so large factors change
    // the mix of the set.
    kRows = std::min(kRows * size, kItemMaxRows);

    if (step) {
        // One step of a fresh process in the parent's root.
        ::setenv("QRX_ROOT", given.c_str(), 1);
        const std::string s = step;
        // An unknown step counts as a failure, just like an error while reading or copying. The
        // parent reads the one number printed below.
        const double t = s == "read" ? ReadOnce(kFile) : s == "copy" ? CopyOnce(kFile, kCopy) : -1;
        std::printf("%.6f\n", t);
        return t > 0 ? 0 : 1;
    }

    char root[] = "/tmp/qrxbench-XXXXXX";
    if (!::mkdtemp(root)) return 1;
    ::setenv("QRX_ROOT", root, 1);
    // The folder must exist before the set is written, and the file before the child processes
    // read or copy it.
    qrx::CreateFolder("C:\\");
    qrx::CreateFolder("C:\\BENCH");
    WriteSet(Items(), kFile);
    int h = FioOpenRead(kFile);
    long long bytes = h >= 0 ? FioFileSize(h) : 0;
    if (h >= 0) FioClose(h);
    std::printf("item set: %d items + %d columns x %d rows, %lld bytes\n", kItems + 1, kColumns, kRows, bytes);

    constexpr int kFreshRounds = 5;
    // The link gives the full path of the running program, so starting it again does not depend on
    // how argv[0] was spelled.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    double readPeak = 0, copyPeak = 0;
    const double freshRead = FreshStep(self.c_str(), "read", kFreshRounds, readPeak);
    const double freshCopy = FreshStep(self.c_str(), "copy", kFreshRounds, copyPeak);
    // A step that failed shows as -1000.000 ms, and the ratio falls back to 0.0 when there is no
    // copy time to divide by.
    std::printf("fresh process: read %.3f ms (peak %.1f MB), copy %.3f ms (peak %.1f MB), read / copy: %.1f\n",
                freshRead * 1e3, readPeak, freshCopy * 1e3, copyPeak, freshCopy > 0 ? freshRead / freshCopy : 0.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A benchmark that was filtered out has no entry, and the lookup then gives 0. Without the
    // copy no ratio is printed; without one of the others its ratio shows as 0.0.
    double copy = reporter.times["BM_CopyBytes"];
    if (copy > 0) {
        std::printf("warm, write / copy: %.1f\n", reporter.times["BM_WriteItems"] / copy);
        std::printf("warm, read / copy:  %.1f\n", reporter.times["BM_ReadItems"] / copy);
        std::printf("warm, read item by item / copy: %.1f\n", reporter.times["BM_ReadItemsPerCall"] / copy);
    }
    qrx::DeleteFileAt(kFile);
    qrx::DeleteFileAt(kCopy);
    std::filesystem::remove_all(root);
    return 0;
}
