#pragma once
// Message boxes: a Qt box for a person, a scripted responder for tests.
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qrx {

// Button sets, icons and default buttons (the style word of the system).
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
    Hwnd owner = 0;
    std::string text;     // CP932
    std::string caption;  // CP932
    unsigned style = 0;
};

using MessageBoxResponder = std::function<int(const MessageBoxCall&)>;

// While a responder is set every box goes to it instead of the screen.
void SetMessageBoxResponder(MessageBoxResponder responder);

// Shows a box (texts in CP932) and answers the button pressed; Escape
// answers IDCANCEL where the box has a cancel button. Without a
// responder, where no box can be seen (no Qt application, or a platform
// without a screen: offscreen, minimal), the text and the answer go to
// standard error (UTF-8) and the default button answers.
int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption, unsigned style);

// True when a box would go to standard error (no responder, no screen):
// a caller that also writes its text there leaves that to the box.
bool MessageBoxesGoToStandardError();

// Boxes shown (or answered) in this process so far: a caller tells from it
// whether a step already said what went wrong.
int MessageBoxesShown();

// Default button of a style (what Enter would press).
int DefaultButtonOf(unsigned style);

// Tests: real boxes even on a platform without a screen, for a test that
// acts on them through their widgets.
void ShowBoxesWithoutScreenForTest(bool on);

// Lets the window layer parent a box to the owner's widget.
using OwnerWidgetResolver = void* (*)(Hwnd);
void SetOwnerWidgetResolver(OwnerWidgetResolver resolver);

}  // namespace qrx
