#pragma once
// The engine's process-wide state, as far as the common and document layers use it.
#include <cstdint>

#include "platform/types.h"

struct SysSettings;

struct EngineState {
    std::uint8_t liquidCrystal = 0;     // display flag edited by the about box
    SysSettings* viewColors = nullptr;  // address of the settings record
    qrx::Hwnd hostView = 0;             // the window the engine window is a child of
    std::uint8_t electronicSeal = 0;
    std::uint8_t directPrintMode = 0;
    std::uint8_t layerFlags = 1;
    bool started = false;
};

EngineState& GetEngineState();
inline qrx::Hwnd HostViewWindow() { return GetEngineState().hostView; }
