#include "engine/common/env/workdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::QrxTest;

class WorkDir : public QrxTest {
protected:
    // A child process that sets itself up and waits to be ended: its id
    // once its set-up answered true, -1 otherwise.
    static pid_t StartWaitingChild(const std::function<bool()>& setUp) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            char c = setUp() ? 'r' : 'f';
            if (::write(ready[1], &c, 1) != 1) _exit(1);
            ::pause();
            _exit(0);
        }
        char c = 0;
        const bool ok = child > 0 && ::read(ready[0], &c, 1) == 1 && c == 'r';
        ::close(ready[0]);
        ::close(ready[1]);
        if (!ok && child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return -1;
        }
        return child;
    }
    void TearDown() override {
        RemoveSessionTempFolder();
        RemoveEarlierSessionTempFolders();
        QrxTest::TearDown();
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Age(const std::string& path, int hours) {
        qrx::FileTimes t;
        ASSERT_TRUE(qrx::GetFileTimesAt(path, t));
        t.write = qrx::FileTimeNowUtc() - int64_t(hours) * 3600 * 10000000;
        t.creation = t.write;
        t.access = t.write;
        ASSERT_TRUE(qrx::SetFileTimesAt(path, t));
    }
};

TEST_F(WorkDir, TakesTheFirstFreeNumber) {
    qrx::testing::MakeFolders("C:\\TEMP\\WQDS0000\\");
    qrx::testing::MakeFolders("C:\\TEMP\\WQDS0001\\");
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0002");
    EXPECT_TRUE(qrx::DirectoryExists("C:\\TEMP\\WQDS0002"));
    WriteFile("C:\\TEMP\\WQDS0002\\a.txt", "x");
    RemoveSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "");
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0002"));
}

// A start takes only what the program marked as its own: a working
// folder whose mark no process holds. A folder of that name without the
// mark is the user's, however old, and keeps all it holds; so does a file
// of that name.
TEST_F(WorkDir, AStartTakesOnlyAMarkedFolderOfAnEndedProcess) {
    struct Case {
        const char* folder;
        int hours;    // its age
        bool marked;  // a mark no process holds in it
        bool stays;
    } cases[] = {
        {"C:\\TEMP\\WQDS0005", 48, false, true},      {"C:\\TEMP\\WQDS0006", 23, false, true},
        {"C:\\TEMP\\wqds0009", 24 * 30, false, true}, {"C:\\TEMP\\WQDS0003", 1, true, false},
        {"C:\\TEMP\\WQDS0004", 48, true, false},
    };
    for (const Case& c : cases) {
        WriteFile(std::string(c.folder) + "\\notes.txt", "the user's notes");
        if (c.marked) WriteFile(std::string(c.folder) + "\\.qrxowner", "");
        ASSERT_NO_FATAL_FAILURE(Age(c.folder, c.hours));
    }
    WriteFile("C:\\TEMP\\WQDS0007", "plain file");
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0007", 48));
    CleanOldTempFolders();
    CreateSessionTempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(qrx::FileExists(c.folder), c.stays);
        if (c.stays) {
            EXPECT_EQ(ReadFile(std::string(c.folder) + "\\notes.txt"), "the user's notes");
        }
    }
    EXPECT_EQ(ReadFile("C:\\TEMP\\WQDS0007"), "plain file");
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");
    // The user's folders stay through this process's own end as well.
    RemoveSessionTempFolder();
    for (const Case& c : cases) {
        if (c.stays) {
            EXPECT_EQ(ReadFile(std::string(c.folder) + "\\notes.txt"), "the user's notes") << c.folder;
        }
    }
}

namespace {
int g_madeReport = -1;
// Stops the process once its working folder being made is listed, before
// anything else of it is done: it says so and waits there to be killed.
void StopWhereTheFolderIsMade(const char* path) {
    if (!std::strstr(path, "/WQDN")) return;
    char c = 'm';
    if (::write(g_madeReport, &c, 1) != 1) _exit(1);
    for (;;) ::pause();
}
}  // namespace

// A process killed as it makes its working folder, the folder there and
// nothing in it yet: no folder of the working folders' names is there
// without its mark, and the next start leaves nothing of it behind.
TEST_F(WorkDir, AProcessKilledAsItMakesItsFolderLeavesNothing) {
    qrx::testing::MakeFolders("C:\\TEMP");
    int made[2];
    ASSERT_EQ(::pipe(made), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        g_madeReport = made[1];
        qrx::SetWorkFileCreatedHookForTest(StopWhereTheFolderIsMade);
        CreateSessionTempFolder();
        _exit(3);  // made without a stop: nothing to kill it in
    }
    ASSERT_GT(child, 0);
    ::close(made[1]);
    char c = 0;
    const bool stopped = ::read(made[0], &c, 1) == 1 && c == 'm';
    ::close(made[0]);
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    std::vector<std::string> there;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
        const std::string name = e.path().filename().string();
        if (name == "QRXOWN") continue;
        there.push_back(name);
        if (::strncasecmp(name.c_str(), "WQDS", 4) == 0) {
            EXPECT_TRUE(std::filesystem::exists(e.path() / ".qrxowner")) << name << " is there without its mark";
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "the process made its folder without a stop: " << status;
    EXPECT_FALSE(there.empty()) << "nothing was made before the stop";

    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(temp)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"QRXOWN", "WQDS0000"}));
}

namespace {
int g_stepReport = -1;
int g_stopAtStep = 0;  // the removal step the process stops at (1: the first)
int g_stepsSeen = 0;
// Every step of a removal (a rename away, each entry, the folder) comes by
// here: the one the test chose reports and waits to be killed there.
void StopAtTheChosenStep(const char*) {
    if (++g_stepsSeen != g_stopAtStep) return;
    char c = 's';
    if (::write(g_stepReport, &c, 1) != 1) _exit(1);
    for (;;) ::pause();
}

// The names in the temporary folder that only the program gives: its
// working folders and the folders of its processes on their way out.
std::vector<std::string> WorkingFoldersIn(const std::string& temp) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
        const std::string name = e.path().filename().string();
        if (::strncasecmp(name.c_str(), "WQDS", 4) == 0 || ::strncasecmp(name.c_str(), "WQDN", 4) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void FillWithFiles(const std::string& winFolder, int count) {
    for (int i = 0; i < count; ++i) {
        const int fd = qrx::FileOpen(winFolder + "\\f" + std::to_string(i) + ".dat",
                                     qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
        if (fd >= 0) qrx::FileClose(fd);
    }
}

// What an attachment's program leaves when it unpacks an archive there:
// folders in folders, one made read-only, with files in them.
void UnpackInto(const std::string& winFolder) {
    const std::string at = qrx::ToLinuxPath(winFolder);
    std::filesystem::create_directories(at + "/unpacked/docs/img");
    std::ofstream(at + "/unpacked/readme.txt") << "readme";
    std::ofstream(at + "/unpacked/docs/img/a.png") << "png";
    std::filesystem::create_directories(at + "/unpacked/ro");
    std::ofstream(at + "/unpacked/ro/fixed.txt") << "fixed";
    ::chmod((at + "/unpacked/ro").c_str(), 0500);
}
}  // namespace

// Every road that removes a working folder, killed at each of its steps in
// turn: at every moment the folder is marked under its own name or listed
// as its process's, so the next start takes all of it and no working
// folder's name stays taken.
TEST_F(WorkDir, AKillAtAnyStepOfARemovalLeavesNothingAStartKeeps) {
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    struct Road {
        const char* what;
        std::function<void()> before;  // in this process, before the removing one starts
        std::function<void()> setUp;   // in the removing process
        std::function<void()> remove;
    } roads[] = {
        {"the document's own folder", [] {},
         [] {
             CreateSessionTempFolder();
             FillWithFiles(GetSessionTempFolder(), 4);
             UnpackInto(GetSessionTempFolder());
         },
         [] { RemoveSessionTempFolder(); }},
        {"an earlier document's folder", [] {},
         [] {
             CreateSessionTempFolder();
             FillWithFiles(GetSessionTempFolder(), 4);
             UnpackInto(GetSessionTempFolder());
             CreateSessionTempFolder();
         },
         [] { RemoveEarlierSessionTempFolders(); }},
        {"an end at once", [] {},
         [] {
             CreateSessionTempFolder();
             FillWithFiles(GetSessionTempFolder(), 4);
             UnpackInto(GetSessionTempFolder());
         },
         [] { qrx::DeleteOwnWorkFiles(); }},
        {"a start's sweep of an ended process's folder",
         [this] {
             WriteFile("C:\\TEMP\\WQDS0007\\.qrxowner", "");
             FillWithFiles("C:\\TEMP\\WQDS0007", 4);
             UnpackInto("C:\\TEMP\\WQDS0007");
         },
         [] {}, [] { CleanOldTempFolders(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        bool finished = false;
        for (int step = 1; step < 50 && !finished; ++step) {
            SCOPED_TRACE(step);
            road.before();
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(report[0]);
                road.setUp();
                g_stepReport = report[1];
                g_stopAtStep = step;
                g_stepsSeen = 0;
                qrx::SetRemovalHookForTest(StopAtTheChosenStep);
                road.remove();
                qrx::SetRemovalHookForTest(nullptr);
                _exit(0);
            }
            ASSERT_GT(child, 0);
            ::close(report[1]);
            char c = 0;
            const bool stopped = ::read(report[0], &c, 1) == 1 && c == 's';
            ::close(report[0]);
            // What the kill leaves: every working folder there still marked.
            std::vector<std::string> unmarked;
            for (const std::string& name : WorkingFoldersIn(temp))
                if (::strncasecmp(name.c_str(), "WQDS", 4) == 0 &&
                    !std::filesystem::exists(temp + "/" + name + "/.qrxowner"))
                    unmarked.push_back(name);
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            finished = !stopped;
            if (finished) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                EXPECT_GT(step, 6) << "fewer steps than files: the hook missed some";
            }
            EXPECT_EQ(unmarked, std::vector<std::string>{}) << "a working folder without its mark";
            // The next start leaves no working folder's name taken.
            CleanOldTempFolders();
            EXPECT_EQ(WorkingFoldersIn(temp), std::vector<std::string>{});
        }
        EXPECT_TRUE(finished) << "the removal never ended";
    }
}

// A working folder an attachment's program unpacked an archive into goes
// with all it holds, on every road that removes one: the document's close,
// the viewer's end, an end at once, and a start's sweep of what an ended or
// killed process left. No working folder's name stays taken.
TEST_F(WorkDir, AFolderAnAttachmentsProgramUnpackedGoesWithItsWorkingFolder) {
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    struct Road {
        const char* what;
        std::function<void()> run;
    } roads[] = {
        {"the document's close",
         [] {
             CreateSessionTempFolder();
             UnpackInto(GetSessionTempFolder());
             RemoveSessionTempFolder();
         }},
        {"the viewer's end",
         [] {
             CreateSessionTempFolder();
             UnpackInto(GetSessionTempFolder());
             CreateSessionTempFolder();
             RemoveEarlierSessionTempFolders();
             RemoveSessionTempFolder();
         }},
        {"an end at once",
         [] {
             const pid_t child = ::fork();
             if (child == 0) {
                 CreateSessionTempFolder();
                 UnpackInto(GetSessionTempFolder());
                 qrx::DeleteOwnWorkFiles();
                 _exit(0);
             }
             ASSERT_GT(child, 0);
             ::waitpid(child, nullptr, 0);
         }},
        {"a start after an ended process",
         [this] {
             WriteFile("C:\\TEMP\\WQDS0004\\.qrxowner", "");
             UnpackInto("C:\\TEMP\\WQDS0004");
             CleanOldTempFolders();
         }},
        {"a start after a process killed with its folder",
         [] {
             const pid_t child = StartWaitingChild([] {
                 CreateSessionTempFolder();
                 UnpackInto(GetSessionTempFolder());
                 return GetSessionTempFolder()[0] != '\0';
             });
             ASSERT_GT(child, 0);
             ::kill(child, SIGKILL);
             ::waitpid(child, nullptr, 0);
             CleanOldTempFolders();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        road.run();
        EXPECT_EQ(WorkingFoldersIn(temp), std::vector<std::string>{});
        for (const std::string& name : WorkingFoldersIn(temp)) std::filesystem::remove_all(temp + "/" + name);
    }
}

namespace {
bool g_markPassed = false, g_termSent = false;
// A plain ending signal in the middle of a sweep, right after the
// folder's mark has gone.
void TermAfterTheMark(const char* name) {
    if (g_termSent) return;
    if (g_markPassed) {
        g_termSent = true;
        ::kill(::getpid(), SIGTERM);
        return;
    }
    g_markPassed = std::strcmp(name, ".qrxowner") == 0;
}
}  // namespace

// A start sweeping a big working folder of an ended process is told to end
// (a logout, Ctrl+C) after the folder's mark has gone: it ends at once,
// and what it had begun to remove goes with it or at the next start; no
// working folder's name stays taken.
TEST_F(WorkDir, AnEndingSignalDuringAStartsSweepOfABigFolderLeavesNothing) {
    WriteFile("C:\\TEMP\\WQDS0003\\.qrxowner", "");
    FillWithFiles("C:\\TEMP\\WQDS0003", 5000);
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    const pid_t child = ::fork();
    if (child == 0) {
        qrx::SetRemovalHookForTest(TermAfterTheMark);
        CleanOldTempFolders();
        _exit(g_termSent ? 2 : 3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    CleanOldTempFolders();
    EXPECT_EQ(WorkingFoldersIn(temp), std::vector<std::string>{});
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");
}

TEST_F(WorkDir, NeverTouchesALiveProcesssFolder) {
    // Another process makes its folder and keeps running.
    const pid_t child = StartWaitingChild([&] {
        CreateSessionTempFolder();
        return true;
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(qrx::DirectoryExists("C:\\TEMP\\WQDS0000"));
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0000", 30));
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0001");
    EXPECT_TRUE(qrx::DirectoryExists("C:\\TEMP\\WQDS0000"));  // a day old, but its owner lives
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Its owner is gone: the next clean-up removes it.
    CleanOldTempFolders();
    EXPECT_FALSE(qrx::DirectoryExists("C:\\TEMP\\WQDS0000"));
}

// What a killed process leaves (its working folder with an unpacked
// attachment, its package copy and working-state file in the temporary
// folder) goes at the next start, young as it is; a running one's stays.
TEST_F(WorkDir, AKilledProcesssLeftOversGoAtTheNextStartARunningOnesStay) {
    auto start = [](const char* copy, const char* state) {
        return StartWaitingChild([&] {
            CreateSessionTempFolder();
            bool ok = GetSessionTempFolder()[0] != '\0';
            for (const char* f : {copy, state}) {
                int fd = qrx::FileOpen(f, qrx::kOpenWrite | qrx::kOpenCreate);
                ok = ok && fd >= 0 && qrx::ClaimWorkFile(f);
                if (fd >= 0) qrx::FileClose(fd);
            }
            std::string attachment = std::string(GetSessionTempFolder()) + "\\report.xls";
            int fd = qrx::FileOpen(attachment, qrx::kOpenWrite | qrx::kOpenCreate);
            ok = ok && fd >= 0;
            if (fd >= 0) qrx::FileClose(fd);
            return ok;
        });
    };
    const pid_t dead = start("C:\\TEMP\\tmpAbc123.wqd", "C:\\TEMP\\ZU_DOC1A2B.WQD");
    ASSERT_GT(dead, 0);
    const pid_t live = start("C:\\TEMP\\tmpXyz789.wqd", "C:\\TEMP\\ZU_DOC3C4D.WQD");
    ASSERT_GT(live, 0);
    WriteFile("C:\\TEMP\\notes.txt", "no process's");
    ASSERT_TRUE(qrx::FileExists("C:\\TEMP\\WQDS0000\\report.xls"));
    ASSERT_TRUE(qrx::FileExists("C:\\TEMP\\WQDS0001\\report.xls"));
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);

    CreateSessionTempFolder();
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\tmpAbc123.wqd"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\ZU_DOC1A2B.WQD"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0000\\report.xls"));
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");  // its number is free again
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\tmpXyz789.wqd"));
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\ZU_DOC3C4D.WQD"));
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\WQDS0001\\report.xls"));
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\notes.txt"));

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    CleanOldTempFolders();
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\tmpXyz789.wqd"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\ZU_DOC3C4D.WQD"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0001"));
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\notes.txt"));
    EXPECT_TRUE(qrx::DirectoryExists("C:\\TEMP\\WQDS0000"));  // this process's own
}

// A working file deleted by its process is off its list: the name taken
// by another process later is not swept with the first one's left-overs.
TEST_F(WorkDir, AFileItsProcessDeletedIsNotSweptUnderAnotherOwner) {
    const pid_t child = StartWaitingChild([&] {
        qrx::TempFolder();  // made when missing
        int fd = qrx::FileOpen("C:\\TEMP\\ZU_DOC0001.WQD", qrx::kOpenWrite | qrx::kOpenCreate);
        bool ok = fd >= 0 && qrx::ClaimWorkFile("C:\\TEMP\\ZU_DOC0001.WQD");
        if (fd >= 0) qrx::FileClose(fd);
        ok = ok && qrx::DeleteFileAt("C:\\TEMP\\ZU_DOC0001.WQD");
        return ok;
    });
    ASSERT_GT(child, 0);
    // The name again, now an unclaimed file of someone else's.
    WriteFile("C:\\TEMP\\ZU_DOC0001.WQD", "another's");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    CleanOldTempFolders();
    EXPECT_EQ(ReadFile("C:\\TEMP\\ZU_DOC0001.WQD"), "another's");
}

// Work files beside the user's files are listed too: a killed process's
// go at the next start, by its own work names only; one renamed into place
// has become the user's file and stays, as does a file of another name,
// one of the old work names, and another's file at a name the killed one
// gave up.
TEST_F(WorkDir, AKilledProcesssWorkFilesBesideTheUsersFilesGoTheUsersStay) {
    qrx::testing::MakeFolders("C:\\DOCS");
    qrx::testing::MakeFolders("C:\\BOX");
    WriteFile("C:\\DOCS\\mine.wqd", "the user's");
    for (const char* f : {"C:\\DOCS\\~WQ3C4D.TMP", "C:\\DOCS\\report.wqd.~cp", "C:\\BOX\\WQDBOX.4321.NEW"})
        WriteFile(f, "the user's");
    const struct {
        const char* stem;
        const char* ending;
    } made[] = {{"C:\\DOCS\\~WQ", ".TMP"},
                {"C:\\DOCS\\CPF", ".TMP"},
                {"C:\\DOCS\\report.wqd", ".~cp"},
                {"C:\\BOX\\WQDBOX", ".NEW"},
                {"C:\\DOCS\\got.wqd", ".part"}};
    qrx::SetWorkNamePartsForTest({"killedpart00"});
    const pid_t child = StartWaitingChild([&] {
        bool ok = true;
        std::string first;
        for (const auto& m : made) {
            std::string name;
            const int fd = qrx::NewWorkFile(m.stem, m.ending, name);
            ok = ok && fd >= 0;
            if (fd >= 0) qrx::FileClose(fd);
            if (first.empty()) first = name;
        }
        // Not a work name of this process's: never listed.
        ok = ok && !qrx::ClaimWorkFile("C:\\DOCS\\mine.wqd") && !qrx::ClaimWorkFile("C:\\DOCS\\report.wqd.~cp");
        ok = ok && qrx::ReplaceFileWith(first, "C:\\DOCS\\mine.wqd");
        return ok;
    });
    ASSERT_GT(child, 0);
    auto nameOf = [&](int i) {
        return std::string(made[i].stem) + "." + std::to_string(child) + ".killedpart00" + made[i].ending;
    };
    // The renamed file's old name taken again by someone else's file.
    WriteFile(nameOf(0), "another's");
    for (int i = 1; i < 5; ++i) ASSERT_TRUE(qrx::FileExists(nameOf(i))) << nameOf(i);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    CleanOldTempFolders();
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(qrx::FileExists(nameOf(i))) << nameOf(i);
    EXPECT_EQ(ReadFile(nameOf(0)), "another's");
    for (const char* f : {"C:\\DOCS\\~WQ3C4D.TMP", "C:\\DOCS\\report.wqd.~cp", "C:\\BOX\\WQDBOX.4321.NEW"})
        EXPECT_EQ(ReadFile(f), "the user's") << f;
    EXPECT_TRUE(qrx::FileExists("C:\\DOCS\\mine.wqd"));
    EXPECT_NE(ReadFile("C:\\DOCS\\mine.wqd"), "the user's");  // the rename happened
}

// A data root reached through a link: a killed process that spelled it
// through the link (and listed a file of the target's spelling too) leaves
// nothing to a start that spells it the target's way.
TEST_F(WorkDir, AKilledProcesssWorkFilesGoHoweverTheDataRootWasSpelled) {
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string link = Root() + "/link";
    ASSERT_EQ(::symlink(Root().c_str(), link.c_str()), 0);
    const std::string copy = Root() + "/drive_c/TEMP/tmpAbc123.wqd";
    const pid_t child = StartWaitingChild([&] {
        ::setenv("QRX_ROOT", link.c_str(), 1);
        bool ok = qrx::MakeWorkFile("C:\\TEMP\\ZU_DOC0001.WQD");
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ok = ok && fd >= 0 && qrx::ClaimWorkFileAt(copy);
        if (fd >= 0) ::close(fd);
        return ok;
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(qrx::FileExists("C:\\TEMP\\ZU_DOC0001.WQD"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    CleanOldTempFolders();
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\ZU_DOC0001.WQD"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\tmpAbc123.wqd"));
    EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\QRXOWN\\*.OWN").empty());
}

// A process whose work files are all gone (deleted or renamed into place)
// has no list left: a normal end leaves none behind.
TEST_F(WorkDir, TheListGoesWithItsLastWorkFile) {
    qrx::testing::MakeFolders("C:\\TEMP");
    qrx::testing::MakeFolders("C:\\DOCS");
    const std::string list = "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    WriteFile("C:\\TEMP\\ZU_DOC0001.WQD", "state");
    ASSERT_TRUE(qrx::ClaimWorkFile("C:\\TEMP\\ZU_DOC0001.WQD"));
    std::string beside;
    const int fd = qrx::NewWorkFile("C:\\DOCS\\~WQ", ".TMP", beside);
    ASSERT_GE(fd, 0);
    qrx::FileClose(fd);
    EXPECT_TRUE(qrx::FileExists(list));
    ASSERT_TRUE(qrx::ReplaceFileWith(beside, "C:\\DOCS\\copy.wqd"));
    EXPECT_TRUE(qrx::FileExists(list));
    ASSERT_TRUE(qrx::DeleteFileAt("C:\\TEMP\\ZU_DOC0001.WQD"));
    EXPECT_FALSE(qrx::FileExists(list));
    // A later work file lists itself again.
    WriteFile("C:\\TEMP\\ZU_DOC0002.WQD", "state");
    ASSERT_TRUE(qrx::ClaimWorkFile("C:\\TEMP\\ZU_DOC0002.WQD"));
    EXPECT_TRUE(qrx::FileExists(list));
    ASSERT_TRUE(qrx::DeleteFileAt("C:\\TEMP\\ZU_DOC0002.WQD"));
    EXPECT_FALSE(qrx::FileExists(list));
}

TEST_F(WorkDir, AnotherOpenTakesANewFolderAndKeepsTheOld) {
    CreateSessionTempFolder();
    ASSERT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");
    WriteFile("C:\\TEMP\\WQDS0000\\in use.doc", "open in its program");
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0001");
    EXPECT_EQ(ReadFile("C:\\TEMP\\WQDS0000\\in use.doc"), "open in its program");
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0002");

    // Old as they may get, this process's earlier folders are not left-overs.
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0000", 30));
    CleanOldTempFolders();
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\WQDS0000\\in use.doc"));

    // The viewer goes away: every earlier folder goes, the current one stays
    // for RemoveSessionTempFolder.
    RemoveEarlierSessionTempFolders();
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0000"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0001"));
    EXPECT_TRUE(qrx::DirectoryExists("C:\\TEMP\\WQDS0002"));
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0002");
    RemoveSessionTempFolder();
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0002"));
    RemoveEarlierSessionTempFolders();  // nothing left: harmless
}

// A logout, a closed terminal or Ctrl+C reaching a process that runs no
// event loop (a tool, a print without a window) ends it at once, from the
// signal handler: its working folders, earlier and current, and its listed
// work files go, the user's files stay, and the exit status is 128 plus
// the signal, as for a killed program.
TEST_F(WorkDir, AnEndingSignalWhereNoLoopRunsRemovesTheWorkFilesAndEnds) {
    qrx::testing::MakeFolders("C:\\DOCS");
    WriteFile("C:\\DOCS\\mine.wqd", "the user's");
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string said = qrx::ToLinuxPath("C:\\said.txt");
        const pid_t child = StartWaitingChild([&] {
            CreateSessionTempFolder();
            CreateSessionTempFolder();
            bool ok = std::string(GetSessionTempFolder()) == "C:\\TEMP\\WQDS0001";
            for (const char* f :
                 {"C:\\TEMP\\WQDS0000\\report.xls", "C:\\TEMP\\WQDS0001\\photo.jpg", "C:\\TEMP\\tmpAbc123.wqd"}) {
                int fd = qrx::FileOpen(f, qrx::kOpenWrite | qrx::kOpenCreate);
                ok = ok && fd >= 0;
                if (fd >= 0) qrx::FileClose(fd);
                if (std::string(f).find("WQDS") == std::string::npos) ok = ok && qrx::ClaimWorkFile(f);
            }
            // A work file beside the user's file.
            std::string beside;
            const int fd = qrx::NewWorkFile("C:\\DOCS\\~WQ", ".TMP", beside);
            ok = ok && fd >= 0;
            if (fd >= 0) qrx::FileClose(fd);
            const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ok = ok && err >= 0 && ::dup2(err, 2) == 2;
            return ok;
        });
        ASSERT_GT(child, 0);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0000"));
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0001"));
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\tmpAbc123.wqd"));
        EXPECT_TRUE(qrx::FindFiles("C:\\DOCS\\~WQ.*.TMP").empty());
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(child) + ".OWN"));
        EXPECT_EQ(ReadFile("C:\\DOCS\\mine.wqd"), "the user's");
        // Said on the terminal, as it stands there.
        EXPECT_EQ(ReadFile("C:\\said.txt"), "終了の指示を受けたため、保存せずに終了します。\n");
    }
}

// A link at a working folder's name, to a folder of the user's that looks
// long left (a mark no process holds in it too), whoever made the link:
// the clean-up at a start leaves the link and all the folder holds.
TEST_F(WorkDir, ALinkAtAWorkingFoldersNameIsNeverFollowed) {
    const std::string docs = Root() + "/docs", marked = Root() + "/marked";
    for (const std::string& f : {docs, marked}) {
        ASSERT_TRUE(std::filesystem::create_directories(f));
        std::ofstream(f + "/photo.jpg") << "photo";
        std::ofstream(f + "/thesis.odt") << "thesis";
    }
    std::ofstream(marked + "/.qrxowner");
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    ASSERT_EQ(::symlink(docs.c_str(), (temp + "/WQDS0000").c_str()), 0);
    ASSERT_EQ(::symlink(marked.c_str(), (temp + "/WQDS0001").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0000", 48));
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0001", 48));
    CleanOldTempFolders();
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0002");
    RemoveSessionTempFolder();
    for (const std::string& f : {docs, marked}) {
        EXPECT_EQ(ReadAll(f + "/photo.jpg"), "photo") << f;
        EXPECT_EQ(ReadAll(f + "/thesis.odt"), "thesis") << f;
    }
    EXPECT_TRUE(std::filesystem::exists(marked + "/.qrxowner"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp + "/WQDS0000"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp + "/WQDS0001"));
}

// A working folder is the user's alone whatever the umask, and so is the
// temporary folder made for it.
TEST_F(WorkDir, AWorkingFolderIsTheUsersAloneWhateverTheUmask) {
    const mode_t before = ::umask(002);
    CreateSessionTempFolder();
    ::umask(before);
    ASSERT_STREQ(GetSessionTempFolder(), "C:\\TEMP\\WQDS0000");
    for (const char* f : {"C:\\TEMP", "C:\\TEMP\\WQDS0000"}) {
        struct stat st;
        ASSERT_EQ(::lstat(qrx::ToLinuxPath(f).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << f;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
    }
}

// A temporary folder others may write into: no working folder is made, and
// none is emptied there; the program says once why.
TEST_F(WorkDir, ATemporaryFolderOthersMayWriteHoldsNoWorkingFolder) {
    WriteFile("C:\\TEMP\\WQDS0000\\old.txt", "old");
    ASSERT_NO_FATAL_FAILURE(Age("C:\\TEMP\\WQDS0000", 48));
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP");
    ASSERT_EQ(::chmod(temp.c_str(), 0777), 0);
    qrx::testing::MessageBoxRecorder boxes;
    CreateSessionTempFolder();
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "");
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\WQDS0000\\old.txt"));
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\WQDS0001"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text,
              qrx::SJ("作業フォルダを作成できません。\n一時フォルダに他のユーザも書き込めるため使えません。\n") + temp);
}

TEST_F(WorkDir, AllNumbersTakenMeansNoFolder) {
    for (int n = 0; n <= 99; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "C:\\TEMP\\WQDS%04d\\", n);
        qrx::testing::MakeFolders(name);
    }
    CreateSessionTempFolder();
    EXPECT_STREQ(GetSessionTempFolder(), "");
}

}  // namespace

// In a data root a group shares, another member replaced drive_c by a link
// to a folder of the user's holding a working folder left by a process that
// has ended: the start's
// clean-up and the next working folder go nowhere near it. The user's own
// link there is the user's temporary folder, and is cleaned as such.
TEST_F(WorkDir, TheStartsCleanUpNeverGoesThroughAnothersLinkAboveTheTemporaryFolder) {
    namespace fs = std::filesystem;
    const std::string mine = Root() + "/mine";
    for (const uid_t owner : {uid_t(65534), ::geteuid()}) {
        const bool own = owner == ::geteuid();
        SCOPED_TRACE(own ? "the user's own link" : "another's link");
        fs::remove_all(mine);
        fs::create_directories(mine + "/TEMP/WQDS0000");
        ASSERT_EQ(::chmod((mine + "/TEMP").c_str(), 0700), 0);
        std::ofstream(mine + "/TEMP/WQDS0000/left.dat") << "left by a process that has ended";
        std::ofstream(mine + "/TEMP/WQDS0000/.qrxowner");
        ASSERT_EQ(::chmod(Root().c_str(), 02775), 0);
        fs::remove_all(Root() + "/drive_c");
        fs::create_symlink(mine, Root() + "/drive_c");
        ASSERT_EQ(::lchown((Root() + "/drive_c").c_str(), owner, owner), 0);
        qrx::SetTempFolder("");
        qrx::testing::MessageBoxRecorder boxes;
        CleanOldTempFolders();
        EXPECT_EQ(fs::exists(mine + "/TEMP/WQDS0000/left.dat"), !own);
        CreateSessionTempFolder();
        EXPECT_EQ(GetSessionTempFolder()[0] != '\0', own);
        // Made where the user's own link leads, or nowhere and said why.
        int folders = 0;
        for (const auto& e : fs::directory_iterator(mine + "/TEMP"))
            folders += e.path().filename().string().rfind("WQDS", 0) == 0;
        EXPECT_EQ(folders, 1);  // the new one, or the old one left as it was
        EXPECT_EQ(GetSessionTempFolder(), std::string(own ? "C:\\TEMP\\WQDS0000" : ""));
        // The cause the start says (once in a process, so perhaps said by
        // an earlier test here already).
        const std::string cause = qrx::TempFolderFaultText();
        if (own) {
            EXPECT_TRUE(boxes.Calls().empty());
            EXPECT_EQ(cause, "");
        } else {
            EXPECT_NE(cause.find(qrx::SJ("途中のフォルダが他のユーザの置いたリンク")), std::string::npos)
                << qrx::Cp932ToUtf8(cause);
            for (const auto& call : boxes.Calls()) EXPECT_NE(call.text.find(cause), std::string::npos);
        }
        RemoveSessionTempFolder();
    }
    qrx::SetTempFolder("");
}
