#pragma once
// Settings the viewer and the item-entry screens remember between runs
// (window rectangle, print options, default figure attributes, grid,
// magnification) and the shared user-interface resources (line height,
// highlight colours, help file, frame decoration options).
#include <functional>
#include <string>

#include "platform/types.h"

// Paper codes used for pages of each size, magnification, print background.
struct PrintOptions {
    int paperForA3 = 8;
    int paperForB4 = 12;
    int paperForA4 = 9;
    int paperForB5 = 13;
    int magnification = 100;  // percent
    int printBackground = 0;  // kept beside the file, never stored in it
};

void ReadPrintOptions(PrintOptions& options);
bool WritePrintOptions(const PrintOptions& options);
int GetPrintBackgroundFlag();
void SetPrintBackgroundFlag(int flag);

// Window kinds with a remembered rectangle; only the item-entry frame's is stored.
enum : int {
    WINRECT_KIND_FIRST = 10,
    WINRECT_ITEM_ENTRY = 11,
    WINRECT_KIND_LAST = 13,
};
// Leaves the outputs as they are when nothing is remembered for the kind.
void ReadWindowRect(int kind, int& x, int& y, int& width, int& height);
bool WriteWindowRect(int kind, int x, int y, int width, int height);

// The screen the item-entry frame is fitted to: the window layer's primary
// screen (1024 x 768 while there is none). A test may install its own
// query; an empty one goes back to the real screen.
using ScreenSizeQuery = std::function<void(int& width, int& height)>;
void SetScreenSizeQuery(ScreenSizeQuery query);

// Two pairs of frame values, selected by a key character: a line feed
// selects the first of a pair, any other character the second.
int GetFrameWord(int key);
void SetFrameWord(int key, int value);
int GetFrameValue(int key);
void StoreFrameValue(int key, int value);

// Remembered magnification in percent (0: not set; 10-400 otherwise).
int GetZoomPercent();
void SetZoomPercent(int percent);
int GetRClickPopupMenu();

// Default figure attributes kept in the viewer settings.
void ReadLineInfo(qrx::ColorRef& colour, int& width, int& style);
bool WriteLineInfo(qrx::ColorRef colour, int width, int style);
void ReadFaceInfo(qrx::ColorRef& colour, int& fillKind);
bool WriteFaceInfo(qrx::ColorRef colour, int fillKind);
// Colour, size, flags and the six layout values of the text attribute
// record in its order, then the face name.
struct TextInfoValues {
    int values[9] = {};
    std::string faceName;
};
// Reads as far as the keys go; what a missing key would give keeps its value.
void ReadTextInfo(TextInfoValues& info);
bool WriteTextInfo(const TextInfoValues& info);
bool WriteGridSettings(unsigned char gridFit, unsigned char gridDisplay);
// [WORK] GRID_FIT and GRID_DSP of the viewer file, else of its fallback:
// 1 on, 0 off, -1 where neither file holds the key.
void ReadGridSettings(int& gridFit, int& gridDisplay);

// Line height of the UI fonts (set where the fonts are made).
int GetUiLineHeight();
void SetUiLineHeight(int height);
bool GetStrongHighlight();
void GetFixedCellColor(qrx::ColorRef& colour);

// Help on the unit program's help file "RENDAK.HLP".
enum : unsigned {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_HELPONHELP = 0x0004,
    HELP_PARTIALKEY = 0x0105,
};
// False when the help file is nowhere to be found or cannot be opened.
bool HelpCommand(qrx::Hwnd window, unsigned command);
bool ShowHelpContext(qrx::Hwnd window, unsigned long contextId);
// Windows path of the help file; empty when none exists.
std::string FindHelpFile();

// Frame decoration options: every frame has its bars and nothing is saved.
bool FrameHasStatusBar(int windowKind);
bool FrameHasControlBars(int windowKind);
int FrameControlBarShown(int windowKind, int bar, int item);
int FrameControlBarOption(int windowKind, int bar);
int FrameLayoutOption(int windowKind);
void SaveFrameBarState(int windowKind, int bar, int state);

// Returns the remembered rectangles, frame values, line height, print
// background and screen query to their state at load.
void ResetUiSettingsForTest();
