#include "engine/common/env/desktop_open.h"

#include "platform/process.h"

namespace {

DesktopOpener& Opener() {
    static DesktopOpener opener;
    return opener;
}

}  // namespace

bool OpenWithDesktop(const std::string& linuxPath) { return OpenWithDesktop(linuxPath, {}); }

bool OpenWithDesktop(const std::string& linuxPath, std::function<void()> failed) {
    if (linuxPath.empty()) return false;
    if (Opener()) return Opener()(linuxPath);
    if (!failed) return qrx::StartDetached("xdg-open", {linuxPath});
    // xdg-open's own failures: 1 bad use, 2 no such file, 3 no program for
    // the file, 4 the program failed. A viewer it ran may end as it likes.
    return qrx::StartWatched("xdg-open", {linuxPath}, [failed = std::move(failed)](int code) {
        if (code >= 1 && code <= 4) failed();
    });
}

void SetDesktopOpenerForTest(DesktopOpener opener) { Opener() = std::move(opener); }
