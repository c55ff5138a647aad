// Files dropped on the page view and on the file-transfer panel.
#include "engine/viewer/drop/drop_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/package.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"

namespace {

using qrx::SJ;
using view_test::DocSpec;
using view_test::ViewTest;

// The host's view: records the engine's messages.
class RecordingView : public qrx::Window {
public:
    using qrx::Window::Window;
    // Kept in order of arrival and never emptied by the view itself, so a test that acts several
    // times clears it in between.
    std::vector<unsigned> messages;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        // The range is half open: 0x2000 to 0x200F are recorded. Recorded messages still go on to
        // the base window.
        if (m.message >= 0x2000 && m.message < 0x2010) messages.push_back(m.message);
        return qrx::Window::WindowProc(m);
    }
};

// Global because the multiUp callback is a plain function pointer and cannot carry a fixture with
// it.
std::vector<std::string> g_multiUp;

int RecordMultiUp(const char* paths) {
    g_multiUp.clear();
    // The paths arrive as one block, each ended by a NUL and the list by an empty string. Stepping
    // by length plus one lands on the next path, or on the NUL that stops the loop.
    for (const char* p = paths; *p; p += std::strlen(p) + 1) g_multiUp.push_back(p);
    return 0;
}

class DropFiles : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        g_multiUp.clear();
        WriteFile("C:\\IN\\a.txt", "aaa");
        WriteFile("C:\\IN\\b.txt", "bbb");
        qrx::testing::MakeFolders("C:\\IN\\DIR");
        WritePackage("C:\\IN\\p.wqd", MakePackage({DocSpec{}}, "*LMTTIME=2099/12/31 23:59:59\n"));
        view = Create();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(Open("C:\\IN\\p.wqd"), 0);
        ASSERT_EQ(::Package().EditingAllowed, 1);
        recorder = std::make_unique<RecordingView>(static_cast<qrx::Window*>(nullptr), "HOSTVIEW");
        ASSERT_TRUE(recorder->Create());
        // The engine state outlives the test, so the old handle is kept for TearDown to put back.
        savedHost = GetEngineState().hostView;
        GetEngineState().hostView = recorder->Handle();
        GetHostCallbacks().multiUp = &RecordMultiUp;
    }
    // The callback and the host handle are put back before the recorder is destroyed, so the
    // engine never holds the handle of a window that is gone.
    void TearDown() override {
        GetHostCallbacks().multiUp = nullptr;
        GetEngineState().hostView = savedHost;
        GetEngineState().displayMode = 0;
        DropMode = 0;
        TransMacroText.clear();
        SetMacroRunner(nullptr);
        recorder.reset();
        ViewTest::TearDown();
    }
    size_t Attachments() const { return ::Package().AttachmentOrder.size(); }
    // Posted messages reach the recorder only when the queue is pumped. The result is everything
    // since the last clear, not just what this call brought in.
    std::vector<unsigned> Posted() {
        qrx::PumpMessages();
        return recorder->messages;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : boxes->Calls()) out.push_back(c.text);
        return out;
    }

    TGWinMain* view = nullptr;
    std::unique_ptr<RecordingView> recorder;
    qrx::Hwnd savedHost = 0;
};

// Mode 0 takes a single file, mode 1 takes several after a confirmation, and mode 2 hands the
// paths to multiUp, folders included. An accepted drop posts one message however many files it
// attaches: two files in mode 1 give two attachments and one WM_QRX_UPLOAD_ATTACHED.
TEST_F(DropFiles, PanelDropByDropMode) {
    struct Case {
        const char* name;
        int dropMode;
        std::vector<std::string> paths;
        std::vector<int> answers;  // message-box answers in turn
        size_t attached;
        std::vector<unsigned> posted;
        std::vector<std::string> multiUp;
        const char* lastBox;  // UTF-8, null for none
    };
    const Case cases[] = {
        {"two files, mode 0",
         0,
         {"C:\\IN\\a.txt", "C:\\IN\\b.txt"},
         {},
         0,
         {},
         {},
         "同時に複数ファイルは取り扱えません"},
        {"one file, confirmed", 0, {"C:\\IN\\a.txt"}, {qrx::IDOK}, 1, {WM_QRX_UPLOAD_ATTACHED}, {}, nullptr},
        {"cancelled",
         1,
         {"C:\\IN\\a.txt", "C:\\IN\\b.txt"},
         {qrx::IDCANCEL},
         0,
         {},
         {},
         "2ファイルをサーバへ転送します"},
        {"two files, mode 1",
         1,
         {"C:\\IN\\a.txt", "C:\\IN\\b.txt"},
         {qrx::IDOK},
         2,
         {WM_QRX_UPLOAD_ATTACHED},
         {},
         nullptr},
        {"a folder refuses all",
         1,
         {"C:\\IN\\a.txt", "C:\\IN\\DIR"},
         {},
         0,
         {},
         {},
         "フォルダをサーバへ転送することはできません"},
        {"missing file",
         1,
         {"C:\\IN\\none.txt"},
         {qrx::IDOK},
         0,
         {},
         {},
         "指定ファイルを添付できません。\n\nC:\\IN\\none.txt（ファイルがありません）"},
        {"a path too long",
         1,
         {"C:\\IN\\" + std::string(600, 'x') + ".txt"},
         {qrx::IDOK},
         0,
         {},
         {},
         "指定ファイルに異常があります\n　(ファイルパスが長すぎます)"},
        {"MultiUp takes folders too",
         2,
         {"C:\\IN\\a.txt", "C:\\IN\\DIR"},
         {},
         0,
         {},
         {"C:\\IN\\a.txt", "C:\\IN\\DIR"},
         nullptr},
    };
    GetEngineState().displayMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->messages.clear();
        g_multiUp.clear();
        // A fresh recorder for each case keeps answers and calls from leaking into the next one.
        auto rec = std::make_unique<qrx::testing::MessageBoxRecorder>();
        for (int a : c.answers) rec->Answer(a);
        DropMode = c.dropMode;
        // The package stays open through the loop and its attachments pile up, so only the
        // difference counts.
        const size_t before = Attachments();
        view->EvDropFiles(c.paths, {10, 10});
        EXPECT_EQ(Attachments() - before, c.attached);
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_EQ(g_multiUp, c.multiUp);
        // A null lastBox skips the check and does not demand silence. Only the last box is
        // compared, since an error may follow the confirmation: the missing file is first answered
        // with OK and then reported.
        if (c.lastBox) {
            ASSERT_FALSE(rec->Calls().empty());
            EXPECT_EQ(qrx::Cp932ToUtf8(rec->Calls().back().text), c.lastBox);
        }
    }
}

TEST_F(DropFiles, TransferMacroGetsThePathsAsArguments) {
    GetEngineState().displayMode = 1;
    DropMode = 3;
    TransMacroText = "UPLOAD";
    std::string ranText;
    std::vector<std::string> ranArgs, calcFiles;
    // The arguments and the drop files exist only while the macro runs, so the runner copies them
    // out. After the drop both lists must be empty again.
    SetMacroRunner([&](qrx::Hwnd, const char* text) {
        ranText = text;
        ranArgs = TransferMacroArguments();
        calcFiles = CalcDropFiles();
        return 0;
    });
    // A path that looks like a command stays one argument, outside the text.
    const std::vector<std::string> paths = {"C:\\IN\\a.txt", "C:\\IN\\x\";DEL *.*"};
    view->EvDropFiles(paths, {0, 0});
    // The drop runs the transfer macro as a calculation command.
    EXPECT_EQ(ranText, "CALC UPLOAD");
    EXPECT_EQ(ranArgs, paths);
    EXPECT_EQ(calcFiles, paths);
    EXPECT_TRUE(TransferMacroArguments().empty());
    EXPECT_TRUE(CalcDropFiles().empty());
}

TEST_F(DropFiles, EditingViewDropBesideThePageAttaches) {
    GetEngineState().displayMode = 0;
    // Far below any page: attached and told to the host.
    const size_t before = Attachments();
    // The negative point lies off the page, so the file becomes an attachment instead of being
    // handled by the page.
    view->EvDropFiles({"C:\\IN\\a.txt"}, {-5, -5});
    EXPECT_EQ(Attachments(), before + 1);
    EXPECT_EQ(Posted(), std::vector<unsigned>{WM_QRX_ATTACHMENT_ADDED});

    // The recorder is cleared but the attachment stays, so the count must hold at before + 1 while
    // both refused drops post nothing.
    recorder->messages.clear();
    view->EvDropFiles({"C:\\IN\\a.txt", "C:\\IN\\b.txt"}, {-5, -5});
    view->EvDropFiles({"C:\\IN\\DIR"}, {-5, -5});
    EXPECT_EQ(Attachments(), before + 1);
    EXPECT_TRUE(Posted().empty());
    const auto texts = Texts();
    // Guards the size() - 2 below, which would wrap round on a shorter list. The last two boxes
    // belong to the two refused drops, in that order.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], SJ("同時に複数ファイルは取り扱えません"));
    EXPECT_EQ(texts.back(), SJ("フォルダを帳票に添付することはできません"));
}

TEST_F(DropFiles, NothingWithoutHostViewOrInPictureMode) {
    // Each pass removes one condition: mode 0 runs without a host view, and mode 2 runs with the
    // handle put back, so there the mode alone must stop the drop.
    for (int mode : {0, 2}) {
        GetEngineState().displayMode = mode;
        if (mode == 0) GetEngineState().hostView = 0;
        view->EvDropFiles({"C:\\IN\\a.txt"}, {-5, -5});
        GetEngineState().hostView = recorder->Handle();
    }
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(DropFiles, ReadOnlyPackageRefusesWithoutStrayLetter) {
    ::Package().EditingAllowed = 0;
    // The flag is put back right after the drop, ahead of the assertions, because a failing ASSERT
    // leaves the test at once.
    view->EvDropFiles({"C:\\IN\\a.txt"}, {-5, -5});
    ::Package().EditingAllowed = 1;
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, SJ("このファイルでは編集はできません"));
    EXPECT_EQ(boxes->Calls()[0].caption, SJ("ポルナビューア"));
    EXPECT_TRUE(Posted().empty());
}

// The lock count must be one higher while the file dialog is open and back at its old value
// afterwards, on cancel as well as on success.
TEST_F(DropFiles, PanelClickByDropModeKeepsTheLockBalanced) {
    struct Case {
        const char* name;
        int dropMode;
        std::string answer;  // the dialog's answer; empty for Cancel
        size_t attached;
        std::vector<unsigned> posted;
        std::vector<std::string> multiUp;
    };
    // The form of a multiple selection: the folder, then the bare names, each ended by a NUL. The
    // explicit length keeps the embedded NULs, 6 + 6 + 6 = 18, and the string's own terminator
    // supplies the closing empty entry. The expected paths join folder and name.
    const std::string two = std::string("C:\\IN\0a.txt\0b.txt\0\0", 18);
    const Case cases[] = {
        {"cancel", 0, "", 0, {}, {}},
        {"one file", 0, "C:\\IN\\a.txt", 1, {WM_QRX_UPLOAD_ATTACHED}, {}},
        {"several attached", 1, two, 2, {WM_QRX_UPLOAD_ATTACHED}, {}},
        {"several uploaded", 2, two, 0, {}, {"C:\\IN\\a.txt", "C:\\IN\\b.txt"}},
    };
    GetEngineState().displayMode = 1;
    // Starts at -1 so that the first case fails if no dialog opens.
    int lockDuringDialog = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->messages.clear();
        g_multiUp.clear();
        DropMode = c.dropMode;
        // The responder stands in for the user: false is Cancel, true accepts the name filled in.
        // It captures the current case by reference, so it is removed within the same pass.
        qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
            lockDuringDialog = LockBlockCount();
            if (c.answer.empty()) return false;
            call.file->fileName = c.answer;
            return true;
        });
        const int lockBefore = LockBlockCount();
        const size_t before = Attachments();
        view->PanelClick();
        qrx::SetCommonDialogResponder(nullptr);
        EXPECT_EQ(lockDuringDialog, lockBefore + 1);
        EXPECT_EQ(LockBlockCount(), lockBefore);
        EXPECT_EQ(Attachments() - before, c.attached);
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_EQ(g_multiUp, c.multiUp);
    }
    // Files picked in the dialog are taken without the confirmation box that a drop brings up.
    EXPECT_TRUE(boxes->Calls().empty()) << BoxTexts();
}

// The press on the panel displays, as the view's mouse handling hands it on.
TEST_F(DropFiles, PanelPressByDisplayMode) {
    int dialogs = 0;
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall&) {
        // Every dialog is cancelled, so the presses are counted without attaching or posting
        // anything.
        ++dialogs;
        return false;
    });
    GetEngineState().displayMode = 0;
    EXPECT_FALSE(DropPanelLeftButtonDown(*view)) << "the editing display's presses are the view's own";
    GetEngineState().displayMode = 2;
    EXPECT_TRUE(DropPanelLeftButtonDown(*view)) << "the picture view takes the press and does nothing";
    EXPECT_EQ(dialogs, 0);
    GetEngineState().displayMode = 1;
    const int lockBefore = LockBlockCount();
    EXPECT_TRUE(DropPanelLeftButtonDown(*view));
    EXPECT_EQ(dialogs, 1) << "the file-transfer panel asks for files";
    EXPECT_EQ(LockBlockCount(), lockBefore);
    qrx::SetCommonDialogResponder(nullptr);
    EXPECT_TRUE(Posted().empty());

    // The remote view tells the window three levels above the page view.
    class RecordingFrame : public qrx::Window {
    public:
        using qrx::Window::Window;
        std::vector<int> commands;

    protected:
        bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
            commands.push_back(id);
            return qrx::Window::OnCommand(id, notify, ctl);
        }
    };
    // Builds the chain the click has to climb: page view, TGWin, host view, top window. Only the
    // top one records commands.
    auto top = std::make_unique<RecordingFrame>(static_cast<qrx::Window*>(nullptr), "HOSTFRAME");
    auto* hostView = new qrx::Window(top.get());
    hostView->Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE;
    ASSERT_TRUE(top->Create());
    // The frame is attached through a window handle and not a window object, so the test deletes
    // it itself, before the top window goes.
    auto* frame = new TGWin(hostView->Handle());
    ASSERT_TRUE(frame->Create());
    GetEngineState().displayMode = 4;
    EXPECT_TRUE(DropPanelLeftButtonDown(*frame->PageView));
    qrx::PumpMessages();
    EXPECT_EQ(top->commands, std::vector<int>{CM_REMOTE_VIEW_CLICKED});
    delete frame;
    top.reset();
}

// Read in binary mode so that no byte of the picture is changed on the way.
std::string JpegFixture() {
    std::ifstream in(std::filesystem::path(QRX_SOURCE_ROOT) / "testing/fixtures/colour_5x3.jpg", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DropFiles, PictureDroppedOnThePageIsPasted) {
    WriteFile("C:\\IN\\photo.jpg", JpegFixture());
    GetEngineState().displayMode = 0;
    ASSERT_NE(view->ActiveDoc, nullptr);
    GGG_LIST* list = view->ActiveDoc->List1();
    ASSERT_NE(list, nullptr);
    const int figures = list->Count();
    const size_t before = Attachments();
    // This point is on the page, unlike the negative one used for attaching. The picture becomes
    // one more figure in the page's list, with no new attachment and no message to the host.
    view->EvDropFiles({"C:\\IN\\photo.jpg"}, {20, 20});
    EXPECT_EQ(list->Count(), figures + 1);
    EXPECT_EQ(Attachments(), before);
    EXPECT_TRUE(Posted().empty());
}

}  // namespace
