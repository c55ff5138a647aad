/*
 * Defines the host's process-wide variables with their values before start-up, and derives folders
 * and settings paths from the system drive and the program's own path. The path strings stay empty
 * until InitHostPaths runs, so it has to come before anything that reads settings through them.
 */
#include "host/app/host_state.h"

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/winpath.h"

// UserIniPath is defined with the exchange (host/net), which builds alone.
std::string TrayIniPath;
std::string EndingLockPath;
int EndingLockHandle = -1;
std::uintptr_t ProgramInstance = 0;
qrx::Hwnd EngineWindow{};
qrx::Hwnd HostFrameWindow{};
std::string HostOptionText;
std::string PrintOptionText;
bool RunningEmbedded = false;
bool SiblingButtonsShown = true;
bool ViewOnlyDocument = false;
bool ReeditableDocument = false;
std::string DocTempPath;
char OptionBuffer[kOptionBufferSize];
bool UploadBusy = false;
bool LeavingPage = false;

const std::string& AppTitle() {
    // Built on the first call, so the returned reference stays valid until the process exits.
    static const std::string title = "qrxweb";
    return title;
}

void InitHostPaths() {
    std::string drive = qrx::SplitPath(qrx::SystemFolder()).drive;
    std::string jov = drive + "\\JOV\\";
    UserIniPath = jov + "QRXWEB.INI";
    TrayIniPath = jov + "SOLVAT.INI";
    EndingLockPath = jov + "Ending.SCH";
}

std::string ProgramFolder() {
    qrx::SplitPathResult p = qrx::SplitPath(qrx::ProgramFilePath());
    return p.drive + p.dir;
}
