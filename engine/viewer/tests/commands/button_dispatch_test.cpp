// The button codes on a live page view: states from the view and the
// package, the lock block around every code, the grid codes, the right
// button and its pop-up menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/commands/edit_commands.h"
#include "engine/document/package/edit_lock.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/profile.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

class ButtonDispatch : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageAndSeals();
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
    }
    void TearDown() override {
        qrx::SetPopupMenuResponder(nullptr);
        CloseFrame();
        ResetPackageAndSeals();
        QrxTest::TearDown();
    }
    // A shown document page with a form of `pages` pages and its data.
    void ShowPage(int pages) { ShowBlankPage(pages, pages); }
    void AddSeal(XHanAry& list, int kind, int page, qrx::Rect r, const char* uid = "u1") {
        XHan e;
        e.HKIND = kind;
        e.PAGE = page;
        e.UID = uid;
        e.rect = r;
        e.state = 0;  // placed in this session: the owner may delete it
        list.entries.push_back(e);
    }

};

TEST_F(ButtonDispatch, NothingShownAnswersDisabledForEveryCode) {
    for (int code = -1; code <= 60; ++code) EXPECT_EQ(view->GetButtonState(code), BCDX_DISABLE) << code;
    // An attachment icon lets only the local saves and the upload through.
    view->ShownKind = 1;
    Package().ServerInfoText = "UID=u1\n";
    Package().EditingAllowed = 1;
    for (int code = 1; code <= 55; ++code)
        EXPECT_EQ(view->GetButtonState(code), (code == 11 || code == 33) ? BCDX_ENABLE : BCDX_DISABLE) << code;
}

TEST_F(ButtonDispatch, StatesFollowTheViewAndThePackage) {
    ShowPage(3);
    EXPECT_EQ(view->GetButtonState(2), BCDX_DISABLE);  // first page
    EXPECT_EQ(view->GetButtonState(3), BCDX_ENABLE);
    EXPECT_EQ(view->GetButtonState(4), BCDX_ENABLE);
    view->FormDoc->GotoPage(2);
    view->DataDoc->GotoPage(2);
    EXPECT_EQ(view->GetButtonState(2), BCDX_ENABLE);
    EXPECT_EQ(view->GetButtonState(3), BCDX_DISABLE);  // last page

    GetSysSettings()->coloredDisplay = 1;
    EXPECT_EQ(view->GetButtonState(8), BCDX_CHECKED);
    GetSysSettings()->coloredDisplay = 0;
    EXPECT_EQ(view->GetButtonState(8), BCDX_UNCHECKED);

    EXPECT_EQ(view->GetButtonState(33), BCDX_ENABLE);
    Package().ServerInfoText = "UID=u1\nRURL=NOUP\n";
    EXPECT_EQ(view->GetButtonState(33), BCDX_DISABLE);
    Package().ServerInfoText = "UID=u1\nRURL=NOUPX\n";
    EXPECT_EQ(view->GetButtonState(33), BCDX_ENABLE);
    // Codes whose commands are not in the engine yet.
    for (int code : {35, 40}) EXPECT_EQ(view->GetButtonState(code), BCDX_DISABLE) << code;
    EXPECT_EQ(view->GetButtonState(39), BCDX_ENABLE);
    // Printing unless the document forbids it; the batch print is never offered.
    EXPECT_EQ(view->GetButtonState(1), BCDX_ENABLE);
    PrintForbidden = 1;
    EXPECT_EQ(view->GetButtonState(1), BCDX_DISABLE);
    PrintForbidden = 0;
    EXPECT_EQ(view->GetButtonState(50), BCDX_DISABLE);
    // The upload check lets an upload go when nothing refuses it.
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    // Tools, and cut and copy with nothing selected.
    EXPECT_EQ(view->GetButtonState(15), BCDX_CHECKED);
    EXPECT_EQ(view->GetButtonState(17), BCDX_UNCHECKED);
    EXPECT_EQ(view->GetButtonState(13), BCDX_DISABLE);
    EXPECT_EQ(view->GetButtonState(14), BCDX_DISABLE);
    EXPECT_EQ(view->GetButtonState(20), BCDX_ENABLE);
}

TEST_F(ButtonDispatch, PageViewEnablers) {
    ShowPage(2);
    auto enabled = [&](int id) {
        qrx::CommandEnabler ce(id);
        view->RouteCommandEnable(ce);
        EXPECT_TRUE(ce.Handled()) << id;
        return ce.Enabled();
    };
    EXPECT_FALSE(enabled(13009));  // first page
    EXPECT_TRUE(enabled(13010));
    // No text bar editor and nothing edited: no cut, copy or paste.
    EXPECT_FALSE(enabled(CM_ED_CUT));
    EXPECT_FALSE(enabled(CM_ED_COPY));
    EXPECT_FALSE(enabled(CM_ED_PASTE));
    EXPECT_FALSE(enabled(5090));
}

TEST_F(ButtonDispatch, StampLockFollowsTheSealsAndTheOption) {
    struct Case {
        const char* what;
        int kind;  // -1: no seal
        bool inDocumentList;
        int mode;
        int lock;
    };
    const Case cases[] = {
        {"no seal", -1, false, -1, 0},
        {"only confirmation seals", SEAL_CONFIRMATION, false, -1, 0},
        {"an approval seal placed here", SEAL_APPROVAL, false, -1, -1},
        {"an approval seal of the document", SEAL_APPROVAL, true, -1, -1},
        {"/S1", SEAL_APPROVAL, false, 1, 1},
        {"/S2", SEAL_APPROVAL, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetEditingSealList().Clear();
        GetDocumentSealList().Clear();
        if (c.kind >= 0) AddSeal(c.inDocumentList ? GetDocumentSealList() : GetEditingSealList(), c.kind, 0, {});
        SealLockMode = c.mode;
        EXPECT_EQ(GetStampLockState(), c.lock);
    }
}

TEST_F(ButtonDispatch, EveryCodeLowersTheLockBlockItRaised) {
    ShowPage(2);
    // The dialogs of the codes are cancelled; their message boxes (the
    // seal deletion's question, the mail file's missing package) answered.
    qrx::testing::DialogDriver driver;
    qrx::testing::MessageBoxRecorder boxes;
    for (int i = 0; i < 10; ++i) boxes.Answer(qrx::IDCANCEL);
    const int before = LockBlockCount();
    for (int code = -1; code <= 60; ++code) {
        if (code >= 2 && code <= 8) continue;  // below, from a known page
        EXPECT_EQ(view->RunButton(code), 0) << code;
        if (code == 39) {
            // The entry frame holds the block for as long as it is open.
            ASSERT_NE(OpenEntryFrameWindow(), nullptr);
            EXPECT_EQ(LockBlockCount(), before + 1);
            OpenEntryFrameWindow()->SendMessage(qrx::WM_CLOSE);
            qrx::PumpMessages();
            EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
        }
        EXPECT_EQ(LockBlockCount(), before) << code;
    }
    // The batch print says the page is no batch-print form.
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Calls().back().text, qrx::SJ("一括印刷用帳票ではありません"));
    // The next page of the form; the data gets a page of its own.
    view->DataDoc->TruncatePages(1);
    view->RunButton(3);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 1);
    EXPECT_EQ(view->DataDoc->GetCurrentPage(), 1);
    EXPECT_EQ(view->GetButtonState(2), BCDX_ENABLE);
    view->RunButton(4);
    EXPECT_EQ(view->ZoomPercent, 100);
    view->RunButton(5);
    EXPECT_EQ(view->ZoomPercent, 0);
    EXPECT_EQ(LockBlockCount(), before);
}

// The codes that write values (the library fill, the entry screen, the
// database import) run nothing while their state says disabled, whoever
// sends them: not under an approval seal, nor in a package that takes no
// edits, where the entry screen opened read-only before. The setups of the
// edited item's pop-up menu follow the buttons they run.
TEST_F(ButtonDispatch, CodesThatWriteValuesRunNothingWhileTheirStateSaysDisabled) {
    struct Case {
        const char* what;
        bool editingAllowed;
        int seal;  // -1: none
        bool setupsOn;
    };
    const Case cases[] = {
        {"approval seal", true, SEAL_APPROVAL, false},
        {"no editing", false, -1, false},
        {"editable", true, -1, true},
    };
    ShowPage(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package().EditingAllowed = c.editingAllowed;
        GetDocumentSealList().Clear();
        if (c.seal >= 0) AddSeal(GetDocumentSealList(), c.seal, 0, {});
        const bool disabled = !c.editingAllowed || c.seal >= 0;
        qrx::testing::DialogDriver driver;
        qrx::testing::MessageBoxRecorder boxes;
        for (int code : {32, 39, 40}) {
            SCOPED_TRACE(code);
            // 40 needs the database window besides: it is disabled here throughout.
            const int expected = disabled || code == 40 ? BCDX_DISABLE : 0;
            EXPECT_EQ(view->GetButtonState(code) & BCDX_DISABLE, expected);
            if ((view->GetButtonState(code) & BCDX_DISABLE) == 0) continue;
            EXPECT_EQ(view->RunButton(code), 0);
            qrx::PumpMessages();
            EXPECT_EQ(OpenEntryFrameWindow(), nullptr) << "the entry screen opened";
            EXPECT_TRUE(driver.Records().empty()) << "dialog " << driver.Records().front().templateId;
            EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().front().text);
        }
        for (int id : {CM_TEXT_SETUP, CM_LINE_SETUP, CM_FACE_SETUP}) {
            qrx::CommandEnabler ce(id);
            view->RouteCommandEnable(ce);
            EXPECT_TRUE(ce.Handled()) << id;
            EXPECT_EQ(ce.Enabled(), c.setupsOn) << id;
        }
        if (OpenEntryFrameWindow()) {
            OpenEntryFrameWindow()->SendMessage(qrx::WM_CLOSE);
            qrx::PumpMessages();
        }
    }
}

TEST_F(ButtonDispatch, GridCodes) {
    SysEnvInit(0, "C:\\JOV\\qrxweb.exe", 0);
    const std::string ini = ViewerIniPath();
    qrx::testing::MakeFolders(ini.substr(0, ini.rfind('\\')));
    ShowPage(1);
    GViewSettings vs;
    auto flags = [&] {
        view->ActiveDoc->GetViewSettings(vs);
        return vs.displayFlags;
    };
    vs.displayFlags = 0x200;
    view->ActiveDoc->SetViewSettings(vs);
    struct Step {
        int code, flags;
    };
    for (Step s : {Step{51, 0x201}, Step{53, 0x203}, Step{52, 0x202}, Step{54, 0x200}, Step{53, 0x202}}) {
        view->RunButton(s.code);
        EXPECT_EQ(flags(), s.flags) << s.code;
    }
    view->RunButton(55);
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_FIT", "-", ViewerIniPath()), "1");
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_DSP", "-", ViewerIniPath()), "0");
    // Nothing to act on: nothing happens, nothing is written.
    view->ActiveDoc = nullptr;
    qrx::WriteProfileString("WORK", "GRID_FIT", "x", ViewerIniPath());
    view->RunButton(55);
    view->RunButton(51);
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_FIT", "-", ViewerIniPath()), "x");
}

// The grid the user chose ([WORK] of the viewer settings when the view is
// made, then codes 51 to 54) holds for every page, over the page's own
// setting, for drawing and snapping alike; without a choice the page's own
// setting stands.
TEST_F(ButtonDispatch, TheGridChosenHoldsOnEveryPage) {
    SysEnvInit(0, "C:\\JOV\\qrxweb.exe", 0);
    const std::string ini = ViewerIniPath();
    qrx::testing::MakeFolders(ini.substr(0, ini.rfind('\\')));
    // Page 1 keeps the grid shown and snapped, page 2 neither.
    auto showPages = [&] {
        ShowPage(2);
        GViewSettings own;
        view->ActiveDoc->GetViewSettings(own);
        own.gridPitch = 100;
        own.displayFlags = 0x213;
        view->ActiveDoc->SetViewSettings(own);
        view->ActiveDoc->GotoPage(1);
        own.displayFlags = 0x210;
        view->ActiveDoc->SetViewSettings(own);
        view->ActiveDoc->GotoPage(0);
    };
    // Whether each page draws a grid and snaps a point to it: "shown snap"
    // for page 1, then page 2.
    auto shown = [&] {
        std::string out;
        for (int page : {0, 1}) {
            view->ActiveDoc->GotoPage(page);
            qrx::RecordingDc dc(300, 200);
            view->PrepareDC(dc);
            view->DrawGrid(dc, {0, 0, 300, 200});
            qrx::Point p{149, 251};
            view->SnapToGrid(p);
            out += dc.Text().find("LineTo") != std::string::npos ? '1' : '0';
            out += p.x == 100 ? '1' : '0';
            if (page == 0) out += ' ';
        }
        view->ActiveDoc->GotoPage(0);
        return out;
    };
    struct Case {
        const char* shown;  // GRID_DSP stored, nullptr: none
        const char* fit;    // GRID_FIT stored, nullptr: none
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "11 00"},
        {"1", "0", "10 10"},
        {"0", "1", "01 01"},
        {"1", nullptr, "11 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown ? c.shown : "-") + "," + (c.fit ? c.fit : "-"));
        qrx::WriteProfileString("WORK", "GRID_DSP", c.shown, ini);
        qrx::WriteProfileString("WORK", "GRID_FIT", c.fit, ini);
        CloseFrame();
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
        showPages();
        EXPECT_EQ(shown(), c.expected);
    }
    // The codes change the choice for both pages.
    view->RunButton(52);
    view->RunButton(53);
    EXPECT_EQ(shown(), "01 01");
    view->RunButton(51);
    view->RunButton(54);
    EXPECT_EQ(shown(), "10 10");
    view->RunButton(55);
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_DSP", "-", ini), "1");
    EXPECT_EQ(qrx::GetProfileStr("WORK", "GRID_FIT", "-", ini), "0");
}

TEST_F(ButtonDispatch, RightClickEndsTheEditAndDeselects) {
    ShowPage(1);
    GGG_DATA* f = view->DataDoc->List1()->CreateFigure(FIG_RECT, qrx::Point{100, 100});
    ASSERT_NE(f, nullptr);
    qrx::ImageDc dc(1, 1);
    view->DataDoc->List1()->SetAllSelected(view->Handle(), dc, true);
    ASSERT_TRUE(view->DataDoc->List1()->HasSelection());
    view->EditedFigure = f;  // a rectangle never opens the menu
    GetSysSettings()->rightClickMenu = 1;
    int menus = 0;
    qrx::SetPopupMenuResponder([&](const qrx::Menu&, qrx::Point, qrx::Hwnd) {
        ++menus;
        return 0;
    });
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(50, 50));
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(view->DataDoc->List1()->HasSelection());
    EXPECT_EQ(menus, 0);
}

TEST_F(ButtonDispatch, RightClickOnTheEditedTextFrameOpensItsMenu) {
    ShowPage(1);
    GGG_DATA* text = view->DataDoc->List1()->CreateFigure(FIG_TEXT, qrx::Point{1440, 1440});
    ASSERT_NE(text, nullptr);
    text->ApplyMove(qrx::Point{1440, 720}, FIG_HANDLE_CREATE, false);  // the creation drag
    view->EditedFigure = text;
    qrx::ImageDc dc(1, 1);
    view->PrepareDC(dc);
    const qrx::Point at = dc.LPtoDP(qrx::Point{2000, 1800});
    std::vector<int> shown;
    qrx::SetPopupMenuResponder([&](const qrx::Menu& m, qrx::Point, qrx::Hwnd owner) {
        EXPECT_EQ(owner, view->Handle());
        for (int i = 0; i < m.ItemCount(); ++i) shown.push_back(m.ItemId(i));
        return 0;
    });
    // Only with the setting RClickPopupMenu 1; otherwise the click ends the edit.
    GetSysSettings()->rightClickMenu = 999;
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(at.x, at.y));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(view->EditedFigure, nullptr);

    view->EditedFigure = text;
    GetSysSettings()->rightClickMenu = 1;
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(at.x, at.y));
    EXPECT_EQ(shown,
              (std::vector<int>{CM_ED_CUT, CM_ED_COPY, CM_ED_PASTE, 0, CM_TEXT_SETUP, CM_LINE_SETUP, CM_FACE_SETUP}));
    EXPECT_EQ(view->EditedFigure, text);
    EXPECT_EQ(view->TrackOrigin, dc.DPtoLP(at));
}

TEST_F(ButtonDispatch, SealModeRightClickDeletesTheTopSeal) {
    ShowPage(1);
    view->ToolMode = 8;
    qrx::ImageDc dc(1, 1);
    view->PrepareDC(dc);
    const qrx::Rect r{1000, 1000, 2000, 2000};
    AddSeal(GetDocumentSealList(), SEAL_APPROVAL, 0, r);
    AddSeal(GetEditingSealList(), SEAL_APPROVAL, 0, r);
    AddSeal(GetEditingSealList(), SEAL_APPROVAL, 1, r);  // another page
    const qrx::Point in = dc.LPtoDP(qrx::Point{1500, 1500});
    const qrx::Point out = dc.LPtoDP(qrx::Point{3000, 3000});
    // An empty spot changes nothing.
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(out.x, out.y));
    EXPECT_EQ(GetEditingSealList().Count(), 2);
    EXPECT_EQ(GetDocumentSealList().Count(), 1);
    // The seal placed here goes first, then the document's.
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(in.x, in.y));
    EXPECT_EQ(GetEditingSealList().Count(), 1);
    EXPECT_EQ(GetEditingSealList().entries[0].PAGE, 1);
    EXPECT_EQ(GetDocumentSealList().Count(), 1);
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(in.x, in.y));
    EXPECT_EQ(GetDocumentSealList().Count(), 0);
}

TEST_F(ButtonDispatch, SealModeRightClickRemovesAnElectronicSealPicture) {
    ShowPage(1);
    view->ToolMode = 8;
    std::ifstream in(std::filesystem::path(QRX_SOURCE_ROOT) / "testing/fixtures/colour_5x3.jpg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    WriteFile("C:\\PICS\\seal.jpg", bytes.str());
    std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromFile(view->DataDoc, qrx::Point{1440, 1440}, "C:\\PICS\\seal.jpg");
    ASSERT_GE(pic->PictureType(), 0);
    pic->SetBoundData(0xAB12);
    GGG_DATA* placed = view->DataDoc->List1()->Append(std::move(pic));
    GetEditingSealList().AddBlank(0xAB12, "record");
    GetEditingSealList().AddBlank(0xCD34, "other");
    view->EditedFigure = placed;

    qrx::ImageDc dc(1, 1);
    view->PrepareDC(dc);
    const qrx::Rect b = placed->Bounds();
    const qrx::Point at = dc.LPtoDP(qrx::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    view->SendMessage(qrx::WM_RBUTTONDOWN, 0, qrx::MakeLParam(at.x, at.y));
    EXPECT_EQ(view->DataDoc->List1()->Count(), 0);
    EXPECT_EQ(view->EditedFigure, nullptr);
    ASSERT_EQ(GetEditingSealList().Count(), 1);
    EXPECT_EQ(GetEditingSealList().entries[0].UID, "0000CD34");
}

}  // namespace
