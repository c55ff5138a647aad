// The work-file list: a damaged line of it takes nothing, whether a start
// sweeps an ended process's list or the ending-signal handler reads its
// own; and an ending signal at the moment a work file is made waits until
// the file is listed, whichever thread of the process it reaches.
#include "platform/work_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class WorkFileList : public qrx::testing::QrxTest {
protected:
    // Runs body in a child process, which then ends with status 0; the
    // child's wait status, and its id into pid.
    static int InChild(const std::function<void()>& body, pid_t* pid = nullptr) {
        const pid_t child = ::fork();
        if (child == 0) {
            body();
            ::_exit(0);
        }
        if (pid) *pid = child;
        int status = -1;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return status;
    }
    static std::string ListOf(pid_t pid) { return "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(pid) + ".OWN"; }
};

// Another member exchanges the temporary folder's name with a folder of
// theirs, open to all, over and over, while work files are made in it
// before the folder is held: each is made in the folder judged the user's
// alone, or not at all, never in theirs.
TEST_F(WorkFileList, AWorkFileInTheTemporaryFolderNeverLandsInTheFolderAtItsNameNow) {
    const std::string c = Root() + "/drive_c";
    const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
    const std::string tempPath = temp.substr(0, temp.size() - 1);
    ASSERT_EQ(tempPath, c + "/TEMP");
    std::filesystem::create_directories(c + "/THEIRS");
    ASSERT_EQ(::chown((c + "/THEIRS").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((c + "/THEIRS").c_str(), 0777), 0);
    const int theirs = ::open((c + "/THEIRS").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(theirs, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const int dir = ::open(c.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load(std::memory_order_relaxed))
            if (::renameat2(dir, "TEMP", dir, "THEIRS", RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
        ::close(dir);
    });
    long made = 0, landed = 0;
    for (int i = 0; i < 3000; ++i) {
        // Not held yet, as at a start.
        qrx::LetGoFolderForWalks(tempPath);
        std::string work;
        const int fd = qrx::NewWorkFile("C:\\TEMP\\tmp", ".wqd", work);
        if (fd < 0) continue;
        ++made;
        const std::string name = work.substr(work.rfind('\\') + 1);
        struct stat st;
        if (::fstatat(theirs, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ++landed;
            ::unlinkat(theirs, name.c_str(), 0);
        }
        ::close(fd);
        qrx::DeleteWorkFile(work);
    }
    stop = true;
    swapper.join();
    ::close(theirs);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(made, 0);
    EXPECT_EQ(landed, 0) << "of " << made << " work files";
}

// Lines a torn write (a run of zeros) or a damaged disk may leave, none
// naming, as a whole, a file a list may take: the part before a NUL or the
// folder a step back leads to is never taken instead.
TEST_F(WorkFileList, ALineThatIsNotAPlainPathTakesNothing) {
    qrx::testing::MakeFolders("C:\\DOCS");
    qrx::testing::MakeFolders("C:\\TEMP\\SUB");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP"), docs = qrx::ToLinuxPath("C:\\DOCS");
    const std::string strange = docs + "/report\t.wqd.~cp", deleted = docs + "/report\x7F.wqd.~cp";
    const std::vector<std::string> kept = {docs + "/report.wqd",
                                           temp + "/another.wqd",
                                           temp + "/SUB/deep.wqd",
                                           docs + "/WQDC1/clip.tmp",
                                           strange,
                                           deleted};
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"a NUL before a copy's ending", docs + "/report.wqd" + '\0' + ".~cp"},
        {"a NUL before a clip folder's name", temp + '\0' + "/WQDC1"},
        {"a NUL after a file of the temporary folder", temp + "/another.wqd" + '\0' + ".x"},
        {"a NUL alone", std::string(1, '\0')},
        {"a tab in a work file's name", strange},
        {"a delete byte in a work file's name", deleted},
        {"a step back out of the temporary folder", temp + "/../DOCS/report.wqd"},
        {"a step back into the temporary folder", docs + "/../TEMP/another.wqd"},
        {"a step that stays", temp + "/./another.wqd"},
        {"an empty step", temp + "//another.wqd"},
        {"a relative path", "another.wqd"},
        {"a file below the temporary folder", temp + "/SUB/deep.wqd"},
        {"a clip folder outside the temporary folder", docs + "/WQDC1"},
        {"a line longer than a path", temp + "/" + std::string(5000, 'a')},
    };
    // One line of the list is whole and takes its file: the list was read.
    const std::string own = temp + "/own.tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : kept) {
            fs::create_directories(fs::path(f).parent_path());
            std::ofstream(f) << "kept";
        }
        std::ofstream(own) << "listed";
        // An ended process's list, swept at a start.
        WriteFile(ListOf(99999999), c.line + "\n" + own + "\n");
        qrx::SweepDeadWorkFiles();
        for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << "swept: " << f;
        EXPECT_FALSE(fs::exists(own));
        EXPECT_FALSE(qrx::FileExists(ListOf(99999999)));

        // This process's own list, read by the handler of an ending signal.
        std::ofstream(own) << "listed";
        const int status = InChild([&] {
            if (!qrx::ClaimWorkFileAt(own)) ::_exit(2);
            const int fd = ::open(qrx::ToLinuxPath(ListOf(::getpid())).c_str(), O_WRONLY | O_APPEND);
            const std::string more = c.line + "\n";
            if (fd < 0 || ::write(fd, more.data(), more.size()) != ssize_t(more.size())) ::_exit(3);
            qrx::DeleteOwnWorkFiles();
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << "taken at the end: " << f;
        EXPECT_FALSE(fs::exists(own));
    }
}

// A work file beside a target is made, put in place and removed in the
// folder it was made in, walked once: a folder renamed meanwhile (and
// another made at its name, holding a file of the work file's name) keeps
// no work file, whichever way the work file ends, the end at once of an
// ending signal's handler included, and the new folder is left alone.
TEST_F(WorkFileList, AWorkFileBesideATargetEndsInTheFolderItWasMadeIn) {
    qrx::testing::MakeFolders("C:\\DOCS");
    const std::string docs = qrx::ToLinuxPath("C:\\DOCS"), moved = docs + ".moved";
    const auto names = [](const std::string& folder) {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(folder)) all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    };
    using End = std::function<bool(const std::string& work, const std::string& win)>;
    struct Case {
        const char* what;
        bool windows;  // made and ended by the Windows names
        End end;
        std::vector<std::string> left;  // in the moved folder
    } cases[] = {
        {"put in place",
         false,
         [&](const std::string& w, const std::string&) { return qrx::ReplaceFileWithAt(w, docs + "/out.pdf"); },
         {"out.pdf"}},
        {"put in place by the Windows names",
         true,
         [](const std::string&, const std::string& w) { return qrx::ReplaceFileWith(w, "C:\\DOCS\\out.pdf"); },
         {"out.pdf"}},
        {"moved into place by the Windows names",
         true,
         [](const std::string&, const std::string& w) { return qrx::MoveFileTo(w, "C:\\DOCS\\out.pdf"); },
         {"out.pdf"}},
        {"removed", false, [](const std::string& w, const std::string&) { return qrx::DeleteWorkFileAt(w); }, {}},
        {"removed by the file layer",
         true,
         [](const std::string&, const std::string& w) { return qrx::DeleteFileAt(w); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(moved);
        const int status = InChild([&] {
            std::string work, win;
            const int fd = c.windows ? qrx::NewWorkFile("C:\\DOCS\\out.pdf", ".NEW", win)
                                     : qrx::NewWorkFileAt(docs + "/out.pdf", ".NEW", work);
            if (fd < 0 || ::write(fd, "new", 3) != 3 || ::close(fd) != 0) ::_exit(2);
            if (c.windows) work = qrx::ToLinuxPath(win);
            const std::string base = fs::path(work).filename();
            if (::rename(docs.c_str(), moved.c_str()) != 0) ::_exit(3);
            fs::create_directories(docs);
            std::ofstream(docs + "/" + base) << "another's";
            if (!c.end(work, win)) ::_exit(4);
            // Off the list once ended: nothing left for a sweep.
            if (qrx::IsListedWorkFileAt(work)) ::_exit(5);
            if (fs::exists(docs + "/out.pdf") || !fs::exists(docs + "/" + base)) ::_exit(6);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(names(moved), c.left);
        fs::remove_all(docs);
        fs::rename(moved, docs);
        fs::remove_all(docs);
        qrx::testing::MakeFolders("C:\\DOCS");
    }
    // The handler of an ending signal, at the end at once.
    fs::remove_all(moved);
    const int status = InChild([&] {
        std::string work;
        const int fd = qrx::NewWorkFileAt(docs + "/out.pdf", ".NEW", work);
        if (fd < 0 || ::close(fd) != 0) ::_exit(2);
        if (::rename(docs.c_str(), moved.c_str()) != 0) ::_exit(3);
        fs::create_directories(docs);
        std::ofstream(docs + "/" + fs::path(work).filename().string()) << "another's";
        qrx::DeleteOwnWorkFiles();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(names(moved), std::vector<std::string>{});
    EXPECT_EQ(names(docs).size(), 1u);
}

// A dead process's list takes a file outside the temporary folder only
// when the file's name is one that process made: the programs' work name
// carrying the list's own process id. A user's files whose names merely
// look like work names, another process's work files and the old forms
// without the number stay, whatever the list says.
TEST_F(WorkFileList, ADeadListTakesOutsideOnlyTheWorkNamesOfItsOwnProcess) {
    qrx::testing::MakeFolders("C:\\DOCS");
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string docs = qrx::ToLinuxPath("C:\\DOCS"), temp = qrx::ToLinuxPath("C:\\TEMP");
    constexpr pid_t kDead = 4242;
    const std::string part = "0123456789uv";
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {
        // A user's files of a look-alike name.
        {"archive.part01.rar", false},
        {"book.part01.pdf", false},
        {"backup.20240101.NEW", false},
        {"plan.~cp", false},
        {"~WQ1A2B.TMP", false},
        {"SSD00001001.WRK", false},
        {"got.wqd.partAb12Cd", false},
        // The number alone is no work name of the programs.
        {"QRXWEB.INI.4242.~wr", false},
        {"report.wqd.4242.NEW", false},
        // Another process's work file.
        {"QRXWEB.INI.4243." + part + ".~wr", false},
        {"QRXWEB.INI.24242." + part + ".~wr", false},
        {"QRXWEB.INI.04242." + part + ".~wr", false},
        // Not the programs' random part, or not their ending.
        {"QRXWEB.INI.4242.0123456789u.~wr", false},
        {"QRXWEB.INI.4242.0123456789uvw.~wr", false},
        {"QRXWEB.INI.4242.0123456789UV.~wr", false},
        {"QRXWEB.INI.4242.0123456789wz.~wr", false},
        {"report.wqd.4242." + part + ".doc", false},
        {"report.wqd.4242." + part, false},
        {".4242." + part + ".~wr", false},
        {"4242." + part + ".~wr", false},
        // This process's own, of every ending the programs use.
        {"QRXWEB.INI.4242." + part + ".~wr", true},
        {"report.wqd.4242." + part + ".~cp", true},
        {"out.pdf.4242." + part + ".NEW", true},
        {"got.wqd.4242." + part + ".part", true},
        {"~WQ.4242." + part + ".TMP", true},
        {"SSD.4242." + part + ".WRK", true},
        {"a.b.4242." + part + ".~cp", true},
    };
    std::string list;
    // Written by their exact names: two of them differ only in case.
    for (const Case& c : cases) {
        std::ofstream(docs + "/" + c.name) << "the user's";
        list += docs + "/" + c.name + "\n";
    }
    // In the temporary folder any listed file is the process's; of the web
    // clip's folders and the hand-out folders of attached files only its
    // own, under the first name or the one taken when that was taken.
    const struct {
        std::string name;
        bool taken;
    } folders[] = {
        {"WQDC4242", true},
        {"WQDA4242", true},
        {"WQDA4242." + part, true},
        {"WQDC4242." + part, true},
        {"WQDC4243", false},
        {"WQDA4243." + part, false},
        {"WQDA42420", false},
        {"WQDA4242" + part, false},
        {"WQDA4242." + part + "0", false},
        {"WQDA4242.0123456789UV", false},
        {"WQDA4242.", false},
        {"SUB4242", false},
    };
    for (const auto& f : folders) {
        fs::create_directories(temp + "/" + f.name);
        std::ofstream(temp + "/" + f.name + "/copy.txt") << "listed";
        list += temp + "/" + f.name + "\n";
    }
    for (const char* name : {"inside.wqd", "archive.part01.rar"}) std::ofstream(temp + "/" + name) << "listed";
    list += temp + "/inside.wqd\n" + temp + "/archive.part01.rar\n";
    WriteFile(ListOf(kDead), list);
    qrx::SweepDeadWorkFiles();
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(docs + "/" + c.name), c.taken) << c.name;
    EXPECT_FALSE(fs::exists(temp + "/inside.wqd"));
    EXPECT_FALSE(fs::exists(temp + "/archive.part01.rar"));
    for (const auto& f : folders) {
        EXPECT_EQ(!fs::exists(temp + "/" + f.name), f.taken) << f.name;
        if (!f.taken) {
            EXPECT_TRUE(fs::exists(temp + "/" + f.name + "/copy.txt")) << f.name;
        }
    }
    EXPECT_FALSE(qrx::FileExists(ListOf(kDead)));

    // A list whose name carries no number takes nothing outside.
    const std::string own = "QRXWEB.INI.4242." + part + ".~wr";
    std::ofstream(docs + "/" + own) << "the user's";
    WriteFile("C:\\TEMP\\inside.wqd", "listed");
    WriteFile("C:\\TEMP\\QRXOWN\\QRXPX.OWN", docs + "/" + own + "\n" + temp + "/inside.wqd\n");
    qrx::SweepDeadWorkFiles();
    EXPECT_TRUE(fs::exists(docs + "/" + own));
    EXPECT_FALSE(fs::exists(temp + "/inside.wqd"));
}

// A new work file is made exclusively and never through a link: whatever
// sits at the name it would take (a link to a file, a link to nowhere, a
// folder, a file) is left as it is and the name gives way to another; one
// every name of which is taken is not made at all. Its name carries the
// process id and a part from the random source, and it is listed.
TEST_F(WorkFileList, ANewWorkFileNeverGoesThroughWhatIsAtItsName) {
    qrx::testing::MakeFolders("C:\\SHARED");
    qrx::testing::MakeFolders("C:\\ELSEWHERE");
    const std::string target = "C:\\SHARED\\out.pdf";
    const std::string victim = qrx::ToLinuxPath("C:\\ELSEWHERE\\victim.txt");
    const std::string nowhere = qrx::ToLinuxPath("C:\\ELSEWHERE") + "/made-through-a-link";
    const std::string planted = qrx::ToLinuxPath(qrx::WorkNameFor(target, ".NEW", "plantedpart0"));
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a file elsewhere", [&] { fs::create_symlink(victim, planted); }},
        {"a link to no file yet", [&] { fs::create_symlink(nowhere, planted); }},
        {"a folder", [&] { fs::create_directory(planted); }},
        {"a file", [&] { std::ofstream(planted) << "another's"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\ELSEWHERE\\victim.txt", "the victim's bytes");
        c.plant();
        struct stat before;
        ASSERT_EQ(::lstat(planted.c_str(), &before), 0);
        qrx::SetWorkNamePartsForTest({"plantedpart0", "freshpart000"});
        std::string made;
        const int fd = qrx::NewWorkFile(target, ".NEW", made);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(made, qrx::WorkNameFor(target, ".NEW", "freshpart000"));
        ASSERT_EQ(::write(fd, "new", 3), 3);
        struct stat st, byName;
        ASSERT_EQ(::fstat(fd, &st), 0);
        ASSERT_EQ(::lstat(qrx::ToLinuxPath(made).c_str(), &byName), 0);
        EXPECT_TRUE(S_ISREG(byName.st_mode));
        EXPECT_TRUE(st.st_ino == byName.st_ino && st.st_dev == byName.st_dev);
        EXPECT_TRUE(qrx::IsListedWorkFileAt(qrx::ToLinuxPath(made)));
        ::close(fd);
        // What was planted is as it was, and nothing went through it.
        struct stat after;
        ASSERT_EQ(::lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadFile("C:\\ELSEWHERE\\victim.txt"), "the victim's bytes");
        EXPECT_FALSE(fs::exists(nowhere));

        // Every name taken: nothing is made, and errno says why.
        qrx::SetWorkNamePartsForTest({"plantedpart0"});
        std::string none;
        errno = 0;
        EXPECT_EQ(qrx::NewWorkFile(target, ".NEW", none), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(none.empty());
        EXPECT_FALSE(qrx::WorkFileListFailed());
        EXPECT_EQ(ReadFile("C:\\ELSEWHERE\\victim.txt"), "the victim's bytes");
        EXPECT_FALSE(fs::exists(nowhere));
        qrx::SetWorkNamePartsForTest({});
        qrx::DeleteFileAt(made);
        fs::remove_all(planted);
    }
    // From the random source: a name of its own each time, never guessed.
    std::string a, b;
    const int fa = qrx::NewWorkFile(target, ".~wr", a), fb = qrx::NewWorkFile(target, ".~wr", b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ::close(fa);
    ::close(fb);
    EXPECT_NE(a, b);
    for (const std::string& made : {a, b}) {
        const std::string head = target + "." + std::to_string(::getpid()) + ".";
        ASSERT_EQ(made.rfind(head, 0), 0u) << made;
        const std::string rest = made.substr(head.size());
        EXPECT_EQ(rest.size(), 12u + 4u) << made;
        EXPECT_EQ(rest.substr(12), ".~wr");
        EXPECT_EQ(rest.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), 12u) << made;
        qrx::DeleteFileAt(made);
    }
}

// The lists lie in a folder of the user's alone. One that is a link, or
// another user's, could hold lists planted there: no sweep reads them, and
// no work file is made while the list cannot be kept there.
TEST_F(WorkFileList, ListsInAFolderThatIsNotTheUsersAloneAreNeitherReadNorWritten) {
    qrx::testing::MakeFolders("C:\\TEMP");
    qrx::testing::MakeFolders("C:\\DOCS");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP"), lists = temp + "/QRXOWN";
    const std::string other = qrx::ToLinuxPath("C:\\PLANTED");
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a folder elsewhere",
         [&] {
             fs::create_directories(other);
             fs::create_directory_symlink(other, lists);
         }},
        {"another user's folder",
         [&] {
             fs::create_directories(lists);
             ASSERT_EQ(::chown(lists.c_str(), 12345, 12345), 0);
         }},
        {"a folder others may write",
         [&] {
             fs::create_directories(lists);
             ASSERT_EQ(::chown(lists.c_str(), ::geteuid(), ::getegid()), 0);
             ASSERT_EQ(::chmod(lists.c_str(), 0777), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const std::string real = fs::is_symlink(lists) ? other : lists;
        WriteFile("C:\\TEMP\\inside.wqd", "a running program's");
        std::ofstream(real + "/QRXP4242.OWN") << temp << "/inside.wqd\n";
        qrx::SweepDeadWorkFiles();
        EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\inside.wqd"));
        std::string made;
        const int fd = qrx::NewWorkFile("C:\\DOCS\\a.ini", ".~wr", made);
        if (fd >= 0) {
            // Made: the folder is the user's alone now, and holds the list.
            ::close(fd);
            struct stat st;
            ASSERT_EQ(::lstat(lists.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) << c.what;
            qrx::DeleteFileAt(made);
        } else {
            EXPECT_TRUE(qrx::WorkFileListFailed());
            EXPECT_TRUE(qrx::FindFiles("C:\\DOCS\\a.ini.*").empty());
        }
        fs::remove_all(lists);
        fs::remove_all(other);
    }
}

// Whether the main thread's own pending signals hold sig: another thread
// handed it over.
bool PendingOnTheMainThread(int sig) {
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

bool g_waitForTheHandOver = false;

// The moment between the make and the list: a logout comes.
void SignalAtTheMake(const char*) {
    ::kill(::getpid(), SIGTERM);
    if (!g_waitForTheHandOver) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PendingOnTheMainThread(SIGTERM) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A signal for the process, sent while a work file is made and not yet
// listed: it waits, and the handler then finds the file listed and takes
// it. With another thread running (the toolkit runs several under a
// display) the signal reaches that thread, which hands it to the main one.
TEST_F(WorkFileList, AnEndingSignalAtTheMakeOfAWorkFileWaitsUntilItIsListed) {
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string made = qrx::ToLinuxPath("C:\\TEMP\\ZU_DOC0001.WQD");
    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread runs" : "the main thread alone");
        pid_t ended = 0;
        const int status = InChild(
            [&] {
                if (otherThread) {
                    // It waits for ever, taking no signal of its own accord.
                    std::thread([] {
                        for (;;) ::pause();
                    }).detach();
                }
                g_waitForTheHandOver = otherThread;
                qrx::SetWorkFileCreatedHookForTest(SignalAtTheMake);
                qrx::MakeWorkFile("C:\\TEMP\\ZU_DOC0001.WQD");
                ::_exit(1);  // never here: the signal ended it
            },
            &ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(qrx::FileExists(ListOf(ended)));
        std::remove(made.c_str());
    }
}

// Killed outright the moment a work file exists (no mask holds a kill):
// its list names it already, beside a target as in the temporary folder,
// and the next start takes it.
void KillAtTheMake(const char*) { ::kill(::getpid(), SIGKILL); }

TEST_F(WorkFileList, AWorkFileKilledAtItsMakeIsListedAlready) {
    qrx::testing::MakeFolders("C:\\TEMP");
    qrx::testing::MakeFolders("C:\\DOCS");
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"beside a target",
         [] {
             std::string made;
             qrx::NewWorkFile("C:\\DOCS\\out.pdf", ".NEW", made);
         }},
        {"in the temporary folder", [] { qrx::MakeWorkFile("C:\\TEMP\\ZU_DOC0001.WQD"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t killed = 0;
        const int status = InChild(
            [&] {
                qrx::SetWorkFileCreatedHookForTest(KillAtTheMake);
                c.make();
            },
            &killed);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::string> left;
        for (const char* folder : {"C:\\DOCS", "C:\\TEMP"})
            for (const auto& e : fs::directory_iterator(qrx::ToLinuxPath(folder)))
                if (e.is_regular_file()) left.push_back(e.path().string());
        ASSERT_EQ(left.size(), 1u);
        std::ifstream in(qrx::ToLinuxPath(ListOf(killed)));
        const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(list, left[0] + "\n");
        EXPECT_EQ(qrx::SweepDeadWorkFiles(), 1);
        EXPECT_FALSE(fs::exists(left[0]));
    }
}

}  // namespace
