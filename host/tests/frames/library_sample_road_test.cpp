// A newcomer's road with the shipped samples and the real engine: the
// sample site copied as the root, the fill-in sample opened from a file,
// saved into the site from the product pop-up, filled back from the
// pop-up, its attachment renamed from the attachment button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/frames/command_table.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::SJ;

constexpr int kSiteDlg = 2000, kSaveDlg = 2041, kFillDlg = 2044, kAttachList = 2518, kNameInput = 32514;
constexpr int kSaveItem = 1010, kFillItem = 1017;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LibrarySampleRoadTest : public HostRoadFixture {
protected:
    void BeforeLoad() override {
        qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
        RunningEmbedded = false;
        // As the README has it: the committed sample site is the root.
        const fs::path source(QRX_SOURCE_ROOT);
        fs::copy(source / "samples/site", Root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ServeFillInSample();
    }
    // One document a program, as the README's command line opens it.
    void OpenCopy() {
        ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
        ASSERT_FALSE(frame_->InPlace());
    }
    bool Enabled(int cmd) {
        qrx::CommandEnabler ce(cmd);
        frame_->RouteCommandEnable(ce);
        return ce.Handled() && ce.Enabled();
    }
    // The product pop-up opened as the tool bar button opens it, the item chosen.
    void FromPopUp(qrx::testing::DialogDriver& driver, int item) {
        driver.ChooseFromMenu(item);
        ASSERT_TRUE(frame_->RunCommand(kCmdProductPopup));
        qrx::PumpMessages();
    }
    std::string Record() const { return Slurp(Root() + "/drive_c/QRXLIB/GENBA01/SAGYO.KSX"); }
    qrx::testing::MessageBoxRecorder boxes_;
};

TEST_F(LibrarySampleRoadTest, SavedFromThePopUpFilledBackAndItsAttachmentRenamed) {
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    // Nothing locks the fill-in sample: its library commands and the
    // temporary save are there from the pop-up.
    for (int cmd : {int(kCmdProductPopup), kSaveItem, kFillItem, int(kCmdTempSave), int(kCmdTempLoad)})
        EXPECT_TRUE(Enabled(cmd)) << cmd;

    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Press(201).Type(301, SJ("初めての記録")).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
        boxes_.Answer(qrx::IDNO);  // no library program
        FromPopUp(driver, kSaveItem);
    }
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(boxes_.Calls()[0].text, SJ("指定の書式の取り込みを完了しました\n書類を「ポルナ台帳」で編集しますか"));
    // The record holds the document's values.
    const std::string saved = Record();
    EXPECT_NE(saved.find(SJ("初めての記録")), std::string::npos) << qrx::Cp932ToUtf8(saved);
    EXPECT_NE(saved.find(SJ("K-安全確認:未")), std::string::npos) << qrx::Cp932ToUtf8(saved);

    // Filled back from that record (the fresh copy's values are the
    // engine's test of it).
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(kFillDlg).Press(201).Snapshot().Pick(403, 1).Press(qrx::IDOK);
        driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(FromPopUp(driver, kFillItem));
        const auto& list = driver.Records().back().items.at(403);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_NE(list[1].find(SJ("初めての記録")), std::string::npos) << qrx::Cp932ToUtf8(list[1]);
    }
    EXPECT_EQ(boxes_.Calls().size(), 1u) << qrx::Cp932ToUtf8(boxes_.Calls().back().text);

    // The attachment button: the memo the record brought back, renamed.
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(kAttachList).Pick(401, 0).Press(205).Press(qrx::IDOK);
        driver.When(kNameInput).Type(301, SJ("作業メモ（記入済）")).Press(qrx::IDOK);
        ASSERT_TRUE(frame_->RunCommand(kCmdAttachDoc));
    }
    const std::vector<std::string>& names = frame_->DialogBar().names;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], SJ("作業メモ（記入済）"));
}

}  // namespace
