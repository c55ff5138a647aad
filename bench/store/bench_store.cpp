// Auto-save of the large package into the temporary-save store, beside a
// plain copy of the same file: the time taken and the process's peak
// memory of each step (each in a child process of its own). The engine is
// a stand-in whose working-state file is the large package itself.
//
//   bench_store [working folder]   (default: a new folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/big_package.h"
#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/store/auto_save.h"
#include "host/store/mem_box.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

const char* kPackage = "C:\\BENCH\\big.wqd";
const char* kCopy = "C:\\BENCH\\copy.wqd";
const char* kState = "C:\\BENCH\\ZU_DOC.WQD";
const char* kBody = "C:\\BENCH\\body.bin";

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Step {
    const char* name;
    double seconds = 0;
    double peakMb = 0;
};

template <class F>
Step InChild(const char* name, F&& f) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = -1;
        const bool ok = f(seconds);
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    Step s{name};
    if (read(fds[0], &s.seconds, sizeof s.seconds) != sizeof s.seconds) s.seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_store: %s failed\n", name);
        std::exit(1);
    }
    s.peakMb = double(u.ru_maxrss) / 1024.0;
    return s;
}

bool PlainCopy() {
    int in = qrx::FileOpen(kPackage, qrx::kOpenRead);
    int out = qrx::FileOpen(kCopy, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(1 << 20);
    while (ok) {
        long n = qrx::FileRead(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = qrx::FileWrite(out, buf.data(), size_t(n)) == n;
    }
    if (in >= 0) qrx::FileClose(in);
    if (out >= 0 && qrx::FileClose(out) != 0) ok = false;
    return ok;
}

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
    std::string root = argc > 1 ? argv[1] : "";
    if (root.empty()) {
        char tmpl[] = "/tmp/bench_store.XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        root = tmpl;
    }
    setenv("QRX_ROOT", root.c_str(), 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    qrx::CreateFolder("C:\\BENCH");
    InitHostPaths();
    SetStoreFolderForTest("C:\\BENCH\\WqdBox");

    InChild("write the package", [](double& t) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = bigpkg::WriteBigPackage(kPackage, kBody);
        t = Seconds(t0);
        return ok;
    });
    int h = qrx::FileOpen(kPackage, qrx::kOpenRead);
    const double size = h < 0 ? 0 : double(qrx::FileSize(h)) / (1 << 20);
    if (h >= 0) qrx::FileClose(h);
    std::printf("package: %.1f MB\n", size);

    std::vector<Step> steps;
    steps.push_back(InChild("nothing (the program alone)", [](double& t) {
        t = 0;
        return true;
    }));
    steps.push_back(InChild("plain copy", [](double& t) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = PlainCopy();
        t = Seconds(t0);
        return ok;
    }));
    steps.push_back(InChild("auto-save into an empty store", [](double& t) { return AutoSaveOnce(t); }));
    steps.push_back(InChild("auto-save replacing today's", [](double& t) { return AutoSaveOnce(t); }));

    std::printf("%-34s %10s %12s\n", "step", "seconds", "peak MB");
    for (const Step& s : steps) std::printf("%-34s %10.3f %12.1f\n", s.name, s.seconds, s.peakMb);
    const double ratio = steps[1].seconds > 0 ? steps[2].seconds / steps[1].seconds : 0;
    std::printf("auto-save / plain copy: %.2f (aim: within 2)\n", ratio);
    return 0;
}
