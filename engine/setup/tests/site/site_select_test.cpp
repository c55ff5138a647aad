// Sites: listing, default and typed directory names, the site file, and the
// selection and new-site dialogs as a person uses them.
#include "engine/setup/site/site_select.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/setup/site/site_lock.h"
#include "engine/setup/tests/site/lock_peer.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

// Dialog template numbers the driver's scripts are matched by. Renaming a site opens kNew too,
// with another caption.
constexpr int kSelect = 2000, kNew = 2004;
const char* const kRoot = "C:\\SITES\\";

// The two-line site file, each line ended by CRLF. It serves both to lay out test sites and as the
// exact bytes expected from the code, so the name must already be CP932, or already packed where
// it has line breaks.
std::string SiteFile(const std::string& name) { return SJ(":GENBA:工事名") + "\r\n" + SJ("K-工事名:") + name + "\r\n"; }

class SiteSelectTest : public DlgTest {
protected:
    void TearDown() override {
        // A test may stop at a failed assertion with a slot still locked. Releasing a free slot is
        // harmless, so all slots are released without asking which are in use.
        for (int s = 0; s < kSiteLockSlots; ++s) ReleaseSiteLock(s);
        ResetSysEnvForTest();
        DlgTest::TearDown();
    }
    void Site(const std::string& dir, const std::string& name) {
        // An empty directory puts the file in the root itself, C:\SITES\GENBA.KYX, while "S1"
        // gives C:\SITES\S1\GENBA.KYX.
        WriteFile(std::string(kRoot) + dir + (dir.empty() ? "" : "\\") + "GENBA.KYX", SiteFile(name));
    }
    // Runs the selection dialog; answers its result and what it handed back.
    int Run(std::string& root, std::string& dir) {
        // Root and directory go in as the starting selection and come back changed on OK. A driver
        // must be set up before this call, since Execute returns once the dialog is closed.
        TZUSHLDlgClient dlg(Owner(), root, dir);
        return dlg.Execute();
    }
    // Runs the selection dialog on site S1: delete pressed once, then closed.
    void DeleteOnceAndClose() {
        std::string root = kRoot, dir = "S1";
        DialogDriver driver(DialogDriver::Mode::Strict);
        // Answers for the message boxes must be queued by the caller beforehand. The root and
        // directory handed back are dropped, so callers judge by the files, the boxes and the lock
        // slot.
        driver.When(kSelect).Press(203).Press(qrx::IDCANCEL);
        Run(root, dir);
    }
};

TEST_F(SiteSelectTest, ListsTheFoldersThatHoldASiteFile) {
    Site("S1", SJ("本町工事"));
    Site("S2", "Bridge");
    WriteFile("C:\\SITES\\S3\\GENBA.KYX", "K-工事名:x\r\n");  // another first line
    WriteFile("C:\\SITES\\S4\\GENBA.KYX", SJ(":GENBA:工事名") + "\r\n" + SJ("K-工事名:") + "\r\n");  // no name
    qrx::testing::MakeFolders("C:\\SITES\\EMPTY\\");
    // This longer name must not make the root count as a site: the list below stays at two until
    // the root gets a real GENBA.KYX.
    WriteFile("C:\\SITES\\GENBA.KYX.TXT", "");
    std::vector<TStr2> sites = ListSites(kRoot, " ");
    ASSERT_EQ(sites.size(), 2u);
    // Keyed by directory, so that the test does not depend on the order in which folders are
    // listed.
    std::map<std::string, std::string> byDir;
    for (const TStr2& s : sites) byDir[s.dir] = s.name;
    EXPECT_EQ(byDir["S1"], SJ("本町工事"));
    EXPECT_EQ(byDir["S2"], "Bridge");

    Site("", SJ("本社"));  // the root itself holds a site
    sites = ListSites(kRoot, " ");
    ASSERT_EQ(sites.size(), 3u);
    std::string dir;
    // The search goes by site name and ignores case: "BRIDGE" finds the site named "Bridge" and
    // answers its folder, S2.
    EXPECT_TRUE(ListSiteDirectories(kRoot, "BRIDGE", dir));
    EXPECT_EQ(dir, "S2");
    EXPECT_TRUE(ListSiteDirectories(kRoot, SJ("本社"), dir));
    // The root's own site is answered as ".\" here, whereas ListSites marks it with the " " passed
    // as its second argument.
    EXPECT_EQ(dir, ".\\");
    EXPECT_FALSE(ListSiteDirectories(kRoot, "none", dir));
    EXPECT_TRUE(ListSites("C:\\NOWHERE\\", " ").empty());
}

// The list leaves out a folder whose site file stands but names no site
// (or is a link that leads round), and a root it cannot list: each is noted as left out of the list with
// its cause (the debug log says it); a folder without a site file is no
// site, and nothing is said of it. The root the unit file names, when that
// file is cut, is said in its place too.
TEST_F(SiteSelectTest, WhatTheSiteListLeavesOutIsSaid) {
    // A cause is noted once in a run, so notes from an earlier test would silence the ones
    // expected here. The same call at the end leaves a fresh start for the next test.
    qrx::ForgetFailuresForTest();
    Site("S1", SJ("本町工事"));
    WriteFile("C:\\SITES\\S3\\GENBA.KYX", "K-x\r\n");
    // The header line is whole, but the name line breaks off inside its label. That has to be told
    // apart from S3, where the first line itself is wrong.
    WriteFile("C:\\SITES\\S4\\GENBA.KYX", SJ(":GENBA:工事名") + "\r\n" + SJ("K-工"));
    qrx::testing::MakeFolders("C:\\SITES\\EMPTY\\");
    qrx::testing::MakeFolders("C:\\SITES\\S5\\GENBA.KYX\\");
    qrx::testing::MakeFolders("C:\\SITES\\S6\\");
    // The link names itself, so following it never reaches a file and the open ends in the loop
    // error that the S6 line reports.
    ASSERT_EQ(::symlink("GENBA.KYX", qrx::ToLinuxPath("C:\\SITES\\S6\\GENBA.KYX").c_str()), 0);
    auto leftOut = [] {
        std::multiset<std::string> lines;
        // The notes are CP932 and the literals below are UTF-8. The multiset ignores the listing
        // order but still shows a note that was made twice.
        for (const std::string& line : qrx::TakeLeftOut()) lines.insert(qrx::Cp932ToUtf8(line));
        return lines;
    };
    EXPECT_EQ(ListSites(kRoot, " ").size(), 1u);
    const std::multiset<std::string> want = {
        "現場一覧：C:\\SITES\\S3\\GENBA.KYX（内容が壊れています：1行目が「:GENBA:工事名」ではありません）",
        "現場一覧：C:\\SITES\\S4\\GENBA.KYX（途中で切れています：工事名の行）",
        "現場一覧：C:\\SITES\\S5\\GENBA.KYX（フォルダです）",
        "現場一覧：C:\\SITES\\S6\\GENBA.KYX（循環するリンクです）",
    };
    EXPECT_EQ(leftOut(), want);
    EXPECT_EQ(ListSites(kRoot, " ").size(), 1u);
    EXPECT_TRUE(leftOut().empty()) << "said once in a run";
    EXPECT_TRUE(ListSites("C:\\NOWHERE\\", " ").empty());
    EXPECT_EQ(leftOut(), std::multiset<std::string>{"現場一覧：C:\\NOWHERE\\（フォルダがありません：" + Root() +
                                                    "/drive_c/NOWHERE）"});
    // A unit file cut before the root it names.
    WriteFile(UnitIniPath(), "[Install]\r\nMenuPath=C:\\SYS\\\r\n[Rendak]\r\nGL_ro");
    std::string root, user;
    ReadSiteRootFolders(root, user);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(leftOut(),
              std::multiset<std::string>{
                  "現場ﾙｰﾄﾃﾞｨﾚｸﾄﾘ：C:\\JOV\\RENDAK.INI（途中で切れています：最後の行が項目の途中で終わっています）"});
    qrx::ForgetFailuresForTest();
}

TEST_F(SiteSelectTest, DefaultDirectoryIsTheFirstFreeNumber) {
    std::string name;
    EXPECT_EQ(MakeDefaultSiteDirName(kRoot, name), 1);
    EXPECT_EQ(name, "GD0001");
    qrx::testing::MakeFolders("C:\\SITES\\GD0001\\");
    qrx::testing::MakeFolders("C:\\SITES\\GD0003\\");
    // The lowest gap wins, not the number after the highest: with 1 and 3 taken the answer is 2.
    // The return value is the number that stands in the name.
    EXPECT_EQ(MakeDefaultSiteDirName(kRoot, name), 2);
    EXPECT_EQ(name, "GD0002");
    // Now 1, 2 and 3 are taken, 2 by a lower-case plain file, which gives 4. The check must ignore
    // case and look at files as well as folders.
    WriteFile("C:\\SITES\\gd0002", "a file takes the name too");
    EXPECT_EQ(MakeDefaultSiteDirName(kRoot, name), 4);
    EXPECT_EQ(name, "GD0004");
}

// The rule is 8.3 counted in CP932 bytes: at most eight before the dot, three after it, and one
// dot. "ABCDEFGH.TXT" just fits, and "ABC.DEFG" is one byte over in the extension. The empty name
// passes because it stands for a site in the root itself.
TEST_F(SiteSelectTest, DirectoryNameRules) {
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"", true},
        {"ABCDEFGH", true},
        {"ABCDEFGH.TXT", true},
        {"ABCDEFGHI", false},
        {"A.B.C", false},
        {"ABC.DEFG", false},
        {"ABCDEFGHI.X", false},
        {SJ("現場工事"), true},     // four double-byte characters: 8 bytes
        {SJ("現場工事中"), false},  // five: 10 bytes
        {SJ("表") + ".TX", true},   // a trail byte 0x5C is no separator
        {"..", false},
        {"A\\B", false},
        {"A/B", false},
        {"A:B", false},
        {".", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidSiteDirName(c.name), c.ok) << qrx::Cp932ToUtf8(c.name);
}

TEST_F(SiteSelectTest, SiteNamesKeepToTheirLine) {
    // Each break, CRLF or bare LF, becomes a single 0x1F. Left as it was, the typed "K-x:1" would
    // stand on a line of its own in the site file, like an entry.
    EXPECT_EQ(SiteFileText(SJ("本町") + "\r\n" + "K-x:1\nB"), SiteFile(SJ("本町") + "\x1F" + "K-x:1\x1F" + "B"));
    qrx::testing::MakeFolders("C:\\SITES\\S1\\");
    ASSERT_TRUE(WriteSiteFile("C:\\SITES\\S1\\", "first\r\nsecond"));
    char name[260];
    // The result is the length in bytes: 5 for "first", 1 for the separator and 6 for "second"
    // make 12. The name comes back still packed.
    EXPECT_EQ(ReadSiteName("C:\\SITES\\S1\\GENBA.KYX", name), 12);
    EXPECT_EQ(std::string(name), "first\x1Fsecond");
    // Checks that the write left no temporary file beside the site file.
    EXPECT_TRUE(qrx::FindFiles("C:\\SITES\\S1\\GENBA.KYX.*.~wr").empty());
    // 300 bytes are cut to 255, which with a terminating null fits a buffer of 260 like the one
    // above.
    EXPECT_EQ(PackSiteName(std::string(300, 'a')).size(), 255u);
    // Writing a site file does not create its folder: a missing one makes the write fail.
    EXPECT_FALSE(WriteSiteFile("C:\\SITES\\MISSING\\", "x"));
}

TEST_F(SiteSelectTest, RootFoldersComeFromTheUnitSettings) {
    std::string root, user;
    ReadSiteRootFolders(root, user);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(user, "");
    WriteFile(UnitIniPath(), "[Install]\r\nSystemPath=D:\\SYS\\\r\n");
    ReadSiteRootFolders(root, user);
    EXPECT_EQ(root, "D:\\SYS\\");
    WriteFile(UnitIniPath(),
              "[Rendak]\r\nGL_root_dir=D:\\GL\\\r\nGL_usr_dir=D:\\USR\r\n[Install]\r\nSystemPath=D:\\SYS\\\r\n");
    ReadSiteRootFolders(root, user);
    EXPECT_EQ(root, "D:\\GL\\");
    EXPECT_EQ(user, "D:\\USR");
}

// Sites are made and read in the root the unit file names: named by a unit
// file the root's group may change, one outside the data root, or one
// the group could not write into itself, reads as not named (the next one
// asked, at last "C:\\"); named by a unit file of the user's alone it is
// used as before.
TEST_F(SiteSelectTest, ARootTheGroupsUnitFileNamesOnlyWhereTheGroupCouldWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another group";
    // The root reachable by the group, as a shared one is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    const std::string out = qrx::ToWindowsPath(OutsideRoot());
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    // Made without the group change given to D:\SYS and D:\GL below, so it stands for a folder
    // inside the root that the group cannot write into.
    qrx::testing::MakeFolders("D:\\OWN");
    // The team's folders, as members of a shared root make them.
    for (const char* f : {"D:\\SYS", "D:\\GL"}) {
        qrx::testing::MakeFolders(f);
        ASSERT_EQ(::chown(qrx::ToLinuxPath(f).c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(qrx::ToLinuxPath(f).c_str(), 02775), 0);
    }
    struct Case {
        const char* what;
        std::string unit;
        // Mode of the folder that holds the unit file. With 02775 the group can replace that file,
        // so the roots it names are checked; with 0755 the file is the user's alone and its names
        // are taken as they stand.
        mode_t jovMode;
        std::string root, user;
    } cases[] = {
        {"both outside, the group's file",
         "[Rendak]\r\nGL_root_dir=" + out + "\\GL\\\r\nGL_usr_dir=U\r\n[Install]\r\nSystemPath=" + out + "\\SYS\r\n",
         02775, "C:\\", ""},
        {"the site root outside, the program folder inside, the group's file",
         "[Rendak]\r\nGL_root_dir=" + out + "\\GL\\\r\n[Install]\r\nSystemPath=D:\\SYS\\\r\n", 02775, "D:\\SYS\\", ""},
        {"inside, the group's folders, the group's file", "[Rendak]\r\nGL_root_dir=D:\\GL\\\r\nGL_usr_dir=U\r\n", 02775,
         "D:\\GL\\", "U"},
        {"inside, a folder of the user's alone, the group's file",
         "[Rendak]\r\nGL_root_dir=D:\\OWN\\\r\nGL_usr_dir=U\r\n", 02775, "C:\\", ""},
        {"outside, the user's own file", "[Rendak]\r\nGL_root_dir=" + out + "\\GL\\\r\nGL_usr_dir=U\r\n", 0755,
         out + "\\GL\\", "U"},
    };
    // In the second case the outside GL_root_dir is passed over and SystemPath, D:\SYS\, is taken.
    // In the first both are outside, which leaves C:\. Where GL_root_dir is refused, the "U" of
    // GL_usr_dir is not handed back either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(UnitIniPath(), c.unit);
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        std::string root, user;
        ReadSiteRootFolders(root, user);
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(user, c.user);
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(SiteSelectTest, SelectionShowsTheCurrentSiteAndHandsTheChoiceBack) {
    Site("S1", SJ("本町工事"));
    Site("S2",
         "Bridge\x1F"
         "East");
    Site("", SJ("本社"));
    // "s2" must find the folder S2 despite its case, while "missing" matches no site and the first
    // row is selected instead.
    for (const char* current : {"s2", "missing"}) {
        std::string root = kRoot, dir = current;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSelect).Snapshot().Press(qrx::IDCANCEL);
        EXPECT_EQ(Run(root, dir), qrx::IDCANCEL);
        EXPECT_EQ(dir, current);  // Cancel changes nothing
        // Record 0 is taken when the dialog opens, and each Snapshot adds one more, so the state
        // asked for is record 1. The other tests count their records in the same way, across
        // nested dialogs.
        const auto& r = driver.Records().at(1);
        EXPECT_EQ(r.caption, SJ("現場選択"));
        EXPECT_EQ(r.texts.at(901), kRoot);
        ASSERT_EQ(r.items.at(401).size(), 3u);
        const int sel = r.selections.at(401);
        if (std::string(current) == "s2") {
            // The packed break 0x1F is shown as a space in the one-line list row and as CRLF in
            // the name field 301.
            EXPECT_EQ(r.items.at(401)[size_t(sel)], "Bridge East");
            EXPECT_EQ(r.texts.at(902), "S2");
            EXPECT_EQ(r.texts.at(301), "Bridge\r\nEast");
        } else {
            EXPECT_EQ(sel, 0);
        }
        EXPECT_TRUE(r.enabled.at(qrx::IDOK));
        EXPECT_TRUE(r.enabled.at(203));
        EXPECT_FALSE(r.visible.at(9));
    }
    // The site in the root itself is " " in the dialog and "" to the
    // caller; a double click on a row is OK.
    int rootRow = -1;
    // The row is found through ListSites, so this relies on the dialog showing the sites in that
    // same order.
    const std::vector<TStr2> sites = ListSites(kRoot, " ");
    for (size_t i = 0; i < sites.size(); ++i)
        if (sites[i].dir == " ") rootRow = int(i);
    ASSERT_GE(rootRow, 0);
    // The root goes in without its closing backslash, and OK hands it back with one.
    std::string root = "C:\\SITES", dir = "S1";
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSelect).Do([rootRow](qrx::Dialog& d) { qrx::sim::DoubleClickItem(d.ItemHandle(401), rootRow); });
    EXPECT_EQ(Run(root, dir), qrx::IDOK);
    EXPECT_EQ(root, kRoot);
    EXPECT_EQ(dir, "");
}

TEST_F(SiteSelectTest, AnEmptyRootStillCreatesSites) {
    qrx::testing::MakeFolders(kRoot);
    std::string root = kRoot, dir;
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Button 202 opens the new-site dialog on top. Its script runs to the end before this one goes
    // on, so the second snapshot already sees the new site.
    driver.When(kSelect).Snapshot().Press(202).Snapshot().Press(qrx::IDOK);
    driver.When(kNew).Snapshot().Type(301, SJ("新しい現場")).Snapshot().Press(qrx::IDOK);
    EXPECT_EQ(Run(root, dir), qrx::IDOK);
    const auto& empty = driver.Records().at(1);
    EXPECT_TRUE(empty.items.at(401).empty());
    // OK (1), delete (203) and rename (204) each need a selected site, so an empty list disables
    // them. Creating (202) stays open, or a first site could never be made.
    for (int id : {1, 203, 204}) EXPECT_FALSE(empty.enabled.at(id)) << id;
    EXPECT_TRUE(empty.enabled.at(202));
    const auto& fresh = driver.Records().at(3);
    EXPECT_EQ(fresh.caption, SJ("新規現場作成"));
    EXPECT_EQ(fresh.texts.at(302), "GD0001");
    EXPECT_FALSE(fresh.enabled.at(qrx::IDOK));  // no name yet
    EXPECT_TRUE(driver.Records().at(4).enabled.at(qrx::IDOK));
    EXPECT_EQ(dir, "GD0001");
    EXPECT_EQ(ReadFile("C:\\SITES\\GD0001\\GENBA.KYX"), SiteFile(SJ("新しい現場")));
    // No lock list file stays in the new folder, and slot 1, checked below, is free again.
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\GD0001\\GULIST.SX"));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
}

TEST_F(SiteSelectTest, NewSiteRefusesBadAndTakenDirectories) {
    Site("OLD", "old");
    std::string root = kRoot, dir = "OLD";
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSelect).Press(202).Snapshot().Press(qrx::IDCANCEL);
    // A refused OK leaves this dialog open, so one script can try three names: nine characters
    // break the name rule, "old" meets the existing OLD, and "new.dat" is accepted.
    driver.When(kNew)
        .Type(301, SJ("工事") + "\n" + SJ("二行目"))
        .Type(302, "abcdefghi")
        .Press(qrx::IDOK)
        .Type(302, "old")
        .Press(qrx::IDOK)
        .Type(302, "new.dat")
        .Press(qrx::IDOK);
    // Cancelling the selection does not undo the creation: NEW.DAT stays on the disk, while the
    // caller's directory is still OLD.
    EXPECT_EQ(Run(root, dir), qrx::IDCANCEL);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("ディレクトリ名が正しくありません"));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("新規現場作成"));
    EXPECT_EQ(boxes.Calls()[1].text,
              SJ("指定のディレクトリには、他の現場が存在します。\n別のディレクトリを指定して下さい。"));
    EXPECT_EQ(boxes.Calls()[1].caption, SJ("新規現場作成"));
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\ABCDEFGHI"));
    EXPECT_EQ(ReadFile("C:\\SITES\\OLD\\GENBA.KYX"), SiteFile("old"));
    // The typed directory is upper-cased; the name's line break is packed.
    EXPECT_EQ(ReadFile("C:\\SITES\\NEW.DAT\\GENBA.KYX"), SiteFile(SJ("工事") + "\x1F" + SJ("二行目")));
    // Record 0 is the selection opening, 1 the new-site dialog, and 2 the snapshot taken after the
    // return to the selection.
    const auto& after = driver.Records().at(2);
    EXPECT_EQ(after.templateId, kSelect);
    EXPECT_EQ(after.texts.at(902), "NEW.DAT");  // the new site is selected
    EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
    EXPECT_EQ(dir, "OLD");
}

TEST_F(SiteSelectTest, NewSiteInTheRootAndAFolderThatCannotBeMade) {
    qrx::testing::MakeFolders(kRoot);
    WriteFile("C:\\SITES\\TAKEN", "a file, not a folder");
    std::string root = kRoot, dir = "x";
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSelect).Press(202).Snapshot().Press(qrx::IDOK);
    // "taken" passes the name rule but collides with the plain file TAKEN, and gets the same
    // message as a malformed name. The empty name that follows puts the site file straight into
    // the root.
    driver.When(kNew)
        .Type(301, SJ("本社"))
        .Type(302, "taken")  // cannot be made: told at once, no endless wait
        .Press(qrx::IDOK)
        .Type(302, "")
        .Press(qrx::IDOK);
    EXPECT_EQ(Run(root, dir), qrx::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("ディレクトリ名が正しくありません"));
    EXPECT_EQ(ReadFile("C:\\SITES\\GENBA.KYX"), SiteFile(SJ("本社")));
    EXPECT_EQ(driver.Records().at(2).texts.at(902), " ");
    EXPECT_EQ(dir, "");  // the site in the root itself
}

TEST_F(SiteSelectTest, FolderChooserPutsTheBackslashBack) {
    std::string path = "D:\\START\\";
    DialogDriver driver;
    // The answer is queued before the chooser opens. A cancelled choice must return false and
    // leave the path untouched.
    driver.CancelNext();
    EXPECT_FALSE(ChooseFolder(Owner(), path, SJ("書類ライブラリ").c_str()));
    EXPECT_EQ(path, "D:\\START\\");
    ASSERT_EQ(driver.CommonCalls().size(), 1u);
    EXPECT_EQ(driver.CommonCalls()[0].title, "QrxWeb : " + SJ("書類ライブラリ"));
    driver.AnswerFolder("D:\\CHOSEN");
    // A null title is accepted, and the chosen D:\CHOSEN comes back with the closing backslash
    // that site paths are built on.
    EXPECT_TRUE(ChooseFolder(Owner(), path, nullptr));
    EXPECT_EQ(path, "D:\\CHOSEN\\");
}

TEST_F(SiteSelectTest, NewNameRewritesTheSiteFile) {
    Site("S1", SJ("旧名"));
    std::string root = kRoot, dir = "S1";
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Button 204 opens the same template as a new site, filled with the old name and directory.
    // Record 1 is its opening, 2 its snapshot, and 3 the selection showing the new name.
    driver.When(kSelect).Press(204).Snapshot().Press(qrx::IDOK);
    driver.When(kNew).Snapshot().Type(301, SJ("新名")).Press(qrx::IDOK);
    EXPECT_EQ(Run(root, dir), qrx::IDOK);
    const auto& r = driver.Records().at(1);
    EXPECT_EQ(r.caption, SJ("現場名称変更"));
    EXPECT_EQ(r.texts.at(301), SJ("旧名"));
    EXPECT_EQ(r.texts.at(302), "S1");
    EXPECT_EQ(ReadFile("C:\\SITES\\S1\\GENBA.KYX"), SiteFile(SJ("新名")));
    EXPECT_EQ(driver.Records().at(3).texts.at(301), SJ("新名"));
    EXPECT_EQ(dir, "S1");
}

TEST_F(SiteSelectTest, DeleteAsksAndRemovesTheSiteFiles) {
    Site("S1", SJ("本町"));
    // KEEP.TXT is the only one here whose extension is not among those deleted with a site, and it
    // decides below whether the folder may go.
    for (const char* f : {"A.KSX", "B.KFX", "C.KFM", "D.KGG", "E.KYX", "KEEP.TXT"})
        WriteFile(std::string("C:\\SITES\\S1\\") + f, "x");
    Site("S2", "gone");
    MessageBoxRecorder boxes;
    // First round: the question is declined. The files must stay, and the lock taken for the
    // deletion must be released with no list file left behind.
    boxes.Answer(qrx::IDCANCEL);
    DeleteOnceAndClose();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("工事現場|「本町」|を削除します"));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("現場削除"));
    // The low four bits of the style hold the button set, so the mask leaves icon and other flags
    // out of the comparison.
    EXPECT_EQ(boxes.Calls()[0].style & 0xF, qrx::MB_OKCANCEL);
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\S1\\A.KSX"));
    EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\S1\\GULIST.SX"));

    // Two answers are queued, one for each press of delete in the second round.
    boxes.Answer(qrx::IDOK);
    boxes.Answer(qrx::IDOK);
    std::string root = kRoot, dir = "S1";
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The other site, then the selected row, goes as well.
    driver.When(kSelect).Press(203).Snapshot().Press(203).Snapshot().Press(qrx::IDCANCEL);
    Run(root, dir);
    for (const char* f : {"GENBA.KYX", "A.KSX", "B.KFX", "C.KFM", "D.KGG", "E.KYX"})
        EXPECT_FALSE(qrx::FileExists(std::string("C:\\SITES\\S1\\") + f)) << f;
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\S1\\KEEP.TXT"));  // the folder stays with it
    // S2 held nothing but its site file, so the folder itself is removed, unlike S1, which still
    // has KEEP.TXT.
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\S2"));           // an emptied folder goes
    EXPECT_EQ(driver.Records().at(1).items.at(401).size(), 1u);
    EXPECT_TRUE(driver.Records().at(2).items.at(401).empty());
}

// A site folder that is another user's link, to a folder of the user's
// own: deleting the site deletes nothing where the link leads.
TEST_F(SiteSelectTest, DeleteTakesNothingThroughAnothersLinkAtTheSiteFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    WriteFile("C:\\MINE\\GENBA.KYX", SiteFile(SJ("本町")));
    WriteFile("C:\\MINE\\A.KSX", "x");
    qrx::testing::MakeFolders(kRoot);
    const std::string link = qrx::ToLinuxPath("C:\\SITES") + "/S1";
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\MINE").c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself. A plain chown would follow it and give away
    // C:\MINE, and the link would still be the user's own.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    DeleteOnceAndClose();
    // The contents are compared, not just the presence, so a file emptied or rewritten through the
    // link would show as well.
    EXPECT_EQ(ReadFile("C:\\MINE\\GENBA.KYX"), SiteFile(SJ("本町")));
    EXPECT_EQ(ReadFile("C:\\MINE\\A.KSX"), "x");
}

TEST_F(SiteSelectTest, DeleteIsRefusedWhileAnotherProcessWorksOnTheSite) {
    Site("S1", SJ("本町"));
    // In "list" mode the peer holds an update list but not the site lock. The lock is therefore
    // had at once, and the deletion stops at the sweep, which finds a list still in use.
    LockPeer peer("list", "C:\\SITES\\S1\\", Root());
    ASSERT_TRUE(peer.Ready());
    MessageBoxRecorder boxes;
    DeleteOnceAndClose();
    // A single box means the refusal came in place of the question whether to delete.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("この現場は、他のユーザが使用中のため\n削除することが出来ません．"));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("現場選択"));
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\S1\\GENBA.KYX"));
    EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
    peer.Go();
    ASSERT_TRUE(peer.Ended());
}

TEST_F(SiteSelectTest, DeleteWaitsWhileAnotherProcessHoldsTheSite) {
    Site("S1", SJ("本町"));
    // In "lock" mode the peer holds the site lock itself, so the deletion must first wait in
    // dialog 5001 instead of being refused.
    LockPeer peer("lock", "C:\\SITES\\S1\\", Root());
    ASSERT_TRUE(peer.Ready());
    std::string root = kRoot, dir = "S1";
    MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSelect).Press(203).Press(qrx::IDCANCEL);
    // The peer lets go while the wait dialog is up. The message loop then has to run here, for up
    // to 10 seconds, so that the dialog's own retry can take the lock and close it.
    driver.When(5001).Do([&peer](qrx::Dialog& d) {
        peer.Go();
        const qrx::Hwnd h = d.Handle();
        qrx::RunLoopUntil([h] { return !qrx::IsWindowVisible(h); }, 10000);
    });
    Run(root, dir);
    EXPECT_EQ(driver.Records().at(1).templateId, 5001);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("現場削除"));
    // The confirmed deletion went through after the wait. The folder is gone too, so no lock list
    // file was left to hold it.
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\S1"));
    EXPECT_TRUE(peer.Ended());
}

TEST_F(SiteSelectTest, ChangingTheRootListsItsSites) {
    Site("S1", "one");
    WriteFile("D:\\OTHER\\X\\GENBA.KYX", SiteFile("other"));
    std::string root = kRoot, dir = "S1";
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.AnswerFolder("D:\\OTHER");
    driver.When(kSelect).Press(201).Snapshot().Press(qrx::IDOK);
    EXPECT_EQ(Run(root, dir), qrx::IDOK);
    ASSERT_EQ(driver.CommonCalls().size(), 1u);
    EXPECT_EQ(driver.CommonCalls()[0].title, "QrxWeb : " + SJ("現場ﾃﾞｨﾚｸﾄﾘ選択"));
    const auto& r = driver.Records().at(1);
    EXPECT_EQ(r.texts.at(901), "D:\\OTHER\\");
    // S1 does not exist under the new root, so the selection moves to X, the one site there, and
    // OK hands back that pair.
    EXPECT_EQ(r.texts.at(902), "X");
    EXPECT_EQ(r.texts.at(301), "other");
    EXPECT_EQ(root, "D:\\OTHER\\");
    EXPECT_EQ(dir, "X");
}

}  // namespace
