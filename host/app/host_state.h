#pragma once
// Process-wide state of the host: one process serves one document.
#include <cstdint>
#include <string>

#include "platform/types.h"

// Settings files and the shut-down lock in "\JOV\" of the system drive
// (Windows paths, CP932). Set by InitHostPaths.
extern std::string UserIniPath;
extern std::string TrayIniPath;
extern std::string EndingLockPath;
extern int EndingLockHandle;  // -1 while not held

extern std::uintptr_t ProgramInstance;
extern qrx::Hwnd EngineWindow;
extern qrx::Hwnd HostFrameWindow;

extern std::string HostOptionText;   // switches without "-" or "/", each + "\n"
extern std::string PrintOptionText;  // "U" or empty
extern bool RunningEmbedded;
extern bool SiblingButtonsShown;
extern bool ViewOnlyDocument;
extern bool ReeditableDocument;
extern std::string DocTempPath;
inline constexpr std::size_t kOptionBufferSize = 10000;
extern char OptionBuffer[kOptionBufferSize];
extern bool UploadBusy;
extern bool LeavingPage;

// "qrxweb": the caption of the host's messages that name none.
const std::string& AppTitle();

// Builds UserIniPath, TrayIniPath and EndingLockPath on the system drive.
void InitHostPaths();
// The program folder (Windows path with a trailing backslash).
std::string ProgramFolder();
