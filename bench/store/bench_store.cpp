// Auto-save of the large package (times the size asked for) into the
// temporary-save store, beside a copy of the same file put on the disk as
// the store puts what it keeps: the best time of a few rounds and the
// process's peak memory of each step (each in a child process of its own).
// The engine is a stand-in whose working-state file is the large package
// itself.
//
//   bench_store [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "bench/common/big_package.h"
#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/store/auto_save.h"
#include "host/store/mem_box.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

using namespace benchsteps;

const char* kPackage = "C:\\BENCH\\big.wqd";
const char* kCopy = "C:\\BENCH\\copy.wqd";
const char* kState = "C:\\BENCH\\ZU_DOC.WQD";
const char* kBody = "C:\\BENCH\\body.bin";

// The stand-in engine: its working state is a second name of the package.
extern "C" int BenchGetGDInfo(char* site, char* doc) {
    std::snprintf(site, 256, "bench site");
    std::snprintf(doc, 256, "bench document");
    return 0;
}
extern "C" int BenchSaveMem(char* out) {
    qrx::DeleteFileAt(kState);
    if (::link(qrx::ToLinuxPath(kPackage).c_str(), qrx::ToLinuxPath(kState).c_str()) != 0) return -1;
    std::snprintf(out, 256, "%s", kState);
    return 0;
}
extern "C" int BenchOpeLock(int) { return 1; }

std::size_t StoredEntries() {
    CMemBox box;
    if (box.Load() != 0) return 0;
    return box.GetCount();
}

bool AutoSaveOnce(double& t) {
    Qelto().GetGDInfo = BenchGetGDInfo;
    Qelto().SaveMem = BenchSaveMem;
    Qelto().OpeLock = BenchOpeLock;
    CAutoSave saver(0);
    const auto t0 = std::chrono::steady_clock::now();
    saver.AutoSave();
    t = Seconds(t0);
    return StoredEntries() == 1 && !qrx::FileExists(kState);
}

}  // namespace

int main(int argc, char** argv) {
    const char* kProgram = "bench_store";
    constexpr int kRounds = 5;
    Args args;
    if (!ParseArgs(argc, argv, kProgram, args)) return 2;
    const std::string root = PrepareRoot(args, kProgram);
    if (root.empty()) return 1;
    InitHostPaths();
    SetStoreFolderForTest("C:\\BENCH\\WqdBox");

    const bigpkg::Shape shape(args.size);
    InChild(kProgram, "write the package", Timed([&shape] { return bigpkg::WriteBigPackage(kPackage, kBody, shape); }));
    const int64_t bytes = FileBytes(kPackage);
    const double size = bytes < 0 ? 0 : double(bytes) / (1 << 20);
    std::printf("package: %.1f MB\n", size);

    std::vector<Step> steps;
    steps.push_back(InChild(kProgram, "nothing (the program alone)", [](double& t) {
        t = 0;
        return true;
    }));
    // The first lands in an empty store; every later one replaces today's.
    steps.push_back(InChild(kProgram, "auto-save into an empty store", AutoSaveOnce));
    for (const Step& s : InTurns(kRounds, kProgram,
                                 {{"copy put on the disk",
                                   [](double& t) {
                                       qrx::DeleteFileAt(kCopy);
                                       return Timed([] { return PlainCopy(kPackage, kCopy, true); })(t);
                                   }},
                                  {"auto-save replacing today's", AutoSaveOnce}}))
        steps.push_back(s);

    std::printf("%-34s %10s %9s %12s\n", "step", "seconds", "x copy", "peak MB");
    const double copy = steps[2].seconds;
    for (const Step& s : steps)
        std::printf("%-34s %10.3f %9.2f %12.1f\n", s.name, s.seconds, copy > 0 ? s.seconds / copy : 0.0, s.peakMb);

    for (const char* f : {kPackage, kCopy}) qrx::DeleteFileAt(f);
    RemoveRoot(args, root);
    return 0;
}
