#pragma once
// Add-in hand-off files: a file beginning "<WQD:" name ">" is not a
// document but work for the add-in program that the viewer settings name
// (section "Addin", key = the name).
#include <string>

// 1 when the file is a hand-off file (whether or not its add-in could be
// started); 0 when it is not or cannot be opened.
int RunAddinForFile(const char* path);

// Where each hand-off leaves its copy of the file: "ZUADDIN.tmp" in the
// per-process working folder, or a name of this process's own in the
// temporary folder ("ZUADDIN.<pid>.<random part>.tmp", made at the first
// call); empty when none can be made.
std::string AddinCopyPath();
