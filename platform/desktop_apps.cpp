/*
 * Finds the program behind a MIME type by asking xdg-mime for the desktop entry's file name,
 * looking that up in the data folders and resolving the first word of its Exec line. The user's
 * folder comes before the system ones, and the first entry that opens settles the answer, even if
 * its program cannot be found. Every failure gives an empty string.
 */
#include "platform/desktop_apps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/process.h"

namespace qrx {

namespace {

std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        dirs.emplace_back(home);
    else if (const char* h = std::getenv("HOME"))
        dirs.push_back(std::string(h) + "/.local/share");
    const char* list = std::getenv("XDG_DATA_DIRS");
    std::stringstream ss(list && *list ? list : "/usr/local/share:/usr/share");
    std::string d;
    while (std::getline(ss, d, ':'))
        if (!d.empty()) dirs.push_back(d);
    return dirs;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // Folders usually pass the X_OK test too, so the regular file test is needed.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string InPath(const std::string& name) {
    // A name with a slash is already a path and is not searched for in PATH.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(ss, d, ':'))
        if (!d.empty() && IsExecutableFile(d + "/" + name)) return d + "/" + name;
    return {};
}

// First word of an Exec line: quotes and backslash escapes of the desktop
// entry format.
std::string FirstWord(const std::string& exec) {
    std::string word;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // Steps over the backslash so that an escaped quote is kept in the word and does not
            // end it.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
        return word;
    }
    while (i < exec.size() && exec[i] != ' ') word += exec[i++];
    return word;
}

}  // namespace

std::string DefaultProgramForType(std::string_view mimeType) {
    // A desktop that takes longer has none to offer.
    std::string desktop = RunHelperAndRead("xdg-mime", {"query", "default", std::string(mimeType)}, 5000);
    while (!desktop.empty() && (desktop.back() == '\n' || desktop.back() == ' ')) desktop.pop_back();
    // The name is joined to a folder below, so one that could lead out of it is refused.
    if (desktop.empty() || desktop.find('/') != std::string::npos || desktop.find("..") != std::string::npos) return {};
    for (const std::string& dir : DataDirs()) {
        std::ifstream in(dir + "/applications/" + desktop);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            // Other groups, such as desktop actions, may have Exec lines of their own, which must
            // not be taken.
            if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
            if (inEntry && line.rfind("Exec=", 0) == 0) return InPath(FirstWord(line.substr(5)));
        }
        return {};
    }
    return {};
}

}  // namespace qrx
