// The temporary folder and its lists' folder are the user's alone, judged
// by ownership and mode bits: one that is another's link, another's folder
// or open to others is refused, no work file is made or swept there, and
// what the program says names the folder and why. A clean-up never follows
// a link, and a file written in the temporary folder never goes through one.
#include "platform/own_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::SJ;

// A user the tests make foreign things of.
constexpr uid_t kOther = 65534;

class OwnFolders : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        QrxTest::SetUp();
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
        {"another user's link to a folder of the user's",
         [&] {
             ASSERT_EQ(::symlink(mine.c_str(), temp_.c_str()), 0);
             Foreign(temp_);
         },
         "一時フォルダが他のユーザーのリンクのため使えません。", temp_},
        {"another user's folder",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             Foreign(temp_);
         },
         "一時フォルダが他のユーザーのフォルダのため使えません。", temp_},
        {"a link of the user's own to another user's folder",
         [&] {
             Foreign(mine);
             ASSERT_EQ(::symlink(mine.c_str(), temp_.c_str()), 0);
         },
         "一時フォルダが他のユーザーのフォルダのため使えません。", temp_},
        {"a folder of the user's own that others may write",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 0777), 0);
         },
         "一時フォルダに他のユーザーも書き込めるため使えません。", temp_},
        {"a sticky folder open to all, as /tmp is",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 01777), 0);
         },
         "一時フォルダに他のユーザーも書き込めるため使えません。", temp_},
        {"a group's folder",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(temp_.c_str(), 02775), 0);
         },
         "一時フォルダに他のユーザーも書き込めるため使えません。", temp_},
        {"a file", [&] { std::ofstream(temp_) << "x"; }, "一時フォルダがフォルダではないため使えません。", temp_},
        {"the lists' folder another user's link",
         [&] {
             ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(mine.c_str(), (temp_ + "/QRXOWN").c_str()), 0);
             Foreign(temp_ + "/QRXOWN");
         },
         "一時フォルダの作業ファイル一覧のフォルダが他のユーザーのリンクのため使えません。", temp_ + "/QRXOWN"},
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
         "一時フォルダの作業ファイル一覧のフォルダが他のユーザーのフォルダのため使えません。", temp_ + "/QRXOWN"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(mine + "/QRXOWN");
        ASSERT_EQ(::chmod((mine + "/QRXOWN").c_str(), 0700), 0);
        // A list in the place a link leads to, naming a file there.
        std::ofstream(mine + "/kept.wqd") << "the user's";
        std::ofstream(mine + "/QRXOWN/QRXP4242.OWN") << mine << "/kept.wqd\n";
        c.plant();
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
    Foreign(others);
    if (IsSkipped()) return;
    EXPECT_FALSE(qrx::EmptyAndRemoveOwnFolder(others));
    EXPECT_EQ(Slurp(others + "/theirs.txt"), "theirs");

    EXPECT_EQ(Slurp(docs + "/thesis.odt"), "thesis");
    EXPECT_EQ(Slurp(docs + "/sub/photo.jpg"), "photo");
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
    Foreign(Root() + "/drive_c/THEIRS");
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
