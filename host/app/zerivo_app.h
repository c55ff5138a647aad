#pragma once
// The application object: start-up order, command line, registration and exit.
#include <functional>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"

// What the command line asks for (args without argv[0], CP932).
struct HostCommandLine {
    bool registerOnly = false;           // exactly "/RegServer", or "/reg" in any case
    bool embedding = false;              // the framework's embedding or automation switch
    bool hideSiblingButtons = false;     // some argument equals "-b" ignoring case
    bool print = false;                  // "/p" or "/pt" (the shell's print commands)
    std::string file;                    // the first argument that is no switch, in the host's form
    std::string fileAsGiven;             // that argument as the user gave it (for messages)
    std::string printer, driver, port;   // of "/pt file printer driver port"
    std::string printerAsGiven;          // that printer (a PDF file) as the user gave it (for messages)
    std::vector<std::string> notOpened;  // further arguments that are no switch, as given
};
// A file argument in the form the host works with: an address or a Windows
// path stays; a Linux path (absolute or from the current folder) becomes
// its Windows form ("/home/u/a.wqd" is "Z:\home\u\a.wqd").
std::string HostFileArgument(const std::string& arg);
HostCommandLine ParseHostCommandLine(const std::vector<std::string>& args);
// The command line as given (UTF-8): when the document or the PDF file it
// names has a name the code page cannot hold, the message that says so
// (CP932); empty otherwise. Such a file has no name the program can use.
std::string UnnamedFileText(const std::vector<std::string>& utf8Args);
// Sets HostOptionText and PrintOptionText from the switches.
void CollectCommandSwitches(const std::vector<std::string>& args);

// Fills the empty keys of target from "QRXWEB.INI" of the Windows folder.
void MergeDefaultIni(const std::string& target);
// The registry repair of the start: true when the registration must be written.
bool CheckRegistration(const HostCommandLine& cmd, bool wholeLineIsRegistration);
void RegisterDocumentType();
void WriteInstallInfo();
// The desktop's hand-over: the MIME type "application/x-wqd" for "*.wqd" and
// a desktop entry starting this program with the file, under $XDG_DATA_HOME.
bool RegisterDesktopHandover();
// True when the desktop entry names this program as it is (or the
// installed tree's own entry is where the desktop looks).
bool DesktopHandoverCurrent();
// The program runs from an installed tree whose share/ holds its desktop
// entry and is one of the desktop's data folders (XDG_DATA_DIRS).
bool InstalledHandoverInUse();
// The whole registration step.
void RunRegistration();
std::string GetFileVersionText();
// The program's resources are found; otherwise says where they were looked
// for (in a box and on standard error) and answers false: the program ends.
bool CheckHostResources();
// Whether the command line opens a document in a window, which needs a
// screen; printing, registering and the bare start need none.
bool ShowsADocument(const HostCommandLine& cmd);
// What "qrxweb --help" prints (UTF-8, for a terminal).
std::string HostUsageText();
// What standard error is told when more than one document was named: the
// first is opened, the others are not (UTF-8; empty when one was named).
std::string NotOpenedNote(const HostCommandLine& cmd);

class CZerivoApp {
public:
    // Opens (or prints) the named document and runs it; answers the exit code.
    using DocumentRunner = std::function<int(const HostCommandLine& cmd)>;

    // The program: start-up, the document, exit.
    static int Main(int argc, char** argv, const HostCallbackSet& callbacks, const DocumentRunner& runner);

    // Start-up up to the document; false ends the program (ExitInstance still runs).
    bool InitInstance(const std::vector<std::string>& args, const HostCallbackSet& callbacks);
    int ExitInstance();
    const HostCommandLine& Command() const { return cmd_; }
    // True when InitInstance left a document to open.
    bool WantsDocument() const { return wantsDocument_; }

private:
    HostCommandLine cmd_;
    bool wantsDocument_ = false;
    int idleHook_ = -1, ppHook_ = -1;
};
