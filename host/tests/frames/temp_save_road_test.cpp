// A temporary save of the fill-in sample with the real engine, on the
// address road and on the file road: a value typed on the page, 一時保存,
// the program started afresh with the same document, 一時保存からの流込み;
// the document then holds every value it held at the save, and on the
// address road 更新 sends them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/package.h"
#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/callbacks.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/tests/package_reading.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/window_query.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

namespace {

using hosttest::AttachedFilesOf;
using hosttest::Titles;
using qrx::SJ;

constexpr int kTempSave = 32804, kTempLoad = 32806, kSaveListDlg = 139;
// The 添付 tab's menu: its last item (添付ファイルの変更) and the first
// listed entry.
constexpr int kChangeAttachments = 7000, kFirstListed = 7010;
// 添付ファイルの変更's list, its list box and 名称変更; the name it asks for.
constexpr int kAttachmentListDlg = 2518, kAttachmentList = 401, kRename = 205, kInputDlg = 32514, kInputText = 301;

struct RoadCase {
    const char* what;
    bool address;
};

class TempSaveRoadTest : public HostRoadFixture, public ::testing::WithParamInterface<RoadCase> {
protected:
    void BeforeLoad() override {
        ServeFillInSample();
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void OpenByRoad() {
        ASSERT_TRUE(OpenHostDocument(FillInSample(GetParam().address), frame_));
        ASSERT_EQ(frame_->InPlace(), GetParam().address);
        ASSERT_NO_FATAL_FAILURE(ShowActive());
    }
    // The whole document as the engine writes it now.
    std::string WholeDocument(const char* name) {
        std::string path = std::string("C:\\OUT\\") + name;
        std::vector<char> buf(path.begin(), path.end());
        buf.resize(260, '\0');
        EXPECT_EQ(Qelto().MakeFile(buf.data(), 1), 0);
        return ReadFile(path);
    }
    // Every value of the package's first document as the engine's reader
    // takes it.
    std::vector<std::string> ValuesOf(const std::string& bytes) {
        WriteFile("C:\\OUT\\read.wqd", bytes);
        return hosttest::ValuesOf("C:\\OUT\\read.wqd");
    }
    // How many documents and attached files the 添付 tab's menu lists.
    size_t TabListing() {
        qrx::testing::DialogDriver driver;
        ClickTheTab();
        if (driver.MenuCalls().size() != 1u) {
            ADD_FAILURE() << "the tab opened no menu";
            return 0;
        }
        const std::vector<int>& ids = driver.MenuCalls()[0].ids;
        return size_t(
            std::count_if(ids.begin(), ids.end(), [](int id) { return id >= kFirstListed && id < kFirstListed + 50; }));
    }
    // The program ends and starts again with the same document.
    void StartAgain() {
        CloseHostDocument(frame_);
        UnloadEngine();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
        OpenByRoad();
    }
    // 一時保存からの流込み, OK on the copy the list offers.
    void BringBack() {
        qrx::testing::DialogDriver driver;
        driver.When(kSaveListDlg).Press(qrx::IDOK);
        ASSERT_TRUE(frame_->RunCommand(kTempLoad));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u);
    }
    qrx::testing::MessageBoxRecorder boxes_;
};

TEST_P(TempSaveRoadTest, ATemporarySaveBroughtBackInAFreshProgramIsTheDocumentAsSaved) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 1"));
    const std::string before = WholeDocument("before.wqd");

    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().text, SJ("保存しました。"));

    // The program ends and starts again with the same document.
    CloseHostDocument(frame_);
    UnloadEngine();
    ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    {
        qrx::testing::DialogDriver driver;
        driver.When(kSaveListDlg).Press(qrx::IDOK);
        ASSERT_TRUE(frame_->RunCommand(kTempLoad));
    }
    Settle();
    const std::string after = WholeDocument("after.wqd");
    std::string sent;
    if (GetParam().address) {
        ASSERT_EQ(frame_->OnInetup(), 0);
        sent = server_->LastSavedPackage();
    }
    CloseHostDocument(frame_);

    const std::vector<std::string> kept = ValuesOf(before);
    // The typed value, and values the package brought that nobody typed.
    for (const char* v :
         {"工事名=Road 1", "安全確認=未", "区分1=1", "立会=無", "進捗=未", "合格=1", "資材明細/品名:生コン|鉄筋|型枠|"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), v), kept.end()) << v;
    EXPECT_EQ(ValuesOf(after), kept);
    if (GetParam().address) {
        EXPECT_EQ(ValuesOf(sent), kept);
    }
}

// A file attached before the temporary save comes back with the values into
// the document opened afresh, its bytes as they were, beside the sample's
// own 作業メモ; brought back a second time, nothing is listed twice.
TEST_P(TempSaveRoadTest, AttachedFilesComeBackWithTheValuesAndOnlyOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    const std::string photo = qrx::testing::PatternBytes(200000, 3);
    WriteFile("C:\\IN\\photo.jpg", photo);
    ASSERT_NO_FATAL_FAILURE(AttachThroughTheTab("C:\\IN\\photo.jpg"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 2"));
    const std::string before = WholeDocument("before.wqd");
    const auto attached = AttachedFilesOf(before);
    ASSERT_EQ(Titles(attached), (std::vector<std::string>{"作業メモ", "photo.jpg"}));
    ASSERT_TRUE(attached[1].second == photo);

    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().text, SJ("保存しました。"));

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    EXPECT_EQ(TabListing(), 2u) << "the document and 作業メモ";
    const size_t told = boxes_.Calls().size();
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_NO_FATAL_FAILURE(BringBack());
        EXPECT_EQ(TabListing(), 3u);
        const std::string after = WholeDocument("after.wqd");
        const auto back = AttachedFilesOf(after);
        EXPECT_EQ(Titles(back), Titles(attached));
        EXPECT_TRUE(back == attached) << "the bytes of an attached file changed";
        EXPECT_EQ(ValuesOf(after), ValuesOf(before));
    }
    EXPECT_EQ(boxes_.Calls().size(), told) << "nothing to tell";
    if (GetParam().address) {
        ASSERT_EQ(frame_->OnInetup(), 0);
        EXPECT_TRUE(AttachedFilesOf(server_->LastSavedPackage()) == attached);
    }
}

// A file renamed after the temporary save (添付ファイルの変更, 名称変更) is
// still the one file: brought back, it is listed and saved once, under the
// title the save holds, as the values are.
TEST_P(TempSaveRoadTest, AFileRenamedAfterTheSaveComesBackOnceUnderTheSavedTitle) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    WriteFile("C:\\IN\\photo.jpg", qrx::testing::PatternBytes(5000, 6));
    ASSERT_NO_FATAL_FAILURE(AttachThroughTheTab("C:\\IN\\photo.jpg"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 6"));
    const std::string before = WholeDocument("before.wqd");
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().text, SJ("保存しました。"));
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.ChooseFromMenu(kChangeAttachments);
        // The list shows the attached files: 作業メモ, then the photo.
        driver.When(kAttachmentListDlg).Pick(kAttachmentList, 1).Press(kRename).Press(qrx::IDOK);
        driver.When(kInputDlg).Type(kInputText, "renamed").Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(ClickTheTab());
        ASSERT_EQ(driver.Records().size(), 2u);
    }
    ASSERT_EQ(Titles(AttachedFilesOf(WholeDocument("renamed.wqd"))), (std::vector<std::string>{"作業メモ", "renamed"}));

    const size_t told = boxes_.Calls().size();
    ASSERT_NO_FATAL_FAILURE(BringBack());
    EXPECT_EQ(TabListing(), 3u) << "the document, 作業メモ and the photo";
    const std::string after = WholeDocument("after.wqd");
    EXPECT_EQ(Titles(AttachedFilesOf(after)), (std::vector<std::string>{"作業メモ", "photo.jpg"}));
    EXPECT_TRUE(AttachedFilesOf(after) == AttachedFilesOf(before)) << "the bytes of an attached file changed";
    EXPECT_EQ(ValuesOf(after), ValuesOf(before));
    EXPECT_EQ(boxes_.Calls().size(), told) << "nothing to tell";
    if (GetParam().address) {
        ASSERT_EQ(frame_->OnInetup(), 0);
        EXPECT_TRUE(AttachedFilesOf(server_->LastSavedPackage()) == AttachedFilesOf(before));
    }
}

// An automatic copy holding a large attached file (larger than one block of
// the copies) comes back the same way.
TEST_P(TempSaveRoadTest, AnAutoSavedLargeAttachedFileComesBack) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    const std::string large = qrx::testing::PatternBytes(3 * 1024 * 1024 + 321, 4);
    WriteFile("C:\\IN\\survey.dat", large);
    ASSERT_NO_FATAL_FAILURE(AttachThroughTheTab("C:\\IN\\survey.dat"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 3"));
    const std::string before = WholeDocument("before.wqd");
    ASSERT_EQ(AttachedFilesOf(before).size(), 2u);

    // The auto-save timer of the main frame comes round.
    ASSERT_NE(TheMainFrame(), nullptr);
    ASSERT_EQ(TheMainFrame()->AutoSaveInterval(), 10);
    qrx::SendMessage(TheMainFrame()->Handle(), qrx::WM_TIMER, 10, 0);
    Settle();
    ASSERT_EQ(qrx::FindFiles("C:\\WqdBox\\KBX*").size(), 1u) << "no automatic copy";

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    ASSERT_NO_FATAL_FAILURE(BringBack());
    const std::string after = WholeDocument("after.wqd");
    const auto back = AttachedFilesOf(after);
    EXPECT_EQ(Titles(back), (std::vector<std::string>{"作業メモ", "survey.dat"}));
    EXPECT_TRUE(back == AttachedFilesOf(before)) << "the bytes of an attached file changed";
    EXPECT_EQ(ValuesOf(after), ValuesOf(before));
}

// A kept copy whose attached file's record is damaged: the values come
// back, and the restore names the file it left out.
TEST_P(TempSaveRoadTest, AnAttachedFileThatCannotComeBackIsNamedAndTheValuesStillCome) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    WriteFile("C:\\IN\\photo.jpg", qrx::testing::PatternBytes(5000, 5));
    ASSERT_NO_FATAL_FAILURE(AttachThroughTheTab("C:\\IN\\photo.jpg"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 4"));
    const std::string before = WholeDocument("before.wqd");
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));

    // The photo's record in the kept copy: a settings length past its end.
    const std::vector<qrx::FindEntry> kept = qrx::FindFiles("C:\\WqdBox\\KBX*");
    ASSERT_EQ(kept.size(), 1u);
    const std::string path = "C:\\WqdBox\\" + kept[0].name;
    std::string bytes = ReadFile(path);
    bool damaged = false;
    for (size_t p = 4; p + 8 <= bytes.size() && !damaged;) {
        RecordReader r(bytes.data() + p, 8);
        const uint16_t id = r.U16();
        r.U16();
        const uint32_t len = r.U32();
        if (id == WQDID_DOC && bytes.compare(p + 8, 10, std::string("photo.jpg") + '\0') == 0) {
            bytes.replace(p + 8 + 92, 4, std::string("\xF0\xFF\xFF\x7F", 4));
            damaged = true;
        }
        p += 8 + len;
    }
    ASSERT_TRUE(damaged);
    WriteFile(path, bytes);

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    ASSERT_NO_FATAL_FAILURE(BringBack());
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().text,
              SJ("一時保存の添付ファイルを戻せませんでした。このファイルは書類に含まれません。\n\nphoto.jpg"));
    const std::string after = WholeDocument("after.wqd");
    EXPECT_EQ(Titles(AttachedFilesOf(after)), std::vector<std::string>{"作業メモ"});
    EXPECT_EQ(ValuesOf(after), ValuesOf(before));
}

// A kept copy that cannot be read back at all changes nothing, and says so.
TEST_P(TempSaveRoadTest, ACopyThatCannotBeReadBackChangesNothingAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Road 5"));
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    const std::vector<qrx::FindEntry> kept = qrx::FindFiles("C:\\WqdBox\\KBX*");
    ASSERT_EQ(kept.size(), 1u);
    const std::string path = "C:\\WqdBox\\" + kept[0].name;
    WriteFile(path, ReadFile(path).substr(0, 40));

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    const std::string before = WholeDocument("before.wqd");
    const size_t boxesBefore = boxes_.Calls().size();
    ASSERT_NO_FATAL_FAILURE(BringBack());
    ASSERT_EQ(boxes_.Calls().size(), boxesBefore + 1);
    // The specified text, with the copy and what is wrong with it.
    EXPECT_EQ(boxes_.Calls().back().text, SJ(GetParam().address ? "一時保存の読み込みにエラーが発生しました。"
                                                                : "記録情報の読み込みにエラーが発生しました。") +
                                              "\n\n" + path + SJ("（途中で切れています：位置 4 のレコード）"));
    EXPECT_EQ(ValuesOf(WholeDocument("after.wqd")), ValuesOf(before));
}

// A copy saved under a name is a record of the document as it stands: it
// keeps the values, but not the server's information, so opened again it is
// read-only (no edits, no temporary or automatic saves) and its site is the
// 工事名 value it holds.
TEST_P(TempSaveRoadTest, ASavedCopyOpensAgainAsARecordThatTakesNoEdits) {
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Copy 1"));
    std::vector<char> info(2049, '\0');
    Qelto().GetSvrInfo(info.data());
    ASSERT_STRNE(info.data(), "") << "the sample carries the server's information";
    {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\OUT\\copy.wqd");
        ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdSaveCopyAs));
        Settle();
    }
    CloseHostDocument(frame_);
    const std::string copy = ReadFile("C:\\OUT\\copy.wqd");
    const std::vector<std::string> values = ValuesOf(copy);
    EXPECT_NE(std::find(values.begin(), values.end(), "工事名=Copy 1"), values.end());

    // What the package reader finds in it: no server information, no editing.
    WriteFile("C:\\OUT\\read.wqd", copy);
    ResetPackageState();
    const int h = FioOpenRead("C:\\OUT\\read.wqd");
    ASSERT_GE(h, 0);
    EXPECT_GT(ReadDocumentPackage(0, h), 0);
    FioClose(h);
    EXPECT_EQ(Package().ServerInfoText, "");
    EXPECT_FALSE(Package().EditingAllowed);
    ResetPackageState();

    // Opened again as a file.
    ASSERT_TRUE(OpenHostDocument(qrx::ToLinuxPath("C:\\OUT\\copy.wqd"), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    std::fill(info.begin(), info.end(), '\0');
    Qelto().GetSvrInfo(info.data());
    EXPECT_STREQ(info.data(), "");
    for (int cmd : {kTempSave, kTempLoad}) {
        qrx::CommandEnabler ce(cmd);
        frame_->RouteCommandEnable(ce);
        EXPECT_TRUE(ce.Handled()) << cmd;
        EXPECT_FALSE(ce.Enabled()) << cmd;
    }
    char state[256] = {};
    EXPECT_EQ(Qelto().SaveMem(state), -1);
    EXPECT_FALSE(DocumentHasUnsavedEdits());
    EXPECT_NE(frame_->GetText().find("Copy 1"), std::string::npos) << qrx::Cp932ToUtf8(frame_->GetText());
}

// A file of another case holds the store folder's name: 一時保存 says the
// folder cannot be made and names it, on both roads, and stores nothing.
TEST_P(TempSaveRoadTest, ATemporarySaveWhoseFolderCannotBeMadeNamesTheFolder) {
    WriteFile("C:\\wqdbox", "not a folder");
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    ASSERT_FALSE(boxes_.Calls().empty());
    EXPECT_EQ(boxes_.Calls().back().text,
              SJ("一時保存のﾌｫﾙﾀﾞを作成できません。\n") + "C:\\WqdBox" + SJ("\n一時保存できませんでした。"));
    EXPECT_FALSE(qrx::DirectoryExists("C:\\WqdBox"));
}

// The store folder is another member's link in a root the group shares
// (2775): the program's start says once that the store cannot be used and
// why, 一時保存 says it again with the cause and stores nothing, and
// nothing is made where the link leads, on both roads.
TEST_P(TempSaveRoadTest, AStoreBehindAnotherMembersLinkIsSaidWithTheLink) {
    namespace fs = std::filesystem;
    const std::string mine = Root() + "/mine", store = Root() + "/drive_c/WqdBox";
    fs::create_directories(mine);
    for (const std::string& f : {Root(), Root() + "/drive_c"}) ASSERT_EQ(::chmod(f.c_str(), 02775), 0);
    fs::remove_all(store);
    fs::create_symlink(mine, store);
    ASSERT_EQ(::lchown(store.c_str(), 65534, 65534), 0);
    const std::string fault =
        SJ("一時保存のﾌｫﾙﾀﾞを使えません。\n") + "C:\\WqdBox" + SJ("（他のユーザが置いたリンクです）");
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(boxes_.Calls()[0].text, fault + SJ("\n自動保存は行われません。"));
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    ASSERT_EQ(boxes_.Calls().size(), 2u);
    EXPECT_EQ(boxes_.Calls()[1].text, fault + SJ("\n一時保存できませんでした。"));
    EXPECT_TRUE(fs::is_empty(mine)) << "made where the link leads";
    EXPECT_TRUE(fs::is_symlink(store));
}

// 一時保存からの流込み keeps the zoom the user chose: the page stays as large
// as before, so the page view's scroll bars reach as far as before (a whole
// page needs none).
TEST_P(TempSaveRoadTest, TheFillKeepsTheZoomTheUserChose) {
    // The tool bar's zoom buttons.
    constexpr int kActualSize = 1005, kWholePage = 1006, kZoomIn = 1007;
    struct Case {
        const char* what;
        std::vector<int> buttons;
        bool scrolls;  // the page is larger than the window
    } cases[] = {
        {"書類等倍表示", {kActualSize}, true},
        {"拡大表示 twice", {kZoomIn, kZoomIn}, true},
        {"書類全体表示 after 等倍", {kActualSize, kWholePage}, false},
    };
    auto scrollRanges = [&] {
        const qrx::Window* page = qrx::WindowFromHandle(Page());
        int low = 0, across = 0, down = 0;
        if (page) page->GetScrollRange(qrx::SB_HORZ, low, across);
        if (page) page->GetScrollRange(qrx::SB_VERT, low, down);
        return std::pair<int, int>{across, down};
    };
    ASSERT_NO_FATAL_FAILURE(OpenByRoad());
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("Zoom 1"));
    boxes_.Answer(qrx::IDOK);
    ASSERT_TRUE(frame_->RunCommand(kTempSave));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int button : c.buttons) ASSERT_TRUE(frame_->RunCommand(button));
        Settle();
        const std::pair<int, int> before = scrollRanges();
        ASSERT_EQ(before.first > 0 || before.second > 0, c.scrolls) << before.first << " x " << before.second;
        ASSERT_NO_FATAL_FAILURE(BringBack());
        const std::pair<int, int> after = scrollRanges();
        EXPECT_EQ(after, before) << after.first << " x " << after.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, TempSaveRoadTest, ::testing::Values(RoadCase{"address", true}, RoadCase{"file", false}),
                         [](const ::testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.what); });

}  // namespace
