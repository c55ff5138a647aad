#include "engine/document/package/addin_file.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

constexpr size_t kAddinNameScan = 127;  // bytes read after "<WQD:" at most
constexpr size_t kAddinCommandBuf = 256;

void AddinMessage(const char* utf8Text) { qrx::ShowMessageBox(0, qrx::SJ(utf8Text), "QRXVIEW", qrx::MB_OK); }

}  // namespace

std::string AddinCopyPath() {
    std::string folder = GetSessionTempFolder();
    if (!folder.empty()) return folder + "\\ZUADDIN.tmp";
    // No working folder: a name of this process's own, made once, under a
    // name nobody can foresee; each copy is renamed over it. Made anew in
    // another temporary folder (another data root) than it was made in.
    static std::string own, madeIn;
    static pid_t madeBy = 0;
    const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
    if (own.empty() || madeBy != ::getpid() || madeIn != temp) {
        const int fd = qrx::NewWorkFile(qrx::TempFolder() + "ZUADDIN", ".tmp", own);
        if (fd < 0) return std::string();
        qrx::FileClose(fd);
        madeBy = ::getpid();
        madeIn = temp;
    }
    return own;
}

int RunAddinForFile(const char* path) {
    int h = FioOpenRead(path);
    if (h < 0) return 0;
    char magic[5];
    if (FioRead(h, magic, sizeof magic) != long(sizeof magic) || std::memcmp(magic, "<WQD:", 5) != 0) {
        FioClose(h);
        return 0;
    }
    std::string name;
    bool closed = false;
    for (size_t i = 0; i < kAddinNameScan; ++i) {
        char c;
        if (FioRead(h, &c, 1) != 1) break;
        if (c == '>') {
            closed = true;
            break;
        }
        name += c;
    }
    FioClose(h);
    if (!closed || name.empty()) return 0;

    std::string command;
    const char* namedIn = nullptr;
    for (const char* file : {ViewerIniPath(), kViewerIniFallback, kViewerIniThird}) {
        command = qrx::GetProfileStr("Addin", name.c_str(), "", file, kAddinCommandBuf);
        namedIn = file;
        if (!command.empty()) break;
    }
    if (command.empty()) {
        AddinMessage("指定のAddinコマンドはサポートされていません");
        return 1;
    }

    const std::string copy = AddinCopyPath();
    // Handed over and kept while the process runs; a later start sweeps it.
    if (copy.empty()) {
        qrx::ShowMessageBox(0, qrx::WithTempFolderFault(qrx::SJ("一時フォルダに書き込めません")), "QRXVIEW", qrx::MB_OK);
        return 1;
    }
    if (GetSessionTempFolder()[0] == '\0') qrx::ClaimWorkFile(copy);
    if (CopyFileKeepTime(copy.c_str(), path) != 0) WriteDbgLog(("RunAddinForFile: copy failed: " + copy).c_str());

    // The file goes to the program as one argument of its own, in the form
    // a Linux program opens.
    std::vector<std::string> words = SplitWindowsCommandLine(command);
    std::vector<std::string> args;
    for (size_t i = 1; i < words.size(); ++i) args.push_back(qrx::Cp932ToUtf8(words[i]));
    args.push_back(qrx::ToLinuxPath(path));
    std::string refused;
    if (words.empty() || !StartProgramNamedIn(namedIn, words[0], args, refused)) {
        // A program refused for who may change it is no faulty one: the
        // refusal says it was not started, and why.
        qrx::ShowMessageBox(0, refused.empty() ? qrx::SJ("Addinプログラムが異常です") : refused, "QRXVIEW", qrx::MB_OK);
    }
    return 1;
}
