/*
 * Asks for one line of text in a dialog and writes it to the caller's string only on OK. The
 * string is held by reference and must outlive the dialog.
 */
#include "engine/common/ui/input_dialog.h"

#include "engine/common/ui/dialog_base.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"

namespace {
enum : int { ID_PROMPT = 901, ID_TEXT = 301 };
}

TInputDialog::TInputDialog(qrx::Hwnd parent, std::string_view title, std::string_view prompt, std::string& text,
                           int size)
    : qrx::Dialog(parent, kTemplateId, kEngineResModule),
      title_(title),
      prompt_(prompt),
      text_(text),
      size_(size > 1 ? size : 2) {
    // size counts a closing NUL, so one byte less can be typed; sizes below 2 were raised to 2,
    // leaving room for at least one byte.
    new qrx::EditControl(this, ID_TEXT, size_ - 1);
}

void TInputDialog::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetCaption(title_);
    SetItemText(ID_PROMPT, prompt_);
    SetItemText(ID_TEXT, text_.substr(0, qrx::SafeCutLength(text_, size_t(size_ - 1))));
    if (auto* e = ItemAs<qrx::EditControl>(ID_TEXT)) e->SetSelection(0, -1);
}

void TInputDialog::CmOk() {
    const std::string typed = GetItemText(ID_TEXT);
    text_ = typed.substr(0, qrx::SafeCutLength(typed, size_t(size_ - 1)));
    EndDialog(qrx::IDOK);
}
