// The settings dialog through its command, scripted as a person uses it:
// what it opens with, what OK writes back, that nothing is written before
// OK, what a wrong value keeps from being written, and the one reader of
// the online switch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/frames/host_frames.h"
#include "host/frames/store_link.h"
#include "host/settings/env_set_dlg.h"
#include "host/settings/online_switch.h"
#include "host/store/mem_box.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// Splitting drops the part below a whole second, so 59999 gives 0:59 and 500 gives 0:0. Minutes
// are not carried into hours: 3600000 stays 60:0. Joining works in the other direction but returns
// text, and holds the total to one hour.
TEST(ReceiveTimeoutTest, SplitAndJoin) {
    struct Split {
        int ms, minutes, seconds;
    } splits[] = {{1800000, 30, 0}, {61000, 1, 1}, {500, 0, 0}, {0, 0, 0}, {3600000, 60, 0}, {59999, 0, 59}};
    for (const auto& c : splits) {
        // Start from -1, which no row expects, so an output left unset fails the row instead of
        // passing as 0.
        int m = -1, s = -1;
        SplitReceiveTimeout(c.ms, m, s);
        EXPECT_EQ(m, c.minutes) << c.ms;
        EXPECT_EQ(s, c.seconds) << c.ms;
    }
    // A zero total joins to an empty string, not "0". 60:59 would be 3659000 and is cut to
    // 3600000; 0:60 is taken as a full minute; in -5:10 the negative minutes count as 0, leaving
    // 10000.
    struct Join {
        int minutes, seconds;
        const char* text;
    } joins[] = {{60, 59, "3600000"}, {0, 0, ""},          {1, 30, "90000"},
                 {0, 60, "60000"},    {61, 70, "3600000"}, {-5, 10, "10000"}};
    for (const auto& c : joins)
        EXPECT_EQ(JoinReceiveTimeout(c.minutes, c.seconds), c.text) << c.minutes << ":" << c.seconds;
}

// The fake engine calls are free functions with no fixture to hand, so they reach the running
// test's list through this pointer. It is set in SetUp and cleared in TearDown; FakeRunBtn must
// not be called outside that span.
std::vector<int>* runs = nullptr;
int FakeChkBtn(int) { return 0; }
// Keeps the codes in the order they come. The tests expect 51 or 52 for the grid shown or hidden,
// then 53 or 54 for fitting on or off.
int FakeRunBtn(int code) {
    runs->push_back(code);
    return 0;
}

// Puts a recording engine table and a counting store link under the settings command. The frame is
// not made in SetUp: a test first sets minutes_, days_ or the settings file, then calls MakeMain,
// because the frame takes its auto-save values when it is made.
class SettingsTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper stops
        // this one too, before it touches paths and folders that were not set up.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders(qrx::WindowsFolder());
        runs = &runs_;
        // The engine table is shared by the whole process, so it is kept here and put back in
        // TearDown. The empty table assigned next leaves just the two fakes filled in.
        saved_ = Qelto();
        Qelto() = QeltoApi{};
        Qelto().ChkBtn = FakeChkBtn;
        Qelto().RunBtn = FakeRunBtn;
        // These flags are global and outlive a test. They start at the values that missing keys
        // stand for: grid hidden, fitting on.
        GridDisplayFlag = false;
        GridFitFlag = true;
        StoreLinkTable& t = FrameStoreLink();
        t = StoreLinkTable{};
        // The hooks hold this fixture's address, so TearDown has to reset the link before the
        // fixture goes away.
        t.suspendAutoSave = [this] { ++suspends_; };
        t.resumeAutoSave = [this] { ++resumes_; };
        t.pruneAutoSaves = [this](int days) { prunes_.push_back(days); };
        // minutes_ and days_ are read when the hook is called, not when it is installed, so a test
        // can still change them before MakeMain.
        t.makeAutoSave = [this](qrx::Hwnd) -> std::unique_ptr<AutoSaveLink> {
            return std::make_unique<DetachedAutoSave>(minutes_, days_);
        };
    }
    void TearDown() override {
        // The frame goes first, while the hooks and fakes it may call are still in place. A test
        // that ended its own frame leaves main_ null, which is passed over.
        if (main_ && main_->IsCreated()) main_->Destroy();
        main_.reset();
        ResetFrameStoreLink();
        Qelto() = saved_;
        runs = nullptr;
        QrxTest::TearDown();
    }
    // The ASSERT leaves this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    void MakeMain() {
        main_ = std::make_unique<CMainFrame>(false);
        ASSERT_TRUE(main_->Create());
    }
    // The default "(none)" tells a key that is missing from one stored empty or as "0".
    std::string Ini(const char* section, const char* key) {
        return qrx::GetProfileStr(section, key, "(none)", UserIniPath);
    }

    int minutes_ = 10, days_ = 10;
    int suspends_ = 0, resumes_ = 0;
    std::vector<int> prunes_;
    std::vector<int> runs_;
    QeltoApi saved_;
    std::unique_ptr<CMainFrame> main_;
};

TEST_F(SettingsTest, OpensWithTheStoredValues) {
    minutes_ = 0;
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "61000", UserIniPath);
    qrx::WriteProfileString("Option", "RClickPopupMenu", "0", UserIniPath);
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    qrx::testing::DialogDriver driver;
    // The command returns after the dialog has closed, so the whole script has to be laid down
    // before it is run.
    driver.When(157).Press(qrx::IDCANCEL);
    RunSettingsCommand();
    ASSERT_EQ(driver.Records().size(), 1u);
    const auto& r = driver.Records()[0];
    EXPECT_EQ(r.caption, SJ("環境設定"));
    EXPECT_EQ(r.checks.at(1022), qrx::BST_CHECKED);  // ONLINE set nowhere: online
    EXPECT_EQ(r.checks.at(1023), qrx::BST_UNCHECKED);
    EXPECT_EQ(r.checks.at(1026), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(1007), qrx::BST_UNCHECKED);  // interval 0: auto-save off
    // With the interval at 0 the edit offers 10 instead of 0, which the dialog would refuse on OK.
    // It stays disabled until box 1007 is ticked.
    EXPECT_EQ(r.texts.at(1011), "10");
    EXPECT_FALSE(r.enabled.at(1011));
    EXPECT_FALSE(r.enabled.at(1014));
    EXPECT_EQ(r.texts.at(1014), "10");
    EXPECT_EQ(r.checks.at(1008), qrx::BST_UNCHECKED);  // GRID_DSP missing: off
    EXPECT_EQ(r.checks.at(1009), qrx::BST_CHECKED);    // GRID_FIT missing: on
    // The stored 61000 comes apart as 1 minute and 1 second.
    EXPECT_EQ(r.texts.at(1012), "1");
    EXPECT_EQ(r.texts.at(1013), "1");
    // Nothing asked of the engine; Cancel changes nothing but lets auto-save go on.
    EXPECT_TRUE(runs_.empty());
    // Opening the dialog suspends auto-save once, and Cancel has to give back that one suspension.
    EXPECT_EQ(suspends_, 1);
    EXPECT_EQ(resumes_, 1);
    EXPECT_EQ(Ini("DB_LOAD", "ONLINE"), "(none)");
    EXPECT_EQ(Ini("PEKTA", "ReceiveTimeout"), "61000");
}

TEST_F(SettingsTest, OkWritesEverySetting) {
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    // Written after the frame exists, while GridFitFlag is still true from SetUp. The box can come
    // up unticked only if the dialog reads the file as it opens.
    qrx::WriteProfileString("WORK", "GRID_FIT", "0", UserIniPath);
    qrx::testing::DialogDriver driver;
    driver.When(157)
        .Check(1023, qrx::BST_CHECKED)
        .Check(1026, qrx::BST_CHECKED)
        .Type(1011, "30")
        .Type(1014, "20")
        .Check(1008, qrx::BST_CHECKED)
        .Type(1012, "60")
        .Type(1013, "59")
        .Check(1010, qrx::BST_CHECKED)
        .Press(qrx::IDOK);
    RunSettingsCommand();
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].checks.at(1009), qrx::BST_UNCHECKED);  // GRID_FIT 0
    // Box 1023 is the offline choice, so ticking it stores 0. Box 1026 is turned round in the same
    // way for RClickPopupMenu.
    EXPECT_EQ(Ini("DB_LOAD", "ONLINE"), "0");
    EXPECT_FALSE(ReadOnlineSwitch());
    EXPECT_EQ(Ini("Option", "RClickPopupMenu"), "0");
    // 60 and 59 are each allowed in their own edit; together they pass the hour and are stored as
    // 3600000.
    EXPECT_EQ(Ini("PEKTA", "ReceiveTimeout"), "3600000");
    EXPECT_EQ(Ini("OPTION", "OpeLog_Flag"), "1");
    EXPECT_EQ(Ini("Option", "AutoSaveKeepDays"), "20");
    EXPECT_EQ(Ini("Option", "AutoSave"), "30");
    EXPECT_EQ(Ini("WORK", "GRID_DSP"), "1");
    EXPECT_EQ(Ini("WORK", "GRID_FIT"), "0");
    EXPECT_EQ(main_->AutoSaveInterval(), 30);
    EXPECT_EQ(main_->AutoSaveKeepDays(), 20);
    // Going from 10 to 20 days with auto-save on prunes once, with the new number.
    EXPECT_EQ(prunes_, std::vector<int>{20});
    EXPECT_EQ(runs_, (std::vector<int>{51, 54}));
    EXPECT_EQ(resumes_, 1);
}

// The grid boxes show what the user chose last, as a session before wrote
// it; opening the dialog and closing it without OK write nothing, and OK
// writes the boxes as they stand, so the next start shows them again.
TEST_F(SettingsTest, TheGridAsLastChosenComesBackAndOnlyOkWritesIt) {
    struct Case {
        const char* what;
        const char* shown;  // GRID_DSP stored; nullptr: none
        const char* fit;    // GRID_FIT stored; nullptr: none
        int shownBox, fitBox;
        int answer;
    } cases[] = {
        {"nothing chosen yet, cancelled", nullptr, nullptr, qrx::BST_UNCHECKED, qrx::BST_CHECKED, qrx::IDCANCEL},
        {"shown, not fitted, cancelled", "1", "0", qrx::BST_CHECKED, qrx::BST_UNCHECKED, qrx::IDCANCEL},
        {"shown, not fitted, closed by OK", "1", "0", qrx::BST_CHECKED, qrx::BST_UNCHECKED, qrx::IDOK},
        {"nothing chosen yet, closed by OK", nullptr, nullptr, qrx::BST_UNCHECKED, qrx::BST_CHECKED, qrx::IDOK},
    };
    // One frame serves all the cases, so each pass must set the file and the recorded calls back
    // by itself.
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    const std::string file = qrx::ToLinuxPath(UserIniPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null key removes the whole WORK section, clearing what the case before stored.
        qrx::WriteProfileString("WORK", nullptr, nullptr, UserIniPath);
        // Makes sure the file exists for the stat below even when the case stores no grid key.
        qrx::WriteProfileString("Option", "AutoSaveKeepDays", "10", UserIniPath);
        if (c.shown) qrx::WriteProfileString("WORK", "GRID_DSP", c.shown, UserIniPath);
        if (c.fit) qrx::WriteProfileString("WORK", "GRID_FIT", c.fit, UserIniPath);
        const std::string before = ReadFile(UserIniPath);
        struct stat was {};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);
        runs_.clear();
        qrx::testing::DialogDriver driver;
        driver.When(157).Press(c.answer);
        RunSettingsCommand();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].checks.at(1008), c.shownBox);
        EXPECT_EQ(driver.Records()[0].checks.at(1009), c.fitBox);
        if (c.answer == qrx::IDCANCEL) {
            struct stat now {};
            ASSERT_EQ(::stat(file.c_str(), &now), 0);
            EXPECT_EQ(ReadFile(UserIniPath), before);
            // Equal bytes do not prove that nothing was written: a rewrite that renames a new file
            // into place keeps the text but changes the inode.
            EXPECT_EQ(now.st_ino, was.st_ino) << "the settings file was written again";
            EXPECT_TRUE(runs_.empty());
            continue;
        }
        EXPECT_EQ(Ini("WORK", "GRID_DSP"), c.shownBox == qrx::BST_CHECKED ? "1" : "0");
        EXPECT_EQ(Ini("WORK", "GRID_FIT"), c.fitBox == qrx::BST_CHECKED ? "1" : "0");
        // The engine is told both states on OK, changed or not: 51, 54 for the third case and 52,
        // 53 for the fourth.
        EXPECT_EQ(runs_,
                  (std::vector<int>{c.shownBox == qrx::BST_CHECKED ? 51 : 52, c.fitBox == qrx::BST_CHECKED ? 53 : 54}));
    }
}

// A settings file that cannot be rewritten: the dialog still closes with
// the values for this run, and says they were not stored.
TEST_F(SettingsTest, OkTellsWhenTheSettingsFileCannotBeWritten) {
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    qrx::WriteProfileString("Option", "AutoSaveKeepDays", "7", UserIniPath);
    qrx::testing::DialogDriver driver;
    driver.When(157).Type(1014, "20").Press(qrx::IDOK);
    qrx::testing::MessageBoxRecorder boxes;
    // Set after the frame and the stored 7 are in place, so the failure meets the command's own
    // write, and set back to 0 before anything else runs.
    qrx::FailRenameAfterForTest(1);
    RunSettingsCommand();
    qrx::FailRenameAfterForTest(0);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_FALSE(driver.Records()[0].leftOpen);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("設定ファイルに書き込めませんでした")), std::string::npos);
    // File and frame now differ on purpose: 7 comes back at the next start, 20 holds until then.
    EXPECT_EQ(Ini("Option", "AutoSaveKeepDays"), "7");
    EXPECT_EQ(main_->AutoSaveKeepDays(), 20);
}

// Another program keeps the settings file through the wait and lets go
// while the message that the settings go back at the next start is up:
// closing the box writes none of them, nor does anything after the dialog
// (the frame's end included). The values hold for this run.
TEST_F(SettingsTest, SettingsSaidNotWrittenStayUnwrittenWhenTheHolderLetsGo) {
    // Drops the counting hooks from SetUp, so the frame takes its interval from the settings file;
    // the 7 checked below shows that it did.
    ResetFrameStoreLink();
    SetStoreFolderForTest("C:\\WqdBox");
    // A destructor also runs when an ASSERT returns early. Without it TearDown could call a
    // responder that refers to locals already gone.
    struct Restore {
        ~Restore() {
            qrx::SetMessageBoxResponder(nullptr);
            SetStoreFolderForTest("");
        }
    } restore;
    qrx::WriteProfileString("Option", "AutoSave", "7", UserIniPath);
    qrx::WriteProfileString("Option", "AutoSaveKeepDays", "10", UserIniPath);
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    ASSERT_EQ(main_->AutoSaveInterval(), 7);
    // Taken after the frame is made, so anything its start wrote is already counted in.
    const std::string before = ReadFile(UserIniPath);

    qrx::SetRewriteLockWaitForTest(300);
    // Held by pointer so that the responder can let go of the lock in the middle of the command.
    auto kept = std::make_unique<qrx::testing::LockKeptElsewhere>(UserIniPath);
    ASSERT_TRUE(kept->Kept());
    std::vector<std::string> said;
    // Runs while the message is up. With the lock released, pumping gives any write still waiting
    // in the queue its chance to go through, which the checks below would then catch.
    qrx::SetMessageBoxResponder([&](const qrx::MessageBoxCall& c) {
        said.push_back(c.text);
        kept.reset();  // gone, its lock with it, before the box is closed
        qrx::PumpMessages();
        return qrx::IDOK;
    });
    qrx::testing::DialogDriver driver;
    // Interval, days and grid all differ from what is stored, so a late write of any of them would
    // change the file.
    driver.When(157).Type(1011, "3").Type(1014, "20").Check(1008, qrx::BST_CHECKED).Press(qrx::IDOK);
    RunSettingsCommand();
    qrx::PumpMessages();

    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], SJ("設定ファイルに書き込めませんでした。次回の起動時には元の設定に戻ります。\n") + UserIniPath +
                           SJ("（他のプログラムが使用中です）"));
    // Shows that the lock really was released, so the unchanged file below is not just the lock
    // still at work.
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(Ini("Option", "AutoSave"), "7");
    EXPECT_EQ(ReadFile(UserIniPath), before);
    EXPECT_EQ(main_->AutoSaveInterval(), 3);
    EXPECT_EQ(main_->AutoSaveKeepDays(), 20);
    EXPECT_TRUE(GridDisplayFlag);

    // Ended here and not left to TearDown, so that a write or a second message at the frame's end
    // can still be checked.
    main_->Destroy();
    main_.reset();
    qrx::PumpMessages();
    EXPECT_EQ(Ini("Option", "AutoSave"), "7");
    EXPECT_EQ(ReadFile(UserIniPath), before);
    EXPECT_EQ(said.size(), 1u);
}

// Another member's link at C:\JOV in a root the group shares: OK writes
// nothing where the link leads, and its message names the link as the
// reason the settings file was not written.
TEST_F(SettingsTest, OkNamesAnotherMembersLinkThatKeptTheSettingsFromBeingWritten) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    const std::string drive = Root() + "/drive_c", jov = drive + "/JOV", mine = Root() + "/mine";
    fs::create_directories(mine);
    qrx::WriteProfileString("Option", "AutoSaveKeepDays", "7", UserIniPath);
    // The real folder moves away and a link takes its place, so UserIniPath still leads to the
    // same file, but through the link.
    fs::rename(jov, mine + "/JOV");
    const std::string before = ReadFile(qrx::ToWindowsPath(mine + "/JOV/QRXWEB.INI"));
    for (const std::string& f : {Root(), drive}) ASSERT_EQ(::chmod(f.c_str(), 02775), 0);
    fs::create_symlink(mine + "/JOV", jov);
    // lchown changes the owner of the link itself, not of the folder behind it. Giving it to
    // another user needs the privilege to do so.
    ASSERT_EQ(::lchown(jov.c_str(), 65534, 65534), 0);
    qrx::testing::DialogDriver driver;
    driver.When(157).Type(1014, "20").Press(qrx::IDOK);
    qrx::testing::MessageBoxRecorder boxes;
    RunSettingsCommand();
    ASSERT_EQ(driver.Records().size(), 1u);
    // The link's path is UTF-8 on the Linux side, while message texts are CP932, so it is
    // converted before comparing.
    const std::string said = SJ("設定ファイルに書き込めませんでした。次回の起動時には元の設定に戻ります。\n") +
                             UserIniPath + SJ("（他のユーザが置いたリンクです：") + qrx::Utf8ToCp932(jov) + SJ("）");
    size_t times = 0;
    // Other messages may come up too; what counts is that this exact text appears once.
    for (const auto& call : boxes.Calls()) times += call.text == said;
    EXPECT_EQ(times, 1u);
    // Read by its real place, without going through the link.
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(mine + "/JOV/QRXWEB.INI")), before);
    EXPECT_EQ(main_->AutoSaveKeepDays(), 20);
}

TEST_F(SettingsTest, OutOfRangeValuesWriteNothing) {
    // Each row lies just outside a limit or is empty. Unlike JoinReceiveTimeout, which would cut
    // 61 minutes down, the dialog refuses them.
    struct Case {
        int id;
        const char* text;
        bool untick;
    } cases[] = {
        {1014, "0", false},  {1014, "100", false}, {1014, "", false},
        {1011, "61", false}, {1011, "0", true},  // the interval is checked while auto-save is off too
        {1012, "61", false}, {1013, "60", false},
    };
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "=" + c.text);
        qrx::testing::DialogDriver driver;
        qrx::testing::MessageBoxRecorder boxes;
        auto& script = driver.When(157);
        script.Type(c.id, c.text);
        // Unticked after typing, since the interval's edit is disabled once box 1007 is off.
        if (c.untick) script.Check(1007, qrx::BST_UNCHECKED);
        script.Press(qrx::IDOK);
        RunSettingsCommand();
        ASSERT_FALSE(driver.Records().empty());
        // The refused OK keeps the dialog up, so the script ends with it still open.
        EXPECT_TRUE(driver.Records().back().leftOpen);
        ASSERT_EQ(boxes.Calls().size(), 1u) << boxes.Calls().back().text;
        EXPECT_NE(boxes.Calls()[0].text.find(SJ("までの数を入力してください")), std::string::npos);
        EXPECT_EQ(Ini("Option", "AutoSaveKeepDays"), "(none)");
        EXPECT_EQ(Ini("DB_LOAD", "ONLINE"), "(none)");
        EXPECT_TRUE(prunes_.empty());
    }
    // A refused OK must not leave auto-save suspended: the counts match over all the cases.
    EXPECT_EQ(suspends_, resumes_);
}

TEST_F(SettingsTest, DaysChangeWithAutoSaveOffIsKeptWithoutPruning) {
    minutes_ = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    qrx::testing::DialogDriver driver;
    // Box 1007 is ticked just to enable the days edit, then cleared again, so the new days arrive
    // with auto-save off.
    driver.When(157).Check(1007, qrx::BST_CHECKED).Type(1014, "5").Check(1007, qrx::BST_UNCHECKED).Press(qrx::IDOK);
    RunSettingsCommand();
    EXPECT_EQ(main_->AutoSaveKeepDays(), 5);
    EXPECT_EQ(main_->AutoSaveInterval(), 0);
    EXPECT_TRUE(prunes_.empty());
    // Unchanged days: no pruning either.
    minutes_ = 10;
    // Auto-save is on now, so the missing prune can come only from the days staying at 5.
    main_->SetAutoSaveInterval(10);
    qrx::testing::DialogDriver again;
    again.When(157).Press(qrx::IDOK);
    RunSettingsCommand();
    EXPECT_TRUE(prunes_.empty());
    EXPECT_EQ(main_->AutoSaveInterval(), 10);
}

TEST_F(SettingsTest, TickingAutoSaveEnablesItsEdits) {
    minutes_ = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    qrx::testing::DialogDriver driver;
    // The snapshot records the controls while the dialog is open, so there may be more than one
    // record; the last one is read.
    driver.When(157).Check(1007, qrx::BST_CHECKED).Snapshot().Press(qrx::IDCANCEL);
    RunSettingsCommand();
    ASSERT_GE(driver.Records().size(), 1u);
    const auto& r = driver.Records().back();
    EXPECT_TRUE(r.enabled.at(1011));
    EXPECT_TRUE(r.enabled.at(1014));
}

TEST_F(SettingsTest, WithTheRealStoreAutoSaveOffIsWrittenBack) {
    ResetFrameStoreLink();
    SetStoreFolderForTest("C:\\WqdBox");
    qrx::WriteProfileString("Option", "AutoSave", "30", UserIniPath);
    ASSERT_NO_FATAL_FAILURE(MakeMain());
    EXPECT_EQ(main_->AutoSaveInterval(), 30);
    qrx::testing::DialogDriver driver;
    driver.When(157).Check(1007, qrx::BST_UNCHECKED).Press(qrx::IDOK);
    RunSettingsCommand();
    EXPECT_EQ(main_->AutoSaveInterval(), 0);
    // Off is stored as "0"; the key is not removed.
    EXPECT_EQ(Ini("Option", "AutoSave"), "0");
    // The frame is ended while the test's store folder is still set, and the folder is put back
    // after it.
    main_->Destroy();
    main_.reset();
    SetStoreFolderForTest("");
}

TEST_F(SettingsTest, NothingWithoutAMainFrame) {
    qrx::testing::DialogDriver driver;
    RunSettingsCommand();
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_TRUE(runs_.empty());
    // The command gives up before it suspends auto-save, so there is nothing to resume.
    EXPECT_EQ(suspends_, 0);
}

TEST_F(SettingsTest, SentinelReadsFallBackToTheWindowsFolderFile) {
    // ONLINE: viewer file, then the fallback file; neither: online.
    EXPECT_TRUE(ReadOnlineSwitch());
    // A bare file name is looked up in the Windows folder, which SetUp made; this is the fallback
    // file.
    qrx::WriteProfileString("DB_LOAD", "ONLINE", "0", "xxxQRXWEB.INI");
    EXPECT_FALSE(ReadOnlineSwitch());
    // The two files now disagree, 1 against 0, and the viewer's own file wins.
    qrx::WriteProfileString("DB_LOAD", "ONLINE", "1", UserIniPath);
    EXPECT_TRUE(ReadOnlineSwitch());
    EXPECT_EQ(OnlineSwitchIniPath(), UserIniPath);
    // Reading false again shows that the write replaced the 1 in the viewer's file, as that file
    // is asked first.
    WriteOnlineSwitch(false);
    EXPECT_FALSE(ReadOnlineSwitch());

    EXPECT_EQ(ReadReceiveTimeoutSetting(), 0);
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "5000", "xxxQRXWEB.INI");
    EXPECT_EQ(ReadReceiveTimeoutSetting(), 5000);
    EXPECT_TRUE(ReadRClickPopupSetting());
    qrx::WriteProfileString("Option", "RClickPopupMenu", "0", "xxxQRXWEB.INI");
    EXPECT_FALSE(ReadRClickPopupSetting());

    ReadGridSettings();
    EXPECT_TRUE(GridFitFlag);
    EXPECT_FALSE(GridDisplayFlag);
    // The fallback works key by key: GRID_DSP is found in the fallback file although the viewer's
    // file has a WORK section with GRID_FIT.
    qrx::WriteProfileString("WORK", "GRID_DSP", "1", "xxxQRXWEB.INI");
    qrx::WriteProfileString("WORK", "GRID_FIT", "0", UserIniPath);
    ReadGridSettings();
    EXPECT_FALSE(GridFitFlag);
    EXPECT_TRUE(GridDisplayFlag);
}

}  // namespace
