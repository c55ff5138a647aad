#pragma once
// The drop panel of the display modes without pages (file-transfer panel
// and remote view): its look comes from the server's "WQDCLIP_OPT=" text.
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"

enum class PanelIconAdjust { Frame, FrameKeepRatio, IconFix };

struct DropPanelOptions {
    bool frame = true;
    int frameWidth = 2;
    qrx::ColorRef frameColor1 = 0xFFFFFF;
    qrx::ColorRef frameColor2 = 0x000000;
    qrx::ColorRef bgColor = 0xDFDFDF;
    std::string text;  // CP932; the default is set by ParseDropPanelOptions
    qrx::ColorRef textColor = 0x000000;
    int textAlign = 0;  // 0 left, 1 centre, 2 right
    std::string font;   // CP932
    int fontSize = 16;
    int fontStyle = 0;  // 0x100 bold, 0x200 italic, 0x400 underlined, 0x800 struck out
    bool icon = true;
    int iconAlign = 0;  // 0 left, 1 centre, 2 right
    PanelIconAdjust iconAdjust = PanelIconAdjust::IconFix;
};

// The settings of an option text (fields "KEY=VALUE" separated by ",").
DropPanelOptions ParseDropPanelOptions(std::string_view optionText);

// Where the panel's parts go, in client pixels.
struct DropPanelLayout {
    bool frameLines = false;  // the two-coloured frame is drawn
    int half = 0;             // pen offset from the panel's edge
    qrx::Rect inner;
    bool iconShown = false;
    qrx::Rect icon;    // destination of the bitmap
    qrx::Rect text;    // rectangle of the text
    std::string line;  // the text drawn (" " + TEXT), empty for none
};

// The layout for a client rectangle and a bitmap of bitmapSize (zero when
// there is none); textWidth is the width of " " + TEXT in the panel's font
// (only centring a fixed-size bitmap with its text uses it).
DropPanelLayout LayOutDropPanel(const DropPanelOptions& o, const qrx::Rect& client, qrx::Size bitmapSize,
                                int textWidth);

// The text attribute style word of the panel's text.
inline int DropPanelTextStyle(const DropPanelOptions& o) { return o.textAlign | o.fontStyle | 0x48; }

// The font of the panel's text.
qrx::LogFont DropPanelFont(const DropPanelOptions& o);
