#include "bench/common/bench_steps.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/msgbox.h"

namespace benchsteps {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Step InChild(const char* program, const char* name, const std::function<bool(double&)>& f) {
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
        std::fprintf(stderr, "%s: %s failed\n", program, name);
        std::exit(1);
    }
    s.peakMb = double(u.ru_maxrss) / 1024.0;
    return s;
}

std::string PrepareRoot(int argc, char** argv, const char* program) {
    std::string root = argc > 1 ? argv[1] : "";
    if (root.empty()) {
        std::string tmpl = std::string("/tmp/") + program + ".XXXXXX";
        if (!mkdtemp(tmpl.data())) return {};
        root = tmpl;
    }
    setenv("QRX_ROOT", root.c_str(), 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    qrx::CreateFolder("C:\\BENCH");
    return root;
}

bool PlainCopy(const char* from, const char* to) {
    int in = qrx::FileOpen(from, qrx::kOpenRead);
    int out = qrx::FileOpen(to, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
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

int64_t FileBytes(const char* path) {
    int h = qrx::FileOpen(path, qrx::kOpenRead);
    if (h < 0) return -1;
    int64_t n = qrx::FileSize(h);
    qrx::FileClose(h);
    return n;
}

}  // namespace benchsteps
