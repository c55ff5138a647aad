#pragma once
// The engine's process-wide state, as far as the common and document layers use it.
#include <cstdint>

#include "platform/types.h"

struct SysSettings;
class TGWin;

struct EngineState {
    std::uint8_t liquidCrystal = 0;     // display flag edited by the about box
    SysSettings* viewColors = nullptr;  // address of the settings record
    qrx::Hwnd hostView = 0;             // the window the engine window is a child of
    std::uint8_t electronicSeal = 0;
    std::uint8_t directPrintMode = 0;
    std::uint8_t layerFlags = 1;
    bool started = false;
    // The viewer's part: set by the engine's entry points.
    int rulerFlags = 0;            // bit 0 rulers shown; outlives an engine window
    int displayMode = 0;           // 0 editing, 1 file panel, 2 picture, 4 remote view
    TGWin* engineFrame = nullptr;  // 0 while there is no engine window
    std::uintptr_t hostInstance = 0;
    std::uint8_t uploadPrint = 0;  // set only during an upload print
};

EngineState& GetEngineState();
inline qrx::Hwnd HostViewWindow() { return GetEngineState().hostView; }
