#pragma once
// Bases of the engine's dialogs: message boxes and captions in the
// engine's style, and placement over the owner.
#include <string_view>

#include "platform/ui/dialog.h"

// Module whose resource scripts hold the engine's dialogs, menus,
// accelerators and strings.
extern const char* const kEngineResModule;  // "qrxwin"

// Moves a top-level window to the middle of its owner (without one, of the
// window it was opened from, else of the screen), kept on the screen and
// keeping its size; false when there is no such window. A dialog of ours
// placed while it is set up is placed again once shown, with its frame.
bool CenterDialog(qrx::Hwnd window);

class T3DDialog : public qrx::Dialog {
public:
    // module null or empty: the engine's own resources.
    T3DDialog(qrx::Window* parent, const qrx::ResId& resourceId, const char* module = nullptr);
    T3DDialog(qrx::Hwnd parent, const qrx::ResId& resourceId, const char* module = nullptr);
    ~T3DDialog() override;

    // The engine's message box, owned by this dialog.
    int MessageBox(const char* text, const char* subtitle, unsigned style);
    // Caption: the application name, " : " and the text.
    void SetCaption(std::string_view text);

protected:
    void OnShowWindow(bool show) override;

private:
    friend bool CenterDialog(qrx::Hwnd window);
    bool keepCentred_ = false;
};
