/*
 * Puts one finding of the entry check to the user and returns the answer as a number.
 * ExecuteIModeChkDlg runs the dialog, SetupWindow fills in its texts, and OnCommand ends it with a
 * private result code that is then translated. Whether a cancel is possible is fixed at
 * construction and governs the explanation, the button and the result.
 */
#include "engine/entry/check/imode_check_dlg.h"

#include "platform/cp932.h"
#include "platform/ui/window.h"

using qrx::SJ;

namespace {
enum : int { ID_MESSAGE = 901, ID_EXPLANATION = 902, ID_IGNORE = 1, ID_IGNORE_ALL = 201, ID_CANCEL_SAVE = 202 };
// These differ from the 0, 1 and -1 given to callers, and another value from Execute falls into
// the default case.
enum : int { kIgnoreResult = 100, kIgnoreAllResult = 101, kCancelResult = 102 };
}  // namespace

TIModeChkDlg::TIModeChkDlg(qrx::Hwnd parent, const char* title, const char* message, bool cancelAllowed)
    : T3DDialog(parent, 3038),
      title_(title ? title : ""),
      message_(message ? message : ""),
      cancelAllowed_(cancelAllowed) {}

TIModeChkDlg::~TIModeChkDlg() = default;

void TIModeChkDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(title_);
    SetItemText(ID_MESSAGE, message_);
    std::string explanation =
        SJ("    ・[無視]をするとそのまま続行します\n") + SJ("    ・[すべて無視]はそれ以後のチェックは行いません\n");
    if (cancelAllowed_) explanation += SJ("    ・[キャンセル]をすると保存を中止します");
    SetItemText(ID_EXPLANATION, explanation);
    // The explanation leaves out the cancel line in the same case, so text and buttons agree.
    if (!cancelAllowed_) qrx::ShowWindow(ItemHandle(ID_CANCEL_SAVE), qrx::SW_HIDE);
    CenterDialog(Handle());
}

bool TIModeChkDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_IGNORE:
            EndDialog(kIgnoreResult);
            return true;
        case ID_IGNORE_ALL:
            EndDialog(kIgnoreAllResult);
            return true;
        case ID_CANCEL_SAVE:
            // The command is taken without effect, and the dialog stays open.
            if (!cancelAllowed_) return true;
            EndDialog(kCancelResult);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

int ExecuteIModeChkDlg(qrx::Hwnd parent, const char* title, const char* message, bool cancelAllowed) {
    TIModeChkDlg dlg(parent, title, message, cancelAllowed);
    switch (dlg.Execute()) {
        case kIgnoreAllResult:
            return 1;
        case kCancelResult:
            return -1;
        case kIgnoreResult:
            return 0;
        default:
            // A dialog that could not be shown never lets a save through.
            return cancelAllowed ? -1 : 0;
    }
}
