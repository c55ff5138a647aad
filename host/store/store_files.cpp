#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <random>
#include <vector>

#include "host/store/mem_box.h"
#include "host/store/store_files_p.h"
#include "platform/app.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {
int g_failStep = 0;
int g_stepCount = 0;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) qrx::FileClose(fd);
    }
    int Release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kReadBlock = 64 * 1024;
}  // namespace

namespace {

// Retired files wait for the next idle moment of the main loop: freeing a
// large file's blocks takes long, and the save has been reported by then.
std::vector<std::string>& PendingDeletes() {
    static std::vector<std::string> paths;
    return paths;
}
int g_deleteHook = 0;

void DeletePendingNow() {
    std::vector<std::string> paths;
    paths.swap(PendingDeletes());
    for (const std::string& p : paths) qrx::DeleteFileForCleanup(p);
}

}  // namespace

void SetStoreFailureStepForTest(int step) {
    g_failStep = step;
    g_stepCount = 0;
}

void WaitForStoreDeletesForTest() {
    // Held as a modal run holds the windows; an ending signal ends it.
    bool ended = false;
    qrx::ModalRun run(0, [&ended] { ended = true; });
    qrx::RunLoopUntil([&ended] { return PendingDeletes().empty() || ended || qrx::EndingSignal(); }, 10000);
}

namespace store_files {

void BeginOperation() { g_stepCount = 0; }

bool Step() {
    ++g_stepCount;
    return g_failStep == 0 || g_stepCount != g_failStep;
}

bool ReadWhole(const std::string& winPath, std::string& out, int64_t limit) {
    out.clear();
    Fd f;
    f.fd = qrx::FileOpen(winPath, qrx::kOpenRead);
    if (f.fd < 0) return false;
    int64_t size = qrx::FileSize(f.fd);
    if (size < 0) return false;
    if (size > limit) size = limit;
    out.resize(static_cast<std::size_t>(size));
    // Fewer bytes than the file holds is a failed read, not a shorter file.
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t n = std::min(kReadBlock, out.size() - done);
        const long got = qrx::FileRead(f.fd, out.data() + done, n);
        if (got != static_cast<long>(n)) {
            // Why, for the message (failure.h): what the system said, or
            // an end before the size the file had.
            if (got < 0)
                qrx::NoteFileFailure(winPath, errno);
            else
                qrx::NoteDamaged(winPath, qrx::Cause::Cut);
            return false;
        }
        done += n;
    }
    return true;
}

void DeleteWhenIdle(std::vector<std::string> winPaths) {
    if (winPaths.empty()) return;
    std::vector<std::string>& pending = PendingDeletes();
    pending.insert(pending.end(), std::make_move_iterator(winPaths.begin()), std::make_move_iterator(winPaths.end()));
    if (g_deleteHook != 0) return;
    g_deleteHook = qrx::AddIdleHook([](long) {
        qrx::RemoveIdleHook(g_deleteHook);
        g_deleteHook = 0;
        DeletePendingNow();
        return false;
    });
}

bool WriteWholeAtomic(const std::string& winPath, const std::string& bytes) {
    // Made anew for this process, listed as it is made: another one
    // writing the same index never renames or deletes this copy, nor this
    // one its copy, and a kill at any moment leaves it to a sweep.
    std::string fresh;
    Fd f;
    if (Step()) f.fd = qrx::NewWorkFile(winPath, ".NEW", fresh);
    if (f.fd < 0) return false;
    bool ok = Step() && qrx::FileWrite(f.fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    ok = ok && Step() && ::fsync(f.fd) == 0;
    int fd = f.Release();
    bool closed = qrx::FileClose(fd) == 0;
    ok = ok && Step() && closed;
    ok = ok && Step() && qrx::ReplaceFileWith(fresh, winPath);
    if (!ok) qrx::DeleteFileAt(fresh);
    return ok;
}

bool CopyFile(const std::string& src, int dst) {
    Fd in, out;
    out.fd = dst;
    if (Step()) in.fd = qrx::FileOpen(src, qrx::kOpenRead);
    if (in.fd < 0) return false;
    if (!Step()) return false;
    bool wrote = Step();
    if (!wrote) return false;
    // The kernel's copy does not pass the file layer: it asks first.
    if (!qrx::MayWriteTo(out.fd)) return false;
    // The kernel copies without passing the bytes through this process;
    // where it cannot (another file system, an old kernel) the loop below does.
    bool copied = false;
    for (;;) {
        qrx::BeforeWrite(out.fd);
        ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kBlock * 64, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            copied = true;
            break;
        }
    }
    std::vector<char> buf(copied ? 0 : kBlock);
    while (!copied) {
        ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (qrx::FileWrite(out.fd, buf.data(), static_cast<size_t>(n)) != n) return false;
    }
    bool synced = ::fsync(out.fd) == 0;
    int fd = out.Release();
    bool closed = qrx::FileClose(fd) == 0;
    return Step() && synced && closed;
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& name) {
    if (!Step()) return -1;
    static std::mt19937 rng{std::random_device{}()};
    unsigned start = rng() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned n = (start + i) & 0xFFFF;
        if (n == 0) continue;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X.TMP", n);
        std::string candidate = prefix + buf;
        std::string real = qrx::ToLinuxPath(folder + "\\" + candidate);
        if (!qrx::MayChangeFileAt(real)) return -1;
        // Made here and now, never through a link: the copy goes into the
        // file made, not into whatever has its name later. Given its mode
        // at its close.
        int fd = qrx::FileOpen(folder + "\\" + candidate, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace store_files
