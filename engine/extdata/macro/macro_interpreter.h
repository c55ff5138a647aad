#pragma once
// The macro interpreter of documents: one command per line, "//" comment
// lines, "=" formula lines whose result becomes the command line.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class Tkdats;

// Runs the macro text (CP932) on the viewer window. 0: ran to its end;
// -1: stopped by an error line or a formula that failed; 1: refused, a run
// was already in progress.
int InterpretMacro(qrx::Hwnd window, const char* text);
// Makes the interpreter the engine's macro runner.
void InstallMacroInterpreter();
// True while a run is in progress.
bool MacroRunning();

// The error box: "Line %d : %s\n<%s>", caption subtitle "マクロの実行エラー".
void ShowMacroError(qrx::Hwnd window, int lineNumber, const std::string& message, const std::string& lineText);
// The text of the last error box of the current or last run; empty after a
// run without error.
const std::string& MacroErrorText();

// The words of a command line (runs of bytes between blanks, 0x20 only).
struct MacroWords {
    std::string_view line;
    std::vector<size_t> starts, ends;
    explicit MacroWords(std::string_view text);
    int Count() const { return int(starts.size()); }
    // Word n, or the last word when the line has fewer; "" for no words.
    std::string_view Word(int n) const;
    // Word n and everything after it up to the line end.
    std::string_view RestFrom(int n) const;
};

// Longest macro line kept (bytes); the rest of a longer line is dropped.
inline constexpr size_t kMacroLineMax = 255;

// Runs the document's event macro: the first entry item of that name that
// is not hidden. The return word is emptied first. True when the caller may
// go on: no such item, or the run left neither a return word nor an error.
bool RunEventMacro(qrx::Hwnd window, Tkdats* items, const char* itemName, const char* opeLogLine);
