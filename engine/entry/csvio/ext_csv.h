#pragma once
// Item contents read from and written to CSV files of other applications:
// what to transfer (all or the selected items) and which file.
#include <string>

#include "platform/types.h"

// Scope: -1 no question and everything; otherwise the all-or-selection
// question, "no" the default answer when not 0. After the question 0 means
// everything, 1 the selection only.
// True when a file was chosen (into path; in: the dialog's first folder).
bool ImportCsv(qrx::Hwnd parent, std::string& path, int& scope);
// 0 cancelled, 1 a new file (an existing one is replaced), 2 merged into
// the existing file.
int ExportCsv(qrx::Hwnd parent, std::string& path, int& scope);

class Tkdat;
// Writes the chosen items to a new file that takes the target's place only
// once it is complete; an existing target stays as it was on failure.
// 0, or -1.
int ReplaceWithItemsCsv(const std::string& path, Tkdat* items, int count);
