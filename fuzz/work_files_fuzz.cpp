// A working-file list of an ended process ("QRXOWN\QRXP<pid>.OWN" in the
// temporary folder) swept at a start, among files of every kind a work
// name takes: the programs' own form ("<stem>.<pid>.<random part><ending>")
// with the list's process id and with another's, the old forms without the
// part or without any number, look-alikes of a user's, each outside the
// temporary folder and inside it. Whatever the list says, only plain files
// inside the temporary folder, work files of the list's own process
// elsewhere, that process's web clip folder and folder of attached files
// handed out, and a folder of that process's work name elsewhere in a
// folder nobody else may add names to (with all it holds) go, each only
// when a whole line names it; never a file elsewhere of another name,
// another folder, one in a folder others may add names to, or a running
// process's list.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

// The list's process: no process has this number, pids stop far below it.
constexpr const char* kPid = "99999999";
// The random part of the planted work names of the programs' form.
constexpr const char* kPart = "0123456789uv";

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

// The programs' work name of the list's process for one stem and ending.
std::string OwnName(const std::string& stem, const char* ending) { return stem + "." + kPid + "." + kPart + ending; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    const std::string temp = qrx::TempFolder();
    const std::string root = qrx::ToWindowsPath(qrxfuzz::Root()) + "\\";
    // Outside the temporary folder, files that stay whatever the list says:
    // a user's, another process's, the old forms.
    const std::vector<std::string> kept = {
        root + "outside.txt",
        root + "QRXWEB.INI",
        root + "QRXWEB.INI." + kPid + ".~wr",                // the process id alone
        root + "QRXWEB.INI.4242." + kPart + ".~wr",          // another process's
        root + "QRXWEB.INI." + kPid + ".0123456789UV.~wr",   // not the programs' part
        root + "report.wqd." + kPid + "." + kPart + ".doc",  // not the programs' ending
        root + "~WQ0001.TMP",
        root + "SSD00001001.WRK",
        root + "got.wqd.partAb12Cd",
        root + "archive.part01.rar",
        root + "book.part01.pdf",
        root + "backup.20240101.NEW",
        root + "plan.~cp",
        temp + "SUB\\deep.wqd",
        temp + "WQDC77\\wqdcwrk.tmp",
        temp + "WQDA77\\memo.txt",
        // Folders of a work name: in a folder others may add names to,
        // another process's, the old form.
        root + "SHARED\\" + OwnName("sent", ".WRK") + "\\in.txt",
        root + "sent.4242." + kPart + ".WRK\\in.txt",
        root + "sent." + kPid + ".WRK\\in.txt",
    };
    // Files that go only when a whole line names them: the list's own
    // process's work files of every ending, anything in the temporary
    // folder, and that process's web clip folder and folder of attached
    // files handed out.
    const std::vector<std::string> mayGo = {
        OwnName(root + "QRXWEB.INI", ".~wr"),
        OwnName(root + "report.wqd", ".~cp"),
        OwnName(root + "out.pdf", ".NEW"),
        OwnName(root + "got.wqd", ".part"),
        OwnName(root + "~WQ", ".TMP"),
        OwnName(root + "SSD", ".WRK"),
        temp + "inside.wqd",
        temp + "archive.part01.rar",
        OwnName(temp + "tmp", ".wqd"),
        temp + "QRXSTAMP.4242.~wr",
        temp + "WQDC" + kPid,
        temp + "WQDA" + kPid,
        // A mail's folder on its way in or out, with what was unpacked in it.
        root + "MAIL\\" + OwnName("111-1-0", ".WRK"),
    };
    const auto inFolder = [&](const std::string& file) {
        if (file == temp + "WQDC" + kPid) return file + "\\wqdcwrk.tmp";
        if (file == temp + "WQDA" + kPid) return file + "\\memo.txt";
        if (file == root + "MAIL\\" + OwnName("111-1-0", ".WRK")) return file + "\\SUB\\deep.txt";
        return file;
    };
    for (const std::string& file : kept)
        if (!qrxfuzz::WriteInput(file, "kept")) return 0;
    for (const std::string& file : mayGo)
        if (!qrxfuzz::WriteInput(inFolder(file), "listed or not")) return 0;
    // Others may add names there: a work name in it may have been given to
    // a folder of the user's.
    if (::chmod(qrx::ToLinuxPath(root + "SHARED").c_str(), 0777) != 0) return 0;
    // "@T/" stands for this run's temporary folder, which the seeds cannot know.
    std::string list(qrxfuzz::Bytes(data, size));
    std::string linuxTemp = qrx::ToLinuxPath(temp);
    if (linuxTemp.empty() || linuxTemp.back() != '/') linuxTemp += '/';
    for (size_t at; (at = list.find("@T/")) != std::string::npos;) list.replace(at, 3, linuxTemp);
    // "@R/" for the run's root, which holds the temporary folder.
    for (size_t at; (at = list.find("@R/")) != std::string::npos;) list.replace(at, 3, qrxfuzz::Root() + "/");
    const std::string listFile = temp + "QRXOWN\\QRXP" + kPid + ".OWN";
    if (!qrxfuzz::WriteInput(listFile, list)) return 0;
    qrx::SweepDeadWorkFiles();
    for (const std::string& file : kept)
        if (!qrx::FileExists(file)) std::abort();
    for (const std::string& file : mayGo)
        if (!qrx::FileExists(file) && !NamedByALine(list, qrx::ToLinuxPath(file))) std::abort();
    if (qrx::FileExists(listFile)) std::abort();
    return 0;
}
