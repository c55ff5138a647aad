#pragma once
// What the macro commands hand to other programs: addresses for the
// desktop's opener, files fetched from the server into the "cdata" folder.
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

// EXEC: an absolute http, https or mailto address goes to the desktop's
// opener as one argument. 0 when it was handed on (or nothing was to do),
// -1 when it was refused or could not be started (the box has been shown).
int ExecuteTarget(std::string_view text);
// IEXEC: fetches the named file into "cdata" of the program folder and
// opens it with the desktop's viewer.
void DownloadAndOpen(qrx::Hwnd window, std::string_view name);
// Asks the CSV download library for the file: 0 called, -1 no library.
int CallGetCsv(qrx::Hwnd window, std::string_view name);

// GetCsv(viewer window, forceOnline, base name, program folder, address, sid).
using GetCsvFn = int (*)(int, int, const char*, const char*, const char*, const char*);
// Tests put a stand-in in place of the library; null restores it.
void SetGetCsvForTest(std::function<int(int, int, const char*, const char*, const char*, const char*)> fn);

// --- checks shared with the calculation exchange ---
// A single plain file name: ASCII letters, digits, "_", "-" and ".", not
// starting with "." and at most 64 bytes.
bool IsPlainFileName(std::string_view name);
// The same for a data file: double-byte (CP932) characters and half-width
// kana allowed too, whole characters only; at most 200 bytes.
bool IsPlainDataFileName(std::string_view name);
// True when the name's extension is one of the data types a viewer opens.
bool HasViewableExtension(std::string_view name);
// The address as the desktop's opener gets it (non-ASCII bytes turned to
// UTF-8 and percent-encoded); false when it is no absolute http, https or
// mailto address or holds blanks, quotes or control bytes.
bool CheckedAddress(std::string_view address, std::string& out);
// The "他アプリの実行" box (no owner).
void ShowOpenFailed();
