// The mail hand-over: what the user's mail program is started with, the
// private copy of each attachment under the name the mail shows, and the
// recipient checks.
#include "platform/mail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/desktop_handlers.h"
#include "platform/files.h"
#include "platform/own_folders.h"
#include "platform/owner_mark.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class Mail : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::SetMailLauncherForTest([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return launchOk;
        });
    }
    void TearDown() override {
        qrx::SetMailLauncherForTest(nullptr);
        QrxTest::TearDown();
    }
    // The value after an option of the recorded argument vector.
    static std::string After(const std::vector<std::string>& argv, const std::string& option) {
        for (size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == option) return argv[i + 1];
        return "<none>";
    }
    std::vector<std::vector<std::string>> started;
    bool launchOk = true;
};

TEST_F(Mail, AddressesThatMayBeHandedToTheMailProgram) {
    struct Case {
        const char* address;
        bool plain;
    } cases[] = {
        {"taro@example.jp", true},
        {"t.yamada+site_1@mail.example.co.jp", true},
        {"o'neil@example.com", true},
        {"", false},
        {"taro", false},
        {"@example.jp", false},
        {"taro@", false},
        {"a@b@c", false},
        {"-x@example.jp", false},                       // an option of the program
        {"taro@example.jp?attach=/etc/passwd", false},  // a mailto header
        {"taro@example.jp&cc=x@y", false},
        {"taro @example.jp", false},
        {"taro@example.jp\n", false},
        {"taro@exa'mple.jp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::IsPlainMailAddress(c.address), c.plain) << c.address;
}

TEST_F(Mail, ArgumentVectorCarriesSubjectTextAttachmentsAndRecipient) {
    const auto argv = qrx::MailProgramArguments("taro@example.jp", "subject; $(x)", "line 1\nline 2", {"/a/b.wqd"});
    const std::vector<std::string> expected{"xdg-email",      "--utf8",   "--subject", "subject; $(x)",  "--body",
                                            "line 1\nline 2", "--attach", "/a/b.wqd",  "taro@example.jp"};
    EXPECT_EQ(argv, expected);
    // A recipient that is not a plain address is left for the user to type.
    const auto bare = qrx::MailProgramArguments("--help", "s", "t", {"/a"});
    EXPECT_EQ(bare.back(), "/a");
    EXPECT_EQ(qrx::MailProgramArguments("", "s", "t", {"/a"}).size(), 8u);
}

TEST_F(Mail, AttachmentIsCopiedUnderItsDisplayNameAndOutlivesTheCallersFile) {
    WriteFile("C:\\TEMP\\WQDS0000\\other name.wqd", "PACKAGE BYTES");
    qrx::MailDraft draft;
    draft.recipient = "taro@example.jp";
    draft.subject = qrx::SJ("[ポルナメール]書類");
    draft.text = qrx::SJ(" \n工事名:現場\n");
    draft.attachments.push_back({"C:\\TEMP\\WQDS0000\\other name.wqd", "ZU_DOC.WQD"});
    ASSERT_EQ(qrx::ComposeMail(draft), 0);
    ASSERT_EQ(started.size(), 1u);
    const auto& argv = started[0];
    EXPECT_EQ(After(argv, "--subject"), "[ポルナメール]書類");
    EXPECT_EQ(After(argv, "--body"), " \n工事名:現場\n");
    EXPECT_EQ(argv.back(), "taro@example.jp");

    const fs::path copy = After(argv, "--attach");
    EXPECT_EQ(copy.filename(), "ZU_DOC.WQD");
    EXPECT_EQ(copy.parent_path().parent_path(), fs::path(Root()) / "mail");
    // The caller deletes its file at once; the mail program reads later.
    ASSERT_TRUE(qrx::DeleteFileAt("C:\\TEMP\\WQDS0000\\other name.wqd"));
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(copy.string())), "PACKAGE BYTES");
}

// The mail folder keeps each mail's copies in a folder of their own, which
// the program marks as its own while it runs. The next mail takes only
// such a folder, once its program has ended and nothing in it has changed
// for a day (a mail program reads the attachments later); never a folder
// without the mark, whatever its name and age, nor one whose program runs,
// nor another user's, and never through a link, one at a folder's name or
// one in it.
TEST_F(Mail, TheCleanUpTakesOnlyOldFoldersItMarkedWhoseProgramHasEnded) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const fs::path mail = fs::path(Root()) / "mail", docs = fs::path(Root()) / "docs";
    fs::create_directories(docs);
    std::ofstream(docs / "thesis.odt") << "thesis";
    const auto file = [](const fs::path& p, const char* bytes) { std::ofstream(p) << bytes; };
    const auto mark = [&](const fs::path& folder) { file(folder / ".qrxowner", ""); };
    // Each laid out, then made two days old except where it says.
    const fs::path ended = mail / "111-1-0", unmarked = mail / "letters", holding = mail / "222-2-0",
                   fresh = mail / "333-3-0", running = mail / "444-4-0", others = mail / "555-5-0",
                   linked = mail / "666-6-0";
    fs::create_directories(ended);
    file(ended / "ZU_DOC.WQD", "sent");
    fs::create_symlink(docs / "thesis.odt", ended / "thesis.odt");
    mark(ended);
    fs::create_directories(unmarked);
    for (const char* f : {"letter.eml", "todo.txt", "keep.pdf"}) file(unmarked / f, "the user's own");
    fs::create_directories(holding / "sub");
    file(holding / "notes.txt", "the user's own");
    file(holding / "sub" / "x.txt", "the user's own");
    fs::create_directories(fresh);
    mark(fresh);
    file(fresh / "ZU_DOC.WQD", "sent today");
    fs::create_directories(running);
    file(running / "ZU_DOC.WQD", "being sent");
    const int held = qrx::MakeOwnerMark(qrx::ToWindowsPath(running.string()));
    ASSERT_GE(held, 0);
    fs::create_directories(others);
    mark(others);
    file(others / "ZU_DOC.WQD", "theirs");
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(docs, linked);
    mark(docs);
    const time_t then = ::time(nullptr) - 2 * 24 * 3600;
    const struct timespec old[2] = {{then, 0}, {then, 0}};
    for (const fs::path& dir : {ended, unmarked, holding, holding / "sub", fresh, running, others, docs, linked}) {
        if (fs::is_directory(fs::symlink_status(dir))) {
            for (const auto& e : fs::directory_iterator(dir)) {
                // Today's files: the user's letters, and a copy just made.
                if (dir == unmarked || (dir == fresh && e.path().filename() == "ZU_DOC.WQD")) continue;
                ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << e.path();
            }
        }
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << dir;
    }

    WriteFile("C:\\A.WQD", "x");
    qrx::MailDraft draft;
    draft.attachments.push_back({"C:\\A.WQD", "A.WQD"});
    ASSERT_EQ(qrx::ComposeMail(draft), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(ended)));
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((docs / "thesis.odt").string())), "thesis");
    for (const char* f : {"letter.eml", "todo.txt", "keep.pdf"})
        EXPECT_EQ(ReadFile(qrx::ToWindowsPath((unmarked / f).string())), "the user's own") << f;
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((holding / "notes.txt").string())), "the user's own");
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((holding / "sub" / "x.txt").string())), "the user's own");
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((fresh / "ZU_DOC.WQD").string())), "sent today");
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((running / "ZU_DOC.WQD").string())), "being sent");
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath((others / "ZU_DOC.WQD").string())), "theirs");
    EXPECT_TRUE(fs::is_symlink(linked));
    qrx::FileClose(held);
    // The new mail's folder is marked, and is this running program's.
    ASSERT_EQ(started.size(), 1u);
    const fs::path made = fs::path(After(started[0], "--attach")).parent_path();
    EXPECT_TRUE(fs::exists(made / ".qrxowner"));
    EXPECT_LT(qrx::TakeAbandonedMark(qrx::ToWindowsPath(made.string())), 0);
}

TEST_F(Mail, FailuresAreAnswered) {
    qrx::MailDraft draft;
    draft.subject = "s";
    EXPECT_EQ(qrx::ComposeMail(draft), -1) << "nothing to attach";
    draft.attachments.push_back({"C:\\NO\\SUCH.WQD", "ZU_DOC.WQD"});
    qrx::Failure why;
    EXPECT_EQ(qrx::ComposeMail(draft, &why), -2) << "an attachment that cannot be read";
    EXPECT_EQ(why.file, "C:\\NO\\SUCH.WQD");
    EXPECT_EQ(why.cause, qrx::Cause::MissingFolder);
    EXPECT_TRUE(started.empty());

    WriteFile("C:\\A.WQD", "x");
    draft.attachments = {{"C:\\A.WQD", "..\\..\\evil"}, {"C:\\A.WQD", "A.WQD"}, {"C:\\A.WQD", "A.WQD"}};
    launchOk = false;
    EXPECT_EQ(qrx::ComposeMail(draft), -3) << "no mail program";
    ASSERT_EQ(started.size(), 1u);
    // Display names never leave the mail's own folder, and two files of
    // one name both arrive.
    std::vector<fs::path> copies;
    for (size_t i = 0; i + 1 < started[0].size(); ++i)
        if (started[0][i] == "--attach") copies.emplace_back(started[0][i + 1]);
    ASSERT_EQ(copies.size(), 3u);
    for (const fs::path& c : copies) EXPECT_EQ(c.parent_path(), copies[0].parent_path());
    EXPECT_NE(copies[1], copies[2]);
}

// The environment entries the mail folder's places come from, set for a
// test and put back after it.
class PlacesFromTheEnvironment {
public:
    PlacesFromTheEnvironment() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            before_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~PlacesFromTheEnvironment() {
        for (const auto& [name, value] : before_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    // Empty: not set.
    static void Set(const char* name, const std::string& value) {
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"};
    std::vector<std::pair<const char*, std::optional<std::string>>> before_;
};

// In a data root a group shares, another member of the group may rename
// any entry of the root: a mail's attachment handed on through the root
// could be exchanged for the member's file between the hand-over and the
// mail program's read. So the attachments lie where nobody else may rename
// an entry on the way from "/": the root's mail folder when the root is
// the user's alone, else the user's own cache folder, else the user's
// runtime folder; where none is so, nothing is handed on and the cause is
// said. The member, trying each folder on the way, moves none of them.
TEST_F(Mail, WhatIsHandedOnLiesWhereNobodyElseMayRenameAnEntryOnItsWay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group and act as another user";
    const gid_t group = 4242;  // a group of no account's: nobody's private one
    const std::string outside = OutsideRoot(), cache = outside + "/cache", run = outside + "/run";
    PlacesFromTheEnvironment keep;
    WriteFile("C:\\A.WQD", "the user's document");
    qrx::MailDraft draft;
    draft.attachments = {{"C:\\A.WQD", "ZU_DOC.WQD"}};
    struct Case {
        const char* what;
        bool rootShared, cacheShared;
        bool runtime;       // XDG_RUNTIME_DIR set
        std::string where;  // the base the copies lie in; empty: none is handed on
        std::string cause;  // the folder said, when none is
    } cases[] = {
        {"a root of the user's alone", false, false, true, Root() + "/mail", ""},
        {"a root the group shares", true, false, true, cache + "/qrx/mail", ""},
        {"a root and a cache folder the group shares", true, true, true, run + "/qrx/mail", ""},
        {"nowhere nobody else may rename in", true, true, false, "", cache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        for (const std::string& f : {outside, cache, run}) {
            ASSERT_TRUE(fs::create_directories(f));
            ASSERT_EQ(::chmod(f.c_str(), 0700), 0);
        }
        for (const auto& [folder, shared] : {std::pair{Root(), c.rootShared}, std::pair{cache, c.cacheShared}}) {
            ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), shared ? group : ::getegid()), 0);
            ASSERT_EQ(::chmod(folder.c_str(), shared ? 02775 : 0700), 0);
        }
        // /tmp, where the test's folders lie, is sticky and open to all;
        // the member reaches the shared ones through the user's folders.
        ASSERT_EQ(::chmod(outside.c_str(), 0711), 0);
        PlacesFromTheEnvironment::Set("XDG_CACHE_HOME", cache);
        PlacesFromTheEnvironment::Set("XDG_RUNTIME_DIR", c.runtime ? run : "");
        fs::remove_all(Root() + "/mail");
        started.clear();
        qrx::Failure why;
        const int rc = qrx::ComposeMail(draft, &why);
        if (c.where.empty()) {
            EXPECT_EQ(rc, -2);
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(why.cause, qrx::Cause::OthersMayRename) << qrx::Cp932ToUtf8(qrx::FileWithCause(why));
            EXPECT_EQ(why.at, c.cause);
            EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(why)),
                      "（他のユーザも名前を付け替えられるフォルダを通ります：" + c.cause + "）");
            EXPECT_FALSE(fs::exists(Root() + "/mail"));
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(started.size(), 1u);
        const fs::path handed = After(started[0], "--attach");
        EXPECT_EQ(handed.parent_path().parent_path(), fs::path(c.where));
        EXPECT_EQ(qrx::testing::WhereOthersMayRename(handed.string()), "");
        // The member tries to move each folder on the way aside, as it would
        // to put its own in its place.
        std::string moved;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, group,
            [&] {
                std::string said;
                for (fs::path at = handed.parent_path(); at != at.root_path(); at = at.parent_path())
                    if (::rename(at.c_str(), (at.string() + ".aside").c_str()) == 0) said += at.string() + " ";
                return said;
            },
            moved));
        EXPECT_EQ(moved, "");
        EXPECT_EQ(qrx::testing::ReadLinuxFile(handed.string()), "the user's document");
    }
    ASSERT_EQ(::chmod(Root().c_str(), 0700), 0);
}

// A root a group shares, where another member made the root's mail folder
// a link to a folder of the user's elsewhere: nothing is removed there and
// no copy made; the mail goes out from the user's own cache folder. In a
// root of the user's alone the user's own link at the mail folder leads the
// copies, and the clean-up, where it points.
TEST_F(Mail, AnotherMembersLinkAtTheMailFolderLeadsNoCopyAndNoRemoval) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const fs::path elsewhere = fs::path(Root()) / "elsewhere", old = elsewhere / "old-folder";
    const std::string cache = OutsideRoot() + "/cache";
    PlacesFromTheEnvironment keep;
    PlacesFromTheEnvironment::Set("XDG_CACHE_HOME", cache);
    PlacesFromTheEnvironment::Set("XDG_RUNTIME_DIR", "");
    WriteFile("C:\\A.WQD", "x");
    qrx::MailDraft draft;
    draft.attachments = {{"C:\\A.WQD", "A.WQD"}};
    struct Case {
        const char* what;
        mode_t root;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"a shared root, another's link", 02775, uid_t(65534), false},
        {"a shared root, the user's own link", 02775, ::geteuid(), false},
        {"a root of the user's alone, the user's own link", 0700, ::geteuid(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(OutsideRoot());
        ASSERT_TRUE(fs::create_directories(cache));
        ASSERT_EQ(::chmod(Root().c_str(), c.root), 0);
        ASSERT_EQ(::chown(Root().c_str(), ::geteuid(), c.root == 0700 ? ::getegid() : 4242), 0);
        // A folder of an earlier mail's, its program ended two days ago.
        fs::create_directories(old);
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
        std::ofstream(old / ".qrxowner");
        fs::last_write_time(old / ".qrxowner", fs::file_time_type::clock::now() - std::chrono::hours(48));
        fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(48));
        const fs::path link = fs::path(Root()) / "mail";
        fs::remove(link);
        fs::create_directory_symlink(elsewhere, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        started.clear();
        ASSERT_EQ(qrx::ComposeMail(draft), 0);
        ASSERT_EQ(started.size(), 1u);
        const fs::path handed = After(started[0], "--attach");
        EXPECT_EQ(handed.parent_path().parent_path(), c.followed ? elsewhere : fs::path(cache) / "qrx" / "mail");
        EXPECT_EQ(fs::exists(old), !c.followed);
        fs::remove_all(elsewhere);
    }
    ASSERT_EQ(::chmod(Root().c_str(), 0700), 0);
}

namespace {
int g_stepReport = -1;
int g_stopAtStep = 0;  // the step the process stops at (1: the first)
int g_stepsSeen = 0;
// Every step of a mail folder's make (its listed folder made) and of a
// removal (the move away, each entry, the folder) comes by here: the one
// the test chose reports and waits to be killed there.
void StopAtTheChosenStep() {
    if (++g_stepsSeen != g_stopAtStep) return;
    char c = 's';
    if (::write(g_stepReport, &c, 1) != 1) _exit(1);
    for (;;) ::pause();
}
void StopAtRemoval(const char*) { StopAtTheChosenStep(); }
void StopAtMade(const char*) { StopAtTheChosenStep(); }

// Sets the folder's times, and those of all it holds, two days back.
void MakeOld(const fs::path& folder) {
    const time_t then = ::time(nullptr) - 2 * 24 * 3600;
    const struct timespec old[2] = {{then, 0}, {then, 0}};
    for (const auto& e : fs::recursive_directory_iterator(folder))
        ::utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, folder.c_str(), old, AT_SYMLINK_NOFOLLOW);
}
}  // namespace

// Every road that makes or removes a mail's folder, killed at each of its
// steps in turn: the clean-up of an old mail's folder (one an attachment's
// program unpacked an archive into), a new mail's folder made, and one
// given up when the mail program does not start. At every moment each
// folder there is marked under its own name or listed as its process's, so
// the next start's sweep and a later mail's clean-up take all of it: no
// folder stays for good.
TEST_F(Mail, AKillAtAnyStepOfAMailFoldersMakeOrRemovalLeavesNothingForGood) {
    const fs::path base = fs::path(Root()) / "mail";
    WriteFile("C:\\A.WQD", "x");
    qrx::MailDraft draft;
    draft.attachments = {{"C:\\A.WQD", "A.WQD"}, {"C:\\A.WQD", "B.WQD"}};
    struct Road {
        const char* what;
        bool launches;
        std::function<void()> before;
    } roads[] = {
        {"the clean-up of an old mail's folder", true,
         [&] {
             const fs::path old = base / "111-1-0";
             fs::create_directories(old / "unpacked" / "docs");
             std::ofstream(old / ".qrxowner");
             std::ofstream(old / "ZU_DOC.WQD") << "sent";
             std::ofstream(old / "unpacked" / "readme.txt") << "readme";
             std::ofstream(old / "unpacked" / "docs" / "a.txt") << "a";
             MakeOld(old);
         }},
        {"a new mail's folder", true, [] {}},
        {"a folder given up when the mail program does not start", false, [] {}},
    };
    const std::string lists = Root() + "/drive_c/TEMP/QRXOWN/QRXP";
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        bool finished = false;
        for (int step = 1; step < 60 && !finished; ++step) {
            SCOPED_TRACE(step);
            road.before();
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            launchOk = road.launches;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(report[0]);
                g_stepReport = report[1];
                g_stopAtStep = step;
                g_stepsSeen = 0;
                qrx::SetRemovalHookForTest(StopAtRemoval);
                qrx::SetWorkFileCreatedHookForTest(StopAtMade);
                qrx::ComposeMail(draft);
                _exit(0);
            }
            ASSERT_GT(child, 0);
            launchOk = true;
            ::close(report[1]);
            char c = 0;
            const bool stopped = ::read(report[0], &c, 1) == 1 && c == 's';
            ::close(report[0]);
            // What the kill leaves: each folder marked, or on the list.
            const std::string listed = qrx::testing::ReadLinuxFile(lists + std::to_string(child) + ".OWN");
            std::vector<std::string> neither;
            for (const auto& e : fs::directory_iterator(base))
                if (!fs::exists(e.path() / ".qrxowner") && listed.find(e.path().string() + "\n") == std::string::npos)
                    neither.push_back(e.path().filename().string());
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            finished = !stopped;
            if (finished) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            EXPECT_EQ(neither, std::vector<std::string>{}) << "a folder neither marked nor listed";
            // The next start's sweep takes what was listed; a later mail's
            // clean-up what is marked and old. Only this process's own stay.
            qrx::SweepDeadWorkFiles();
            for (const auto& e : fs::directory_iterator(base)) {
                EXPECT_TRUE(fs::exists(e.path() / ".qrxowner")) << e.path() << " left without its mark";
                MakeOld(e.path());
            }
            ASSERT_EQ(qrx::ComposeMail(draft), 0);
            for (const auto& e : fs::directory_iterator(base)) {
                const int mark = qrx::TakeAbandonedMark(qrx::ToWindowsPath(e.path().string()));
                EXPECT_LT(mark, 0) << e.path() << " is left for good";
                if (mark >= 0) qrx::FileClose(mark);
            }
        }
        EXPECT_TRUE(finished) << "the road never ended";
    }
}

TEST_F(Mail, WithoutAMailProgramOfTheDesktopNothingIsStarted) {
    WriteFile("C:\\A.WQD", "x");
    qrx::MailDraft draft;
    draft.attachments = {{"C:\\A.WQD", "A.WQD"}};
    qrx::SetMailProgramCheckForTest([] { return false; });
    EXPECT_EQ(qrx::ComposeMail(draft), -4);
    EXPECT_TRUE(started.empty());
    qrx::SetMailProgramCheckForTest([] { return true; });
    EXPECT_EQ(qrx::ComposeMail(draft), 0);
    EXPECT_EQ(started.size(), 1u);
    qrx::SetMailProgramCheckForTest(nullptr);
}

TEST_F(Mail, TheDesktopIsAskedForItsMailProgram) {
    // A desktop whose tools are stand-ins: the answer follows what the
    // desktop names for mailto addresses.
    const std::string bin = Root() + "/bin";
    std::filesystem::create_directories(bin);
    const char* oldPath = std::getenv("PATH");
    const std::string keep = oldPath ? oldPath : "";
    auto tool = [&](const char* name, const char* body) {
        const std::string f = bin + "/" + name;
        std::ofstream(f) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(f, std::filesystem::perms::owner_all);
    };
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    tool("xdg-email", "exit 0");
    tool("xdg-mime", "echo thunderbird.desktop");
    EXPECT_TRUE(qrx::MailProgramInstalled());
    tool("xdg-mime", "echo");
    EXPECT_FALSE(qrx::MailProgramInstalled());
    tool("xdg-mime", "exit 3");
    EXPECT_FALSE(qrx::MailProgramInstalled());
    tool("xdg-mime", "echo thunderbird.desktop");
    std::filesystem::remove(bin + "/xdg-email");
    ::setenv("PATH", bin.c_str(), 1);
    EXPECT_FALSE(qrx::MailProgramInstalled());

    // Web addresses: xdg-open and a program named for https or http.
    tool("xdg-open", "exit 0");
    tool("xdg-mime", "case \"$3\" in x-scheme-handler/http) echo firefox.desktop;; esac");
    EXPECT_TRUE(qrx::DesktopOpensWebAddresses());
    tool("xdg-mime", "exit 0");
    EXPECT_FALSE(qrx::DesktopOpensWebAddresses());
    tool("xdg-mime", "echo firefox.desktop");
    std::filesystem::remove(bin + "/xdg-open");
    EXPECT_FALSE(qrx::DesktopOpensWebAddresses());
    ::setenv("PATH", keep.c_str(), 1);
}

// Whether a hand-over program of this process is still there, a zombie
// not yet collected included.
bool HandOverProgramLeft() {
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == ::getpid() && line.compare(open + 1, close - open - 1, "xdg-email") == 0) return true;
    }
    return false;
}

// The hand-over program runs on after the mail is handed to it: when it
// ends with one of its own failures the caller is told, from the message
// loop, with its code; a success, or the exit of a mail program it ran in
// its place, is not a failure of the hand-over.
TEST_F(Mail, AHandOverThatFailsAfterItsStartIsTold) {
    const std::string bin = Root() + "/bin";
    fs::create_directories(bin);
    const char* oldPath = std::getenv("PATH");
    const std::string keep = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    qrx::SetMailLauncherForTest(nullptr);
    qrx::SetMailProgramCheckForTest([] { return true; });
    WriteFile("C:\\A.WQD", "x");
    qrx::MailDraft draft;
    draft.attachments = {{"C:\\A.WQD", "A.WQD"}};
    struct Case {
        const char* what;
        int exit;
        std::vector<int> told;
    } cases[] = {
        {"handed over", 0, {}},
        {"no tool for the desktop", 3, {3}},
        {"the hand-over failed", 4, {4}},
        {"a mail program it ran ended so", 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tool = bin + "/xdg-email";
        fs::remove(tool);
        std::ofstream(tool) << "#!/bin/sh\nexit " << c.exit << "\n";
        fs::permissions(tool, fs::perms::owner_all);
        std::vector<int> told;
        ASSERT_EQ(qrx::ComposeMail(draft, nullptr, [&](int code) { told.push_back(code); }), 0);
        // Collected from the loop, and told there at once.
        while (HandOverProgramLeft()) {
            qrx::PumpMessages();
            ::usleep(10000);
        }
        EXPECT_EQ(told, c.told);
    }
    qrx::SetMailProgramCheckForTest(nullptr);
    ::setenv("PATH", keep.c_str(), 1);
}

}  // namespace
