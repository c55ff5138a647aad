#include "fuzz/fuzz_env.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/engine_start.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace qrxfuzz {
namespace {

std::string g_root;
bool g_started = false;

void RemoveRoot() {
    std::error_code ec;
    if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

}  // namespace

// A run that crashed leaves its root behind (no exit handler runs): roots
// of processes that are gone are removed.
void RemoveStaleRoots(const char* folder) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("qrxfuzz-", 0) != 0) continue;
        // "qrxfuzz-<pid>-XXXXXX"; other names are left alone.
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + 8, &end, 10);
        if (pid <= 0 || !end || *end != '-') continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(it->path(), ec);
    }
}

void ResetRoot() {
    if (!g_started) std::abort();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(g_root, ec); it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        std::filesystem::remove_all(it->path(), ec);
    }
}

void ResetDocumentRun() {
    // A run that did not end its working folders leaves none to the next:
    // each one kept holds a descriptor, and every new folder walks them all.
    RemoveSessionTempFolder();
    RemoveEarlierSessionTempFolders();
    ResetRoot();
    ResetSysEnvForTest();
    ResetPackageState();
    FigureStreamVersion = kFigureStreamVersionCurrent;
    GetEditingSealList() = XHanAry();
    CreateSessionTempFolder();
}

bool Started() { return g_started; }

std::string Root() { return g_root; }

bool WriteInput(std::string_view winPath, std::string_view bytes) {
    // Never write anywhere but the private root.
    if (!g_started) std::abort();
    qrx::SplitPathResult sp = qrx::SplitPath(winPath);
    std::error_code ec;
    std::filesystem::create_directories(qrx::ToLinuxPath(sp.drive + sp.dir), ec);
    int fd = qrx::FileOpen(winPath, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (fd < 0) return false;
    bool ok = qrx::FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    qrx::FileClose(fd);
    return ok;
}

}  // namespace qrxfuzz

// Fontconfig keeps what it allocates for the process's font cache; the
// leak check would otherwise report the first input that draws text.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // In memory when it can be: every input is written and read as files.
    qrxfuzz::RemoveStaleRoots("/dev/shm");
    qrxfuzz::RemoveStaleRoots("/tmp");
    const std::string pid = std::to_string(::getpid());
    std::string shm = "/dev/shm/qrxfuzz-" + pid + "-XXXXXX";
    std::string tmp = "/tmp/qrxfuzz-" + pid + "-XXXXXX";
    char* d = ::mkdtemp(shm.data());
    if (!d) d = ::mkdtemp(tmp.data());
    if (!d) {
        std::perror("mkdtemp");
        std::abort();
    }
    qrxfuzz::g_root = d;
    ::setenv("QRX_ROOT", d, 1);
    std::atexit(qrxfuzz::RemoveRoot);
    // The application object keeps its argument count by reference.
    static int argc = 1;
    static char name[] = "qrxfuzz";
    static char* argv[] = {name, nullptr};
    qrx::AppInit(argc, argv);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall& c) { return qrx::DefaultButtonOf(c.style); });
    qrx::SetTempFolder("");
    // The targets put their inputs in C:\TEMP, the temporary folder of a
    // root nobody else uses; any other would leave them testing nothing.
    if (qrx::TempFolderName() != "C:\\TEMP\\") {
        std::fprintf(stderr, "qrxfuzz: the temporary folder is %s, not C:\\TEMP\\\n", qrx::TempFolderName().c_str());
        std::abort();
    }
    qrx::SetCommandLine(std::vector<std::string>{"C:\\JOV\\qrxweb.exe"});
    // What the host's start of the engine does: the OLE library bound, the
    // figure documents' picture hooks, the seal lists.
    EngineStart();
    qrxfuzz::g_started = true;
    return 0;
}
