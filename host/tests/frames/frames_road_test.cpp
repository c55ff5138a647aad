// The program's frames with the real engine: a document the browser hands
// over (an address) opens in the in-place frame beside a hidden main frame,
// whose posted version check reaches the server's update page; a file opens
// in the main frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/store/mem_box.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

class FramesRoadTest : public HostRoadFixture {
protected:
    void BeforeLoad() override {
        qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
        RunningEmbedded = false;
    }
    qrx::testing::MessageBoxRecorder boxes_;
};

TEST_F(FramesRoadTest, AddressOpensInPlaceBesideAHiddenMainFrame) {
    server_->SetExtraServerInfo("XCHKVER=9.0.0.0\nWQD_GDTMD=1\n");
    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample1.wqd"), frame_));
    EXPECT_TRUE(frame_->InPlace());
    EXPECT_TRUE(RunningEmbedded);
    EXPECT_EQ(HostFrameWindow, frame_->Handle());
    ASSERT_NE(TheMainFrame(), nullptr);
    EXPECT_FALSE(TheMainFrame()->IsVisible());
    // The auto-save runs on the main frame with the stored default.
    EXPECT_EQ(TheMainFrame()->AutoSaveInterval(), 10);
    EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", UserIniPath), "10");
    auto* inPlace = static_cast<CInPlaceFrame*>(frame_.get());
    EXPECT_NE(inPlace->UpdateButton(), nullptr);
    EXPECT_NE(inPlace->EndEditButton(), nullptr);
    // The open filled the dialog bar of this frame.
    EXPECT_FALSE(frame_->DialogBar().names.empty());
    EXPECT_TRUE(frame_->DialogBar().At(1016).visible);

    // The version check the activation posted: the user agrees to the update page.
    boxes_.Answer(qrx::IDOK);
    qrx::PumpMessages();
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().caption, SJ("NORVEL ビューアの更新"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], server_->NextPageUrl() + "?XCHKVER=1.0.0.0");
}

TEST_F(FramesRoadTest, FileOpensInTheMainFrame) {
    const std::string path = qrx::ToWindowsPath(Root() + "/samples/sample1.wqd");
    ASSERT_TRUE(OpenHostDocument(path, frame_));
    EXPECT_FALSE(frame_->InPlace());
    EXPECT_EQ(TheMainFrame(), frame_.get());
    EXPECT_EQ(HostFrameWindow, frame_->Handle());
    ASSERT_NE(frame_->GetStatusBar(), nullptr);
    ASSERT_NE(frame_->FirstToolBar(), nullptr);
    EXPECT_FALSE(frame_->FirstToolBar()->HasButton(kCmdEnvSet));
    // Commands reach the engine: the page view's zoom answers its state.
    qrx::CommandEnabler ce(1007);
    frame_->RouteCommandEnable(ce);
    EXPECT_TRUE(ce.Handled());
    EXPECT_TRUE(frame_->RunCommand(1007));
    // The entry fields are shown, as in the in-place frame: the page's items
    // take input from the first click.
    EXPECT_EQ(Qelto().ChkBtn(8) & 2, 2);
    // The frame's title is the caption the engine gives the document.
    EXPECT_EQ(frame_->GetText(), SJ("QRXVIEW 見本工事  [見本書類（工事日報）]"));
}

// The sample as it lies in the repository asks for re-editing through the
// library program, which is not here: the open says so, the document takes
// no edits, and its fields are shown all the same (greyed), so that a click
// on an item can tell why it stays as it is.
TEST_F(FramesRoadTest, AFileThatTakesNoEditsShowsItsFields) {
    const std::string file = Root() + "/samples/locked.wqd";
    std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", file);
    ASSERT_TRUE(OpenHostDocument(qrx::ToWindowsPath(file), frame_));
    EXPECT_FALSE(frame_->InPlace());
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(boxes_.Calls()[0].text, SJ("ポルナ台帳がインストールされていません\n再編集機能は使用できません"));
    EXPECT_EQ(Qelto().ChkBtn(11) & 1, 1);
    EXPECT_EQ(Qelto().ChkBtn(8) & 2, 2);
}

// The engine's library save makes the product button available: on the
// address road its pop-up opens and its auto-save interval reaches the
// main frame.
TEST_F(FramesRoadTest, TheProductPopUpOpensOnTheAddressRoad) {
    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample1.wqd"), frame_));
    ASSERT_TRUE(frame_->InPlace());
    qrx::CommandEnabler ce(kCmdProductPopup);
    frame_->RouteCommandEnable(ce);
    EXPECT_TRUE(ce.Handled());
    EXPECT_TRUE(ce.Enabled());
    qrx::testing::DialogDriver driver;
    driver.ChooseFromMenu(kCmdAutoSave30);
    ASSERT_TRUE(frame_->RunCommand(kCmdProductPopup));
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    EXPECT_EQ(driver.MenuCalls()[0].ids.front(), 1010);
    qrx::PumpMessages();
    ASSERT_NE(TheMainFrame(), nullptr);
    EXPECT_EQ(TheMainFrame()->AutoSaveInterval(), 30);
}

// Another member's link at C:\JOV in a root the group shares: every
// write of the settings file is refused, the start's among them. Then
// ポルナ, 自動ﾊﾞｯｸｱｯﾌﾟ間隔, 30分間隔 on the file road still says that the
// settings file was not written, naming the link, takes no interval it
// could not store, and writes nothing where the link leads.
TEST_F(FramesRoadTest, AnIntervalChosenBehindAnotherMembersLinkSaysWhyItWasNotStored) {
    namespace fs = std::filesystem;
    const std::string drive = Root() + "/drive_c", jov = drive + "/JOV", mine = Root() + "/mine";
    fs::create_directories(mine);
    qrx::WriteProfileString("Option", "AutoSave", "60", UserIniPath);
    fs::rename(jov, mine + "/JOV");
    const std::string before = ReadFile(qrx::ToWindowsPath(mine + "/JOV/QRXWEB.INI"));
    for (const std::string& f : {Root(), drive}) ASSERT_EQ(::chmod(f.c_str(), 02775), 0);
    fs::create_symlink(mine + "/JOV", jov);
    ASSERT_EQ(::lchown(jov.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(OpenHostDocument(qrx::ToWindowsPath(Root() + "/samples/sample1.wqd"), frame_));
    ASSERT_FALSE(frame_->InPlace());
    ASSERT_EQ(TheMainFrame(), frame_.get());
    const int interval = TheMainFrame()->AutoSaveInterval();
    const size_t atStart = boxes_.Calls().size();
    qrx::testing::DialogDriver driver;
    driver.ChooseFromMenu(kCmdAutoSave30);
    ASSERT_TRUE(frame_->RunCommand(kCmdProductPopup));
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    qrx::PumpMessages();
    const std::string said = SJ("設定ファイルに書き込めませんでした。\n") + UserIniPath +
                             SJ("（他のユーザが置いたリンクです：") + qrx::Utf8ToCp932(jov) + SJ("）");
    size_t times = 0;
    for (size_t i = atStart; i < boxes_.Calls().size(); ++i) times += boxes_.Calls()[i].text == said;
    EXPECT_EQ(times, 1u);
    EXPECT_NE(TheMainFrame()->AutoSaveInterval(), 30);
    EXPECT_EQ(TheMainFrame()->AutoSaveInterval(), interval);
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(mine + "/JOV/QRXWEB.INI")), before);
}

}  // namespace
