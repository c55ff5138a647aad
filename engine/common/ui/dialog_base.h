#pragma once
// Bases of the engine's dialogs: message boxes and captions in the
// engine's style, and placement in the middle of the screen.
#include <string_view>

#include "platform/ui/dialog.h"

// Module whose resource scripts hold the engine's dialogs, menus,
// accelerators and strings.
extern const char* const kEngineResModule;  // "qrxwin"

// Top-left corner of a window of the given size centred on a screen of the
// given size (a window as large as the screen or larger lands at 0).
qrx::Point CenterDialogPosition(qrx::Size screen, qrx::Size window);

// Moves the window to the middle of the screen, keeping its size; false
// when there is no such window. A dialog of ours centred while it is set
// up is shown centred, never first over its owner.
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
    void PlaceForShow(qrx::Hwnd owner) override;
    void OnShowWindow(bool show) override;

private:
    friend bool CenterDialog(qrx::Hwnd window);
    bool keepCentred_ = false;
};
