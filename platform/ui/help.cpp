/*
 * Turns a help request into a page or document on disk and hands its Linux path to a viewer.
 * ShowHelp asks FindHelpTarget for the path, which completes a bare file name through Located and
 * then takes the first candidate that exists. The viewer is the launcher set with SetHelpLauncher,
 * or the desktop's own while none is set.
 */
#include "platform/ui/help.h"

#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

HelpLauncher& Launcher() {
    static HelpLauncher l;
    return l;
}

// The viewer is started with an argument vector, never through a shell.
bool OpenWithDesktop(const std::string& path) { return StartDetached("xdg-open", {path}); }

// With no file in either folder the program's folder is still returned, so pages beside a missing
// help file can be found.
std::string Located(std::string_view helpFile) {
    std::string f(helpFile);
    if (f.find('\\') != std::string::npos || f.find(':') != std::string::npos) return f;
    SplitPathResult prog = SplitPath(ProgramFilePath());
    for (const std::string& folder : {prog.drive + prog.dir, WindowsFolder() + "\\"}) {
        std::string candidate = folder + f;
        if (FileExists(candidate)) return candidate;
    }
    return prog.drive + prog.dir + f;
}

}  // namespace

std::string FindHelpTarget(std::string_view helpFile, unsigned command, std::uintptr_t data) {
    if (helpFile.empty() || command == HELP_QUIT || command == HELP_HELPONHELP) return std::string();
    SplitPathResult sp = SplitPath(Located(helpFile));
    std::string base = sp.drive + sp.dir + sp.fname;
    std::vector<std::string> candidates;
    if (command == HELP_CONTEXT) {
        std::string id = std::to_string(static_cast<unsigned long>(data));
        candidates.push_back(base + "\\" + id + ".html");
        candidates.push_back(base + "\\" + id + ".htm");
    }
    // Also tried for a context without its own page, which therefore ends at the contents.
    for (const char* c : {"\\index.html", "\\index.htm", ".html", ".htm", ".pdf"}) candidates.push_back(base + c);
    // Without an extension this names the page folder itself, hence the directory test below.
    candidates.push_back(base + sp.ext);
    for (const std::string& c : candidates)
        if (FileExists(c) && !DirectoryExists(c)) return ToLinuxPath(c);
    return std::string();
}

bool ShowHelp(Hwnd, std::string_view helpFile, unsigned command, std::uintptr_t data) {
    if (command == HELP_QUIT) return true;
    std::string target = FindHelpTarget(helpFile, command, data);
    if (target.empty()) return false;
    return Launcher() ? Launcher()(target) : OpenWithDesktop(target);
}

void SetHelpLauncher(HelpLauncher launcher) { Launcher() = std::move(launcher); }

}  // namespace qrx
