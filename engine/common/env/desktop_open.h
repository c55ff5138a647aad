#pragma once
// Opens a file with the desktop's program for its type: "xdg-open" started
// with an argument vector, never through a shell. Tests replace the opener.
#include <functional>
#include <string>

using DesktopOpener = std::function<bool(const std::string& linuxPath)>;

// True when the opener was started.
bool OpenWithDesktop(const std::string& linuxPath);
// The same; `failed` is called from the message loop when the opener ends
// saying it found no program for the file or its program failed.
bool OpenWithDesktop(const std::string& linuxPath, std::function<void()> failed);
// A null opener restores xdg-open.
void SetDesktopOpenerForTest(DesktopOpener opener);
