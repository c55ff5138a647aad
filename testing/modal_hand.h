#pragma once
// Acts on the next modal window the code under test opens (a Qt dialog it
// runs in a nested loop), as a person at the screen would: the test types
// and clicks into the real widgets. A modal window still open when the
// wait is over is rejected, so a test never hangs; Acted() says whether
// the step ran at all.
#include <functional>
#include <memory>

class QString;
class QWidget;

namespace qrx::testing {

class ModalHand {
public:
    // waitMs: how long to wait for the window, and then for it to close.
    // onlyClass: act only on a modal window of that class (such as
    // "QFileDialog"), leaving others (a dialog under it) alone.
    explicit ModalHand(std::function<void(QWidget& modal)> act, int waitMs = 5000, const char* onlyClass = nullptr);
    ~ModalHand();
    ModalHand(const ModalHand&) = delete;
    ModalHand& operator=(const ModalHand&) = delete;

    bool Acted() const;
    // The modal window was still open when the wait ran out.
    bool TimedOut() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A file dialog as a person fills it: the name typed into its name field
// (over what was there), the name completer's list closed as a click
// elsewhere would, then its OK button (Save, Open or Choose) clicked.
// False when the dialog has no such field or button.
bool TypeFileName(QWidget& fileDialog, const QString& name);
bool PressFileDialogOk(QWidget& fileDialog);

}  // namespace qrx::testing
