#include "engine/common/env/desktop_open.h"

#include "platform/process.h"

namespace {

DesktopOpener& Opener() {
    static DesktopOpener opener;
    return opener;
}

}  // namespace

bool OpenWithDesktop(const std::string& linuxPath) {
    if (linuxPath.empty()) return false;
    return Opener() ? Opener()(linuxPath) : qrx::StartDetached("xdg-open", {linuxPath});
}

void SetDesktopOpenerForTest(DesktopOpener opener) { Opener() = std::move(opener); }
