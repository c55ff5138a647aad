// 環境設定 changes how the program shows documents, never a document: its
// OK, with nothing changed or with the grid shown or snapped otherwise,
// reached from the tool bar's button or from 自動ﾊﾞｯｸｱｯﾌﾟ間隔 → 詳細設定,
// leaves the open document as it was. The close asks nothing and 更新 posts
// no drawing of its own, on the approved sample1 and on the fill-in sample,
// both opened by their address; the grid is shown as chosen all the same.
// The grid chosen is the user's: written on OK, shown again on every page
// at the next start, nothing written before OK.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/common/items/record_io.h"
#include "engine/document/package/package.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/frames/command_table.h"
#include "host/frames/host_frames.h"
#include "host/settings/env_set_dlg.h"
#include "host/tests/package_reading.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/menu.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

namespace {

constexpr int kSettingsDlg = 157, kGridShown = 1008, kGridFit = 1009, kCmdNextPage = 1004;

// The entry layers' records of a package (record 0x0901), in order.
std::vector<std::string> EntryLayerRecords(const std::string& bytes) {
    std::vector<std::string> out;
    for (const hosttest::PackageRecord& rec : hosttest::RecordsOf(bytes))
        if (rec.id == WQDID_ADPIC) out.push_back(rec.payload);
    return out;
}

enum class From { ToolBar, AutoSaveMenu };

struct SettingsCase {
    const char* what;
    From from;
    int toggled;  // the check box clicked over, or 0
};

class SettingsRoad : public HostRoadFixture {
protected:
    void BeforeLoad() override { ServeFillInSample(); }

    // 環境設定 run as the case says, its check box clicked over, OK.
    void RunTheSettings(const SettingsCase& c) {
        qrx::testing::DialogDriver driver;
        auto& dialog = driver.When(kSettingsDlg);
        if (c.toggled) dialog.Check(c.toggled, IsOn(c.toggled) ? qrx::BST_UNCHECKED : qrx::BST_CHECKED);
        dialog.Press(qrx::IDOK);
        if (c.from == From::ToolBar) {
            ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdEnvSet));
        } else {
            // ポルナ, 自動ﾊﾞｯｸｱｯﾌﾟ間隔, 詳細設定.
            driver.ChooseFromMenu(kCmdEnvSet);
            ASSERT_TRUE(frame_->RunCommand(kCmdProductPopup));
        }
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u) << "the settings dialog did not run";
    }
    // What the page shows now, as the engine writes it to the settings.
    static bool IsOn(int box) {
        RunEngineButton(55);
        ReadGridSettings();
        return box == kGridShown ? GridDisplayFlag : GridFitFlag;
    }
};

class ViewSettingsRoadTest : public SettingsRoad, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ViewSettingsRoadTest, LeavesTheDocumentAsItWas) {
    const SettingsCase& c = GetParam();
    for (const char* name : {"sample1.wqd", "sample3.wqd"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl(name), frame_));
        ASSERT_TRUE(frame_->InPlace());
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        const bool shownBefore = IsOn(kGridShown), fitBefore = IsOn(kGridFit);

        ASSERT_NO_FATAL_FAILURE(RunTheSettings(c));
        // The page shows the grid as chosen.
        EXPECT_EQ(IsOn(kGridShown), c.toggled == kGridShown ? !shownBefore : shownBefore);
        EXPECT_EQ(IsOn(kGridFit), c.toggled == kGridFit ? !fitBefore : fitBefore);

        EXPECT_FALSE(DocumentHasUnsavedEdits()) << "the close would ask";
        const size_t sent = server_->ReceivedCommands("SENDWQD").size();
        ASSERT_EQ(frame_->OnInetup(), 0);
        Settle();
        ASSERT_EQ(server_->ReceivedCommands("SENDWQD").size(), sent + 1);
        EXPECT_EQ(EntryLayerRecords(server_->LastSavedPackage()), EntryLayerRecords(server_->PackageFor(name)))
            << "a drawing was posted";
        CloseHostDocument(frame_);
        UploadBusy = LeavingPage = false;
        Settle();
    }
}

// The grid shown by 環境設定 is the user's choice: OK writes it, and the
// next start (another view of the engine) shows it on every page and ticks
// its box again, without anything written before OK.
TEST_F(SettingsRoad, TheGridChosenComesBackAtTheNextStartOnEveryPage) {
    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample3.wqd"), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    {
        qrx::testing::DialogDriver driver;
        driver.When(kSettingsDlg).Check(kGridShown, qrx::BST_CHECKED).Press(qrx::IDOK);
        ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdEnvSet));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u) << "the settings dialog did not run";
    }
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_DSP", "(none)", UserIniPath), "1");
    CloseHostDocument(frame_);
    UploadBusy = LeavingPage = false;
    Settle();

    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample3.wqd"), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    const std::string before = ReadFile(UserIniPath);
    struct stat was {};
    ASSERT_EQ(::stat(qrx::ToLinuxPath(UserIniPath).c_str(), &was), 0);
    {
        qrx::testing::DialogDriver driver;
        driver.When(kSettingsDlg).Press(qrx::IDCANCEL);
        ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdEnvSet));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u) << "the settings dialog did not run";
        EXPECT_EQ(driver.Records()[0].checks.at(kGridShown), qrx::BST_CHECKED);
    }
    struct stat now {};
    ASSERT_EQ(::stat(qrx::ToLinuxPath(UserIniPath).c_str(), &now), 0);
    EXPECT_EQ(ReadFile(UserIniPath), before) << "opening 環境設定 wrote the settings";
    EXPECT_EQ(now.st_ino, was.st_ino) << "opening 環境設定 wrote the settings again";
    EXPECT_TRUE(IsOn(kGridShown)) << "page 1";
    ASSERT_TRUE(frame_->RunCommand(kCmdNextPage));
    Settle();
    EXPECT_TRUE(IsOn(kGridShown)) << "page 2";
    CloseHostDocument(frame_);
    UploadBusy = LeavingPage = false;
    Settle();
}

const SettingsCase kCases[] = {
    {"NothingChanged", From::ToolBar, 0},
    {"GridShown", From::ToolBar, kGridShown},
    {"GridFit", From::ToolBar, kGridFit},
    {"FromTheAutoSaveMenu", From::AutoSaveMenu, 0},
    {"FromTheAutoSaveMenuGridShown", From::AutoSaveMenu, kGridShown},
};

INSTANTIATE_TEST_SUITE_P(Settings, ViewSettingsRoadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
