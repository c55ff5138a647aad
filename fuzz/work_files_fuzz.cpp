// A working-file list of an ended process ("QRXOWN\QRXP<pid>.OWN" in the
// temporary folder) swept at a start: whatever it says, only plain files
// inside the temporary folder, work files of a work file's name elsewhere
// and the web clip's work folders go, each only when a whole line names it;
// never another folder, a file elsewhere of another name or a running
// process's list.
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

// Whether a whole line of the list names the path: no NUL in it, its folder
// the same folder however spelled, and the same name.
bool NamedByALine(const std::string& list, const std::string& path) {
    char want[PATH_MAX], got[PATH_MAX];
    const size_t slash = path.rfind('/');
    if (!::realpath(path.substr(0, slash).c_str(), want)) return false;
    for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = list.substr(start, end - start);
        const size_t at = line.rfind('/');
        if (line.find('\0') != std::string::npos || at == std::string::npos || at == 0) continue;
        if (line.substr(at) == path.substr(slash) && ::realpath(line.substr(0, at).c_str(), got) &&
            std::string(got) == want)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    const std::string temp = qrx::TempFolder();
    const std::string outside = qrx::ToWindowsPath(qrxfuzz::Root() + "/outside.txt");
    const std::string settings = qrx::ToWindowsPath(qrxfuzz::Root() + "/QRXWEB.INI");
    if (!qrxfuzz::WriteInput(outside, "kept") || !qrxfuzz::WriteInput(settings, "kept") ||
        !qrxfuzz::WriteInput(settings + ".4242.~wr", "a settings file's rewrite") ||
        !qrxfuzz::WriteInput(temp + "inside.wqd", "listed or not") ||
        !qrxfuzz::WriteInput(temp + "SUB\\deep.wqd", "in a folder") ||
        !qrxfuzz::WriteInput(qrx::ToWindowsPath(qrxfuzz::Root() + "/~WQ0001.TMP"), "a work file beside") ||
        !qrxfuzz::WriteInput(temp + "WQDC77\\wqdcwrk.tmp", "a clip's work file"))
        return 0;
    // "@T/" stands for this run's temporary folder, which the seeds cannot know.
    std::string list(qrxfuzz::Bytes(data, size));
    std::string linuxTemp = qrx::ToLinuxPath(temp);
    if (linuxTemp.empty() || linuxTemp.back() != '/') linuxTemp += '/';
    for (size_t at; (at = list.find("@T/")) != std::string::npos;) list.replace(at, 3, linuxTemp);
    // "@R/" for the run's root, which holds the temporary folder.
    for (size_t at; (at = list.find("@R/")) != std::string::npos;) list.replace(at, 3, qrxfuzz::Root() + "/");
    // No process has this number: pids stop far below it.
    if (!qrxfuzz::WriteInput(temp + "QRXOWN\\QRXP99999999.OWN", list)) return 0;
    qrx::SweepDeadWorkFiles();
    if (!qrx::FileExists(outside) || !qrx::FileExists(settings) || !qrx::FileExists(temp + "SUB\\deep.wqd"))
        std::abort();
    // A file or clip folder that may go goes only when a line names it.
    for (const std::string& file : {settings + ".4242.~wr", temp + "inside.wqd",
                                    qrx::ToWindowsPath(qrxfuzz::Root() + "/~WQ0001.TMP"), temp + "WQDC77"})
        if (!qrx::FileExists(file) && !NamedByALine(list, qrx::ToLinuxPath(file))) std::abort();
    if (qrx::FileExists(temp + "QRXOWN\\QRXP99999999.OWN")) std::abort();
    return 0;
}
