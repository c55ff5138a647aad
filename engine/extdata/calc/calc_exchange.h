#pragma once
// Values exchanged with outside calculation programs through the files
// "ZUCULC.IN" (ours), "ZUCULC.OUT" and "ZUCULC.ERR" (the program's) in the
// per-process working folder. Programs live in "CPROG" of the program
// folder; the host brings them up to date before each use.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class Tkdats;

// The return word a program sets with "/R"; any non-empty value refuses
// the upload or the printing the macro ran before.
std::string& CalcReturnWord();
// Set when a calculation run ended without taking an answer in (it failed,
// was refused or cancelled); the caller clears it. A check run by an event
// macro that did not answer refuses what it guards.
bool& CalcRunFailed();

// 1 after the output was taken in (or when there was no program to run),
// 0 after a reported failure. limit: passes of the wait (0: none);
// keepEnabled: false disables the viewer window while the program runs.
int RunCalcProgram(qrx::Hwnd window, std::string_view name, std::string_view parameter, int limit, bool keepEnabled);
// 0, or -1 when there is no usable program.
int PrepareCalcProgram(std::string_view name);
// A drop in the calculation drop mode: runs "CALC " + dropParameters with
// the dropped paths in the input file.
void RunCalcCommand(qrx::Hwnd window, std::string_view dropParameters, const std::vector<std::string>& fileList);

// Deletes stale exchange files and writes "ZUCULC.IN": 0, or -1 (the
// file-error box has been shown).
int WriteCalcInput(Tkdats& items, const std::string& headerText);
// Loads "ZUCULC.OUT" into the items, then deletes it and "ZUCULC.IN".
int ReadCalcOutput(Tkdats& items, std::string& returnText);
// Carries out the return words of "//PARA".
void RunReturnWords(qrx::Hwnd window, std::string_view returnText);

// Paths of the exchange files (Windows form).
std::string CalcExchangePath(const char* fileName);
// The program's file in "CPROG" (Windows form).
std::string CalcProgramPath(std::string_view fileName);
// The header lines of "ZUCULC.IN" after its two section lines.
std::string BuildCalcHeader(qrx::Hwnd window);
// The dropped paths while a drop's calculation runs (empty otherwise).
const std::vector<std::string>& CalcDropFiles();

// How many milliseconds the wait sleeps between two looks (tests shorten it).
void SetCalcPollIntervalForTest(int ms);
// How long an output or error file must stand unchanged before the wait
// takes it while the program still runs (0 restores the default, 1 s).
void SetCalcSteadyIntervalForTest(int ms);
// Ends a calculation wait that is in progress (the child is stopped and
// nothing is loaded). True when one was waiting.
bool CancelCalcWait();
