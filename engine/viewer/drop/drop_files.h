#pragma once
// Files dropped on the page view or chosen on the file-transfer panel, and
// the messages that tell the host about them.
#include <string>
#include <vector>

#include "platform/types.h"

class TGWinMain;

// Posted to the host view (both parameters 0).
inline constexpr unsigned WM_QRX_ATTACHMENT_ADDED = 0x2008;  // a file was attached beside the page
inline constexpr unsigned WM_QRX_UPLOAD_ATTACHED = 0x200A;   // panel files attached: send the document
// Posted as WM_COMMAND to the host's frame when the remote view is clicked.
inline constexpr int CM_REMOTE_VIEW_CLICKED = 2000;

// Longest path a drop hands on (the shell's query fills 600 bytes).
inline constexpr size_t kDropPathMax = 599;

// The dropped paths while the transfer macro runs: the interpreter takes
// them as the macro's arguments, so no path is ever spliced into its text.
const std::vector<std::string>& TransferMacroArguments();

// Runs TRANS_MACRO= as a calculation command over the paths (they go into
// the exchange file, never into the macro text); 0.
int RunTransferMacro(qrx::Hwnd viewer, const std::vector<std::string>& paths);

// The NUL-separated list of the host's MultiUp call-back, with an empty
// string at its end.
std::string MultiUpList(const std::vector<std::string>& paths);

// The left-button press of the page view in the display modes without
// pages, after the press's default processing: mode 1 runs the panel click,
// mode 4 tells the host's frame (command 2000), mode 2 takes the press and
// does nothing. False in the editing display, whose presses belong to the
// view's own mouse handling; that handling calls this first.
bool DropPanelLeftButtonDown(TGWinMain& view);
