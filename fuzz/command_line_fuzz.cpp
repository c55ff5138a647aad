// qrxweb's command line: the arguments, separated by NUL bytes (first byte
// even: as the system hands them over, UTF-8, converted as the program
// converts them; odd: CP932 as they are; "@R" at the start of one is the
// private root), through the switch parsing, the switch texts and the note
// on the documents not opened. The document is
// one of the arguments in the host's form (an address, or a path with its
// drive), a printer file too, and nothing an argument says is lost or
// invented.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "host/app/host_state.h"
#include "host/app/zerivo_app.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "command_line: %s\n", what);
    std::abort();
}

bool HostForm(const std::string& s) {
    return s.find("://") != std::string::npos ||
           (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])));
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsArgument(const std::vector<std::string>& args, const std::string& s) {
    return std::find(args.begin(), args.end(), s) != args.end();
}

bool HasUpStep(const std::string& path) {
    for (size_t at = 0; at <= path.size();) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        if (path.compare(at, next - at, "..") == 0 && next - at == 2) return true;
        at = next + 1;
    }
    return false;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    const bool systemForm = data[0] % 2 == 0;
    std::vector<std::string> args;
    const std::string_view in = qrxfuzz::Bytes(data + 1, size - 1);
    size_t at = 0;
    for (size_t nul; (nul = in.find('\0', at)) != std::string_view::npos; at = nul + 1)
        args.emplace_back(in.substr(at, nul - at));
    if (at < in.size()) args.emplace_back(in.substr(at));
    if (args.size() > 32) return 0;
    for (std::string& a : args) {
        // "@R" stands for the private root, so that kept inputs reach the
        // drive folders in any process.
        if (a.compare(0, 2, "@R") == 0) a.replace(0, 2, qrxfuzz::Root());
        if (systemForm) a = qrx::Utf8ToCp932(a);
    }

    const HostCommandLine cmd = ParseHostCommandLine(args);
    if (!cmd.fileAsGiven.empty() && !IsArgument(args, cmd.fileAsGiven)) Fault("a document no argument named");
    if (cmd.file != HostFileArgument(cmd.fileAsGiven)) Fault("the document is not the argument in the host's form");
    if (!cmd.file.empty() && !HostForm(cmd.file)) Fault("the document is not in the host's form");
    if (cmd.printer.size() > 4 && qrx::EqualsNoCase(cmd.printer.substr(cmd.printer.size() - 4), ".pdf") &&
        !HostForm(cmd.printer))
        Fault("a printer file is not in the host's form");
    for (const std::string& a : cmd.notOpened)
        if (!IsArgument(args, a)) Fault("a document not opened that no argument named");
    if (cmd.notOpened.size() + (cmd.fileAsGiven.empty() ? 0 : 1) > args.size()) Fault("more documents than arguments");
    if (cmd.registerOnly) {
        // Only the whole line "/RegServer" or "/reg" registers.
        std::string line;
        for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
        if (line != "/RegServer" && !qrx::EqualsNoCase(line, "/reg")) Fault("registration from another line");
    }
    // A Linux path in the host's form names the same file again. (Only
    // plain ASCII without backslashes: a backslash in a Linux name has no
    // Windows form, and look-ups ignore case.)
    for (const std::string& a : args) {
        if (a.empty() || a.find("://") != std::string::npos || HostForm(a) ||
            !std::all_of(a.begin(), a.end(), [](char c) { return c > ' ' && c < 0x7F && c != '\\'; }))
            continue;
        std::string again = qrx::ToLinuxPath(HostFileArgument(a));
        if (HasUpStep(a)) {
            // A ".." is taken as Linux takes it (after a link, from where the
            // link leads): what the system reaches by the path is what the
            // host's form names. A path the system does not reach may still
            // be found in another case, so it is not judged.
            struct stat byLinux, byHost;
            if (::stat(a.c_str(), &byLinux) != 0) continue;
            if (::stat(again.c_str(), &byHost) != 0 || byHost.st_dev != byLinux.st_dev ||
                byHost.st_ino != byLinux.st_ino)
                Fault("a path with a \"..\" names another file in the host's form");
            continue;
        }
        std::string same = std::filesystem::absolute(a).lexically_normal().string();
        // Linux takes "//" as "/", as the drive map does; a drive's own
        // folder comes back with its separator.
        for (size_t at; (at = same.find("//")) != std::string::npos;) same.erase(at, 1);
        for (std::string* s : {&again, &same})
            if (s->size() > 1 && s->back() == '/') s->pop_back();
        if (!SameNoCase(again, same)) Fault("a path names another file in the host's form");
    }

    const std::string note = NotOpenedNote(cmd);
    if (note.empty() != cmd.notOpened.empty()) Fault("the note on documents not opened says otherwise");
    // It goes to a terminal.
    if (!ValidUtf8(note)) Fault("the note is no UTF-8");

    CollectCommandSwitches(args);
    size_t lines = 0;
    for (const std::string& a : args)
        if (a.size() > 1 && (a[0] == '-' || a[0] == '/')) lines += std::count(a.begin(), a.end(), '\n') + 1;
    if (size_t(std::count(HostOptionText.begin(), HostOptionText.end(), '\n')) > lines)
        Fault("switch texts no switch gave");
    return 0;
}
