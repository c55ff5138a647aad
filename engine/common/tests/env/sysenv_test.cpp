#include "engine/common/env/sysenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::QrxTest;

class SysEnv : public QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
    }
    void TearDown() override {
        RemoveSessionTempFolder();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
    void Args(std::vector<std::string> a) {
        a.insert(a.begin(), "qrxweb");
        qrx::SetCommandLine(a);
    }
    std::string Site(const std::string& name) { return SJ(":GENBA:工事名") + "\r\n" + SJ("K-工事名:") + name + "\r\n"; }
};

TEST_F(SysEnv, JoinPathTable) {
    struct Case {
        const char *dir, *name, *ext, *want;
    } cases[] = {
        {"C:\\A", "B", "TXT", "C:\\A\\B.TXT"},
        {"C:\\A\\", "B", ".TXT", "C:\\A\\B.TXT"},
        {"C:\\A/", "B", nullptr, "C:\\A/B"},
        {"", "B", "X", "B.X"},
        {nullptr, "B", "", "B"},
        {"C:\\A", nullptr, "X", "C:\\A\\.X"},
        {"D:", "B", nullptr, "D:\\B"},
    };
    for (const auto& c : cases) {
        char out[256];
        JoinPath(out, c.dir, c.name, c.ext);
        EXPECT_STREQ(out, c.want) << (c.dir ? c.dir : "null") << "|" << (c.name ? c.name : "null");
    }
    // A directory ending in a double-byte character whose trail byte is '\' still gets its separator.
    char out[256];
    JoinPath(out, ("C:\\" + SJ("表")).c_str(), "B", nullptr);
    EXPECT_EQ(std::string(out), "C:\\" + SJ("表") + "\\B");
}

TEST_F(SysEnv, BackslashHelpers) {
    char p[16] = "";
    AppendBackslash(p);
    EXPECT_STREQ(p, "\\");
    std::strcpy(p, "C:\\A\\");
    AppendBackslash(p);
    EXPECT_STREQ(p, "C:\\A\\");
    StripBackslash(p);
    EXPECT_STREQ(p, "C:\\A");
    StripBackslash(p);
    EXPECT_STREQ(p, "C:\\A");
    std::string s = SJ("表");
    StripBackslashStr(s);
    EXPECT_EQ(s, SJ("表"));
    AppendBackslashStr(s);
    EXPECT_EQ(s, SJ("表") + "\\");
}

TEST_F(SysEnv, MakeSysPathTable) {
    SetRootAndSite("D:\\ROOT\\", "SITE1");
    SetSystemDir("C:\\SYS\\");
    SetSysPath(32, "SYSF");
    struct Case {
        unsigned kind;
        const char *name, *ext, *want;
    } cases[] = {
        {0x504, "GENBA", nullptr, "D:\\ROOT\\SITE1\\GENBA.KYX"},
        {0x0, "A", nullptr, "A"},
        {0x200, nullptr, nullptr, "SSM"},
        {0x3, nullptr, nullptr, "D:\\ROOT\\"},
        {0x2 | 0x20 | 0x700, nullptr, nullptr, "C:\\SYS\\SYSF.SSH"},
        {0x3 | 0x30, nullptr, "DAT", "D:\\ROOT\\SITE1.DAT"},
        {0xD00 | 0x3, "N", "ZZ", "D:\\ROOT\\N.ZZ"},  // extension codes past 12 keep the argument
        {0x6, "N", "E", "N.E"},                      // directory codes past 5 are none
        {0x0, nullptr, "E", "E"},
        {0x0, nullptr, nullptr, ""},
        {0x3, "", nullptr, "D:\\ROOT\\"},  // present but empty counts
    };
    for (const auto& c : cases) {
        char out[256];
        MakeSysPath(out, c.kind, c.name, c.ext);
        EXPECT_STREQ(out, c.want) << std::hex << c.kind;
    }
    SetRootAndSite("D:\\ROOT\\", "");
    char out[256];
    MakeSysPath(out, 0x504, "GENBA", nullptr);
    EXPECT_STREQ(out, "D:\\ROOT\\GENBA.KYX");
    // Long names never overflow the 256-byte buffer.
    std::string longName(400, 'n');
    MakeSysPath(out, 0x504, longName.c_str(), nullptr);
    EXPECT_EQ(std::strlen(out), 255u);
}

TEST_F(SysEnv, NoUnitSettingsAnywhere) {
    bool ok = SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
    EXPECT_FALSE(ok);
    EXPECT_STREQ(GetProgramDir(), "C:\\PROG\\");
    EXPECT_STREQ(GetProgramBaseName(), "QRXWEB");
    EXPECT_STREQ(GetSystemDir(), "C:\\PROG\\");
    EXPECT_STREQ(GetRootDir(), "C:\\PROG\\");
    EXPECT_STREQ(GetSiteDirName(), "");
    EXPECT_STREQ(GetTempDir(), "C:\\TEMP\\");
    EXPECT_STREQ(ViewerIniPath(), "C:\\JOV\\QRXWEB.INI");
    EXPECT_EQ(GetSysSettings()->rightClickMenu, 1);
    EXPECT_EQ(std::strlen(GetEngineUserName()) <= 15, true);
}

TEST_F(SysEnv, UnitSettingsSourceOrder) {
    // Each row: what the unit file and its fallback hold, and the system directory that results.
    struct Case {
        std::string unit, fallback, wantSys, wantRoot;
    } cases[] = {
        {"[Install]\r\nMenuPath=C:\\MENU\\\r\n[Rendak]\r\nGL_sys_dir=C:\\SD\\\r\n", "", "C:\\MENU\\", "C:\\MENU\\"},
        {"", "[Install]\r\nMenuPath=C:\\FB\\\r\n", "C:\\FB\\", "C:\\FB\\"},
        {"[Rendak]\r\nGL_sys_dir=C:\\SD\\\r\nGL_root_dir=C:\\R\\\r\n", "", "C:\\SD\\", "C:\\R\\"},
        // The root's default is the system directory, so the fallback file is not asked.
        {"", "[Rendak]\r\nGL_root_dir=C:\\FR\\\r\n", "C:\\PROG\\", "C:\\PROG\\"},
    };
    for (const auto& c : cases) {
        ResetSysEnvForTest();
        WriteFile("C:\\JOV\\RENDAK.INI", c.unit);
        WriteFile("C:\\WINDOWS\\xxxRENDAK.INI", c.fallback);
        SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
        EXPECT_STREQ(GetSystemDir(), c.wantSys.c_str()) << c.unit << c.fallback;
        EXPECT_STREQ(GetRootDir(), c.wantRoot.c_str()) << c.unit << c.fallback;
        RemoveSessionTempFolder();
    }
}

TEST_F(SysEnv, CommandLineSwitches) {
    Args({"-Mc:\\Units", "-RD:\\Root", "-UMySite", "-SSysF"});
    WriteFile("C:\\WINDOWS\\xxxRENDAK.INI", "");
    EXPECT_TRUE(SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0));
    EXPECT_STREQ(GetSystemDir(), "c:\\units\\");
    EXPECT_STREQ(GetRootDir(), "d:\\root\\");
    EXPECT_STREQ(GetSiteDirName(), "mysite");
    EXPECT_STREQ(GetSystemFileName(), "sysf");
    RemoveSessionTempFolder();

    ResetSysEnvForTest();
    Args({"-M"});
    SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
    EXPECT_STREQ(GetSystemDir(), "\\");
    // Lower-casing never touches a trail byte: ソ (0x83 0x5C) and ア (0x83 0x41).
    char out[256];
    Args({"-U" + SJ("ア") + "B"});
    ASSERT_TRUE(GetCmdLineSwitch('U', out));
    EXPECT_EQ(std::string(out), SJ("ア") + "b");
    EXPECT_FALSE(GetCmdLineSwitch('u', out));  // switches are case-sensitive
}

TEST_F(SysEnv, SiteByConstructionName) {
    WriteFile("C:\\ROOT\\S1\\GENBA.KYX", Site(SJ("現場") + "A"));
    WriteFile("C:\\ROOT\\S2\\GENBA.KYX", Site(SJ("現場") + "Big"));
    WriteFile("C:\\JOV\\RENDAK.INI", "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_usr_dir=S1\r\nGL_sys_fname=F\r\n");
    // The "-u" value is lower-cased; a site whose name has capitals is still found.
    Args({"-u" + SJ("現場") + "BIG"});
    EXPECT_TRUE(SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0));
    EXPECT_STREQ(GetSiteDirName(), "S2");
    EXPECT_EQ(std::string(GetSiteName()), SJ("現場") + "Big");
}

TEST_F(SysEnv, SiteFileReading) {
    char name[260];
    struct Case {
        std::string content;
        std::string want;
    } cases[] = {
        {Site("ABC"), "ABC"},
        {SJ(":GENBA:工事名") + "\n" + SJ("K-工事名:") + "LF\n", "LF"},
        {":OTHER:\r\nK-xxxxx:ABC\r\n", ""},
        {SJ(":GENBA:工事名") + "\r\n", ""},        // second line missing
        {SJ(":GENBA:工事名") + "\r\nK-\r\n", ""},  // second line too short: never bytes of line 1
    };
    for (const auto& c : cases) {
        WriteFile("C:\\S\\GENBA.KYX", c.content);
        EXPECT_EQ(ReadSiteName("C:\\S\\GENBA.KYX", name), int(c.want.size()));
        EXPECT_EQ(std::string(name), c.want);
    }
    EXPECT_EQ(ReadSiteName("C:\\S\\MISSING.KYX", name), 0);
}

TEST_F(SysEnv, SiteFileWithoutNameSendsRootBack) {
    WriteFile("C:\\ROOT\\S1\\GENBA.KYX", "garbage\r\n");
    WriteFile("C:\\JOV\\RENDAK.INI", "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_usr_dir=S1\r\nGL_sys_fname=F\r\n");
    EXPECT_TRUE(SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0));
    EXPECT_STREQ(GetRootDir(), "C:\\PROG\\");
    EXPECT_STREQ(GetSiteDirName(), "");
}

// A site file that names no site says why, for the place that says it:
// an open that failed is kept by the file layer, what the reader found
// wrong is noted as damage with where.
TEST_F(SysEnv, ASiteFileThatNamesNoSiteSaysWhy) {
    const std::string head = SJ(":GENBA:工事名");
    struct Case {
        std::string content;
        qrx::Cause cause;
        std::string text;  // the cause as said
    } cases[] = {
        {"", qrx::Cause::Empty, "（空のファイルです）"},
        {":GEN", qrx::Cause::Cut, "（途中で切れています：1行目）"},
        {"garbage\r\n", qrx::Cause::Damaged, "（内容が壊れています：1行目が「:GENBA:工事名」ではありません）"},
        {":GENBA:\r\n", qrx::Cause::Damaged, "（内容が壊れています：1行目が「:GENBA:工事名」ではありません）"},
        {head + "\r\n", qrx::Cause::Cut, "（途中で切れています：工事名の行がありません）"},
        {head + "\r\n" + SJ("K-工"), qrx::Cause::Cut, "（途中で切れています：工事名の行）"},
        {head + "\r\n" + SJ("K-工事名:") + "\r\n", qrx::Cause::Damaged, "（内容が壊れています：工事名が空です）"},
    };
    char name[260];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile("C:\\S\\GENBA.KYX", c.content);
        ASSERT_EQ(ReadSiteName("C:\\S\\GENBA.KYX", name), 0);
        const qrx::Failure f = qrx::FailureFor("C:\\S\\GENBA.KYX");
        EXPECT_EQ(f.cause, c.cause);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(f)), c.text);
    }
}

// Why the current site has no name is kept where the unit settings are
// read, and said (left out: the debug log, a print's terminal) where the
// name is used: a site folder the unit file names must hold its site
// file, whole; a root with no site named holds one only when it is a site.
// The unit file cut before it names the site is said in the site's place,
// as one that cannot be read is (below).
TEST_F(SysEnv, WhyTheSiteHasNoNameIsSaidWhereTheNameIsLeftOut) {
    const std::string unit = "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_usr_dir=S1\r\nGL_sys_fname=F\r\n";
    const std::string noSite = "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_sys_fname=F\r\n";
    const std::string site = "C:\\ROOT\\S1\\GENBA.KYX", drive = Root() + "/drive_c";
    enum Stands { kFile, kNothing, kFolder, kNoFolder, kLoop, kLoopOfTwo, kFolderLoop, kDangling };
    struct Case {
        const char* what;
        std::string unit;
        Stands stands;
        std::string content;
        std::string said;  // the line left out, "" for none
    } cases[] = {
        {"a whole site", unit, kFile, Site("ABC"), ""},
        {"the site file missing", unit, kNothing, "", "現場名：C:\\ROOT\\S1\\GENBA.KYX（ファイルがありません）"},
        {"the site folder missing", unit, kNoFolder, "",
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（フォルダがありません：" + drive + "/ROOT/S1）"},
        {"a folder at the site file's name", unit, kFolder, "", "現場名：C:\\ROOT\\S1\\GENBA.KYX（フォルダです）"},
        {"a link to itself at the site file's name", unit, kLoop, "",
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（循環するリンクです）"},
        {"two links at the site file's name leading to each other", unit, kLoopOfTwo, "",
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（循環するリンクです）"},
        {"the site folder a link to itself", unit, kFolderLoop, "",
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（循環するリンクです：" + drive + "/ROOT/S1）"},
        {"a link that leads nowhere at the site file's name", unit, kDangling, "",
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（リンク先のないリンクです）"},
        {"the site file cut", unit, kFile, SJ(":GENBA:工事名\r\nK-工"),
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（途中で切れています：工事名の行）"},
        {"no site named, none in the root", noSite, kNothing, "", ""},
        {"no site named, a folder at the root's site file", noSite, kFolder, "",
         "現場名：C:\\ROOT\\GENBA.KYX（フォルダです）"},
        {"no site named, a link to itself at the root's site file", noSite, kLoop, "",
         "現場名：C:\\ROOT\\GENBA.KYX（循環するリンクです）"},
        {"the unit file cut before the site", "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_us", kNothing, "",
         "現場名：C:\\JOV\\RENDAK.INI（途中で切れています：最後の行が項目の途中で終わっています）"},
        {"the unit file's last entry without its line end", noSite + "GL_sys_dir=C:\\S", kNothing, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSysEnvForTest();
        qrx::ForgetFailuresForTest();
        std::filesystem::remove_all(drive + "/ROOT");
        WriteFile("C:\\JOV\\RENDAK.INI", c.unit);
        const std::string at = c.unit == unit ? site : "C:\\ROOT\\GENBA.KYX";
        std::filesystem::create_directories(qrx::ToLinuxPath("C:\\ROOT\\S1"));
        if (c.stands == kFile) WriteFile(at, c.content);
        if (c.stands == kFolder) std::filesystem::create_directories(qrx::ToLinuxPath(at));
        if (c.stands == kNoFolder) std::filesystem::remove_all(qrx::ToLinuxPath("C:\\ROOT\\S1"));
        // Links made as a member would: relative, beside what they name.
        const std::filesystem::path file = qrx::ToLinuxPath(at);
        if (c.stands == kLoop) std::filesystem::create_symlink(file.filename(), file);
        if (c.stands == kLoopOfTwo) {
            std::filesystem::create_symlink("B", file);
            std::filesystem::create_symlink(file.filename(), file.parent_path() / "B");
        }
        if (c.stands == kFolderLoop) {
            std::filesystem::remove_all(file.parent_path());
            std::filesystem::create_symlink(file.parent_path().filename(), file.parent_path());
        }
        if (c.stands == kDangling) std::filesystem::create_symlink("nowhere", file);
        SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
        EXPECT_EQ(bool(SiteNameFailure()), !c.said.empty());
        // Said where the name is used, once.
        NoteSiteNameLeftOut();
        NoteSiteNameLeftOut();
        std::vector<std::string> said;
        for (const std::string& line : qrx::TakeLeftOut()) said.push_back(qrx::Cp932ToUtf8(line));
        EXPECT_EQ(said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        // A settings file said there is not said again as not read.
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::TakeSettingsNotReadText()), "");
        RemoveSessionTempFolder();
    }
    qrx::ForgetFailuresForTest();
}

// A site file the user may not read (its mode, or its folder's) is said
// so, as another user reads it; so is the unit file that says where the
// site lies.
TEST_F(SysEnv, AnUnreadableSiteFileIsSaidSo) {
    WriteFile("C:\\JOV\\RENDAK.INI", "[Rendak]\r\nGL_root_dir=C:\\ROOT\\\r\nGL_usr_dir=S1\r\nGL_sys_fname=F\r\n");
    WriteFile("C:\\ROOT\\S1\\GENBA.KYX", Site("ABC"));
    const std::string folder = qrx::ToLinuxPath("C:\\ROOT\\S1"), file = folder + "/GENBA.KYX";
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    for (std::string p = folder; p.size() >= Root().size(); p = std::filesystem::path(p).parent_path())
        ASSERT_EQ(::chmod(p.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    struct Case {
        const char* what;
        const std::string& at;
        std::string said;
    } cases[] = {
        {"the file's mode", file, "現場名：C:\\ROOT\\S1\\GENBA.KYX（読み取りが許可されていません）"},
        {"its folder's mode", folder,
         "現場名：C:\\ROOT\\S1\\GENBA.KYX（フォルダの読み取りが許可されていません：" + folder + "）"},
        // Nothing found where the defaults lead: the unit file is why.
        {"the unit file's folder's mode", jov,
         "現場名：C:\\JOV\\RENDAK.INI（フォルダの読み取りが許可されていません：" + jov + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(c.at.c_str(), 0), 0);
        std::string answer;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [] {
                ResetSysEnvForTest();
                char sys[256], file[256], root[256], dir[256];
                ReadUnitSettings(sys, file, root, dir);
                NoteSiteNameLeftOut();
                std::string lines;
                for (const std::string& l : qrx::TakeLeftOut()) lines += l;
                return qrx::Cp932ToUtf8(lines);
            },
            answer))
            << answer;
        EXPECT_EQ(answer, c.said);
        ASSERT_EQ(::chmod(c.at.c_str(), c.at == file ? 0644 : 0755), 0);
    }
}

// The unit file may be the group's (its folder open to the root's group):
// the folders it names, which the engine reads forms and sites from and
// writes records and locks into, are used only inside the data root and
// where the group could write them itself. Others read as not named, so
// the defaults or the fallback file stand in, and the next operation names
// each entry passed over with the place and why. Named by a file of the
// user's alone they are used as before.
TEST_F(SysEnv, UnitFoldersNamedByTheGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another group";
    // The root reachable by the group, as a shared one is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    const std::string outside = OutsideRoot();
    std::filesystem::create_directories(outside + "/sys");
    std::filesystem::create_directories(outside + "/root/S1");
    qrx::testing::WriteLinuxFile(outside + "/root/S1/GENBA.KYX", Site("OUT"));
    WriteFile("C:\\ROOT\\S1\\GENBA.KYX", Site("IN"));
    WriteFile("C:\\OWN\\ROOT\\S1\\GENBA.KYX", Site("OWN"));
    qrx::testing::MakeFolders("C:\\SD");
    qrx::testing::MakeFolders("C:\\OWN\\SD");
    // The team's folders, as members of a shared root make them.
    for (const char* f : {"C:\\SD", "C:\\ROOT", "C:\\ROOT\\S1"}) {
        ASSERT_EQ(::chown(qrx::ToLinuxPath(f).c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(qrx::ToLinuxPath(f).c_str(), 02775), 0);
    }
    const std::string out = qrx::ToWindowsPath(outside);
    const std::string outUnit =
        "[Install]\r\nMenuPath=" + out + "\\sys\\\r\n[Rendak]\r\nGL_root_dir=" + out + "\\root\\\r\nGL_usr_dir=S1\r\n";
    const std::string outMenu = "[Install]\r\nMenuPath=" + out + "\\sys\\\r\n";
    const std::string ownMenu = "[Install]\r\nMenuPath=C:\\MENU\\\r\n";
    const std::string inUnit = "[Rendak]\r\nGL_sys_dir=C:\\SD\\\r\nGL_root_dir=C:\\ROOT\\\r\nGL_usr_dir=S1\r\n";
    const std::string ownUnit = "[Rendak]\r\nGL_sys_dir=C:\\OWN\\SD\\\r\nGL_root_dir=C:\\OWN\\ROOT\\\r\n";
    const std::string outsideRoot = "（データフォルダの外にあります：" + Root() + "）";
    const std::string notTheirs = "（この設定を変更できる他のユーザには書き込めない場所です）";
    struct Passed {
        std::string entry, place, cause;
    };
    struct Case {
        const char* what;
        mode_t jovMode;              // 02775: the unit file is the group's
        std::string unit, fallback;  // RENDAK.INI, and xxxRENDAK.INI (the user's)
        std::string sys, root, site, siteName;
        std::vector<Passed> passedOver;
    } cases[] = {
        {"folders outside, in the group's file",
         02775,
         outUnit,
         "",
         "C:\\PROG\\",
         "C:\\PROG\\",
         "",
         "",
         {{"[Install] MenuPath", out + "\\sys\\", outsideRoot},
          // The site of the root passed over goes with it, said with it.
          {"[Rendak] GL_root_dir", out + "\\root\\", outsideRoot}}},
        {"the same in the user's own file", 0755, outUnit, "", out + "\\sys\\", out + "\\root\\", "S1", "OUT", {}},
        {"the group's folder passed over, the user's own file asked then",
         02775,
         outMenu,
         ownMenu,
         "C:\\MENU\\",
         "C:\\MENU\\",
         "",
         "",
         {{"[Install] MenuPath", out + "\\sys\\", outsideRoot}}},
        {"folders inside the group may write, in the group's file",
         02775,
         inUnit,
         "",
         "C:\\SD\\",
         "C:\\ROOT\\",
         "S1",
         "IN",
         {}},
        {"folders of the user's alone inside, in the group's file",
         02775,
         ownUnit,
         "",
         "C:\\PROG\\",
         "C:\\PROG\\",
         "",
         "",
         {{"[Rendak] GL_sys_dir", "C:\\OWN\\SD\\", notTheirs}, {"[Rendak] GL_root_dir", "C:\\OWN\\ROOT\\", notTheirs}}},
    };
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSysEnvForTest();
        qrx::StartRunForTest();
        WriteFile("C:\\JOV\\RENDAK.INI", c.unit);
        WriteFile("C:\\WINDOWS\\xxxRENDAK.INI", c.fallback);
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        qrx::testing::MessageBoxRecorder boxes;
        SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
        { qrx::WriteOperation op(0, "QrxView"); }
        EXPECT_EQ(std::string(GetSystemDir()), c.sys);
        EXPECT_EQ(std::string(GetRootDir()), c.root);
        EXPECT_EQ(std::string(GetSiteDirName()), c.site);
        EXPECT_EQ(std::string(GetSiteName()), c.siteName);
        if (c.passedOver.empty()) {
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            const std::string said = qrx::Cp932ToUtf8(boxes.Calls()[0].text);
            for (const Passed& p : c.passedOver)
                EXPECT_NE(said.find("C:\\JOV\\RENDAK.INI の " + p.entry +
                                    " に指定された次の場所は使いません。C:\\JOV "
                                    "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\n" +
                                    qrx::Cp932ToUtf8(p.place) + p.cause),
                          std::string::npos)
                    << said;
            for (const char* entry : {"MenuPath", "GL_sys_dir", "GL_root_dir", "GL_usr_dir"}) {
                bool named = false;
                for (const Passed& p : c.passedOver) named = named || p.entry.find(entry) != std::string::npos;
                if (!named) {
                    EXPECT_EQ(said.find(entry), std::string::npos) << said;
                }
            }
        }
        RemoveSessionTempFolder();
        ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
    }
}

TEST_F(SysEnv, RightClickMenuSwitch) {
    struct Case {
        std::string viewer, fallback;
        int want;
    } cases[] = {
        {"", "", 1},
        {"", "[Option]\r\nRClickPopupMenu=0\r\n", 0},
        {"[Option]\r\nRClickPopupMenu=2\r\n", "[Option]\r\nRClickPopupMenu=0\r\n", 2},
    };
    for (const auto& c : cases) {
        ResetSysEnvForTest();
        WriteFile("C:\\JOV\\QRXWEB.INI", c.viewer);
        WriteFile("C:\\WINDOWS\\xxxQRXWEB.INI", c.fallback);
        SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
        EXPECT_EQ(GetSysSettings()->rightClickMenu, c.want);
        RemoveSessionTempFolder();
    }
}

// The folder, and the file that named it: the programs started from it
// are judged by that file.
TEST_F(SysEnv, TalvexFolder) {
    struct Case {
        const char* value;
        const char* fallback;
        const char* want;
        const char* from;
    } cases[] = {
        {"C", "", "", ""},
        {"C:\\T\\\\", "", "C:\\T\\", "C:\\JOV\\RENDAK.INI"},
        {"C:\\T", "C:\\F", "C:\\T\\", "C:\\JOV\\RENDAK.INI"},
        {"", "", "", ""},
        {"", "C:\\F", "C:\\F\\", "xxxRENDAK.INI"},
    };
    for (const auto& c : cases) {
        ResetSysEnvForTest();
        WriteFile("C:\\JOV\\RENDAK.INI", std::string("[Install]\r\nSystemPath=") + c.value + "\r\n");
        WriteFile("C:\\WINDOWS\\xxxRENDAK.INI", std::string("[Install]\r\nSystemPath=") + c.fallback + "\r\n");
        SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
        EXPECT_STREQ(GetSystemPath(), c.want) << c.value;
        EXPECT_STREQ(GetSystemPathSource(), c.from) << c.value;
        RemoveSessionTempFolder();
    }
}

TEST_F(SysEnv, FieldHelpers) {
    const std::string t = "a," + SJ("表") + ",c";
    EXPECT_EQ(CountFields(t.c_str(), ',', nullptr), 3);
    std::string f;
    GetField(t.c_str(), f, 1, ',', nullptr);
    EXPECT_EQ(f, SJ("表"));
    GetField(t.c_str(), f, 5, ',', nullptr);
    EXPECT_EQ(f, "");
    // A double-byte separator: the trail byte of 表 (0x5C) is never a '\' separator.
    const std::string u = SJ("表") + "\\x" + SJ("、") + "y";
    EXPECT_EQ(CountFields(u.c_str(), '\\', SJ("、").c_str()), 3);
    EXPECT_STREQ(SkipPastComma("ab,cd"), "cd");
    int list[] = {3, 7, 9};
    EXPECT_EQ(SetIntList(list), 3);
    EXPECT_EQ(GetIntList()[2], 9);
}

}  // namespace
