#include "testing/qrx_test.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace qrx::testing {

void QrxTest::SetUp() {
    char tmpl[] = "/tmp/qrxtest-XXXXXX";
    char* d = ::mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    root_ = d;
    ::setenv("QRX_ROOT", root_.c_str(), 1);
    SetTempFolder("");
    FailReadAfterForTest(0);
    FailRenameAfterForTest(0);
    FailSyncAfterForTest(0);
    FailBackupAfterForTest(0);
    SetRewriteLockWaitForTest(0);
    StartRunForTest();
    SetWorkNamePartsForTest({});
    SetWorkFileListFullForTest(0);
    SetProcessIdForTest(0);
    SetFixedTimeForTest(0);
    SetCommandLine(std::vector<std::string>{"C:\\JOV\\qrxweb.exe"});
}

void QrxTest::TearDown() {
    SetMessageBoxResponder(nullptr);
    FailReadAfterForTest(0);
    FailRenameAfterForTest(0);
    FailSyncAfterForTest(0);
    FailBackupAfterForTest(0);
    SetRewriteLockWaitForTest(0);
    SetWorkNamePartsForTest({});
    SetWorkFileListFullForTest(0);
    SetFixedTimeForTest(0);
    SetProcessIdForTest(0);
    TakeEndingSignalForTest(0);
    std::error_code ec;
    if (!root_.empty()) {
        // Read-only files must be writable again before removal.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
}

std::vector<std::string> WorkFilesBeside(std::string_view winTarget) {
    const size_t slash = winTarget.rfind('\\');
    const std::string folder(slash == std::string_view::npos ? std::string_view() : winTarget.substr(0, slash + 1));
    std::vector<std::string> out;
    for (const FindEntry& e : FindFiles(std::string(winTarget) + "." + std::to_string(::getpid()) + ".*"))
        if (!e.isDirectory) out.push_back(folder + e.name);
    return out;
}

void MakeFolders(std::string_view winFolder) {
    std::string linux = ToLinuxPath(winFolder);
    std::error_code ec;
    std::filesystem::create_directories(linux, ec);
}

void QrxTest::WriteFile(std::string_view winPath, std::string_view bytes) {
    SplitPathResult sp = SplitPath(winPath);
    MakeFolders(sp.drive + sp.dir);
    int fd = FileOpen(winPath, kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0) << winPath;
    ASSERT_EQ(FileWrite(fd, bytes.data(), bytes.size()), long(bytes.size()));
    FileClose(fd);
}

std::string QrxTest::ReadFile(std::string_view winPath) {
    int fd = FileOpen(winPath, kOpenRead);
    if (fd < 0) return std::string();
    std::string out;
    char buf[4096];
    long n;
    while ((n = FileRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    FileClose(fd);
    return out;
}

MessageBoxRecorder::MessageBoxRecorder() {
    SetMessageBoxResponder([this](const MessageBoxCall& c) {
        calls_.push_back(c);
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.erase(answers_.begin());
            return a;
        }
        return DefaultButtonOf(c.style);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxResponder(nullptr); }

}  // namespace qrx::testing
