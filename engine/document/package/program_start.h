#pragma once
// Starting an outside program: always with an argument vector, never
// through a shell, so no text handed over is ever parsed as a command.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// program: Windows path of the program file; args: the arguments after the
// program name, as they reach it (Linux text, UTF-8). True when started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

// Tests record what would be started instead of starting it; an empty
// starter restores real starts.
using ProgramStarter = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetProgramStarterForTest(ProgramStarter starter);

// Splits a command text (CP932) by the Windows rules: the program name ends
// at a blank or, when it begins with a quote, at the next quote; arguments
// follow the usual quote and backslash rules.
std::vector<std::string> SplitWindowsCommandLine(std::string_view command);
