// The set-up program's dialog 102 as a person uses it, through the runner
// that the program's main hands to CXwidcnfgApp.
#include "idlookup/xwidcnfg/xwidcnfg_window.h"

#include <string>

#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_icon.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;

// Each test may write a settings file first, scripts a DialogDriver, calls RunProgram, then reads
// the outcome back through Stored. The script has to be complete before RunProgram, because
// InitInstance comes back only once the dialog has ended.
class XwidcnfgWindowTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kIni = "C:\\JOV\\Xwidchk.ini";
    void TearDown() override {
        // Messages still queued from the closed dialog are handled while the base fixture is still
        // set up, so none is left over for the next test.
        qrx::PumpMessages();
        QrxTest::TearDown();
    }
    // Read whole, so a value past the limit shows as it stands.
    std::string Stored() { return qrx::GetProfileStr("Config", "MdbPath", "<none>", kIni, 65536); }
    // The program's own run: InitInstance with the window's runner.
    void RunProgram() {
        CXwidcnfgApp app;
        // InitInstance returns false after an OK that stored the path as well as after a cancel,
        // so the false means the run is over, not that it failed.
        EXPECT_FALSE(app.InitInstance(XwidcnfgWindowRunner()));
    }
};

TEST_F(XwidcnfgWindowTest, ShowsTheStoredPathAndOkStoresTheTypedOne) {
    WriteFile(kIni, "[Config]\r\nMdbPath=C:\\JOV\\old.csv\r\n");
    DialogDriver driver;
    // 1000 is the path field. Typing replaces its whole text: the stored old.csv leaves no trace
    // in the value checked at the end.
    driver.When(CXwidcnfgDlg::IDD).Type(1000, SJ("D:\\名簿\\ids.mdb")).Press(qrx::IDOK);
    RunProgram();
    ASSERT_EQ(driver.Records().size(), 1u);
    const qrx::testing::DialogRecord& r = driver.Records()[0];
    EXPECT_EQ(r.caption, SJ("Xwidchk 管理ﾌｧｲﾙ設定"));
    // The first record holds the texts as the dialog opened, before the script typed, so the old
    // path is expected here and the new one only in Stored.
    EXPECT_EQ(r.texts.at(1000), "C:\\JOV\\old.csv");
    EXPECT_EQ(r.texts.at(1001), SJ("参照"));
    EXPECT_EQ(r.texts.at(1), "OK");
    EXPECT_EQ(r.texts.at(2), SJ("ｷｬﾝｾﾙ"));
    EXPECT_EQ(Stored(), SJ("D:\\名簿\\ids.mdb"));
    EXPECT_TRUE(driver.Errors().empty());
}

// A stored path longer than the lookup reads: the dialog shows it whole,
// says so at its start, and OK keeps it as it is stored; a path typed the
// Linux way is stored in its Windows form.
TEST_F(XwidcnfgWindowTest, ALongStoredPathIsKeptAndALinuxPathStoredInItsWindowsForm) {
    // 3 + 300 + 8 = 311 bytes, past the limit of 255.
    const std::string stored = "C:\\" + std::string(300, 'd') + "\\ids.csv";
    const std::string ini = "[Config]\r\nMdbPath=" + stored + "\r\n";
    WriteFile(kIni, ini);
    {
        qrx::testing::MessageBoxRecorder boxes;
        DialogDriver driver;
        // No typing before OK, so the field goes back exactly as it was shown.
        driver.When(CXwidcnfgDlg::IDD).Press(qrx::IDOK);
        RunProgram();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].texts.at(1000), stored);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_NE(qrx::Cp932ToUtf8(boxes.Calls()[0].text).find("255バイトまで"), std::string::npos);
        // The whole file is compared, not just the value, so a rewrite that changed anything else
        // in it would show too.
        EXPECT_EQ(ReadFile(kIni), ini);
    }
    // The long path is still stored when the second run starts, so its message comes up again;
    // this recorder takes it, and the count is not checked.
    qrx::testing::MessageBoxRecorder boxes;
    DialogDriver driver;
    driver.When(CXwidcnfgDlg::IDD).Type(1000, "/home/u/ids.mdb").Press(qrx::IDOK);
    RunProgram();
    EXPECT_EQ(Stored(), "Z:\\home\\u\\ids.mdb");
    EXPECT_TRUE(driver.Errors().empty());
}

TEST_F(XwidcnfgWindowTest, EnterPressesOk) {
    DialogDriver driver;
    driver.When(CXwidcnfgDlg::IDD).Type(1000, "C:\\a.csv").Key(qrx::VK_RETURN);
    RunProgram();
    EXPECT_EQ(Stored(), "C:\\a.csv");
}

TEST_F(XwidcnfgWindowTest, CancelAndClosingWriteNothing) {
    {
        // Not even a settings file.
        DialogDriver driver;
        driver.When(CXwidcnfgDlg::IDD).Type(1000, "C:\\a.csv").Press(qrx::IDCANCEL);
        RunProgram();
        EXPECT_EQ(ReadFile(kIni), "");
        EXPECT_EQ(Stored(), "<none>");
    }
    struct Case {
        const char* what;
        // Adds the closing step to a script that has already typed another path.
        std::function<void(qrx::testing::DialogScript&)> close;
    } cases[] = {
        {"cancel button", [](qrx::testing::DialogScript& s) { s.Press(qrx::IDCANCEL); }},
        {"escape", [](qrx::testing::DialogScript& s) { s.Key(qrx::VK_ESCAPE); }},
        {"title bar",
         [](qrx::testing::DialogScript& s) { s.Do([](qrx::Dialog& d) { d.SendMessage(qrx::WM_CLOSE); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kIni, "[Config]\r\nMdbPath=C:\\JOV\\old.csv\r\n");
        DialogDriver driver;
        // The field differs from the stored path before each way out, so a close that saved it
        // would change Stored.
        c.close(driver.When(CXwidcnfgDlg::IDD).Type(1000, "C:\\other.csv"));
        RunProgram();
        EXPECT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(Stored(), "C:\\JOV\\old.csv");
    }
}

TEST_F(XwidcnfgWindowTest, BrowseThroughTheFileDialog) {
    // The upper-case extension checks that the choice of filter ignores case.
    WriteFile("C:\\JOV\\ids.CSV", "UID,PSW\r\n");
    WriteFile(kIni, "[Config]\r\nMdbPath=C:\\JOV\\ids.CSV\r\n");
    DialogDriver driver;
    // The answers are used in order: the first press of 1001 gets new.mdb, the second is
    // cancelled.
    driver.AnswerFile("C:\\LISTS\\new.mdb");
    driver.CancelNext();
    driver.When(CXwidcnfgDlg::IDD)
        .Press(1001)
        .Snapshot()
        .Press(1001)  // cancelled: the text stays
        .Snapshot()
        .Press(qrx::IDOK);
    RunProgram();
    // One record from the opening and one from each Snapshot: [1] follows the choice, [2] the
    // cancelled dialog.
    ASSERT_EQ(driver.Records().size(), 3u);
    EXPECT_EQ(driver.Records()[1].texts.at(1000), "C:\\LISTS\\new.mdb");
    EXPECT_EQ(driver.Records()[2].texts.at(1000), "C:\\LISTS\\new.mdb");
    EXPECT_EQ(Stored(), "C:\\LISTS\\new.mdb");

    ASSERT_EQ(driver.CommonCalls().size(), 2u);
    const auto& first = driver.CommonCalls()[0];
    EXPECT_EQ(first.kind, qrx::CommonDialogCall::kOpen);
    // The CSV kind first for a CSV path, the database first after that.
    EXPECT_EQ(first.filter, CXwidcnfgDlg::BrowseFilter("csv"));
    // The settings file still names ids.CSV at this point, so the filter must come from the
    // field's current text, not from the stored path.
    EXPECT_EQ(driver.CommonCalls()[1].filter, CXwidcnfgDlg::BrowseFilter("mdb"));
    EXPECT_TRUE(first.flags & qrx::OFN_HIDEREADONLY);
    EXPECT_TRUE(first.flags & qrx::OFN_NOCHANGEDIR);
    EXPECT_FALSE(first.flags & qrx::OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(driver.Errors().empty());
}

TEST_F(XwidcnfgWindowTest, FileDialogStartsOnTheCurrentFileOnlyWhenItExists) {
    // This also makes the folder C:\JOV, which the last case needs: a path that exists but is not
    // a file.
    WriteFile("C:\\JOV\\ids.csv", "UID,PSW\r\n");
    struct Case {
        const char* path;
        const char* preset;
    } cases[] = {
        {"C:\\JOV\\ids.csv", "C:\\JOV\\ids.csv"},
        {"C:\\JOV\\gone.csv", ""},
        {"C:\\JOV", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DialogDriver driver;
        std::vector<std::string> presets;
        // Sees the request before the driver's own answer would.
        qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
            presets.push_back(call.file ? call.file->fileName : "<none>");
            return false;
        });
        // The preset comes from the typed text alone; ending with cancel stores nothing, so each
        // case starts without a settings file.
        driver.When(CXwidcnfgDlg::IDD).Type(1000, c.path).Press(1001).Press(qrx::IDCANCEL);
        RunProgram();
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0], c.preset);
    }
}

TEST_F(XwidcnfgWindowTest, TheIconIsAResourceOfTheProgram) {
    const qrx::ImageResource* icon = qrx::ModuleResources(kXwidcnfgResModule).Icon(kXwidcnfgIconId);
    // Ends the test on null, as the next line reads through the pointer.
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->file.empty());
    // The dialog's title bar carries it.
    DialogDriver driver;
    qrx::Size shown;
    // The size is taken inside the script, while the dialog's window still exists; after
    // RunProgram its handle would be of no use.
    driver.When(CXwidcnfgDlg::IDD)
        .Do([&](qrx::Dialog& d) { shown = qrx::WindowIconSize(d.Handle()); })
        .Press(qrx::IDCANCEL);
    RunProgram();
    EXPECT_EQ(shown, (qrx::Size{32, 32}));
}

}  // namespace
