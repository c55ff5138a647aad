// Once an ending signal has come the file layer puts no file in place and
// changes none: every kind of write it offers is refused and leaves the
// data root as it was, work files made for the refused write gone; only
// the process's own work (its listed work files, its working folder) is
// still written and removed, so that it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/file_listing.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "C:\\DOCS\\target.txt";
constexpr const char* kSettings = "C:\\DOCS\\target.ini";
constexpr const char* kNew = "C:\\DOCS\\new.txt";
constexpr const char* kWorking = "C:\\TEMP\\WQDS0000";

// What a write made ready before the signal came.
struct Before {
    qrx::FileRewriteLock lock;
    std::string work;
    int fd = -1;
};

struct Case {
    const char* what;
    // Runs before the signal (may be null).
    std::function<void(Before&)> prepare;
    // The write after it; true when the layer said it was done.
    std::function<bool(Before&)> write;
    // The process's own work: the write still goes, and may change what
    // lies in the temporary folder only.
    bool goesOn = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

bool WriteAll(int fd, const std::string& bytes) {
    const bool ok = fd >= 0 && qrx::FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    if (fd >= 0) qrx::FileClose(fd);
    return ok;
}

bool Closed(std::FILE* f) {
    if (f) std::fclose(f);
    return f != nullptr;
}

std::string InWorking(const char* name) { return std::string(kWorking) + "\\" + name; }

const Case kCases[] = {
    {"a whole new content", nullptr, [](Before&) { return qrx::WriteFileReplacing(kTarget, "new"); }},
    {"a rewrite of a shared file", nullptr, [](Before&) { return qrx::RewriteSharedFile(kTarget, "new"); }},
    {"a rewrite whose lock and work file were had before",
     [](Before& b) {
         ASSERT_TRUE(b.lock.Take(kTarget));
         ASSERT_TRUE(WriteAll(b.lock.NewWorkFile(b.work), "new"));
     },
     [](Before& b) { return b.lock.PutInPlace(b.work); }},
    {"a settings value", nullptr, [](Before&) { return qrx::WriteProfileString("S", "K", "new", kSettings); }},
    {"a registry value", nullptr,
     [](Before&) {
         return qrx::RegSetValue(qrx::RegRoot::CurrentUser, "Software\\Test", "v", {qrx::RegType::String, "new"});
     }},
    {"a work file written before, renamed over the target",
     [](Before& b) { ASSERT_TRUE(WriteAll(qrx::NewWorkFile(kTarget, ".~wr", b.work), "new")); },
     [](Before& b) {
         const bool put = qrx::ReplaceFileWith(b.work, kTarget);
         // As every writer does with a work file it could not put in place.
         if (!put) {
             EXPECT_TRUE(qrx::DeleteFileAt(b.work));
         }
         return put;
     }},
    {"a Linux path's replace",
     [](Before& b) { ASSERT_TRUE(WriteAll(qrx::NewWorkFile(kTarget, ".NEW", b.work), "new")); },
     [](Before& b) {
         const bool put = qrx::ReplaceFileWithAt(qrx::ToLinuxPath(b.work), qrx::ToLinuxPath(kTarget));
         if (!put) {
             EXPECT_TRUE(qrx::DeleteFileAt(b.work));
         }
         return put;
     }},
    {"a move", nullptr, [](Before&) { return qrx::MoveFileTo(kTarget, kNew); }},
    {"a new file", nullptr,
     [](Before&) { return WriteAll(qrx::FileOpen(kNew, qrx::kOpenWrite | qrx::kOpenCreate), "x"); }},
    {"an exclusive new file", nullptr,
     [](Before&) {
         return WriteAll(qrx::FileOpen(kNew, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew), "x");
     }},
    {"a file cut", nullptr,
     [](Before&) {
         const int fd = qrx::FileOpen(kTarget, qrx::kOpenWrite | qrx::kOpenTruncate);
         qrx::FileClose(fd);
         return fd >= 0;
     }},
    {"a line added to a log", nullptr,
     [](Before&) {
         return WriteAll(qrx::FileOpen(kTarget, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend), "line");
     }},
    {"a write in place", nullptr, [](Before&) { return WriteAll(qrx::FileOpen(kTarget, qrx::kOpenReadWrite), "new"); }},
    {"a write through a descriptor opened before",
     [](Before& b) { ASSERT_GE(b.fd = qrx::FileOpen(kTarget, qrx::kOpenReadWrite), 0); },
     [](Before& b) { return WriteAll(b.fd, "new"); }},
    {"a cut through a descriptor opened before",
     [](Before& b) { ASSERT_GE(b.fd = qrx::FileOpen(kTarget, qrx::kOpenReadWrite), 0); },
     [](Before& b) {
         const bool cut = qrx::FileTruncate(b.fd, 0);
         qrx::FileClose(b.fd);
         return cut;
     }},
    {"a stream written", nullptr, [](Before&) { return Closed(qrx::StreamOpen(kNew, "wb")); }},
    {"a stream appended to", nullptr, [](Before&) { return Closed(qrx::StreamOpen(kTarget, "a")); }},
    {"a removal", nullptr, [](Before&) { return qrx::DeleteFileAt(kTarget); }},
    {"a backup", nullptr, [](Before&) { return qrx::KeepBackupAs(kTarget, "C:\\DOCS\\target.bak"); }},
    {"a backup's next copy", nullptr,
     [](Before&) {
         std::string made;
         return qrx::KeepBackupBeside(kTarget, "C:\\DOCS\\target.bak", made);
     }},
    {"a work file beside the target", nullptr,
     [](Before& b) { return WriteAll(qrx::NewWorkFile(kTarget, ".~wr", b.work), "x"); }},
    {"a folder", nullptr, [](Before&) { return qrx::MakeFolderIfMissing("C:\\DOCS\\NEW"); }},
    {"a folder removed", nullptr, [](Before&) { return qrx::RemoveFolder("C:\\DOCS\\EMPTY"); }},
    {"a file's times", nullptr,
     [](Before&) {
         qrx::FileTimes t;
         t.write = t.access = 130000000000000000LL;
         return qrx::SetFileTimesAt(kTarget, t);
     }},
    {"a file made read-only", nullptr, [](Before&) { return qrx::SetFileReadOnly(kTarget, true); }},
    // Nothing is waited for any more: a lock another keeps is not taken,
    // and no wait for it runs out.
    {"a lock another keeps",
     [](Before& b) {
         b.fd = ::open(qrx::ToLinuxPath(kTarget).c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(b.fd, LOCK_EX), 0);
     },
     [](Before& b) {
         const int waits = qrx::RewriteLockWaitsRunOut();
         qrx::FileRewriteLock lock;
         const bool taken = lock.Take(kTarget);
         ::close(b.fd);
         return taken || qrx::RewriteLockWaitsRunOut() != waits;
     }},

    // The process's own work goes on.
    {"a listed work file written and removed",
     [](Before& b) { ASSERT_GE(b.fd = qrx::NewWorkFile(kTarget, ".~wr", b.work), 0); },
     [](Before& b) { return WriteAll(b.fd, "x") && qrx::DeleteFileAt(b.work); }, true},
    {"a file of the working folder made, written and removed", nullptr,
     [](Before&) {
         return WriteAll(qrx::FileOpen(InWorking("A.TMP"), qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate),
                         "x") &&
                qrx::WriteFileReplacing(InWorking("A.TMP"), "y") && qrx::DeleteFileAt(InWorking("A.TMP"));
     },
     true},
    {"the working folder emptied and removed", [](Before&) { ASSERT_TRUE(qrx::CreateFolder(InWorking("SUB"))); },
     [](Before&) { return qrx::RemoveFolder(InWorking("SUB")) && qrx::RemoveFolder(kWorking); }, true},
};

class EndingWrites : public qrx::testing::QrxTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        WriteFile(kTarget, "as it was");
        WriteFile(kSettings, "[S]\r\nK=old\r\n");
        qrx::testing::MakeFolders("C:\\DOCS\\EMPTY");
        ASSERT_TRUE(qrx::RegSetValue(qrx::RegRoot::CurrentUser, "Software\\Test", "v", {qrx::RegType::String, "old"}));
        qrx::testing::MakeFolders(kWorking);
        ASSERT_TRUE(qrx::HoldWorkFolder(qrx::ToLinuxPath(kWorking)));
    }
    void TearDown() override {
        qrx::TakeEndingSignalForTest(0);
        qrx::LetGoWorkFolder(qrx::ToLinuxPath(kWorking));
        QrxTest::TearDown();
    }
    // The root but its temporary folder and this process's work files (a
    // work file made before the signal goes after it; the folder it lay in
    // is listed by its name).
    qrx::testing::FolderListing Listing() const {
        qrx::testing::FolderListing l =
            qrx::testing::ListFolder(Root(), {fs::relative(qrx::ToLinuxPath("C:\\TEMP"), Root()).string()}, false);
        const std::string own = "." + std::to_string(::getpid()) + ".";
        std::erase_if(
            l, [&](const auto& e) { return fs::path(e.first).filename().string().find(own) != std::string::npos; });
        return l;
    }
};

TEST_P(EndingWrites, LeaveTheDataRootAsItWas) {
    const Case& c = GetParam();
    Before b;
    if (c.prepare) {
        ASSERT_NO_FATAL_FAILURE(c.prepare(b));
    }
    const qrx::testing::FolderListing before = Listing();
    qrx::TakeEndingSignalForTest(SIGTERM);
    const bool done = c.write(b);
    b.lock.Release();
    EXPECT_EQ(done, c.goesOn);
    EXPECT_EQ(qrx::testing::ListingChanges(before, Listing()), "");
    // Nothing made for the write is left beside the target.
    EXPECT_EQ(qrx::testing::WorkFilesBeside(kTarget), std::vector<std::string>());
    EXPECT_EQ(ReadFile(kTarget), "as it was");
}

INSTANTIATE_TEST_SUITE_P(Each, EndingWrites, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

}  // namespace
