/*
 * Hands a page address to the desktop's browser: one that passes IsWebAddress goes to the
 * installed opener, or to xdg-open when none is set. If the start fails, the user gets the address
 * in a message box.
 */
#include "host/doc/browser.h"

#include <cstdio>

#include "host/app/host_state.h"
#include "host/net/param_list.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/desktop_handlers.h"
#include "platform/msgbox.h"
#include "platform/process.h"

namespace {
BrowserOpener& Opener() {
    static BrowserOpener opener;
    return opener;
}

bool OpenWithXdg(const std::string& url) {
    // A desktop without a browser would take the address and show nothing.
    if (!qrx::DesktopOpensWebAddresses()) return false;
    return qrx::StartDetached("xdg-open", {url});
}
}  // namespace

void SetBrowserOpener(BrowserOpener opener) { Opener() = std::move(opener); }

int NavigateBrowser(qrx::Hwnd window, const std::string& url, const std::string&) {
    if (!IsWebAddress(url)) return -1;
    bool started = Opener() ? Opener()(url) : OpenWithXdg(url);
    if (started) return 0;
    // Told to end, the program says nothing more.
    if (qrx::EndingSignal()) return -1;
    const std::string text = qrx::SJ("ブラウザを起動できないため、ページを開けませんでした。\n\nアドレス: ") + url;
    // In that mode the box writes its text to standard error itself, so printing here too would
    // show it twice.
    if (!qrx::MessageBoxesGoToStandardError()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
    qrx::ShowMessageBox(window, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    return -1;
}
