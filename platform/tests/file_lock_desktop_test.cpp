// The read lock that marks a table in use, and the desktop's default
// program for a file type.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/desktop_apps.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "testing/qrx_test.h"

namespace {

// Checks the read lock on real files, with several lock objects in one process playing the
// separate holders, and then the default program lookup against a private XDG tree built under the
// test root.
class FileLockTest : public qrx::testing::QrxTest {};

TEST_F(FileLockTest, AReadLockIsSeenByEveryOtherHolderAndGoesWithItsObject) {
    WriteFile("C:\\T\\a.csv", "x");
    EXPECT_FALSE(qrx::IsFileLockedByOther("C:\\T\\a.csv"));
    // A file that is not there counts as not locked, rather than as an error.
    EXPECT_FALSE(qrx::IsFileLockedByOther("C:\\T\\missing.csv"));
    {
        qrx::FileReadLock lock;
        ASSERT_TRUE(lock.Take("C:\\T\\a.csv"));
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(qrx::IsFileLockedByOther("C:\\T\\a.csv"));
        // Two readers may hold it at once.
        qrx::FileReadLock second;
        EXPECT_TRUE(second.Take("C:\\T\\a.csv"));
        lock.Release();
        // Releasing the first lock must leave the second in force, although both belong to one
        // process and one file.
        EXPECT_TRUE(qrx::IsFileLockedByOther("C:\\T\\a.csv"));
    }
    // The second lock was never released by hand; its destructor at the closing brace did that.
    EXPECT_FALSE(qrx::IsFileLockedByOther("C:\\T\\a.csv"));
    // A read-only file is locked and tested all the same.
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\T\\a.csv", true));
    qrx::FileReadLock ro;
    EXPECT_TRUE(ro.Take("C:\\T\\a.csv"));
    EXPECT_TRUE(qrx::IsFileLockedByOther("C:\\T\\a.csv"));
    ro.Release();
    qrx::SetFileReadOnly("C:\\T\\a.csv", false);
    qrx::FileReadLock none;
    EXPECT_FALSE(none.Take("C:\\T\\missing.csv"));
}

TEST_F(FileLockTest, DefaultProgramOfAType) {
    const std::string base = Root() + "/xdg";
    // Parents come before their children, as mkdir makes one level at a time.
    for (const char* d : {"", "/data", "/data/applications", "/config", "/bin"}) ::mkdir((base + d).c_str(), 0700);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (base + "/none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (base + "/none").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(qrx::DefaultProgramForType("text/csv"), "");
    // The space in the name forces the quotes in Exec, and the expected answer is the bare path
    // without quotes or %f.
    const std::string program = base + "/bin/my editor";
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0700);
    // The temporary stream closes at the end of the statement, so the entry is on disk before the
    // next lookup.
    std::ofstream(base + "/data/applications/t.desktop")
        << "[Desktop Entry]\nType=Application\nName=T\nExec=\"" << program << "\" %f\nMimeType=text/csv;\n";
    std::ofstream(base + "/config/mimeapps.list") << "[Default Applications]\ntext/csv=t.desktop\n";
    // The same question got no program a moment ago, so the lookup must notice files added since.
    EXPECT_EQ(qrx::DefaultProgramForType("text/csv"), program);
    // An entry naming a program that is not there gives none.
    std::ofstream(base + "/data/applications/t.desktop") << "[Desktop Entry]\nExec=/nonexistent/prog %f\n";
    EXPECT_EQ(qrx::DefaultProgramForType("text/csv"), "");
}

}  // namespace
