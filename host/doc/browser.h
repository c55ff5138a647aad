#pragma once
// Browser hand-over: the next page opens in the user's browser. Addresses
// come from the server, a reply or the document, so only absolute http or
// https addresses are opened, and never through a shell.
#include <functional>
#include <string>

#include "platform/types.h"

// Starts the browser on a (CP932, already encoded) address; true when started.
using BrowserOpener = std::function<bool(const std::string& url)>;
// A null opener restores the desktop's ("xdg-open").
void SetBrowserOpener(BrowserOpener opener);

// -1 when the address is not an absolute http or https one or the browser
// cannot be started (the user is told, with the address), else 0. The frame name cannot be honoured outside the
// hosting browser and is ignored.
int NavigateBrowser(qrx::Hwnd window, const std::string& url, const std::string& targetFrame);
