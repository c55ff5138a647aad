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

// A program that a settings, unit or tray file names (`settingsFile` as the
// profile functions take it: "C:\JOV\QRXWEB.INI", or a bare name in the
// Windows folder). Such a file is the group's where the data root is
// shared: the program is started only when nobody but the user or the
// system can change the file, the program or a folder on the way to
// either. True when started; false with `refused` (CP932) saying which
// file named what and why it is not started, or empty when the program is
// not there or does not start.
bool StartProgramNamedIn(const std::string& settingsFile, const std::string& program,
                         const std::vector<std::string>& args, std::string& refused);

// The settings file as the profile functions find it (Linux path).
std::string SettingsFileOnDisk(const std::string& settingsFile);

// Tests record what would be started instead of starting it; an empty
// starter restores real starts.
using ProgramStarter = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetProgramStarterForTest(ProgramStarter starter);

// Splits a command text (CP932) by the Windows rules: the program name ends
// at a blank or, when it begins with a quote, at the next quote; arguments
// follow the usual quote and backslash rules.
std::vector<std::string> SplitWindowsCommandLine(std::string_view command);
