// Who else may change a program, a library or the file that names one.
// Tests run as root, so another member of a shared group is played by uid
// and gid 65534 and by group and other write bits.
#include "platform/trusted_start.h"

#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/cp932.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

using qrx::testing::WriteLinuxFile;

// Whether the user's primary group is a private one here (named as the
// user, no other member listed, no other account's primary group), as a
// stock Debian system has it.
bool PrimaryGroupIsPrivate() {
    const struct passwd* pw = ::getpwuid(::geteuid());
    if (!pw) return false;
    const std::string user = pw->pw_name;
    const gid_t gid = pw->pw_gid;
    const struct group* gr = ::getgrgid(gid);
    if (!gr || user != gr->gr_name) return false;
    for (char** m = gr->gr_mem; *m; ++m)
        if (user != *m) return false;
    bool alone = true;
    ::setpwent();
    while (const struct passwd* other = ::getpwent())
        if (other->pw_gid == gid && other->pw_uid != ::geteuid()) alone = false;
    ::endpwent();
    return alone;
}

// The name another user's files show under.
std::string OtherName() {
    const struct passwd* pw = ::getpwuid(kOther);
    return pw ? pw->pw_name : "uid " + std::to_string(kOther);
}

class TrustedStart : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        Fresh("t");
    }
    void TearDown() override {
        qrx::SetAccountFilesForTest("", "");
        QrxTest::TearDown();
    }

public:
    // The lay-outs of the table below use these.
    // A fresh folder of the user's own for the paths below.
    void Fresh(const std::string& name) {
        base_ = Root() + "/" + name;
        fs::create_directories(base_);
    }
    // A folder of the user's own, 0755 whatever the umask.
    void Folder(const std::string& rel, mode_t mode = 0755) {
        const std::string p = base_ + "/" + rel;
        fs::create_directories(p);
        ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
    }
    void Program(const std::string& rel, mode_t mode = 0755) {
        const std::string p = base_ + "/" + rel;
        WriteLinuxFile(p, "#!/bin/sh\n");
        ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
    }
    void Owner(const std::string& rel, uid_t uid, gid_t gid) {
        const std::string p = base_ + "/" + rel;
        ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
    }
    void Link(const std::string& rel, const std::string& target) { fs::create_symlink(target, base_ + "/" + rel); }
    // A phrase of the reason, CP932, with the Windows form of the path at
    // fault before it.
    std::string Says(const std::string& rel, const std::string& reason) {
        return qrx::ToWindowsPath(base_ + "/" + rel) + qrx::Utf8ToCp932(reason);
    }
    std::string Path(const std::string& rel) const { return base_ + "/" + rel; }

    std::string base_;
};

TEST_F(TrustedStart, WhoMayChangeTheWay) {
    const std::string group = " にグループの他のユーザも書き込めるため";
    const std::string everyone = " に誰でも書き込めるため";
    const std::string theirs = " が他のユーザ（" + OtherName() + "）のものであるため";
    const std::string theirLink = " が他のユーザ（" + OtherName() + "）の置いたリンクであるため";
    const std::string passes;
    struct Case {
        const char* what;
        std::function<void(TrustedStart&)> layOut;
        std::string path;     // under the root
        std::string reached;  // passes: the path with links spelt out; else the path at fault
        std::string reason;   // empty: passes
    } cases[] = {
        {"the user's own everything",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own/bin"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/bin/tool"));
         },
         "own/bin/tool", "own/bin/tool", passes},
        {"a program 0664 of a shared group",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/tool", 0775));
             ASSERT_NO_FATAL_FAILURE(t.Owner("own/tool", ::geteuid(), kOther));
         },
         "own/tool", "own/tool", group},
        {"a program anyone may write",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/tool", 0757));
         },
         "own/tool", "own/tool", everyone},
        {"another's program",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/tool"));
             ASSERT_NO_FATAL_FAILURE(t.Owner("own/tool", kOther, kOther));
         },
         "own/tool", "own/tool", theirs},
        {"a folder 2775 of a shared group on the way",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("shared/bin", 02775));
             ASSERT_NO_FATAL_FAILURE(t.Owner("shared/bin", ::geteuid(), kOther));
             ASSERT_NO_FATAL_FAILURE(t.Program("shared/bin/tool"));
         },
         "shared/bin/tool", "shared/bin", group},
        {"another's folder on the way",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("theirs"));
             ASSERT_NO_FATAL_FAILURE(t.Program("theirs/tool"));
             ASSERT_NO_FATAL_FAILURE(t.Owner("theirs", kOther, kOther));
         },
         "theirs/tool", "theirs", theirs},
        {"another's link on the way, to the user's own folder",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own/bin"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/bin/tool"));
             t.Link("via", "own/bin");
             ASSERT_NO_FATAL_FAILURE(t.Owner("via", kOther, kOther));
         },
         "via/tool", "via", theirLink},
        {"the user's own link, to the user's own folder",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own/bin"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/bin/tool"));
             t.Link("via", "own/bin");
         },
         "via/tool", "own/bin/tool", passes},
        {"the user's own link, to a folder others may write",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("open/bin"));
             ASSERT_NO_FATAL_FAILURE(t.Folder("open", 0777));
             ASSERT_NO_FATAL_FAILURE(t.Program("open/bin/tool"));
             t.Link("via", "open/bin");
         },
         "via/tool", "open", everyone},
        {"the user's own link at the program, to another's",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/real"));
             ASSERT_NO_FATAL_FAILURE(t.Owner("own/real", kOther, kOther));
             t.Link("own/tool", "real");
         },
         "own/tool", "own/real", theirs},
        {"a sticky folder all may write, the user's entry in it",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp/mine"));
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp", 01777));
             ASSERT_NO_FATAL_FAILURE(t.Program("tmp/mine/tool"));
         },
         "tmp/mine/tool", "tmp/mine/tool", passes},
        {"a sticky folder all may write, another's entry in it",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp/theirs"));
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp", 01777));
             ASSERT_NO_FATAL_FAILURE(t.Program("tmp/theirs/tool"));
             ASSERT_NO_FATAL_FAILURE(t.Owner("tmp/theirs", kOther, kOther));
         },
         "tmp/theirs/tool", "tmp/theirs", theirs},
        {"a sticky folder of another's",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp/mine"));
             ASSERT_NO_FATAL_FAILURE(t.Folder("tmp", 01777));
             ASSERT_NO_FATAL_FAILURE(t.Program("tmp/mine/tool"));
             ASSERT_NO_FATAL_FAILURE(t.Owner("tmp", kOther, kOther));
         },
         "tmp/mine/tool", "tmp", theirs},
        {"steps up and down on the way",
         [](TrustedStart& t) {
             ASSERT_NO_FATAL_FAILURE(t.Folder("own/bin"));
             ASSERT_NO_FATAL_FAILURE(t.Folder("own/lib"));
             ASSERT_NO_FATAL_FAILURE(t.Program("own/bin/tool"));
         },
         "own/lib/../bin/./tool", "own/bin/tool", passes},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh("case" + std::to_string(++n));
        ASSERT_NO_FATAL_FAILURE(c.layOut(*this));
        std::string why, reached;
        struct stat st;
        errno = 0;
        const bool ok = qrx::OnlyOwnCanChange(Path(c.path), why, &reached, &st);
        const int err = errno;
        if (c.reason.empty()) {
            EXPECT_TRUE(ok) << qrx::Cp932ToUtf8(why);
            EXPECT_EQ(reached, Path(c.reached));
            EXPECT_TRUE(S_ISREG(st.st_mode));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, EACCES);
            EXPECT_EQ(qrx::Cp932ToUtf8(why), qrx::Cp932ToUtf8(Says(c.reached, c.reason)));
        }
    }
}

TEST_F(TrustedStart, GroupWriteOfTheUsersPrivateGroupIsHarmless) {
    if (!PrimaryGroupIsPrivate()) GTEST_SKIP() << "the user's primary group is shared on this system";
    ASSERT_NO_FATAL_FAILURE(Folder("own", 02775));
    ASSERT_NO_FATAL_FAILURE(Program("own/tool", 0775));
    const gid_t primary = ::getpwuid(::geteuid())->pw_gid;
    ASSERT_NO_FATAL_FAILURE(Owner("own", ::geteuid(), primary));
    ASSERT_NO_FATAL_FAILURE(Owner("own/tool", ::geteuid(), primary));
    std::string why;
    EXPECT_TRUE(qrx::OnlyOwnCanChange(Path("own/tool"), why)) << qrx::Cp932ToUtf8(why);
}

TEST_F(TrustedStart, SystemProgramsAndWhatIsNotThere) {
    std::string why, reached;
    EXPECT_TRUE(qrx::OnlyOwnCanChange("/usr/bin/true", why, &reached)) << qrx::Cp932ToUtf8(why);
    EXPECT_EQ(reached, "/usr/bin/true");
    errno = 0;
    EXPECT_FALSE(qrx::OnlyOwnCanChange(Path("none/tool"), why));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(why, Says("none", " が見つからないため"));
    // Links that go round.
    Link("a", "b");
    Link("b", "a");
    EXPECT_FALSE(qrx::OnlyOwnCanChange(Path("a"), why));
    EXPECT_EQ(errno, ELOOP);
}

TEST_F(TrustedStart, NamedProgramsAndLibraries) {
    ASSERT_NO_FATAL_FAILURE(Folder("jov"));
    ASSERT_NO_FATAL_FAILURE(Folder("bin"));
    WriteLinuxFile(Path("jov/tools.ini"), "[Addin]\n");
    ASSERT_NO_FATAL_FAILURE(Program("bin/tool"));
    const std::string ini = Path("jov/tools.ini"), tool = Path("bin/tool");
    std::string use, cause;
    struct stat st;
    EXPECT_TRUE(qrx::MayUseNamed(ini, tool, qrx::NamedUse::Start, use, cause, &st)) << qrx::Cp932ToUtf8(cause);
    EXPECT_EQ(use, tool);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(cause, "");

    // Not there: the road's own words.
    errno = 0;
    EXPECT_FALSE(qrx::MayUseNamed(ini, Path("bin/none"), qrx::NamedUse::Start, use, cause));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(cause, "");

    // The file that named it may be changed by the group: which file named
    // what, and why it is not used.
    ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
    ASSERT_NO_FATAL_FAILURE(Owner("jov/tools.ini", ::geteuid(), kOther));
    EXPECT_FALSE(qrx::MayUseNamed(ini, tool, qrx::NamedUse::Start, use, cause));
    EXPECT_EQ(qrx::Cp932ToUtf8(cause),
              qrx::Cp932ToUtf8(qrx::ToWindowsPath(ini) + qrx::SJ(" に指定されたプログラム ") +
                               qrx::ToWindowsPath(tool) + qrx::SJ(" は起動しません（") +
                               Says("jov/tools.ini", " にグループの他のユーザも書き込めるため") + qrx::SJ("）。")));
    EXPECT_EQ(use, "");
    // ... also when what it names is not there.
    EXPECT_FALSE(qrx::MayUseNamed(ini, Path("bin/none"), qrx::NamedUse::Start, use, cause));
    EXPECT_NE(cause, "");

    // The named library's folder may be changed by another.
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    ASSERT_NO_FATAL_FAILURE(Owner("bin", kOther, kOther));
    EXPECT_FALSE(qrx::MayUseNamed(ini, tool, qrx::NamedUse::Load, use, cause));
    EXPECT_EQ(qrx::Cp932ToUtf8(cause),
              qrx::Cp932ToUtf8(qrx::ToWindowsPath(ini) + qrx::SJ(" に指定されたライブラリ ") +
                               qrx::ToWindowsPath(tool) + qrx::SJ(" は読み込みません（") +
                               Says("bin", " が他のユーザ（" + OtherName() + "）のものであるため") + qrx::SJ("）。")));
}

// Who is in the user's group: an account whose primary group it is
// belongs to it without being listed (`useradd -g <the user's group>
// other`), and makes it no private group. The account data are a test's
// files, each line as passwd(5) and group(5) have it.
TEST_F(TrustedStart, APrivateGroupIsNoOtherAccountsPrimaryGroup) {
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    const std::string me = "me:x:" + uid + ":" + gid + "::/home/me:/bin/sh\n";
    const std::string other = std::to_string(::geteuid() + 1000);
    struct Case {
        const char* what;
        std::string passwd, group;
        bool privateGroup;
    } cases[] = {
        {"the user's private group", me, "me:x:" + gid + ":\n", true},
        {"the user listed as its member", me, "me:x:" + gid + ":me\n", true},
        {"another name of the user's own uid", me + "alias:x:" + uid + ":" + gid + "::/:/bin/sh\n",
         "me:x:" + gid + ":\n", true},
        {"another account's primary group as well", me + "other:x:" + other + ":" + gid + "::/home/other:/bin/sh\n",
         "me:x:" + gid + ":\n", false},
        {"another member listed", me, "me:x:" + gid + ":other\n", false},
        {"named otherwise", me, "staff:x:" + gid + ":\n", false},
        {"not the user's primary group", "me:x:" + uid + ":" + std::to_string(::getegid() + 1) + "::/:/bin/sh\n",
         "me:x:" + gid + ":\n", false},
    };
    ASSERT_NO_FATAL_FAILURE(Folder("own"));
    ASSERT_NO_FATAL_FAILURE(Program("own/tool", 0775));
    ASSERT_NO_FATAL_FAILURE(Owner("own/tool", ::geteuid(), ::getegid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLinuxFile(Path("passwd"), c.passwd);
        WriteLinuxFile(Path("group"), c.group);
        qrx::SetAccountFilesForTest(Path("passwd"), Path("group"));
        std::string why;
        EXPECT_EQ(qrx::OnlyOwnCanChange(Path("own/tool"), why), c.privateGroup);
        EXPECT_EQ(qrx::Cp932ToUtf8(why),
                  c.privateGroup ? "" : qrx::Cp932ToUtf8(Says("own/tool", " にグループの他のユーザも書き込めるため")));
    }
}

// A place an entry of a settings file names, to be read into a document:
// inside the data root it is used whoever may change the file; outside it
// only when nobody but the user or the system can change the file. Passed
// over, the one message names the file, the entry and the place with its
// cause.
TEST_F(TrustedStart, APlaceTheGroupsSettingsNameToRead) {
    namespace fs = std::filesystem;
    // Outside the data root: a folder beside it, of the user's own.
    const std::string outside = OutsideRoot();
    fs::create_directories(outside + "/docs");
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\n");
    qrx::testing::MakeFolders("C:\\LOG");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV"), ini = jov + "/QRXWEB.INI";
    // The user's own link inside the root, to the folder outside it.
    fs::create_symlink(outside + "/docs", qrx::ToLinuxPath("C:\\") + "OUT");
    const std::string out = qrx::ToWindowsPath(outside);
    const std::string group = " にグループの他のユーザも書き込めるため";
    struct Naming {
        const char* what;
        mode_t jovMode, iniMode;
        std::string why;  // "" for a file of the user's alone
    } namings[] = {
        {"a settings folder the group may write", 02775, 0644, "C:\\JOV" + group},
        {"a settings file the group may write", 0755, 0664, "C:\\JOV\\QRXWEB.INI" + group},
        {"a settings file of the user's alone", 0755, 0644, ""},
    };
    struct Place {
        std::string place;
        bool inside;
    } places[] = {
        {"C:\\LOG\\dbg.txt", true},
        {"C:\\NEW\\SUB\\dbg.txt", true},  // folders yet to be made
        {"C:\\LOG", true},
        {qrx::ToWindowsPath(Root()), true},
        {out + "\\docs\\notes.txt", false},
        {out + "\\new\\sub\\notes.txt", false},
        {"C:\\OUT\\notes.txt", false},  // inside by name, outside where it leads
        // Steps up go by name, as Windows takes them, and never above the drive.
        {"C:\\OUT\\..\\docs\\notes.txt", true},
        {"C:\\LOG\\..\\..\\..\\" + fs::path(outside).filename().string() + "\\docs", true},
        {out + "\\docs\\..\\..\\" + fs::path(Root()).filename().string() + "\\drive_c\\LOG", true},
        {"Z:" + qrx::Cp932ToUtf8(qrx::ToWindowsPath(Root())).substr(2) + "\\drive_c\\..\\..\\" +
             fs::path(outside).filename().string(),
         false},
        {"Z:\\", false},
    };
    for (const Naming& n : namings) {
        SCOPED_TRACE(n.what);
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), kOther), 0);
        ASSERT_EQ(::chmod(jov.c_str(), n.jovMode), 0);
        ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), kOther), 0);
        ASSERT_EQ(::chmod(ini.c_str(), n.iniMode), 0);
        for (const Place& p : places) {
            SCOPED_TRACE(p.place);
            std::string cause = "left as it was";
            const bool used = p.inside || n.why.empty();
            EXPECT_EQ(
                qrx::MayNamePlace("C:\\JOV\\QRXWEB.INI", "OPTION", "UncRoot", p.place, qrx::PlaceUse::Read, cause),
                used);
            if (used) {
                EXPECT_EQ(cause, "");
                continue;
            }
            EXPECT_EQ(qrx::Cp932ToUtf8(cause),
                      "C:\\JOV\\QRXWEB.INI の [OPTION] UncRoot に指定された次の場所は使いません。" + n.why +
                          "、この設定はないものとして扱います。\n\n" + qrx::Cp932ToUtf8(p.place) +
                          "（データフォルダの外にあります：" + Root() + "）");
        }
        // Nothing named passes as it is.
        std::string cause;
        EXPECT_TRUE(qrx::MayNamePlace("C:\\JOV\\QRXWEB.INI", "OPTION", "UncRoot", "", qrx::PlaceUse::Read, cause));
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

// A place such a file names to be written, appended to or made in is used
// only inside the data root, and only where each of those who may change
// the file could write it themselves, by owner, group and mode bits: never
// a file or folder of the user's alone, inside the root or out of it.
// Another member's link on the way is said as that, with the link.
TEST_F(TrustedStart, APlaceTheGroupsSettingsNameToWriteIsOneTheyCouldWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    namespace fs = std::filesystem;
    // Reachable by others, as a shared root is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\n");
    const std::string c = qrx::ToLinuxPath("C:\\"), jov = c + "JOV", ini = jov + "/QRXWEB.INI";
    const auto folder = [&](const std::string& rel, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
        fs::create_directories(c + rel);
        EXPECT_EQ(::chown((c + rel).c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod((c + rel).c_str(), mode), 0);
    };
    const auto file = [&](const std::string& rel, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
        WriteLinuxFile(c + rel, "the file's own lines\n");
        EXPECT_EQ(::chown((c + rel).c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod((c + rel).c_str(), mode), 0);
    };
    folder("LOG", 0755);
    file("LOG/mine.txt", 0600);
    file("LOG/readable.txt", 0644);
    file("LOG/team.txt", 0664, 0, kOther);
    file("LOG/member.txt", 0644, kOther, kOther);
    file("LOG/anyone.txt", 0666);
    folder("TEAM", 02775, 0, kOther);
    folder("PRIVATE", 0700);
    file("PRIVATE/open.txt", 0666);
    folder("JOV/OPELOG", 0700);
    file("JOV/OPELOG/OpeLog_20231114_221320.wqd", 0600);
    // Another member's link in a folder the group shares, to the team's folder.
    folder("SHARED", 02775, 0, kOther);
    fs::create_symlink(c + "TEAM", c + "SHARED/L");
    ASSERT_EQ(::lchown((c + "SHARED/L").c_str(), kOther, kOther), 0);
    const std::string outside = OutsideRoot();
    fs::create_directories(outside);
    WriteLinuxFile(outside + "/open.txt", "x");
    ASSERT_EQ(::chmod((outside + "/open.txt").c_str(), 0666), 0);
    using qrx::Cause;
    struct Place {
        std::string place;
        Cause group, member;  // named by the group's file, by another member's file
        std::string at;       // where they may not write
    } places[] = {
        {"C:\\LOG\\mine.txt", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, ""},
        {"C:\\LOG\\readable.txt", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, ""},
        {"C:\\LOG\\team.txt", Cause::None, Cause::None, ""},
        {"C:\\LOG\\member.txt", Cause::NotTheirsToWrite, Cause::None, ""},
        {"C:\\LOG\\anyone.txt", Cause::None, Cause::None, ""},
        {"C:\\LOG\\new.txt", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, c + "LOG"},
        {"C:\\LOG", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, ""},
        {"C:\\TEAM\\new.txt", Cause::None, Cause::None, ""},
        {"C:\\TEAM\\a\\b\\new.txt", Cause::None, Cause::None, ""},
        {"C:\\TEAM", Cause::None, Cause::None, ""},
        {"C:\\PRIVATE\\open.txt", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, c + "PRIVATE"},
        {"C:\\JOV\\OPELOG\\OpeLog_20231114_221320.wqd", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite,
         c + "JOV/OPELOG"},
        {"C:\\JOV\\OPELOG", Cause::NotTheirsToWrite, Cause::NotTheirsToWrite, ""},
        {"C:\\SHARED\\L\\new.txt", Cause::ForeignLink, Cause::ForeignLink, c + "SHARED/L"},
        {qrx::ToWindowsPath(outside + "/open.txt"), Cause::OutsideRoot, Cause::OutsideRoot, Root()},
    };
    struct Naming {
        const char* what;
        uid_t jovOwner;
        mode_t jovMode;
        bool usersAlone;
        bool group;  // else another member's
    } namings[] = {
        {"the group's settings folder", 0, 02775, false, true},
        {"another member's settings folder", kOther, 0755, false, false},
        {"the user's own settings", 0, 0755, true, true},
    };
    for (const Naming& n : namings) {
        SCOPED_TRACE(n.what);
        ASSERT_EQ(::chown(jov.c_str(), n.jovOwner, kOther), 0);
        ASSERT_EQ(::chmod(jov.c_str(), n.jovMode), 0);
        for (const Place& p : places) {
            SCOPED_TRACE(p.place);
            const qrx::Failure f = qrx::NamedPlaceFailure("C:\\JOV\\QRXWEB.INI", p.place, qrx::PlaceUse::Write);
            const Cause want = n.usersAlone ? Cause::None : n.group ? p.group : p.member;
            EXPECT_EQ(f.cause, want);
            EXPECT_EQ(f.file, p.place);
            if (want != Cause::None) {
                EXPECT_EQ(f.at, p.at);
            }
        }
    }
    // The one message: the entry, why its file is judged, the place and its cause.
    ASSERT_EQ(::chown(jov.c_str(), 0, kOther), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    std::string cause;
    EXPECT_FALSE(qrx::MayNamePlace("C:\\JOV\\QRXWEB.INI", "OPTION", "DBG_LogFile", "C:\\LOG\\mine.txt",
                                   qrx::PlaceUse::Write, cause));
    EXPECT_EQ(qrx::Cp932ToUtf8(cause),
              "C:\\JOV\\QRXWEB.INI の [OPTION] DBG_LogFile に指定された次の場所は使いません。C:\\JOV "
              "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\nC:\\LOG\\mine.txt（"
              "この設定を変更できる他のユーザには書き込めない場所です）");
    EXPECT_FALSE(qrx::MayNamePlace("C:\\JOV\\QRXWEB.INI", "Rendak", "GL_root_dir", "C:\\SHARED\\L\\",
                                   qrx::PlaceUse::Read, cause));
    EXPECT_EQ(qrx::Cp932ToUtf8(cause),
              "C:\\JOV\\QRXWEB.INI の [Rendak] GL_root_dir に指定された次の場所は使いません。C:\\JOV "
              "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\nC:\\SHARED\\L\\（"
              "他のユーザが置いたリンクです：" +
                  c + "SHARED/L）");
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

}  // namespace
