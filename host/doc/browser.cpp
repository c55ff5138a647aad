#include "host/doc/browser.h"

#include "host/net/param_list.h"
#include "platform/process.h"

namespace {
BrowserOpener& Opener() {
    static BrowserOpener opener;
    return opener;
}

bool OpenWithXdg(const std::string& url) { return qrx::StartDetached("xdg-open", {url}); }
}  // namespace

void SetBrowserOpener(BrowserOpener opener) { Opener() = std::move(opener); }

int NavigateBrowser(qrx::Hwnd, const std::string& url, const std::string&) {
    if (!IsWebAddress(url)) return -1;
    bool started = Opener() ? Opener()(url) : OpenWithXdg(url);
    return started ? 0 : -1;
}
