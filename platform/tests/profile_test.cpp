#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::QrxTest;

// The random part of every work file's name in these tests: a test knows
// the name a rewrite takes, and can put something in its way.
constexpr const char* kPart = "profilepart0";

class Profile : public QrxTest {
protected:
    const char* kFile = "C:\\JOV\\T.INI";
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::SetWorkNamePartsForTest({kPart});
        WriteFile(kFile,
                  "; comment\r\n"
                  "[OPTION]\r\n"
                  "DBG_LogFile = C:\\log.txt  \r\n"
                  "Quoted=\"  spaced  \"\r\n"
                  "Single='x'\r\n"
                  "Num=  -42abc\r\n"
                  "Hex=0x1F\r\n"
                  "Empty=\r\n"
                  "Text=abc\r\n"
                  "[Option]\r\n"
                  "Shadow=1\r\n"
                  "[Other]\r\n"
                  "Key=" +
                      qrx::SJ("工事名") + "\r\n");
    }
};

TEST_F(Profile, ReadsWithWindowsSemantics) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string want;
    } cases[] = {
        {"OPTION", "DBG_LogFile", "", "C:\\log.txt"},
        {"option", "dbg_logfile", "", "C:\\log.txt"},  // names ignore case
        {"OPTION", "Quoted", "", "  spaced  "},        // one pair of quotes dropped
        {"OPTION", "Single", "", "x"},
        {"OPTION", "Empty", "def", ""},           // present but empty is not the default
        {"OPTION", "Missing", "dflt  ", "dflt"},  // default loses trailing blanks
        {"OPTION", "Shadow", "none", "none"},     // the first section of a name answers
        {"Other", "Key", "", qrx::SJ("工事名")},
        {"NoSection", "Key", "d", "d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qrx::GetProfileStr(c.section, c.key, c.def, kFile), c.want) << c.section << "/" << c.key;
}

// A settings file whose bytes are damaged (its writers end every line): what
// is whole is read, the rest falls to the defaults, and the file is said
// once in the run with what was seen; a file whose last entry merely lacks
// its line end, or an empty one, is no damage.
TEST_F(Profile, ADamagedSettingsFileIsSaidOnceByItsDamage) {
    const std::string heading = "次の設定ファイルは内容が壊れています。読み取れない設定は既定の設定で続けます。\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* value;  // [A] K as read, default "d"
        std::string said;   // "" for nothing
    } cases[] = {
        {"whole", "[A]\r\nK=1\r\n", "1", ""},
        {"empty", "", "d", ""},
        {"the last entry without its line end", "[A]\r\nK=1", "1", ""},
        {"a comment last without its line end", "[A]\r\nK=1\r\n; no", "1", ""},
        {"cut in a key's name", "[A]\r\nK=1\r\nLon", "1",
         heading + "C:\\JOV\\T.INI（途中で切れています：最後の行が項目の途中で終わっています）"},
        {"cut in a section's name", "[A]\r\nK=1\r\n[B", "1",
         heading + "C:\\JOV\\T.INI（途中で切れています：最後の行が項目の途中で終わっています）"},
        {"bytes of no settings file", std::string("\x8f\x01\xa9zz\r\n\x13\x7f\x02q", 10), "d",
         heading + "C:\\JOV\\T.INI（内容が壊れています：設定ファイルの形式ではありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        WriteFile(kFile, c.bytes);
        EXPECT_EQ(qrx::GetProfileStr("A", "K", "d", kFile), c.value);
        EXPECT_EQ(qrx::GetProfileStr("A", "K", "d", kFile), c.value);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::TakeSettingsNotReadText()), c.said);
        // Once in the run.
        EXPECT_EQ(qrx::GetProfileStr("A", "K", "d", kFile), c.value);
        EXPECT_EQ(qrx::TakeSettingsNotReadText(), "");
    }
}

TEST_F(Profile, CutsToTheBufferWithoutSplittingCharacters) {
    char buf[4];
    EXPECT_EQ(qrx::GetProfileString("OPTION", "Text", "", buf, sizeof buf, kFile), 3u);
    EXPECT_STREQ(buf, "abc");
    char small[3];
    EXPECT_EQ(qrx::GetProfileString("OPTION", "Text", "", small, sizeof small, kFile), 2u);
    EXPECT_STREQ(small, "ab");
    char jp[4];  // room for one double-byte character and a half
    EXPECT_EQ(qrx::GetProfileString("Other", "Key", "", jp, sizeof jp, kFile), 2u);
    EXPECT_EQ(std::string(jp), qrx::SJ("工"));
}

TEST_F(Profile, Integers) {
    struct Case {
        const char* key;
        int def;
        int want;
    } cases[] = {
        {"Num", 7, -42}, {"Hex", 7, 31}, {"Text", 7, 0}, {"Empty", 7, 0}, {"Missing", 999, 999},
    };
    for (const auto& c : cases) EXPECT_EQ(qrx::GetProfileInt("OPTION", c.key, c.def, kFile), c.want) << c.key;
}

TEST_F(Profile, ListsSectionsAndKeys) {
    char buf[256];
    size_t n = qrx::GetProfileString(nullptr, nullptr, "", buf, sizeof buf, kFile);
    EXPECT_EQ(std::string(buf, n), std::string("OPTION\0Option\0Other\0", 20));
    n = qrx::GetProfileString("Other", nullptr, "", buf, sizeof buf, kFile);
    EXPECT_EQ(std::string(buf, n), std::string("Key\0", 4));
}

TEST_F(Profile, WritesCreateFileSectionAndReplaceKeys) {
    const char* f = "C:\\JOV\\NEW.INI";
    EXPECT_TRUE(qrx::WriteProfileString("S", "A", "1", f));
    EXPECT_TRUE(qrx::WriteProfileString("S", "B", "2", f));
    EXPECT_TRUE(qrx::WriteProfileString("s", "a", "3", f));  // same key, other case
    EXPECT_TRUE(qrx::WriteProfileString("T", "C", "4", f));
    EXPECT_EQ(ReadFile(f), "[S]\r\nA=3\r\nB=2\r\n[T]\r\nC=4\r\n");
    EXPECT_TRUE(qrx::WriteProfileString("S", "B", nullptr, f));      // delete key
    EXPECT_TRUE(qrx::WriteProfileString("T", nullptr, nullptr, f));  // delete section
    EXPECT_EQ(ReadFile(f), "[S]\r\nA=3\r\n");
    // Adding to an earlier section keeps it before the next one.
    EXPECT_TRUE(qrx::WriteProfileString("U", "X", "1", f));
    EXPECT_TRUE(qrx::WriteProfileString("S", "Z", "9", f));
    EXPECT_EQ(ReadFile(f), "[S]\r\nA=3\r\nZ=9\r\n[U]\r\nX=1\r\n");
    // No folder, no file.
    EXPECT_FALSE(qrx::WriteProfileString("S", "A", "1", "C:\\NOFOLDER\\X.INI"));
}

TEST_F(Profile, RewritingKeepsTheFilesMode) {
    const std::string path = qrx::ToLinuxPath(kFile);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(qrx::WriteProfileString("OPTION", "Text", "new", kFile));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
}

TEST_F(Profile, BareNamesLiveInTheWindowsFolder) {
    EXPECT_EQ(qrx::ResolveProfilePath("xxxQRXWEB.INI"), "C:\\WINDOWS\\xxxQRXWEB.INI");
    WriteFile("C:\\WINDOWS\\xxxQRXWEB.INI", "[Option]\r\nRClickPopupMenu=0\r\n");
    EXPECT_EQ(qrx::GetProfileInt("Option", "RClickPopupMenu", 999, "xxxQRXWEB.INI"), 0);
}

// The work file through which the process rewrites a settings file.
std::string WorkFileOf(const std::string& ini, pid_t writer = ::getpid()) {
    return ini + "." + std::to_string(writer) + "." + kPart + ".~wr";
}

// A settings file is written back from what was read: when it was not read
// whole, or the new copy cannot be made, it stays byte for byte and the
// write answers failure.
TEST_F(Profile, AFileNotReadWholeIsNotRewritten) {
    std::string big = "[FIRST]\r\n";
    for (int i = 0; big.size() < 30000; ++i) big += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    big += "[LAST]\r\nTail=1\r\n";
    struct Case {
        const char* name;
        int after;
        qrx::ReadFault kind;
        bool blockWorkFile;
    } cases[] = {
        {"error at the first read", 1, qrx::ReadFault::Error, false},
        {"error at a later read", 2, qrx::ReadFault::Error, false},
        {"early end at the first read", 1, qrx::ReadFault::EarlyEnd, false},
        {"early end at a later read", 3, qrx::ReadFault::EarlyEnd, false},
        {"work file cannot be made", 0, qrx::ReadFault::Error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kFile, big);
        if (c.blockWorkFile) qrx::testing::MakeFolders(WorkFileOf(kFile));
        qrx::FailReadAfterForTest(c.after, c.kind);
        EXPECT_FALSE(qrx::WriteProfileString("LAST", "Tail", "2", kFile));
        qrx::FailReadAfterForTest(0);
        EXPECT_EQ(ReadFile(kFile), big);
        if (c.blockWorkFile) ::rmdir(qrx::ToLinuxPath(WorkFileOf(kFile)).c_str());
    }
    // Whole again: the write goes through and keeps every other line.
    EXPECT_TRUE(qrx::WriteProfileString("LAST", "Tail", "2", kFile));
    std::string want = big;
    want.replace(want.size() - 3, 1, "2");
    EXPECT_EQ(ReadFile(kFile), want);
}

// A settings file, or the registry store, in a folder others can write:
// links planted at the names a rewrite's work file would take (the one the
// process id alone made easy to guess, and the first random name this test
// gives) lead nowhere. The file ends up a file of its own holding the new
// value; nothing outside is written or made; what was planted stays.
TEST_F(Profile, LinksPlantedBesideARewrittenFileLeadNowhere) {
    qrx::testing::MakeFolders("C:\\ELSEWHERE");
    qrx::testing::MakeFolders("C:\\SHARED");
    const std::string victim = qrx::ToLinuxPath("C:\\ELSEWHERE") + "/victim.txt";
    const std::string nowhere = qrx::ToLinuxPath("C:\\ELSEWHERE") + "/made-through-a-link";
    struct Road {
        const char* what;
        std::string file;  // Linux path
        std::function<bool(const char* value)> write;
        std::function<std::string()> read;
    } roads[] = {
        {"a settings file", qrx::ToLinuxPath("C:\\SHARED\\QRXWEB.INI"),
         [](const char* v) { return qrx::WriteProfileString("Option", "AutoSave", v, "C:\\SHARED\\QRXWEB.INI"); },
         [] { return qrx::GetProfileStr("Option", "AutoSave", "", "C:\\SHARED\\QRXWEB.INI"); }},
        {"the registry store", qrx::QrxRoot() + "/registry/current_user.reg",
         [](const char* v) {
             return qrx::RegSetValue(qrx::RegRoot::CurrentUser, "Software\\Qrx", "AutoSave", {qrx::RegType::String, v});
         },
         [] {
             const auto got = qrx::RegGetValue(qrx::RegRoot::CurrentUser, "Software\\Qrx", "AutoSave");
             return got ? got->data : std::string();
         }},
    };
    for (const Road& road : roads) {
        ASSERT_TRUE(road.write("10")) << road.what;
        const std::string guessed = road.file + "." + std::to_string(::getpid()) + ".~wr";
        const std::string first = qrx::WorkNameFor(road.file, ".~wr", "plantedpart0");
        struct Case {
            const char* what;
            std::string at, to;
        } cases[] = {
            {"a link to no file yet at the name the process id gave", guessed, nowhere},
            {"a link to a file at the name the process id gave", guessed, victim},
            {"a link to no file yet at the first random name", first, nowhere},
            {"a link to a file at the first random name", first, victim},
        };
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.what) + ": " + c.what);
            std::ofstream(victim) << "the victim's bytes";
            ASSERT_EQ(::symlink(c.to.c_str(), c.at.c_str()), 0);
            qrx::SetWorkNamePartsForTest({"plantedpart0", kPart});
            const std::string value = std::to_string(++n);
            EXPECT_TRUE(road.write(value.c_str()));
            struct stat st;
            ASSERT_EQ(::lstat(road.file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the file became a link";
            EXPECT_EQ(road.read(), value);
            std::ifstream in(victim);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the victim's bytes");
            EXPECT_FALSE(std::filesystem::exists(nowhere));
            ASSERT_EQ(::lstat(c.at.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "what was planted went";
            ::unlink(c.at.c_str());
            qrx::SetWorkNamePartsForTest({kPart});
        }
    }
}

// The rewrite's work file beside the settings file is on the process's
// list: a process killed while writing it leaves it for the next start's
// sweep, which takes it (and only it) while a running process keeps its own.
int g_stopped = -1;  // where a stopped writer says so

void StopInTheWorkFile(int fd) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    if (n <= 0 || std::string(buf, size_t(n)).find(".~wr") == std::string::npos) return;
    qrx::SetWriteHookForTest(nullptr);
    if (::write(g_stopped, "r", 1) != 1) _exit(1);
    for (;;) ::pause();
}

// A process stopped inside the rewrite of the settings file; -1 when it did
// not get there.
pid_t StopInRewrite(const std::string& ini) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        g_stopped = ready[1];
        qrx::SetWriteHookForTest(StopInTheWorkFile);
        qrx::WriteProfileString("Option", "AutoSave", "30", ini);
        _exit(0);  // never stopped
    }
    char c = 0;
    const bool stopped = ::read(ready[0], &c, 1) == 1 && c == 'r';
    ::close(ready[0]);
    ::close(ready[1]);
    if (!stopped) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST_F(Profile, AKilledRewritesWorkFileGoesAtTheNextStart) {
    const std::string user = "C:\\JOV\\QRXWEB.INI", other = "C:\\JOV\\OTHER.INI";
    WriteFile(user, "[Option]\r\nAutoSave=10\r\n");
    WriteFile(other, "[Option]\r\nAutoSave=60\r\n");
    const pid_t dead = StopInRewrite(user);
    ASSERT_GT(dead, 0);
    const pid_t live = StopInRewrite(other);
    ASSERT_GT(live, 0);
    ASSERT_TRUE(qrx::FileExists(WorkFileOf(user, dead)));
    ASSERT_TRUE(qrx::FileExists(WorkFileOf(other, live)));
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);

    qrx::SweepDeadWorkFiles();  // what a start does
    EXPECT_FALSE(qrx::FileExists(WorkFileOf(user, dead)));
    EXPECT_EQ(ReadFile(user), "[Option]\r\nAutoSave=10\r\n");
    EXPECT_TRUE(qrx::FileExists(WorkFileOf(other, live)));  // its process runs

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    qrx::SweepDeadWorkFiles();
    EXPECT_FALSE(qrx::FileExists(WorkFileOf(other, live)));
    EXPECT_EQ(ReadFile(other), "[Option]\r\nAutoSave=60\r\n");
}

// The names in a folder, each followed by a blank.
std::string NamesIn(const std::string& folder) {
    std::string names;
    if (DIR* d = ::opendir(qrx::ToLinuxPath(folder).c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names += std::string(e->d_name) + " ";
        ::closedir(d);
    }
    return names;
}

// Two processes rewriting one settings file at once: each writes through a
// work file of its own, so the file always holds one of the two writes
// whole, and no work file stays behind.
TEST_F(Profile, TwoProcessesRewritingAtOnceLeaveOneWholeWrite) {
    const std::string ini = "C:\\TWO\\QRXWEB.INI";
    WriteFile(ini, "[Option]\r\nAutoSave=10\r\n");
    // Of different lengths, so bytes of one write left in the other show.
    const std::string values[] = {std::string(3000, 'a'), "b"};
    std::string whole[2];
    for (int k = 0; k < 2; ++k) whole[k] = "[Option]\r\nAutoSave=10\r\nWriter=" + values[k] + "\r\n";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int k = 0; k < 2; ++k) {
        writers[k] = ::fork();
        ASSERT_GE(writers[k], 0);
        if (writers[k] == 0) {
            char c = 0;
            if (::read(go[0], &c, 1) != 1) _exit(9);  // both start together
            for (int i = 0; i < 300; ++i) {
                if (!qrx::WriteProfileString("Option", "Writer", values[k].c_str(), ini)) _exit(1);
                std::string now;
                if (!qrx::ReadFileWhole(ini, now)) _exit(2);
                if (now != whole[0] && now != whole[1]) _exit(now.empty() ? 3 : 4);
            }
            _exit(0);
        }
    }
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[0]);
    ::close(go[1]);
    const char* said[] = {"every write went through", "a write failed", "the file could not be read",
                          "the file was missing", "the file held a mix"};
    for (pid_t w : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(w, &status, 0), w);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        EXPECT_EQ(code, 0) << (code < 5 ? said[code] : "the writer did not start");
    }
    const std::string last = ReadFile(ini);
    EXPECT_TRUE(last == whole[0] || last == whole[1]) << last.substr(0, 80);
    EXPECT_EQ(NamesIn("C:\\TWO"), "QRXWEB.INI ");
}

// A rewrite that ends, renamed into place or failed, leaves nothing on the
// list, so the list itself is gone.
TEST_F(Profile, AFinishedRewriteLeavesNothingListed) {
    const std::string list = "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    EXPECT_TRUE(qrx::WriteProfileString("OPTION", "Text", "new", kFile));
    EXPECT_FALSE(qrx::FileExists(list));
    qrx::testing::MakeFolders(WorkFileOf(kFile));
    EXPECT_FALSE(qrx::WriteProfileString("OPTION", "Text", "newer", kFile));
    EXPECT_FALSE(qrx::FileExists(list));
    ::rmdir(qrx::ToLinuxPath(WorkFileOf(kFile)).c_str());
}

// Programs writing settings at once, each its own keys into one file: each
// read-change-write waits its turn on the file's lock, so every key is kept,
// no write answers false and a reader meets only whole files.
TEST_F(Profile, ProgramsWritingAtOnceKeepEveryKey) {
    const std::string ini = "C:\\AT\\QRXWEB.INI";
    const std::string head = "[Base]\r\nKept=1\r\n";
    WriteFile(ini, head);
    auto key = [](int p, int i) { return "P" + std::to_string(p) + "K" + std::to_string(i); };
    qrx::testing::AtOnce run;
    run.write = [&](int p, int i) {
        return qrx::WriteProfileString("Option", key(p, i).c_str(), std::to_string(i).c_str(), ini);
    };
    run.read = [&] {
        std::string now;
        return qrx::ReadFileWhole(ini, now) && now.compare(0, head.size(), head) == 0 && now.size() >= 2 &&
               now.compare(now.size() - 2, 2, "\r\n") == 0;
    };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(size_t(run.processes), 0));
    EXPECT_TRUE(got.readsRight);
    int kept = 0;
    for (int p = 0; p < run.processes; ++p)
        for (int i = 0; i < run.each; ++i)
            if (qrx::GetProfileStr("Option", key(p, i).c_str(), "", ini) == std::to_string(i)) ++kept;
    EXPECT_EQ(kept, run.processes * run.each);
    EXPECT_EQ(qrx::GetProfileInt("Base", "Kept", 0, ini), 1);
    EXPECT_EQ(NamesIn("C:\\AT"), "QRXWEB.INI ");
}

// Programs making one new settings file at once, each spelling its name
// its own way: each write locks the file its name stands for without regard
// to case (the folder while no spelling of it exists), so every key of every
// program is in the one file made.
TEST_F(Profile, ANewFileSpeltFourWaysKeepsEveryKey) {
    qrx::testing::MakeFolders("C:\\NEWF");
    const char* spellings[] = {"C:\\NEWF\\NEW%d.INI", "c:\\newf\\new%d.ini", "C:\\NewF\\New%d.Ini",
                               "C:\\nEWf\\nEw%d.iNI"};
    auto name = [&](int p, int i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, spellings[p], i);
        return std::string(buf);
    };
    qrx::testing::AtOnce run;
    run.processes = 4;
    run.each = 60;  // one new file for each round: its first writes meet it missing
    run.write = [&](int p, int i) {
        return qrx::WriteProfileString("Option", ("P" + std::to_string(p)).c_str(), "1", name(p, i));
    };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(size_t(run.processes), 0));
    int lost = 0;
    for (int i = 0; i < run.each; ++i)
        for (int p = 0; p < run.processes; ++p)
            if (qrx::GetProfileStr("Option", ("P" + std::to_string(p)).c_str(), "", name(0, i)) != "1") ++lost;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(qrx::FindFiles("C:\\NEWF\\*.*").size(), size_t(run.each) + 2);  // "." and ".." besides
}

// Another holder keeps the file's lock: a write waits for it, and one that
// cannot have it within the wait answers false and leaves the file as it was.
TEST_F(Profile, AWriteWaitsForTheLockAndFailsWhenItIsKept) {
    // Let go while the write waits (as long as the program waits, so a
    // late thread on a busy machine still finds it waiting): it goes through.
    int held = qrx::FileOpen(kFile, qrx::kOpenRead, qrx::FileShare::DenyAll);
    ASSERT_GE(held, 0);
    std::thread letGo([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        qrx::FileClose(held);
    });
    EXPECT_TRUE(qrx::WriteProfileString("OPTION", "Text", "after the wait", kFile));
    letGo.join();
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "Text", "", kFile), "after the wait");
    // Kept for longer than the wait: the write fails, the file as it was.
    qrx::SetRewriteLockWaitForTest(200);
    const std::string before = ReadFile(kFile);
    held = qrx::FileOpen(kFile, qrx::kOpenRead, qrx::FileShare::DenyAll);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(qrx::WriteProfileString("OPTION", "Text", "kept out", kFile));
    EXPECT_EQ(ReadFile(kFile), before);
    qrx::FileClose(held);
}

// A program that rewrites a file over and over, letting its lock go only
// for a moment between rewrites, still lets in one that waits: the waiter
// never runs out of time while the file is being written, however busy.
TEST_F(Profile, ARewriterOverAndOverLetsAWaitingOneIn) {
    int started[2], stop[2];
    ASSERT_EQ(::pipe(started), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t busy = ::fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
        ::close(started[0]);
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool told = false;
        while (std::chrono::steady_clock::now() < end) {
            qrx::FileRewriteLock lock;
            if (!lock.Take(kFile)) _exit(1);
            if (!told && ::write(started[1], "s", 1) != 1) _exit(2);
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            char c = 0;
            if (::read(stop[0], &c, 1) == 0) _exit(0);  // the test is done
        }                                               // let go at the end of each round and taken again at once
        _exit(3);
    }
    ::close(started[1]);
    ::close(stop[0]);
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    const int runOut = qrx::RewriteLockWaitsRunOut();
    {
        qrx::FileRewriteLock mine;
        EXPECT_TRUE(mine.Take(kFile));
    }
    EXPECT_EQ(qrx::RewriteLockWaitsRunOut(), runOut);
    ::close(stop[1]);
    ::close(started[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(busy, &status, 0), busy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Another member exchanges the settings folder with a folder of theirs
// while a rewrite holds the file (the folders above are the group's): the
// rewrite reads the file it holds and puts its new copy beside it, in the
// user's folder wherever it has gone, and nothing of the user's file, nor
// a new file, lands in the folder that took its path. One the user made
// alone stays the user's alone.
TEST_F(Profile, AFolderExchangedDuringARewriteReceivesNothing) {
    const std::string c = Root() + "/drive_c";
    struct Case {
        const char* what;
        const char* file;  // under C:\JOV
        bool there;
    } cases[] = {
        {"a settings file of the user's alone", "MINE.INI", true},
        {"a file not there yet", "NEW.INI", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(c + "/JOV");
        std::filesystem::remove_all(c + "/THEIRS");
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\THEIRS");
        WriteFile(std::string("C:\\THEIRS\\") + k.file, "[OPTION]\r\nTheirs=1\r\n");
        ASSERT_EQ(::chmod((c + "/THEIRS/" + k.file).c_str(), 0664), 0);
        const std::string mine = std::string("C:\\JOV\\") + k.file;
        if (k.there) {
            WriteFile(mine, "[OPTION]\r\nSecret=mine\r\n");
            ASSERT_EQ(::chmod((c + "/JOV/" + k.file).c_str(), 0600), 0);
        }
        qrx::FileRewriteLock lock;
        ASSERT_TRUE(lock.Take(mine));
        ASSERT_EQ(::renameat2(AT_FDCWD, (c + "/JOV").c_str(), AT_FDCWD, (c + "/THEIRS").c_str(), RENAME_EXCHANGE), 0);
        std::string held;
        ASSERT_TRUE(lock.ReadHeld(held));
        EXPECT_EQ(held, k.there ? "[OPTION]\r\nSecret=mine\r\n" : "");
        EXPECT_TRUE(lock.Rewrite(held + "Added=1\r\n"));
        lock.Release();
        // The path C:\JOV now leads to their folder: as they left it.
        EXPECT_EQ(ReadFile(mine), "[OPTION]\r\nTheirs=1\r\n");
        const auto names = std::distance(std::filesystem::directory_iterator(c + "/JOV"), {});
        EXPECT_EQ(names, 1) << "a file was made in their folder";
        // The user's folder, now at C:\THEIRS, holds the rewrite.
        const std::string moved = std::string("C:\\THEIRS\\") + k.file;
        EXPECT_EQ(ReadFile(moved), held + "Added=1\r\n");
        struct stat st;
        ASSERT_EQ(::stat((c + "/THEIRS/" + k.file).c_str(), &st), 0);
        if (k.there) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

// A holder that keeps the lock longer than the wait but goes on putting new
// copies in place is writing, not hung: the waiter waits on, and a holder
// that writes nothing for the whole wait still makes it give up.
TEST_F(Profile, AHolderThatKeepsWritingIsWaitedFor) {
    qrx::SetRewriteLockWaitForTest(1500);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(started[0]);
        qrx::FileRewriteLock lock;
        if (!lock.Take(kFile)) _exit(1);
        if (::write(started[1], "s", 1) != 1) _exit(2);
        // New copies one after another for more than twice the wait, the
        // last one marked.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3200);
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!lock.Rewrite("[OPTION]\r\nRound=" + std::to_string(i) + "\r\n")) _exit(3);
        }
        if (!lock.Rewrite("[OPTION]\r\nLast=1\r\n")) _exit(3);
        _exit(0);
    }
    ::close(started[1]);
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    ::close(started[0]);
    const int runOut = qrx::RewriteLockWaitsRunOut();
    EXPECT_TRUE(qrx::WriteProfileString("OPTION", "After", "1", kFile));
    EXPECT_EQ(qrx::RewriteLockWaitsRunOut(), runOut);
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "Last", "", kFile), "1");
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "After", "", kFile), "1");
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Kept with nothing written: the wait runs out.
    qrx::SetRewriteLockWaitForTest(200);
    qrx::testing::LockKeptElsewhere kept(kFile);
    ASSERT_TRUE(kept.Kept());
    EXPECT_FALSE(qrx::WriteProfileString("OPTION", "After", "2", kFile));
    EXPECT_EQ(qrx::RewriteLockWaitsRunOut(), runOut + 1);
}

// A program waiting to rewrite a file holds no lock on it meanwhile: the
// file is not "in use" for a window that opens it to read.
TEST_F(Profile, AWaitingRewriterIsNoLockOnTheFile) {
    qrx::SetRewriteLockWaitForTest(600000);
    auto kept = std::make_unique<qrx::testing::LockKeptElsewhere>(kFile);
    ASSERT_TRUE(kept->Kept());
    bool took = false;
    std::thread waiter([&] {
        qrx::FileRewriteLock lock;
        took = lock.Take(kFile);
    });
    // Until the waiter has marked itself waiting (a read lock far past the
    // file's end that only a write lock there meets).
    const int fd = ::open(qrx::ToLinuxPath(kFile).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (;;) {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(qrx::kWholeFileLockEnd);
        fl.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
        if (fl.l_type != F_UNLCK) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    EXPECT_FALSE(qrx::IsFileLockedByOther(kFile));
    qrx::FileReadLock reader;
    EXPECT_TRUE(reader.Take(kFile));
    reader.Release();
    kept.reset();
    waiter.join();
    EXPECT_TRUE(took);
    qrx::SetRewriteLockWaitForTest(0);
}

// A missing file is made to be locked; a write that then fails or changes
// nothing leaves no file behind.
TEST_F(Profile, AMissingFileStaysMissingWhenNothingIsWritten) {
    const std::string ini = "C:\\NEW\\QRXWEB.INI";
    qrx::testing::MakeFolders("C:\\NEW");
    qrx::testing::MakeFolders(WorkFileOf(ini));  // no work file can be made
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool answer;
    } cases[] = {
        {"a key deleted", "Key", nullptr, true},
        {"a key written", "Key", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qrx::WriteProfileString("Option", c.key, c.value, ini), c.answer);
        EXPECT_FALSE(qrx::FileExists(ini));
    }
    ::rmdir(qrx::ToLinuxPath(WorkFileOf(ini)).c_str());
    EXPECT_EQ(NamesIn("C:\\NEW"), "");
}

}  // namespace

namespace {

// A settings file that is a symbolic link (the user keeps the real one
// elsewhere): a write goes through to the file it names and the link stays
// a link; the work file lies beside the real file and goes. Programs
// writing through the link and through the real name at once lock the
// same file and keep every key.
TEST_F(Profile, ASettingsFileThatIsALinkIsWrittenThroughIt) {
    const std::string real = "C:\\REAL\\QRXWEB.INI";
    const std::string link = "C:\\LINKS\\QRXWEB.INI";
    qrx::testing::MakeFolders("C:\\REAL");
    qrx::testing::MakeFolders("C:\\LINKS");
    qrx::testing::MakeFolders("C:\\LINKS\\HOP");
    const std::string realLinux = qrx::ToLinuxPath(real), linkLinux = qrx::ToLinuxPath(link);
    struct Case {
        const char* what;
        std::string points;  // what the link names
        bool realThere;
    } cases[] = {
        {"an absolute link", realLinux, true},
        {"a relative link", "../REAL/QRXWEB.INI", true},
        {"a link to a link", qrx::ToLinuxPath("C:\\LINKS\\HOP\\next"), true},
        {"a link to a file not there yet", realLinux, false},
    };
    ASSERT_EQ(::symlink(realLinux.c_str(), qrx::ToLinuxPath("C:\\LINKS\\HOP\\next").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(linkLinux.c_str());
        ::unlink(realLinux.c_str());
        if (c.realThere) WriteFile(real, "[Base]\r\nKept=1\r\n");
        ASSERT_EQ(::symlink(c.points.c_str(), linkLinux.c_str()), 0);
        EXPECT_TRUE(qrx::WriteProfileString("Option", "AutoSave", "30", link));
        struct stat st;
        ASSERT_EQ(::lstat(linkLinux.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", real), "30");
        EXPECT_EQ(qrx::GetProfileInt("Base", "Kept", 0, real), c.realThere ? 1 : 0);
        EXPECT_EQ(NamesIn("C:\\REAL"), "QRXWEB.INI ");
        EXPECT_TRUE(qrx::FindFiles("C:\\LINKS\\*.~wr").empty());
    }

    auto key = [](int p, int i) { return "P" + std::to_string(p) + "K" + std::to_string(i); };
    qrx::testing::AtOnce run;
    run.processes = 2;
    run.each = 100;
    run.write = [&](int p, int i) {
        return qrx::WriteProfileString("Option", key(p, i).c_str(), "1", p == 0 ? link : real);
    };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(size_t(run.processes), 0));
    int kept = 0;
    for (int p = 0; p < run.processes; ++p)
        for (int i = 0; i < run.each; ++i) kept += qrx::GetProfileInt("Option", key(p, i).c_str(), 0, real);
    EXPECT_EQ(kept, run.processes * run.each);
    struct stat st;
    ASSERT_EQ(::lstat(linkLinux.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
