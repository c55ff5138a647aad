#pragma once
// The window library's input dialog: a caption, a prompt and one line of
// text, at most size - 1 bytes (cut on a character boundary).
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

class TInputDialog : public qrx::Dialog {
public:
    static constexpr int kTemplateId = 32514;
    // text holds the starting text and, on OK, the text typed.
    TInputDialog(qrx::Hwnd parent, std::string_view title, std::string_view prompt, std::string& text, int size);

protected:
    void SetupWindow() override;
    void CmOk() override;

private:
    std::string title_;
    std::string prompt_;
    std::string& text_;
    int size_;
};
