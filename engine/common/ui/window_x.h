#pragma once
// Base of the engine's grid-like windows: keeps whether Shift and Ctrl are
// held, so keyboard handling can ask without the system's key state.
#include <string_view>

#include "platform/ui/window.h"

class TWindowX : public qrx::Window {
public:
    enum : unsigned { kShiftHeld = 1, kCtrlHeld = 2 };

    explicit TWindowX(qrx::Window* parent, std::string_view title = {});
    explicit TWindowX(qrx::Hwnd parent, std::string_view title = {});

    unsigned KeyFlags() const { return keyFlags_; }
    // Forgets Shift and Ctrl (a modal dialog takes their release).
    void ClearKeyFlags() { keyFlags_ &= ~unsigned(kShiftHeld | kCtrlHeld); }
    // Derived windows keep their own bits above Shift and Ctrl here.
    void SetKeyFlagBits(unsigned bits, bool on) { keyFlags_ = on ? (keyFlags_ | bits) : (keyFlags_ & ~bits); }

    // Derived windows override these instead of the layer's key handlers;
    // both keep the flags, then do the standard processing.
    virtual void EvKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual void EvKeyUp(unsigned key, unsigned repeat, unsigned flags);

protected:
    void SetupWindow() override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) final;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) final;

private:
    unsigned keyFlags_ = 0;
};
