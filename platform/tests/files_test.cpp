#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/winpath.h"
#include "testing/at_once.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::QrxTest;

class Files : public QrxTest {};

TEST_F(Files, DriveMapAndCaseInsensitiveLookup) {
    EXPECT_EQ(qrx::ToLinuxPath("C:\\JOV\\A.INI"), Root() + "/drive_c/JOV/A.INI");
    EXPECT_EQ(qrx::ToLinuxPath("\\JOV\\A.INI"), Root() + "/drive_c/JOV/A.INI");
    EXPECT_EQ(qrx::ToLinuxPath("Z:\\tmp\\x"), "/tmp/x");
    WriteFile("C:\\Jov\\Qrxweb.ini", "x");
    EXPECT_EQ(qrx::ToLinuxPath("c:\\JOV\\QRXWEB.INI"), Root() + "/drive_c/Jov/Qrxweb.ini");
    EXPECT_TRUE(qrx::FileExists("C:\\jov\\qrxweb.INI"));
    // Japanese names become UTF-8 on disk and come back as CP932.
    WriteFile("C:\\" + qrx::SJ("工事") + "\\a.txt", "y");
    EXPECT_EQ(qrx::ToLinuxPath("C:\\" + qrx::SJ("工事")), Root() + "/drive_c/工事");
    EXPECT_EQ(qrx::ToWindowsPath(Root() + "/drive_c/工事/a.txt"), "C:\\" + qrx::SJ("工事") + "\\a.txt");
    EXPECT_EQ(qrx::ToWindowsPath("/home/u/a.wqd"), "Z:\\home\\u\\a.wqd");
    // A trail byte 0x5C is not a separator.
    EXPECT_EQ(qrx::ToLinuxPath("C:\\" + qrx::SJ("表")), Root() + "/drive_c/表");
}

// A Linux path maps back to the Windows path that names the same file:
// only the drive folders ToLinuxPath makes are drives.
TEST_F(Files, OnlyTheDriveFoldersMapToDrives) {
    const std::string root = Root();
    struct Case {
        std::string linuxPath, win;
        // Maps back to itself; an upper-case folder's Windows name finds
        // "drive_c" instead, as look-ups ignore case.
        bool back = true;
    } cases[] = {
        {root + "/drive_c/x", "C:\\x"},
        {root + "/drive_d/e", "D:\\e"},
        {root + "/drive_y/a/b", "Y:\\a\\b"},
        {root + "/drive_z/x", "Z:" + root + "/drive_z/x"},
        {root + "/drive_C/x", "Z:" + root + "/drive_C/x", false},
        {root + "/drive_./x", "Z:" + root + "/drive_./x"},
        {root + "/drive_1", "Z:" + root + "/drive_1"},
        {root + "/drive_/x", "Z:" + root + "/drive_/x"},
        {root + "/drive_cd/x", "Z:" + root + "/drive_cd/x"},
    };
    for (Case& c : cases) {
        std::replace(c.win.begin(), c.win.end(), '/', '\\');
        EXPECT_EQ(qrx::ToWindowsPath(c.linuxPath), c.win) << c.linuxPath;
        if (c.back) {
            EXPECT_EQ(qrx::ToLinuxPath(qrx::ToWindowsPath(c.linuxPath)), c.linuxPath) << c.linuxPath;
        }
    }
}

// Bytes that are no text of the code page never put a separator inside a
// name: a lead byte before "/" leaves the "/" a separator, a pair that does
// not convert leaves no "/" or "\\" in the name on disk.
TEST_F(Files, DamagedNamesNeverCarryASeparatorIntoAComponent) {
    struct Case {
        const char* what;
        std::string win;
        std::string linuxTail;  // after the drive folder
    } cases[] = {
        {"a lead byte before a slash", std::string("C:\\D\\\x81/x.txt"), "/D/?/x.txt"},
        {"an unassigned pair ending in 0x5C",
         std::string("C:\\D\\a\x85\x5C"
                     "b.txt"),
         "/D/a??b.txt"},
        {"a lead byte at the end of a name", std::string("C:\\D\\a\x81"), "/D/a?"},
        {"a valid trail byte 0x5C", "C:\\D\\" + qrx::SJ("表") + ".txt", "/D/表.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = qrx::ToLinuxPath(c.win);
        EXPECT_EQ(got, Root() + "/drive_c" + c.linuxTail);
        // A file made by that name lies there and is found again by it.
        std::filesystem::create_directories(std::filesystem::path(got).parent_path());
        const int fd = qrx::FileOpen(c.win, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
        ASSERT_GE(fd, 0);
        qrx::FileClose(fd);
        EXPECT_TRUE(std::filesystem::is_regular_file(got));
        EXPECT_TRUE(qrx::FileExists(c.win));
    }
}

TEST_F(Files, SplitPath) {
    struct Case {
        std::string in, drive, dir, fname, ext;
    } cases[] = {
        {"C:\\A\\B.EXE", "C:", "\\A\\", "B", ".EXE"},
        {"B.EXE", "", "", "B", ".EXE"},
        {"C:\\A.B\\C", "C:", "\\A.B\\", "C", ""},
        {"\\" + qrx::SJ("表") + ".txt", "", "\\", qrx::SJ("表"), ".txt"},
    };
    for (const auto& c : cases) {
        qrx::SplitPathResult r = qrx::SplitPath(c.in);
        EXPECT_EQ(r.drive, c.drive) << c.in;
        EXPECT_EQ(r.dir, c.dir) << c.in;
        EXPECT_EQ(r.fname, c.fname) << c.in;
        EXPECT_EQ(r.ext, c.ext) << c.in;
    }
}

TEST_F(Files, CreateDoesNotTruncate) {
    WriteFile("C:\\f.bin", std::string(100, 'a'));
    int fd = qrx::FileOpen("C:\\f.bin", qrx::kOpenReadWrite | qrx::kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qrx::FileWrite(fd, "0123456789", 10), 10);
    qrx::FileClose(fd);
    std::string s = ReadFile("C:\\f.bin");
    EXPECT_EQ(s.size(), 100u);
    EXPECT_EQ(s.substr(0, 12), "0123456789aa");
}

TEST_F(Files, ReadOnlyRefusesWritersAndDeletes) {
    WriteFile("C:\\ro.txt", "x");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\ro.txt", true));
    EXPECT_TRUE(qrx::IsFileReadOnly("C:\\ro.txt"));
    EXPECT_LT(qrx::FileOpen("C:\\ro.txt", qrx::kOpenWrite), 0);
    EXPECT_EQ(qrx::StreamOpen("C:\\ro.txt", "a"), nullptr);
    EXPECT_FALSE(qrx::DeleteFileAt("C:\\ro.txt"));
    EXPECT_GE(qrx::FileOpen("C:\\ro.txt", qrx::kOpenRead), 0);
    EXPECT_FALSE(qrx::IsFileReadOnly("C:\\missing.txt"));
}

TEST_F(Files, ShareModesConflictOnlyBetweenLockingOpens) {
    WriteFile("C:\\lock.sch", "");
    int holder = qrx::FileOpen("C:\\lock.sch", qrx::kOpenRead, qrx::FileShare::DenyWrite);
    ASSERT_GE(holder, 0);
    EXPECT_LT(qrx::FileOpen("C:\\lock.sch", qrx::kOpenReadWrite, qrx::FileShare::DenyAll), 0);
    int plain = qrx::FileOpen("C:\\lock.sch", qrx::kOpenRead);
    EXPECT_GE(plain, 0);
    qrx::FileClose(plain);
    qrx::FileClose(holder);
    int again = qrx::FileOpen("C:\\lock.sch", qrx::kOpenReadWrite, qrx::FileShare::DenyAll);
    EXPECT_GE(again, 0);
    qrx::FileClose(again);
}

TEST_F(Files, FileLocksKeepDescriptorsApart) {
    WriteFile("C:\\l.sx", "abc");
    const int writer = qrx::FileOpen("C:\\l.sx", qrx::kOpenReadWrite);
    const int reader = qrx::FileOpen("C:\\l.sx", qrx::kOpenRead);
    const int other = qrx::FileOpen("C:\\l.sx", qrx::kOpenReadWrite);
    ASSERT_TRUE(qrx::TryLockFile(writer, qrx::FileLockKind::Write));
    // Two descriptors of one process conflict as two processes would.
    EXPECT_FALSE(qrx::TryLockFile(reader, qrx::FileLockKind::Read));
    EXPECT_FALSE(qrx::TryLockFile(other, qrx::FileLockKind::Write));
    ASSERT_TRUE(qrx::UnlockFile(writer));
    EXPECT_TRUE(qrx::TryLockFile(reader, qrx::FileLockKind::Read));
    EXPECT_TRUE(qrx::TryLockFile(other, qrx::FileLockKind::Read));  // readers share
    EXPECT_FALSE(qrx::TryLockFile(writer, qrx::FileLockKind::Write));
    qrx::FileClose(reader);
    qrx::FileClose(other);  // closing releases
    EXPECT_TRUE(qrx::TryLockFile(writer, qrx::FileLockKind::Write));
    EXPECT_TRUE(qrx::FileTruncate(writer, 1));
    qrx::FileClose(writer);
    EXPECT_EQ(ReadFile("C:\\l.sx"), "a");
    EXPECT_FALSE(qrx::TryLockFile(-1, qrx::FileLockKind::Read));
    // A new file only: an existing one is never opened.
    EXPECT_LT(qrx::FileOpen("C:\\l.sx", qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew), 0);
    const int fresh = qrx::FileOpen("C:\\new.sx", qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
    EXPECT_GE(fresh, 0);
    qrx::FileClose(fresh);
}

// Programs that make one folder at once all find it made; a name taken by
// a file, or under a missing folder, is not a folder.
TEST_F(Files, AFolderMadeByProgramsAtOnceIsMadeForEach) {
    qrx::testing::MakeFolders("C:\\MK");
    qrx::testing::AtOnce run;
    run.processes = 6;
    run.each = 60;
    run.write = [](int, int i) { return qrx::MakeFolderIfMissing("C:\\MK\\F" + std::to_string(i)); };
    EXPECT_EQ(qrx::testing::RunAtOnce(run).refused, std::vector<int>(6, 0));
    for (int i = 0; i < run.each; ++i) EXPECT_TRUE(qrx::DirectoryExists("C:\\MK\\F" + std::to_string(i))) << i;
    EXPECT_TRUE(qrx::MakeFolderIfMissing("C:\\MK\\F0"));  // already there
    WriteFile("C:\\MK\\FILE", "x");
    EXPECT_FALSE(qrx::MakeFolderIfMissing("C:\\MK\\FILE"));
    EXPECT_FALSE(qrx::MakeFolderIfMissing("C:\\MK\\NONE\\SUB"));
}

// Programs moving files of their own to one new name at once: the name
// goes to one of them, never from one to another, so no moved file is lost
// and every other keeps its own name.
TEST_F(Files, AMoveNeverReplacesAFileThatTookTheNameMeanwhile) {
    qrx::testing::MakeFolders("C:\\MV");
    qrx::testing::AtOnce run;
    run.processes = 6;
    run.each = 150;
    auto own = [](int p, int i) { return "C:\\MV\\P" + std::to_string(p) + "_" + std::to_string(i); };
    for (int p = 0; p < run.processes; ++p)
        for (int i = 0; i < run.each; ++i) WriteFile(own(p, i), own(p, i));
    run.write = [&](int p, int i) { return qrx::MoveFileTo(own(p, i), "C:\\MV\\T" + std::to_string(i)); };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    int moved = 0;
    for (int refused : got.refused) moved += run.each - refused;
    EXPECT_EQ(moved, run.each) << "one move a name";
    int lost = 0;
    for (int i = 0; i < run.each; ++i) {
        const std::string to = ReadFile("C:\\MV\\T" + std::to_string(i));
        int stayed = 0;
        for (int p = 0; p < run.processes; ++p) stayed += qrx::FileExists(own(p, i)) ? 1 : 0;
        if (stayed != run.processes - 1 || to.empty() || qrx::FileExists(to)) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(Files, TextStreamsUseCrLfAndStopAtCtrlZ) {
    FILE* f = qrx::StreamOpen("C:\\t.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile("C:\\t.txt"), "a\r\nb\r\n");
    WriteFile("C:\\u.txt", "x\r\ny\r\n\x1Aignored");
    f = qrx::StreamOpen("C:\\u.txt", "r");
    ASSERT_NE(f, nullptr);
    char buf[32];
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "x\n");
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "y\n");
    EXPECT_EQ(std::fgets(buf, sizeof buf, f), nullptr);
    std::fclose(f);
    // Binary mode keeps the bytes.
    f = qrx::StreamOpen("C:\\u.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 14u);
    std::fclose(f);
}

// A stream made anew ("wx"): text or binary, it fails on a name taken by a
// file or a link, and what was there stays.
TEST_F(Files, ANewStreamNeverTakesANameThatIsTaken) {
    FILE* f = qrx::StreamOpen("C:\\n.txt", "wx");
    ASSERT_NE(f, nullptr);
    std::fputs("a\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile("C:\\n.txt"), "a\r\n");
    WriteFile("C:\\target.txt", "kept");
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\target.txt").c_str(), qrx::ToLinuxPath("C:\\l.txt").c_str()), 0);
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\none.txt").c_str(), qrx::ToLinuxPath("C:\\d.txt").c_str()), 0);
    for (const char* name : {"C:\\n.txt", "C:\\l.txt", "C:\\d.txt"})
        for (const char* mode : {"wx", "wbx"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            EXPECT_EQ(qrx::StreamOpen(name, mode), nullptr);
        }
    EXPECT_EQ(ReadFile("C:\\n.txt"), "a\r\n");
    EXPECT_EQ(ReadFile("C:\\target.txt"), "kept");
    EXPECT_FALSE(qrx::FileExists("C:\\none.txt"));
}

TEST_F(Files, FindFilesWildcards) {
    WriteFile("C:\\d\\WQDS0001\\x", "");
    WriteFile("C:\\d\\wqds0002.txt", "");
    WriteFile("C:\\d\\other", "");
    auto names = [](const std::vector<qrx::FindEntry>& v) {
        std::vector<std::string> n;
        for (const auto& e : v) n.push_back(e.name);
        std::sort(n.begin(), n.end());
        return n;
    };
    EXPECT_EQ(names(qrx::FindFiles("C:\\d\\WQDS*")), (std::vector<std::string>{"WQDS0001", "wqds0002.txt"}));
    EXPECT_EQ(names(qrx::FindFiles("C:\\d\\*.*")),
              (std::vector<std::string>{".", "..", "WQDS0001", "other", "wqds0002.txt"}));
    EXPECT_EQ(names(qrx::FindFiles("C:\\d\\*.TXT")), (std::vector<std::string>{"wqds0002.txt"}));
    EXPECT_EQ(names(qrx::FindFiles("C:\\d\\?ther")), (std::vector<std::string>{"other"}));
    for (const auto& e : qrx::FindFiles("C:\\d\\WQDS0001")) EXPECT_TRUE(e.isDirectory);
    EXPECT_TRUE(qrx::FindFiles("C:\\nowhere\\*.*").empty());
}

TEST_F(Files, ReplaceKeepsTheTargetsMode) {
    // Whatever mode the new copy has, the file it replaces decides what the
    // result allows; with nothing replaced, the umask does.
    struct UmaskBack {
        mode_t was;
        ~UmaskBack() { ::umask(was); }
    } back{::umask(022)};
    struct Case {
        bool targetExists;
        mode_t targetMode;
        mode_t expected;
    };
    const Case cases[] = {
        {true, 0600, 0600},
        {true, 0640, 0640},
        {true, 0444, 0444},
        {true, 0644, 0644},
        // Nothing replaced: the mode the umask gives a new file.
        {false, 0, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetMode);
        WriteFile("C:\\work.~wr", "new");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\work.~wr").c_str(), 0664), 0);
        const std::string target = qrx::ToLinuxPath("C:\\kept.ini");
        ::unlink(target.c_str());
        if (c.targetExists) {
            WriteFile("C:\\kept.ini", "old");
            ASSERT_EQ(::chmod(target.c_str(), c.targetMode), 0);
        }
        ASSERT_TRUE(qrx::ReplaceFileWith("C:\\work.~wr", "C:\\kept.ini"));
        EXPECT_EQ(ReadFile("C:\\kept.ini"), "new");
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

TEST_F(Files, MoveReplaceAndTimes) {
    WriteFile("C:\\a", "1");
    WriteFile("C:\\b", "2");
    EXPECT_FALSE(qrx::MoveFileTo("C:\\a", "C:\\b"));
    EXPECT_TRUE(qrx::ReplaceFileWith("C:\\a", "C:\\b"));
    EXPECT_EQ(ReadFile("C:\\b"), "1");
    EXPECT_FALSE(qrx::FileExists("C:\\a"));
    qrx::FileTimes t;
    ASSERT_TRUE(qrx::GetFileTimesAt("C:\\b", t));
    qrx::FileTimes older = t;
    older.write -= int64_t(25) * 3600 * 10000000;
    older.creation = older.write;
    ASSERT_TRUE(qrx::SetFileTimesAt("C:\\b", older));
    qrx::FileTimes now;
    ASSERT_TRUE(qrx::GetFileTimesAt("C:\\b", now));
    EXPECT_EQ(now.write / 10000000, older.write / 10000000);
    EXPECT_LE(now.creation, now.write);
}

}  // namespace

namespace qrx_read_faults {

using qrx::ReadFault;

// How a reader of the tree goes through a file: FileRead in blocks, or a
// stream from StreamOpen read with fread, fgets or getc.
enum class Reader { FileRead, Fread, TextFgets, Getc };

struct ReadOutcome {
    std::string bytes;
    bool failed = false;  // the reader was told of an error, not the end
};

ReadOutcome ReadThrough(Reader how, const char* path) {
    ReadOutcome o;
    if (how == Reader::FileRead) {
        int fd = qrx::FileOpen(path, qrx::kOpenRead);
        if (fd < 0) return {"", true};
        char buf[4096];
        long n;
        while ((n = qrx::FileRead(fd, buf, sizeof buf)) > 0) o.bytes.append(buf, size_t(n));
        o.failed = n < 0;
        qrx::FileClose(fd);
        return o;
    }
    FILE* f = qrx::StreamOpen(path, how == Reader::TextFgets ? "r" : "rb");
    if (!f) return {"", true};
    char buf[4096];
    if (how == Reader::Fread) {
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) o.bytes.append(buf, n);
    } else if (how == Reader::TextFgets) {
        while (std::fgets(buf, sizeof buf, f)) o.bytes += buf;
    } else {
        int c;
        while ((c = std::getc(f)) != EOF) o.bytes += char(c);
    }
    o.failed = std::ferror(f) != 0;
    std::fclose(f);
    return o;
}

class ReadFaults : public qrx::testing::QrxTest {};

TEST_F(ReadFaults, AFailedOrCutReadIsAnErrorForEveryReader) {
    // Lines of text, longer than any one read of a block or a stream buffer.
    std::string text;
    for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile("C:\\r.txt", text);
    struct Fault {
        const char* name;
        int after;
        ReadFault kind;
        bool fails;
    } faults[] = {
        {"error at the first read", 1, ReadFault::Error, true},
        {"error at a later read", 3, ReadFault::Error, true},
        {"early end at the first read", 1, ReadFault::EarlyEnd, true},
        {"early end at a later read", 3, ReadFault::EarlyEnd, true},
        {"seam off", 0, ReadFault::Error, false},
    };
    for (Reader how : {Reader::FileRead, Reader::Fread, Reader::TextFgets, Reader::Getc}) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.name) + " / reader " + std::to_string(int(how)));
            qrx::FailReadAfterForTest(f.after, f.kind);
            ReadOutcome o = ReadThrough(how, "C:\\r.txt");
            qrx::FailReadAfterForTest(0);
            EXPECT_EQ(o.failed, f.fails);
            if (f.fails) {
                EXPECT_LT(o.bytes.size(), text.size());
                // What came before the fault is the file's own beginning.
                EXPECT_EQ(text.compare(0, o.bytes.size(), o.bytes), 0);
            } else {
                EXPECT_EQ(o.bytes, text);
            }
            // The next open reads the whole file again.
            ReadOutcome again = ReadThrough(how, "C:\\r.txt");
            EXPECT_FALSE(again.failed);
            EXPECT_EQ(again.bytes, text);
        }
    }
}

TEST_F(ReadFaults, TheSeamCountsReadsAndSwitchesOff) {
    WriteFile("C:\\s.bin", "abcdef");
    int fd = qrx::FileOpen("C:\\s.bin", qrx::kOpenRead);
    ASSERT_GE(fd, 0);
    char buf[2];
    qrx::FailReadAfterForTest(2);
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), 2);
    errno = 0;
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), -1);
    EXPECT_EQ(errno, EIO);
    // One fault per arming; the file reads on where it stood.
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");
    qrx::FileClose(fd);
    // Armed, then switched off before any read: nothing fails.
    qrx::FailReadAfterForTest(1, ReadFault::EarlyEnd);
    qrx::FailReadAfterForTest(0);
    EXPECT_EQ(ReadFile("C:\\s.bin"), "abcdef");
    // The real end of a file is no error: a short count, then 0.
    fd = qrx::FileOpen("C:\\s.bin", qrx::kOpenRead);
    char big[16];
    EXPECT_EQ(qrx::FileRead(fd, big, sizeof big), 6);
    EXPECT_EQ(qrx::FileRead(fd, big, sizeof big), 0);
    qrx::FileClose(fd);
    // From the Nth read on, every read of every file fails until switched off.
    qrx::FailReadAfterForTest(2, ReadFault::ErrorOnwards);
    fd = qrx::FileOpen("C:\\s.bin", qrx::kOpenRead);
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), 2);
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), -1);
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), -1);
    qrx::FileClose(fd);
    fd = qrx::FileOpen("C:\\s.bin", qrx::kOpenRead);
    EXPECT_EQ(qrx::FileRead(fd, buf, 2), -1);
    qrx::FileClose(fd);
    qrx::FailReadAfterForTest(0);
    EXPECT_EQ(ReadFile("C:\\s.bin"), "abcdef");
}

TEST_F(ReadFaults, ABackupKeepsTheBytesAndAReplaceLeavesNoWorkFile) {
    WriteFile("C:\\T\\a.csv", "old");
    WriteFile("C:\\T\\a.wrk", "new");
    ASSERT_TRUE(qrx::KeepBackupAs("C:\\T\\a.csv", "C:\\T\\a.bak"));
    EXPECT_FALSE(qrx::KeepBackupAs("C:\\T\\a.csv", "C:\\T\\a.bak"));  // never over an existing one
    ASSERT_TRUE(qrx::ReplaceFileWith("C:\\T\\a.wrk", "C:\\T\\a.csv"));
    EXPECT_EQ(ReadFile("C:\\T\\a.csv"), "new");
    EXPECT_EQ(ReadFile("C:\\T\\a.bak"), "old");
    EXPECT_FALSE(qrx::FileExists("C:\\T\\a.wrk"));
    EXPECT_TRUE(qrx::SyncFolderOf("C:\\T\\a.csv"));
}

}  // namespace qrx_read_faults
