#pragma once
// Help: a help file of the system becomes pages the desktop's viewer opens.
// For a help file "C:\JOV\RENDAK.HLP", context 411 opens the page
// "C:\JOV\RENDAK\411.html" (or .htm); the contents open
// "C:\JOV\RENDAK\index.html", else "C:\JOV\RENDAK.html", ".htm", ".pdf",
// else the help file itself. A bare file name is looked for in the
// program's folder, then in the Windows folder.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qrx {

enum : unsigned {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_INDEX = 0x0003,
    HELP_HELPONHELP = 0x0004,
    HELP_FINDER = 0x000B,
    HELP_KEY = 0x0101,
    HELP_PARTIALKEY = 0x0105,
};

// Linux path of what a help request opens; empty when there is nothing.
std::string FindHelpTarget(std::string_view helpFile, unsigned command, std::uintptr_t data);
// Opens it; false when there is nothing to open or it cannot be opened.
bool ShowHelp(Hwnd owner, std::string_view helpFile, unsigned command, std::uintptr_t data);

// Starts the desktop's viewer on a Linux path (tests replace it).
using HelpLauncher = std::function<bool(const std::string& linuxPath)>;
void SetHelpLauncher(HelpLauncher launcher);

}  // namespace qrx
