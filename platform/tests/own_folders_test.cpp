// The temporary folder and its lists' folder are the user's alone, judged
// by ownership and mode bits: where C:\TEMP is another's folder or link,
// the user's own lies beside it; one that is open to others, or another's
// where the user's own should be, is refused, no work file is made or swept
// there, and what the program says names the folder and why. A clean-up
// never follows a link, and a file written in the temporary folder never
// goes through one.
#include "platform/own_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/as_user.h"
#include "testing/file_listing.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::SJ;

// A user the tests make foreign things of.
constexpr uid_t kOther = 65534;

class OwnFolders : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        temp_ = Root() + "/drive_c/TEMP";
        fs::create_directories(Root() + "/drive_c/JOV");
    }
    // Another user's: only root can make that here.
    static void Foreign(const std::string& path) {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
        ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static mode_t ModeOf(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
    std::string temp_;
};

// A folder that cannot be made is said with what on its way keeps it from
// being made; one merely not there says nothing more.
TEST_F(OwnFolders, AFolderThatCannotBeMadeSaysWhatStandsOnItsWay) {
    const std::string gone = Root() + "/gone", file = Root() + "/file", shut = Root() + "/shut";
    std::ofstream(file) << "x";
    fs::create_directories(shut);
    struct Case {
        const char* what;
        std::string folder;
        std::string cause;  // after the path
        bool asOther;       // asked as another user (root enters any folder)
    } cases[] = {
        {"not there", Root() + "/new", "", false},
        {"a folder missing on its way", gone + "/TEMP", "（フォルダがありません：" + gone + "）", false},
        {"a file where a folder must be", file + "/TEMP", "（フォルダではありません：" + file + "）", false},
        {"a folder on its way the user may not enter", shut + "/TEMP",
         "（フォルダの読み取りが許可されていません：" + shut + "）", true},
    };
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(shut.c_str(), 0000), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = [&] {
            return qrx::Cp932ToUtf8(qrx::FolderFaultText(qrx::FolderFault::CannotMake, SJ("一時フォルダ"), c.folder));
        };
        std::string got;
        if (!c.asOther) {
            got = text();
        } else {
            if (::geteuid() != 0) continue;
            ASSERT_TRUE(qrx::testing::RunAsUser(qrx::testing::kNobody, qrx::testing::kNobody, text, got)) << got;
        }
        EXPECT_EQ(got, "一時フォルダを作成できません。\n" + c.folder + c.cause);
    }
    ASSERT_EQ(::chmod(shut.c_str(), 0755), 0);
}

// Each kind of temporary folder that is not the user's alone. Nothing is
// made or swept in it (nor where a link leads), every write fails, and the
// write's message, like the cause asked for, says which folder and why.
TEST_F(OwnFolders, ATemporaryFolderNotTheUsersAloneIsRefusedWithItsCause) {
    const std::string mine = Root() + "/mine";  // a folder of the user's own elsewhere
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* cause;
        std::string faulty;
    } cases[] = {
        {"a link of the user's own to another user's folder",
         [&] {
             ASSERT_NO_FATAL_FAILURE(Foreign(mine));
             ASSERT_EQ(::symlink(mine.c_str(), temp_.c_str()), 0);
         },
         "一時フォルダが他のユーザのフォルダのため使えません。", temp_},
        {"a folder of the user's own that others may write",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 0777), 0);
         },
         "一時フォルダに他のユーザも書き込めるため使えません。", temp_},
        {"a sticky folder open to all, as /tmp is",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 01777), 0);
         },
         "一時フォルダに他のユーザも書き込めるため使えません。", temp_},
        {"a group's folder",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 02775), 0);
         },
         "一時フォルダに他のユーザも書き込めるため使えません。", temp_},
        {"a file", [&] { std::ofstream(temp_) << "x"; }, "一時フォルダがフォルダではないため使えません。", temp_},
        {"the lists' folder another user's link",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(mine.c_str(), (temp_ + "/QRXOWN").c_str()), 0);
             Foreign(temp_ + "/QRXOWN");
         },
         "一時フォルダの作業ファイル一覧のフォルダが他のユーザのリンクのため使えません。", temp_ + "/QRXOWN"},
        {"the lists' folder a link of the user's own, as the program never makes it",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(mine.c_str(), (temp_ + "/QRXOWN").c_str()), 0);
         },
         "一時フォルダの作業ファイル一覧のフォルダがリンクのため使えません。", temp_ + "/QRXOWN"},
        {"the lists' folder another user's, open to all",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::mkdir((temp_ + "/QRXOWN").c_str(), 0700), 0);
             ASSERT_EQ(::chmod((temp_ + "/QRXOWN").c_str(), 0777), 0);
             Foreign(temp_ + "/QRXOWN");
         },
         "一時フォルダの作業ファイル一覧のフォルダが他のユーザのフォルダのため使えません。", temp_ + "/QRXOWN"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(mine + "/QRXOWN");
        ASSERT_EQ(::chmod((mine + "/QRXOWN").c_str(), 0700), 0);
        // A list in the place a link leads to, naming a file there.
        std::ofstream(mine + "/kept.wqd") << "the user's";
        std::ofstream(mine + "/QRXOWN/QRXP4242.OWN") << mine << "/kept.wqd\n";
        ASSERT_NO_FATAL_FAILURE(c.plant());
        if (::testing::Test::IsSkipped()) return;

        const std::string cause = SJ(c.cause) + "\n" + c.faulty;
        EXPECT_EQ(qrx::TempFolderFaultText(), cause);
        EXPECT_FALSE(qrx::TempFolderIsUsersAlone());
        qrx::SweepDeadWorkFiles();
        EXPECT_EQ(Slurp(mine + "/kept.wqd"), "the user's");
        std::string made;
        EXPECT_LT(qrx::NewWorkFile("C:\\JOV\\QRXWEB.INI", ".~wr", made), 0);
        EXPECT_TRUE(qrx::WorkFileListFailed());
        {
            qrx::testing::MessageBoxRecorder boxes;
            {
                qrx::StartRunForTest();
                qrx::WriteOperation op(0, "qrxweb");
                EXPECT_FALSE(qrx::WriteProfileString("Inst", "Ver", "1", "C:\\JOV\\QRXWEB.INI"));
            }
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text,
                      SJ("設定ファイルに書き込めませんでした。") + "\nC:\\JOV\\QRXWEB.INI\n\n" + cause);
        }
        EXPECT_FALSE(fs::exists(Root() + "/drive_c/JOV/QRXWEB.INI"));
        // As it was planted: nothing made in it, nothing taken away.
        EXPECT_EQ(Slurp(mine + "/QRXOWN/QRXP4242.OWN"), mine + "/kept.wqd\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(mine + "/QRXOWN"), fs::directory_iterator()), 1);
        fs::remove_all(temp_);
        fs::remove_all(mine);
    }
}

// A data root a team shares: what lies at C:\TEMP chooses the user's
// temporary folder, once for each root. Another user's folder or link there
// leaves the user one of their own beside it, made and checked as C:\TEMP
// is; nothing is made, changed or swept where another's things lie.
TEST_F(OwnFolders, AnotherUsersTemporaryFolderLeavesTheUserOneOfTheirOwnBesideIt) {
    const std::string uid = std::to_string(::geteuid());
    // Another's folder with what a program of theirs leaves: a list of a
    // process that has ended, the file it names, an old working folder.
    const auto theirs = [](const std::string& folder, mode_t mode) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        fs::create_directories(folder + "/QRXOWN");
        fs::create_directories(folder + "/WQDS0001");
        std::ofstream(folder + "/tmpAbc123.wqd") << "theirs";
        std::ofstream(folder + "/WQDS0001/zutemp.jpg") << "theirs";
        std::ofstream(folder + "/QRXOWN/QRXP4242.OWN") << folder << "/tmpAbc123.wqd\n";
        for (const auto& e : fs::recursive_directory_iterator(folder))
            ASSERT_NO_FATAL_FAILURE(Foreign(e.path().string()));
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        Foreign(folder);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& temp, const std::string& mine)> plant;
        bool besideIt;      // the user's is C:\TEMP.<uid>
        const char* cause;  // empty: it is used
    } cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, false, ""},
        {"a folder of the user's own",
         [](const std::string& temp, const std::string&) { ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0); }, false, ""},
        {"another user's folder", [&](const std::string& temp, const std::string&) { theirs(temp, 0700); }, true, ""},
        {"a group's folder of the user's own, as an older program left it",
         [](const std::string& temp, const std::string&) {
             ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp.c_str(), 02775), 0);
         },
         false, "一時フォルダに他のユーザも書き込めるため使えません。"},
        {"another user's group folder", [&](const std::string& temp, const std::string&) { theirs(temp, 02775); }, true,
         ""},
        {"another user's link to a folder of the user's",
         [](const std::string& temp, const std::string& mine) {
             ASSERT_EQ(::symlink(mine.c_str(), temp.c_str()), 0);
             Foreign(temp);
         },
         true, ""},
        {"another user's folder, and another's at the user's own name beside it",
         [&](const std::string& temp, const std::string&) {
             theirs(temp, 0700);
             theirs(temp + "." + std::to_string(::geteuid()), 0700);
         },
         true, "一時フォルダが他のユーザのフォルダのため使えません。"},
    };
    // Each case in a root of its own, as a process meets one; the choice
    // of one root must not stay with the next.
    struct RootGuard {
        std::string restore;
        ~RootGuard() { ::setenv("QRX_ROOT", restore.c_str(), 1); }
    } guard{Root()};
    int n = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = Root() + "/team" + std::to_string(++n);
        ::setenv("QRX_ROOT", root.c_str(), 1);
        fs::create_directories(root + "/drive_c/JOV");
        const std::string temp = root + "/drive_c/TEMP", mine = root + "/mine";
        fs::create_directories(mine + "/QRXOWN");
        ASSERT_EQ(::chmod((mine + "/QRXOWN").c_str(), 0700), 0);
        std::ofstream(mine + "/kept.wqd") << "the user's";
        std::ofstream(mine + "/QRXOWN/QRXP4242.OWN") << mine << "/kept.wqd\n";
        ASSERT_NO_FATAL_FAILURE(c.plant(temp, mine));
        if (IsSkipped() || HasFatalFailure()) return;

        const std::string name = c.besideIt ? "C:\\TEMP." + uid + "\\" : std::string("C:\\TEMP\\");
        const std::string chosen = c.besideIt ? temp + "." + uid : temp;
        const bool used = *c.cause == '\0';
        // Where nothing may change: all but the folder used and the
        // settings' folder, where a work file is made.
        std::vector<std::string> leaveOut{"drive_c/JOV"};
        if (used) leaveOut.push_back(chosen.substr(root.size() + 1));
        const qrx::testing::FolderListing before = qrx::testing::ListFolder(root, leaveOut, false);

        EXPECT_EQ(qrx::TempFolder(), name);
        EXPECT_EQ(qrx::TempFolderFaultText(), used ? std::string() : SJ(c.cause) + "\n" + chosen);
        EXPECT_EQ(qrx::TempFolderIsUsersAlone(), used);
        qrx::SweepDeadWorkFiles();
        std::string made;
        const int fd = qrx::NewWorkFile("C:\\JOV\\QRXWEB.INI", ".~wr", made);
        if (used) {
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(fs::exists(chosen + "/QRXOWN/QRXP" + std::to_string(::getpid()) + ".OWN"));
            ::close(fd);
            qrx::DeleteFileAt(made);
            struct stat st;
            ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
        } else {
            EXPECT_LT(fd, 0);
        }
        EXPECT_EQ(qrx::testing::ListingChanges(before, qrx::testing::ListFolder(root, leaveOut, false)), "");
    }
    // Set by hand, the temporary folder is that one, whatever lies at C:\TEMP.
    qrx::SetTempFolder("D:\\T");
    EXPECT_EQ(qrx::TempFolder(), "D:\\T\\");
    EXPECT_EQ(qrx::TempFolderFaultText(), "");
    qrx::SetTempFolder("");
    EXPECT_EQ(qrx::TempFolderName(), "C:\\TEMP." + uid + "\\");

    // Nothing at C:\TEMP chooses nothing yet: another member who makes it
    // first owns it.
    const std::string root = Root() + "/team" + std::to_string(++n);
    ::setenv("QRX_ROOT", root.c_str(), 1);
    EXPECT_EQ(qrx::TempFolderName(), "C:\\TEMP\\");
    theirs(root + "/drive_c/TEMP", 0700);
    EXPECT_EQ(qrx::TempFolder(), "C:\\TEMP." + uid + "\\");
    EXPECT_EQ(qrx::TempFolderFaultText(), "");
}

// What may be used: a folder the program makes (0700 whatever the umask),
// one of the user's own others may read (kept to the user from then on),
// and the user's own link to a folder of the user's alone.
TEST_F(OwnFolders, ATemporaryFolderOfTheUsersAloneIsTakenAndKeptSo) {
    const mode_t before = ::umask(002);
    EXPECT_EQ(qrx::TempFolder(), "C:\\TEMP\\");
    ::umask(before);
    EXPECT_EQ(ModeOf(temp_), 0700u);
    EXPECT_EQ(qrx::TempFolderFaultText(), "");
    std::string made;
    int fd = qrx::NewWorkFile("C:\\JOV\\A.INI", ".~wr", made);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(temp_ + "/QRXOWN"), 0700u);
    qrx::DeleteFileAt(made);
    fs::remove_all(temp_);

    ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(temp_.c_str(), 0755), 0);
    EXPECT_TRUE(qrx::TempFolderIsUsersAlone());
    EXPECT_EQ(ModeOf(temp_), 0700u);
    fs::remove_all(temp_);

    const std::string elsewhere = Root() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), temp_.c_str()), 0);
    fd = qrx::NewWorkFile("C:\\JOV\\A.INI", ".~wr", made);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_directory(elsewhere + "/QRXOWN"));
    qrx::DeleteFileAt(made);
}

// A working folder emptied by a clean-up: the links in it go as links, a
// link at its name stays, and another user's folder is left; what any link
// leads to is never touched.
TEST_F(OwnFolders, AFolderIsEmptiedNeverThroughALink) {
    const std::string docs = Root() + "/docs";
    fs::create_directories(docs + "/sub");
    std::ofstream(docs + "/thesis.odt") << "thesis";
    std::ofstream(docs + "/sub/photo.jpg") << "photo";
    const std::string work = Root() + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    std::ofstream(work + "/own.tmp") << "own";
    ASSERT_EQ(::symlink((docs + "/thesis.odt").c_str(), (work + "/NOTE.TXT").c_str()), 0);
    ASSERT_EQ(::symlink((docs + "/sub").c_str(), (work + "/PICS").c_str()), 0);
    EXPECT_TRUE(qrx::EmptyAndRemoveOwnFolder(work));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));

    const std::string linked = Root() + "/linked";
    ASSERT_EQ(::symlink(docs.c_str(), linked.c_str()), 0);
    EXPECT_FALSE(qrx::EmptyAndRemoveOwnFolder(linked));
    EXPECT_TRUE(fs::is_symlink(linked));

    const std::string others = Root() + "/others";
    ASSERT_EQ(::mkdir(others.c_str(), 0777), 0);
    std::ofstream(others + "/theirs.txt") << "theirs";
    ASSERT_NO_FATAL_FAILURE(Foreign(others));
    if (IsSkipped()) return;
    EXPECT_FALSE(qrx::EmptyAndRemoveOwnFolder(others));
    EXPECT_EQ(Slurp(others + "/theirs.txt"), "theirs");

    EXPECT_EQ(Slurp(docs + "/thesis.odt"), "thesis");
    EXPECT_EQ(Slurp(docs + "/sub/photo.jpg"), "photo");
}

// A folder the program removes goes with all it holds, whatever a program
// of the user's unpacked into it: folders in folders, some made read-only,
// links (removed as links, what they lead to kept), a pipe. What is not the
// program's to remove keeps the folder there, and stays as it is: another's
// folder in it, a file system mounted in it, and a tree deeper than any
// archive makes.
TEST_F(OwnFolders, AFolderGoesWithAllItHoldsNeverThroughALinkNorIntoAMount) {
    const std::string docs = Root() + "/docs", work = Root() + "/work";
    const auto file = [](const std::string& path, const char* bytes) { std::ofstream(path) << bytes; };
    struct Case {
        const char* what;
        std::function<void()> layOut;  // in work, made before
        bool gone;
        std::function<void()> check;  // what must stay
        bool needsRoot;
    } cases[] = {
        {"folders in folders, some read-only",
         [&] {
             fs::create_directories(work + "/a/b/c");
             file(work + "/a/b/c/deep.txt", "x");
             file(work + "/a/x.txt", "x");
             fs::create_directories(work + "/d");
             fs::create_directories(work + "/ro/in");
             file(work + "/ro/in/f.txt", "x");
             ASSERT_EQ(::chmod((work + "/ro/in/f.txt").c_str(), 0400), 0);
             ASSERT_EQ(::chmod((work + "/ro/in").c_str(), 0500), 0);
             ASSERT_EQ(::chmod((work + "/ro").c_str(), 0500), 0);
         },
         true, [] {}, false},
        {"links in a folder in it",
         [&] {
             fs::create_directories(work + "/sub");
             fs::create_directory_symlink(docs, work + "/sub/DOCS");
             fs::create_symlink(docs + "/thesis.odt", work + "/sub/NOTE");
             fs::create_directory_symlink(docs, work + "/DOCS");
         },
         true,
         [&] {
             EXPECT_EQ(Slurp(docs + "/thesis.odt"), "thesis");
             EXPECT_EQ(Slurp(docs + "/sub/photo.jpg"), "photo");
         },
         false},
        {"a pipe in a folder in it",
         [&] {
             fs::create_directories(work + "/sub");
             ASSERT_EQ(::mkfifo((work + "/sub/pipe").c_str(), 0600), 0);
         },
         true, [] {}, false},
        {"a tree deeper than any archive's",
         [&] {
             std::string at = work;
             for (int level = 0; level < 40; ++level) at += "/l";
             fs::create_directories(at);
             file(at + "/bottom.txt", "bottom");
         },
         false,
         [&] {
             std::string at = work;
             for (int level = 0; level < 40; ++level) at += "/l";
             EXPECT_EQ(Slurp(at + "/bottom.txt"), "bottom");
         },
         false},
        {"another's folder in it",
         [&] {
             fs::create_directories(work + "/sub/theirs");
             file(work + "/sub/theirs/theirs.txt", "theirs");
             file(work + "/sub/mine.txt", "mine");
             ASSERT_EQ(::chown((work + "/sub/theirs").c_str(), kOther, kOther), 0);
         },
         false,
         [&] {
             EXPECT_EQ(Slurp(work + "/sub/theirs/theirs.txt"), "theirs");
             EXPECT_FALSE(fs::exists(work + "/sub/mine.txt"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        fs::remove_all(docs);
        fs::create_directories(docs + "/sub");
        file(docs + "/thesis.odt", "thesis");
        file(docs + "/sub/photo.jpg", "photo");
        ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(c.layOut());
        EXPECT_EQ(qrx::EmptyAndRemoveOwnFolder(work), c.gone);
        EXPECT_EQ(fs::exists(fs::symlink_status(work)), !c.gone);
        c.check();
        fs::remove_all(work);
    }

    // A file system mounted in it, in a process of its own mount space so
    // nothing of it outlives the case.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    fs::create_directories(work + "/sub/mnt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (work + "/sub/mnt").c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(10);  // no mount here: nothing to tell
        std::ofstream(work + "/sub/mnt/mounted.txt") << "mounted";
        const bool gone = qrx::EmptyAndRemoveOwnFolder(work);
        std::ifstream in(work + "/sub/mnt/mounted.txt");
        std::string kept;
        std::getline(in, kept);
        ::_exit(gone ? 1 : kept != "mounted" ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) != 10) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the folder went with a mount in it; 2: the mount was emptied";
    }
}

// A clean-up's deletion by name (the store's, a site's, an archive
// repair's): its folder is taken only when it is no link or the user's own
// link, and the file's own name is never followed.
TEST_F(OwnFolders, ACleanUpDeletesNothingThroughAnothersLink) {
    WriteFile("C:\\DOCS\\a.tmp", "a");
    WriteFile("C:\\DOCS\\b.tmp", "b");
    WriteFile("C:\\DOCS\\ro.tmp", "ro");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\DOCS\\ro.tmp", true));
    const std::string docs = qrx::ToLinuxPath("C:\\DOCS");
    ASSERT_EQ(::symlink((docs + "/b.tmp").c_str(), (docs + "/l.tmp").c_str()), 0);
    ASSERT_EQ(::symlink(docs.c_str(), (Root() + "/drive_c/MINE").c_str()), 0);
    ASSERT_EQ(::symlink(docs.c_str(), (Root() + "/drive_c/THEIRS").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Foreign(Root() + "/drive_c/THEIRS"));
    if (IsSkipped()) return;
    EXPECT_FALSE(qrx::DeleteFileForCleanup("C:\\THEIRS\\a.tmp"));
    EXPECT_EQ(Slurp(docs + "/a.tmp"), "a");
    EXPECT_FALSE(qrx::DeleteFileForCleanup("C:\\DOCS\\ro.tmp"));
    EXPECT_TRUE(qrx::DeleteFileForCleanup("C:\\DOCS\\l.tmp"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(docs + "/l.tmp")));
    EXPECT_EQ(Slurp(docs + "/b.tmp"), "b");
    EXPECT_TRUE(qrx::DeleteFileForCleanup("C:\\MINE\\a.tmp"));
    EXPECT_FALSE(fs::exists(docs + "/a.tmp"));
}

// A link at a name in the temporary folder or a working folder in it,
// even the user's own: a file opened there for writing, by a descriptor or
// a stream, fails rather than write where the link leads.
TEST_F(OwnFolders, AFileWrittenInTheTemporaryFolderNeverGoesThroughALink) {
    qrx::TempFolder();
    ASSERT_TRUE(qrx::CreatePrivateFolderAt(temp_ + "/WQDS0000"));
    const std::string thesis = Root() + "/thesis.odt";
    std::ofstream(thesis) << "thesis";
    for (const char* name : {"C:\\TEMP\\WQDS0000\\NOTE.TXT", "C:\\TEMP\\zutemp.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::symlink(thesis.c_str(), qrx::ToLinuxPath(name).c_str()), 0);
        EXPECT_LT(qrx::FileOpen(name, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate), 0);
        EXPECT_LT(qrx::FileOpen(name, qrx::kOpenReadWrite), 0);
        EXPECT_EQ(qrx::StreamOpen(name, "wb"), nullptr);
        EXPECT_EQ(qrx::StreamOpen(name, "a"), nullptr);
        EXPECT_EQ(qrx::StreamOpen(name, "r+b"), nullptr);
        EXPECT_EQ(Slurp(thesis), "thesis");
    }
    // Elsewhere a file is written where the user put it.
    WriteFile("C:\\DOCS\\plain.txt", "x");
    const int fd = qrx::FileOpen("C:\\DOCS\\plain.txt", qrx::kOpenWrite | qrx::kOpenTruncate);
    EXPECT_GE(fd, 0);
    qrx::FileClose(fd);
}

}  // namespace
