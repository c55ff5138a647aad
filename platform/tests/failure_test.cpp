// A failure is said by its cause: what the failing call knew (its errno,
// another's link its walk met), sharpened by what stands at the name, and
// worded in one place. Nothing is said of a file that is there and whole.
#include "platform/failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/name_look.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::Cause;
using qrx::SJ;

class FailureTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::ForgetFailuresForTest();
        c_ = Root() + "/drive_c";
        fs::create_directories(c_ + "/D");
        WriteFile("C:\\D\\here.txt", "x");
    }
    void TearDown() override {
        qrx::SetLeftOutLog(nullptr);
        qrx::ForgetFailuresForTest();
        QrxTest::TearDown();
    }
    std::string c_;
};

TEST_F(FailureTest, WhatStandsAtTheNameIsItsCause) {
    ASSERT_EQ(::mkfifo((c_ + "/D/pipe").c_str(), 0600), 0);
    fs::create_directories(c_ + "/D/folder");
    ASSERT_EQ(::symlink((c_ + "/D/gone").c_str(), (c_ + "/D/dangling").c_str()), 0);
    struct Case {
        const char* file;
        Cause cause;
        std::string text;
    } cases[] = {
        {"C:\\D\\none.txt", Cause::NotThere, "C:\\D\\none.txt（ファイルがありません）"},
        {"C:\\NOFOLDER\\x.txt", Cause::MissingFolder,
         "C:\\NOFOLDER\\x.txt（フォルダがありません：" + c_ + "/NOFOLDER）"},
        {"C:\\D\\here.txt\\x", Cause::FileOnWay, "C:\\D\\here.txt\\x（フォルダではありません：" + c_ + "/D/here.txt）"},
        {"C:\\D\\folder", Cause::Folder, "C:\\D\\folder（フォルダです）"},
        {"C:\\D\\pipe", Cause::NotAFile, "C:\\D\\pipe（通常のファイルではありません）"},
        {"C:\\D\\dangling", Cause::DanglingLink, "C:\\D\\dangling（リンク先のないリンクです）"},
        {"C:\\D\\here.txt", Cause::None, "C:\\D\\here.txt"},
    };
    for (const Case& c : cases) {
        const int fd = qrx::FileOpen(c.file, qrx::kOpenRead);
        if (fd >= 0) qrx::FileClose(fd);
        const qrx::Failure f = qrx::FailureFor(c.file);
        EXPECT_EQ(f.cause, c.cause) << c.file;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), c.text) << c.file;
        EXPECT_FALSE(qrx::IsDamage(f)) << c.file;
    }
}

// A link that leads round is said so wherever the walk meets it: at the
// file's name (to itself, or through another link), or at a folder on its
// way (named); after a read or a write that failed there, or looked at with
// no call before (a file a look found unusable). A link a call never goes
// through is said as a link there, not as a loop; a name longer than the
// system takes is said so.
TEST_F(FailureTest, ALinkThatLeadsRoundIsSaidSoWhereverItStands) {
    for (const auto& [link, to] : std::vector<std::pair<std::string, std::string>>{
             {"self", "self"}, {"ring1", "ring2"}, {"ring2", "ring1"}, {"round", "round"}, {"mine", "here.txt"}})
        ASSERT_EQ(::symlink(to.c_str(), (c_ + "/D/" + link).c_str()), 0);
    const std::string longName = "C:\\D\\" + std::string(300, 'a') + ".txt";
    enum How { kRead, kWrite, kReadNoLink, kLookOnly };
    struct Case {
        const char* what;
        std::string file;
        How how;
        Cause cause;
        std::string text;  // the cause as said
    } cases[] = {
        {"a link to itself, read", "C:\\D\\self", kRead, Cause::LinkLoop, "（循環するリンクです）"},
        {"a link to itself, written", "C:\\D\\self", kWrite, Cause::LinkLoop, "（循環するリンクです）"},
        {"a link to itself, looked at", "C:\\D\\self", kLookOnly, Cause::LinkLoop, "（循環するリンクです）"},
        {"two links leading to each other", "C:\\D\\ring1", kRead, Cause::LinkLoop, "（循環するリンクです）"},
        {"a folder on the way a link to itself, read", "C:\\D\\round\\x.txt", kRead, Cause::LinkLoop,
         "（循環するリンクです：" + c_ + "/D/round）"},
        {"a folder on the way a link to itself, looked at", "C:\\D\\round\\x.txt", kLookOnly, Cause::LinkLoop,
         "（循環するリンクです：" + c_ + "/D/round）"},
        {"a link to a file, read by a call that goes through none", "C:\\D\\mine", kReadNoLink, Cause::Link,
         "（リンクです）"},
        {"a name longer than the system takes", longName, kRead, Cause::NameTooLong, "（名前が長すぎます）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::ForgetFailuresForTest();
        qrx::Failure f;
        if (c.how == kLookOnly) {
            f = qrx::FailureOf(c.file, 0);
        } else {
            const unsigned flags = c.how == kWrite        ? qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate
                                   : c.how == kReadNoLink ? qrx::kOpenRead | qrx::kOpenNoLink
                                                          : qrx::kOpenRead;
            ASSERT_LT(qrx::FileOpen(c.file, flags), 0);
            f = qrx::FailureFor(c.file, c.how == kWrite);
        }
        EXPECT_EQ(f.cause, c.cause);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), c.text);
        EXPECT_FALSE(qrx::IsDamage(f));
    }
    // What stands at the name, as a message names it beside a file it
    // could not use: the loop itself, taken as a link or followed.
    for (const qrx::LastLink last : {qrx::LastLink::Keep, qrx::LastLink::Follow}) {
        const qrx::NameLook look = qrx::LookAtName(c_ + "/D/ring1", last);
        EXPECT_EQ(look.kind, qrx::NameLook::LinkLoop);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::NameLookCause(look)), "（循環するリンクです）");
    }
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::NameLookCause(qrx::LookAtName(c_ + "/D/round/x", qrx::LastLink::Keep))),
              "（循環するリンクです：" + c_ + "/D/round）");
}

TEST_F(FailureTest, TheFailingCallsErrnoIsCarriedToTheWording) {
    // The file is there and readable: only the call knew why it failed.
    struct Case {
        int err;
        Cause cause;
        const char* text;
    } cases[] = {
        {ENOSPC, Cause::NoSpace, "（ディスクの空きが足りません）"},
        {EDQUOT, Cause::NoSpace, "（ディスクの空きが足りません）"},
        {EFBIG, Cause::NoSpace, "（ディスクの空きが足りません）"},
        {EROFS, Cause::ReadOnlyPlace, "（変更できない場所です）"},
        {ENAMETOOLONG, Cause::NameTooLong, "（名前が長すぎます）"},
        {EIO, Cause::InputOutput, "（装置の読み書きエラーです）"},
        {EBUSY, Cause::Locked, "（他のプログラムが使用中です）"},
        {EMFILE, Cause::Other, "（エラー番号：24）"},
    };
    for (const Case& c : cases) {
        qrx::NoteFileFailure("c:\\d\\HERE.TXT", c.err);
        const qrx::Failure f = qrx::FailureFor("C:\\D\\here.txt", true);
        EXPECT_EQ(f.cause, c.cause) << c.err;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), c.text) << c.err;
        EXPECT_EQ(qrx::FailureOf("C:\\D\\here.txt", c.err, true).cause, c.cause) << c.err;
    }
    // A failure noted for another file says nothing of this one.
    qrx::NoteFileFailure("C:\\D\\other.txt", ENOSPC);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\here.txt").cause, Cause::None);
}

TEST_F(FailureTest, AShareOpenHeldByAnotherIsALock) {
    const int held = qrx::FileOpen("C:\\D\\here.txt", qrx::kOpenRead, qrx::FileShare::DenyWrite);
    ASSERT_GE(held, 0);
    EXPECT_LT(qrx::FileOpen("C:\\D\\here.txt", qrx::kOpenRead, qrx::FileShare::DenyWrite), 0);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\here.txt").cause, Cause::Locked);
    qrx::FileClose(held);
}

TEST_F(FailureTest, ReadersSayDamageAndWhere) {
    qrx::NoteDamaged("C:\\D\\here.txt", Cause::Damaged, SJ("見出しの長さ"));
    qrx::Failure f = qrx::FailureFor("C:\\D\\here.txt");
    EXPECT_TRUE(qrx::IsDamage(f));
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FailureText(SJ("指定ファイルは形式が異常です"), f)),
              "指定ファイルは形式が異常です\n\nC:\\D\\here.txt（内容が壊れています：見出しの長さ）");
    qrx::NoteDamaged("C:\\D\\here.txt", Cause::Cut);
    f = qrx::FailureFor("C:\\D\\here.txt");
    EXPECT_TRUE(qrx::IsDamage(f));
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), "（途中で切れています）");
    // A later failed open of the same file is what is said then.
    EXPECT_LT(qrx::FileOpen("C:\\D\\here.txt\\x", qrx::kOpenRead), 0);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\here.txt\\x").cause, Cause::FileOnWay);
    // A picture its decoder gave up on is no damage a specified text may
    // name: it is said as what it is, with what was wrong when known.
    qrx::Failure picture;
    picture.file = "C:\\D\\doc.wqd";
    picture.cause = Cause::Undrawable;
    EXPECT_FALSE(qrx::IsDamage(picture));
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(picture)), "C:\\D\\doc.wqd（画像として描けません）");
    picture.where = SJ("写真P001.JPG");
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(picture)), "（画像として描けません：写真P001.JPG）");
}

TEST_F(FailureTest, AnOpenThatSucceedsEndsWhatWasNotedForTheFile) {
    // Unreadable once, then made readable: a later question about the file
    // is not answered with the old failure.
    EXPECT_LT(qrx::FileOpen("C:\\D\\later.txt", qrx::kOpenRead), 0);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\later.txt").cause, Cause::NotThere);
    WriteFile("C:\\D\\later.txt", "x");
    qrx::NoteDamaged("C:\\D\\LATER.TXT", Cause::Cut);
    const int fd = qrx::FileOpen("C:\\D\\later.txt", qrx::kOpenRead);
    ASSERT_GE(fd, 0);
    qrx::FileClose(fd);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\later.txt").cause, Cause::None);
    // An open of another file leaves the note as it is.
    qrx::NoteDamaged("C:\\D\\later.txt", Cause::Cut);
    std::FILE* other = qrx::StreamOpen("C:\\D\\here.txt", "rb");
    ASSERT_NE(other, nullptr);
    std::fclose(other);
    EXPECT_EQ(qrx::FailureFor("C:\\D\\later.txt").cause, Cause::Cut);
}

TEST_F(FailureTest, AWatchTellsTheLastFailureNotedSinceItBegan) {
    EXPECT_LT(qrx::FileOpen("C:\\D\\before.txt", qrx::kOpenRead), 0);
    const qrx::FailureWatch watch;
    // What was noted before the watch is nothing of it.
    EXPECT_EQ(watch.Last().cause, Cause::None);
    EXPECT_LT(qrx::FileOpen("C:\\NOFOLDER\\list.mdb", qrx::kOpenRead), 0);
    fs::create_directories(c_ + "/D/folder");
    EXPECT_LT(qrx::FileOpen("C:\\D\\folder", qrx::kOpenRead), 0);
    qrx::Failure f = watch.Last();
    EXPECT_EQ(f.file, "C:\\D\\folder");
    EXPECT_EQ(f.cause, Cause::Folder);
    qrx::NoteDamaged("C:\\D\\here.txt", Cause::Damaged, SJ("見出し"));
    f = watch.Last();
    EXPECT_EQ(f.file, "C:\\D\\here.txt");
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), "（内容が壊れています：見出し）");
    // A failure noted and then ended by an open of the file leaves nothing.
    const int fd = qrx::FileOpen("C:\\D\\here.txt", qrx::kOpenRead);
    ASSERT_GE(fd, 0);
    qrx::FileClose(fd);
    EXPECT_EQ(watch.Last().cause, Cause::None);
}

TEST_F(FailureTest, ASettingsFileWithoutTheSettingSaysWhichSetting) {
    qrx::Failure f;
    f.file = "C:\\JOV\\RENDAK.INI";
    f.cause = Cause::NoSetting;
    f.where = "[Install] MenuPath";
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), "C:\\JOV\\RENDAK.INI（設定がありません：[Install] MenuPath）");
    EXPECT_FALSE(qrx::IsDamage(f));
}

TEST_F(FailureTest, ANameTheCodePageCannotHoldIsSaidSo) {
    // The folder whose name holds the character is named; the file's own
    // name is the file.
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"/home/u/Jos\xC3\xA9/a.wqd", "/home/u/Jos?/a.wqd（名前にシフトJISで表せない文字があります：/home/u/Jos?）"},
        {"/home/u/\xC3\xBC/\xC3\xA9/a.wqd", "/home/u/?/?/a.wqd（名前にシフトJISで表せない文字があります：/home/u/?）"},
        {"/home/u/Jos\xC3\xA9.wqd", "/home/u/Jos?.wqd（名前にシフトJISで表せない文字があります）"},
    };
    for (const Case& c : cases) {
        const qrx::Failure f = qrx::NoCp932NameFailure(c.path);
        EXPECT_EQ(f.cause, Cause::NoCp932Name);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), c.text);
    }
    // A name the code page holds: its own letters come back.
    EXPECT_TRUE(qrx::Cp932HoldsUtf8("/home/u/\xE5\xB7\xA5\xE4\xBA\x8B/a.wqd"));
    EXPECT_FALSE(qrx::Cp932HoldsUtf8("/home/u/Jos\xC3\xA9"));
}

TEST_F(FailureTest, APrinterThePrintSystemLacksIsSaidByItsName) {
    qrx::Failure f;
    f.file = "NO-SUCH-PRINTER";
    f.cause = Cause::NoSuchPrinter;
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FailureText(SJ("ﾌﾟﾘﾝﾀｴﾗｰ"), f)),
              "ﾌﾟﾘﾝﾀｴﾗｰ\n\nNO-SUCH-PRINTER（そのような名前のプリンタはありません）");
}

TEST_F(FailureTest, AnotherUsersLinkIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    fs::create_directories(c_ + "/SHARED");
    ASSERT_EQ(::chmod((c_ + "/SHARED").c_str(), 0777), 0);
    const std::string link = c_ + "/SHARED/doc.wqd";
    ASSERT_EQ(::symlink((c_ + "/D/here.txt").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    EXPECT_LT(qrx::FileOpen("C:\\SHARED\\doc.wqd", qrx::kOpenRead), 0);
    const qrx::Failure f = qrx::FailureFor("C:\\SHARED\\doc.wqd");
    EXPECT_EQ(f.cause, Cause::ForeignLink);
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), "（他のユーザが置いたリンクです：" + link + "）");
    // A folder on the way that is such a link is named the same way.
    ASSERT_EQ(::symlink((c_ + "/D").c_str(), (c_ + "/SHARED/dir").c_str()), 0);
    ASSERT_EQ(::lchown((c_ + "/SHARED/dir").c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    const qrx::Failure way = qrx::FailureFor("C:\\SHARED\\dir\\here.txt");
    EXPECT_EQ(way.cause, Cause::ForeignLink);
    EXPECT_EQ(way.at, c_ + "/SHARED/dir");
}

// A place the group's settings name that the program passes over is said
// by its cause in the same words everywhere: outside the data root (and
// which root), or one those who may change the settings could not write
// themselves (and where, when not the place itself). Neither is damage.
TEST_F(FailureTest, APlacePassedOverIsSaidByItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another group";
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    fs::create_directories(c_ + "/JOV");
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\n");
    ASSERT_EQ(::chown((c_ + "/JOV").c_str(), ::geteuid(), qrx::testing::kNobody), 0);
    ASSERT_EQ(::chmod((c_ + "/JOV").c_str(), 02775), 0);
    ASSERT_EQ(::chmod((c_ + "/D").c_str(), 0700), 0);
    const std::string outside = qrx::ToWindowsPath(OutsideRoot() + "/x.txt");
    struct Case {
        std::string place;
        Cause cause;
        std::string text;
    } cases[] = {
        {outside, Cause::OutsideRoot, qrx::Cp932ToUtf8(outside) + "（データフォルダの外にあります：" + Root() + "）"},
        {"C:\\D\\here.txt", Cause::NotTheirsToWrite,
         "C:\\D\\here.txt（この設定を変更できる他のユーザには書き込めない場所です：" + c_ + "/D）"},
        {"C:\\JOV\\QRXWEB.INI", Cause::NotTheirsToWrite,
         "C:\\JOV\\QRXWEB.INI（この設定を変更できる他のユーザには書き込めない場所です）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        const qrx::Failure f = qrx::NamedPlaceFailure("C:\\JOV\\QRXWEB.INI", c.place, qrx::PlaceUse::Write);
        EXPECT_EQ(f.cause, c.cause);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), c.text);
        EXPECT_FALSE(qrx::IsDamage(f));
    }
    ASSERT_EQ(::chmod((c_ + "/JOV").c_str(), 0755), 0);
}

TEST_F(FailureTest, WhatTheUsersModesRefuseIsSaidAsSuch) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a step as another user";
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(c_.c_str(), 0711), 0);
    fs::create_directories(c_ + "/OPEN");
    fs::create_directories(c_ + "/SHUT");
    WriteFile("C:\\OPEN\\locked.txt", "x");
    WriteFile("C:\\SHUT\\inside.txt", "x");
    ASSERT_EQ(::chmod((c_ + "/OPEN").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((c_ + "/OPEN/locked.txt").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((c_ + "/SHUT").c_str(), 0000), 0);
    struct Case {
        const char* file;
        bool writing;
        std::string text;
    } cases[] = {
        {"C:\\OPEN\\locked.txt", false, "C:\\OPEN\\locked.txt（読み取りが許可されていません）"},
        {"C:\\SHUT\\inside.txt", false,
         "C:\\SHUT\\inside.txt（フォルダの読み取りが許可されていません：" + c_ + "/SHUT）"},
        {"C:\\OPEN\\new.txt", true, "C:\\OPEN\\new.txt（書き込みが許可されていません：" + c_ + "/OPEN）"},
    };
    for (const Case& c : cases) {
        std::string said;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                const int fd = qrx::FileOpen(c.file, c.writing ? qrx::kOpenWrite | qrx::kOpenCreate : qrx::kOpenRead);
                if (fd >= 0) return std::string("opened");
                return qrx::Cp932ToUtf8(qrx::FileWithCause(qrx::FailureFor(c.file, c.writing)));
            },
            said))
            << said;
        EXPECT_EQ(said, c.text) << c.file;
    }
}

TEST_F(FailureTest, WhatAPrintGoesWithoutIsLoggedAtOnceAndKeptOnce) {
    static std::vector<std::string> logged;
    logged.clear();
    qrx::SetLeftOutLog([](const std::string& line) { logged.push_back(qrx::Cp932ToUtf8(line)); });
    qrx::Failure f;
    f.file = "C:\\QRXLIB\\GENBA01\\GENBA.KYX";
    f.cause = Cause::NotThere;
    qrx::NoteLeftOut(f, SJ("現場名"));
    qrx::NoteLeftOut(f, SJ("現場名"));
    qrx::Failure pic;
    pic.file = "C:\\D\\doc.wqd";
    pic.cause = Cause::Damaged;
    qrx::NoteLeftOut(pic);
    const std::vector<std::string> want = {"現場名：C:\\QRXLIB\\GENBA01\\GENBA.KYX（ファイルがありません）",
                                           "C:\\D\\doc.wqd（内容が壊れています）"};
    EXPECT_EQ(logged, want);
    std::vector<std::string> kept;
    for (const std::string& line : qrx::TakeLeftOut()) kept.push_back(qrx::Cp932ToUtf8(line));
    EXPECT_EQ(kept, want);
    EXPECT_TRUE(qrx::TakeLeftOut().empty());
    // For a terminal: under a heading, a name's control byte never raw;
    // nothing at all when nothing was left out.
    EXPECT_EQ(qrx::TakeLeftOutText(SJ("見出し")), "");
    qrx::Failure named;
    named.file = "C:\\D\\a\nb.wqd";
    named.cause = Cause::Cut;
    qrx::NoteLeftOut(named, SJ("項目の値"));
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::TakeLeftOutText(SJ("見出し"))),
              "見出し\n項目の値：C:\\D\\a<0A>b.wqd（途中で切れています）");
    EXPECT_EQ(qrx::TakeLeftOutText(SJ("見出し")), "");
}

}  // namespace
