// Auto-save of the large package into the temporary-save store, beside a
// plain copy of the same file: the time taken and the process's peak
// memory of each step (each in a child process of its own). The engine is
// a stand-in whose working-state file is the large package itself.
//
//   bench_store [working folder]   (default: a new folder under /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/big_package.h"
#include "bench/common/bench_steps.h"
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
    if (PrepareRoot(argc, argv, kProgram).empty()) return 1;
    InitHostPaths();
    SetStoreFolderForTest("C:\\BENCH\\WqdBox");

    InChild(kProgram, "write the package", Timed([] { return bigpkg::WriteBigPackage(kPackage, kBody); }));
    const int64_t bytes = FileBytes(kPackage);
    const double size = bytes < 0 ? 0 : double(bytes) / (1 << 20);
    std::printf("package: %.1f MB\n", size);

    std::vector<Step> steps;
    steps.push_back(InChild(kProgram, "nothing (the program alone)", [](double& t) {
        t = 0;
        return true;
    }));
    steps.push_back(InChild(kProgram, "plain copy", Timed([] { return PlainCopy(kPackage, kCopy); })));
    steps.push_back(InChild(kProgram, "auto-save into an empty store", AutoSaveOnce));
    steps.push_back(InChild(kProgram, "auto-save replacing today's", AutoSaveOnce));

    std::printf("%-34s %10s %12s\n", "step", "seconds", "peak MB");
    for (const Step& s : steps) std::printf("%-34s %10.3f %12.1f\n", s.name, s.seconds, s.peakMb);
    const double ratio = steps[1].seconds > 0 ? steps[2].seconds / steps[1].seconds : 0;
    std::printf("auto-save / plain copy: %.2f (aim: within 2)\n", ratio);
    return 0;
}
