/*
 * Forks processes that write, and perhaps one that reads, at the same time, and gathers how each
 * fared; LockKeptElsewhere keeps a file's lock in a child for as long as the object lives. Pipes
 * do the timing: a byte on `go` starts one child, and closing `stop` or `release` ends the wait of
 * another. Results come back as exit codes, or through a pipe where a code is too small.
 */
#include "testing/at_once.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_lock.h"

namespace qrx::testing {
namespace {

int ExitCodeOf(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool WaitForGo(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

}  // namespace

AtOnceOutcome RunAtOnce(const AtOnce& run) {
    AtOnceOutcome out;
    int go[2], stop[2], count[2];
    if (::pipe(go) != 0 || ::pipe(stop) != 0 || ::pipe(count) != 0) {
        out.readsRight = false;
        return out;
    }
    std::vector<pid_t> writers;
    for (int p = 0; p < run.processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(stop[1]);
            if (!WaitForGo(go[0])) _exit(255);
            int refused = 0;
            for (int i = 0; i < run.each; ++i)
                if (!run.write(p, i)) ++refused;
            // An exit code holds only 8 bits: 300 refusals would arrive as 44. The cap at 254 also
            // keeps 255 for a child that got no go.
            _exit(std::min(refused, 254));
        }
        // A failed fork is kept as -1, so that `refused` stays in the order of the processes.
        writers.push_back(child);
    }
    pid_t reader = -1;
    if (run.read) {
        reader = ::fork();
        if (reader == 0) {
            ::close(stop[1]);
            ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
            if (!WaitForGo(go[0])) _exit(255);
            int reads = 0;
            bool right = true;
            // The read does not block: it gives -1 while the parent holds its end of the stop
            // pipe, and 0 once that is closed.
            char c = 0;
            // Reads on until the writers have all ended (the stop pipe closes).
            while (right && ::read(stop[0], &c, 1) != 0) {
                right = run.read();
                ++reads;
            }
            if (::write(count[1], &reads, sizeof reads) != sizeof reads) _exit(254);
            _exit(right ? 0 : 1);
        }
    }
    ::close(stop[0]);
    ::close(count[1]);  // a reader that dies leaves the count pipe empty, not open
    // Each child takes one byte. Bytes meant for a writer whose fork failed stay unread in the
    // pipe.
    const int started = run.processes + (reader > 0 ? 1 : 0);
    for (int k = 0; k < started; ++k)
        if (::write(go[1], "g", 1) != 1) break;
    for (pid_t w : writers) {
        const int code = w > 0 ? ExitCodeOf(w) : -1;
        out.refused.push_back(code == 255 ? -1 : code);
    }
    ::close(stop[1]);
    if (reader > 0) {
        // Waiting before reading the count cannot block the reader, as one int fits in the pipe.
        out.readsRight = ExitCodeOf(reader) == 0;
        if (::read(count[0], &out.reads, sizeof out.reads) != sizeof out.reads) out.readsRight = false;
    }
    for (int fd : {go[0], go[1], count[0]}) ::close(fd);
    return out;
}

LockKeptElsewhere::LockKeptElsewhere(const std::string& winPath) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        FileRewriteLock lock;
        const char took = lock.Take(winPath) ? 1 : 0;
        if (::write(ready[1], &took, 1) != 1) _exit(1);
        char c = 0;
        // Kept until the test closes its end of the pipe (or ends).
        while (::read(release[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    if (child < 0) {
        ::close(ready[0]);
        ::close(release[1]);
        return;
    }
    pid_ = child;
    release_ = release[1];
    char took = 0;
    // Returns only after the child has tried for the lock; a child that died first gives end of
    // file, which counts as not kept.
    kept_ = ::read(ready[0], &took, 1) == 1 && took == 1;
    ::close(ready[0]);
}

LockKeptElsewhere::~LockKeptElsewhere() {
    // Closing comes before the wait: the child ends only when its read meets the end of this pipe.
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ExitCodeOf(pid_);
}

}  // namespace qrx::testing
