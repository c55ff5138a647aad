#pragma once
// The viewer's file-open dialogs over all files.
#include <string>
#include <vector>

#include "platform/types.h"

// out receives the chosen path (Windows form); with multiple and several
// files chosen, the folder and the names, each ended by a NUL. 1 on OK,
// else 0 with out unchanged.
int RunFileOpenDialog(qrx::Hwnd owner, const char* title, std::string& out, bool multiple);
// Several files: each chosen file is added to the list as a full path.
int RunMultiFileOpenDialog(qrx::Hwnd owner, const char* title, std::vector<std::string>& list);
// The dialog's answer (one path, or the folder and the names, each ended
// by a NUL) added to the list as full paths.
void AddChosenFiles(const std::string& answer, std::vector<std::string>& list);
