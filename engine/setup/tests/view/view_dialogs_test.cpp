// The page, paste, paper, zoom, grid and view-colour dialogs run by the
// dialog driver: ranges and their messages, the paper table, grid lengths
// in both kinds of unit, and records left alone on Cancel or refusal.
#include "engine/setup/view/view_dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/common/ui/color_button.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/ui/messages.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

// Scripts the viewer's six small dialogs and checks what they leave behind. A test sets up the
// driver for a dialog number and calls the matching Run function, which returns once the scripted
// buttons have closed the dialog. It then reads the return value, the caller's record, the
// driver's records and the messages caught by the recorder, so driver and recorder must exist
// before the Run call. Record 0 is the state before the first scripted step, and a Snapshot adds a
// further one.
constexpr int kPage = 2504, kClip = 2506, kPaper = 2503, kZoom = 2507, kGrid = 2508, kColor = 2512;

class ViewDialogsTest : public DlgTest {
protected:
    void TearDown() override {
        // The start-up zoom and the settings record are global, so what one test stores would
        // otherwise reach the next.
        SetZoomPercent(0);
        *GetSysSettings() = SysSettings{};
        DlgTest::TearDown();
    }
};

TEST_F(ViewDialogsTest, PageDialogShowsTheRangeAndChoosesAPage) {
    const struct {
        const char* typed;  // null: Cancel
        // The dialog opens on index 2 of five pages, shown as 3. Typing 5 gives index 4, while
        // typing 3 names the page already shown and so gives -1, the same as Cancel.
        int result;
    } cases[] = {{"5", 4}, {"1", 0}, {"3", -1}, {"+2", 1}, {nullptr, -1}};
    for (const auto& c : cases) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kPage);
        if (c.typed)
            s.Type(301, c.typed).Press(qrx::IDOK);
        else
            s.Press(qrx::IDCANCEL);
        EXPECT_EQ(RunPageMove(Owner(), 5, 2), c.result) << (c.typed ? c.typed : "cancel");
        const auto& r = driver.Records().at(0);
        EXPECT_EQ(r.caption, "QrxView : " + SJ("ページ移動"));
        // Still 3 where the script types 5, because this record was taken before the typing.
        EXPECT_EQ(r.texts.at(301), "3");
        EXPECT_EQ(r.texts.at(901), SJ("1 ～ 5"));
    }
}

// 9 lies above the five pages and 0 below the first, so OK shows the message and puts back 3, the
// position the scroll bar kept. OK on an empty box is silent, and it too leaves the dialog open,
// which is why the script has to end with Cancel.
TEST_F(ViewDialogsTest, PageOutOfRangeIsRefusedAndPutBack) {
    for (const char* typed : {"9", "0"}) {
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kPage)
            .Type(301, typed)
            .Press(qrx::IDOK)
            .Snapshot()
            .Type(301, "")
            .Press(qrx::IDOK)
            .Snapshot()
            .Press(qrx::IDCANCEL);
        EXPECT_EQ(RunPageMove(Owner(), 5, 2), -1);
        ASSERT_EQ(boxes.Calls().size(), 1u) << typed;  // the empty box says nothing
        EXPECT_EQ(boxes.Calls()[0].text, SJ("正しく入力してください"));
        EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("ページ移動"));
        EXPECT_EQ(driver.Records().at(1).texts.at(301), "3");
        EXPECT_EQ(driver.Records().at(2).texts.at(301), "");
    }
}

// Typing 4 must move the bar to 4, and a bar that has moved to 5 must write 5 into the box. OK
// then reads the box, so the result is index 4.
TEST_F(ViewDialogsTest, PageBoxAndScrollBarKeepInStep) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    int afterTyping = 0;
    std::string afterScroll;
    driver.When(kPage)
        .Type(301, "4")
        .Do([&](qrx::Dialog& d) { afterTyping = d.ItemAs<qrx::ScrollBarControl>(199)->GetPosition(); })
        .Do([&](qrx::Dialog& d) {
            auto* bar = d.ItemAs<qrx::ScrollBarControl>(199);
            bar->SetPosition(5);  // the bar moves itself, then tells
            qrx::SendMessage(d.Handle(), qrx::WM_VSCROLL, qrx::WParam(qrx::SB_LINEDOWN), qrx::LParam(bar->Handle()));
            afterScroll = d.GetItemText(301);
        })
        .Press(qrx::IDOK);
    EXPECT_EQ(RunPageMove(Owner(), 5, 2), 4);
    EXPECT_EQ(afterTyping, 4);
    EXPECT_EQ(afterScroll, "5");
}

// The kinds are bits: 1 enables button 201, 2 enables 202 and 4 enables 203, so 6 offers the last
// two without the first. Button 204 is enabled in every case here and returns 8.
TEST_F(ViewDialogsTest, PasteDialogEnablesWhatTheClipboardOffers) {
    const struct {
        int kinds;
        int press;
        int result;
        bool picture, embed, link;
    } cases[] = {
        {1, 201, 0, true, false, false}, {1, 204, 8, true, false, false},          {6, 203, 2, false, true, true},
        {7, 202, 1, true, true, true},   {7, qrx::IDCANCEL, -1, true, true, true},
    };
    for (const auto& c : cases) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kClip).Press(c.press);
        EXPECT_EQ(RunClipSel(Owner(), c.kinds), c.result) << c.kinds << " " << c.press;
        const auto& r = driver.Records().at(0);
        EXPECT_EQ(r.enabled.at(201), c.picture);
        EXPECT_EQ(r.enabled.at(202), c.embed);
        EXPECT_EQ(r.enabled.at(203), c.link);
        EXPECT_TRUE(r.enabled.at(204));
    }
    DialogDriver none(DialogDriver::Mode::Strict);
    // 8 is a picture type that can be returned, not one of the three offer bits, so as a kind it
    // counts as nothing.
    EXPECT_EQ(RunClipSel(Owner(), 8), -1);  // nothing offered: no dialog
    EXPECT_TRUE(none.Records().empty());
}

// The table holds portrait sizes, and landscape swaps them: code 9 is 11906 by 16838 twips
// upright, so with 607 pressed the record gets 16838 by 11906.
TEST_F(ViewDialogsTest, PaperTable) {
    const struct {
        int press, orientation;
        int code, flags, width, height;
    } cases[] = {
        {601, 606, 8, 1, 16838, 23811},  {602, 606, 12, 1, 14570, 20636}, {603, 607, 9, 2, 16838, 11906},
        {604, 607, 13, 2, 14570, 10318}, {605, 606, 11, 1, 8391, 11906},
    };
    for (const auto& c : cases) {
        PaperSettings p;
        p.orientation = 1 | 0x100;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kPaper).Press(c.press).Press(c.orientation).Press(qrx::IDOK);
        EXPECT_EQ(RunPaperSetup(Owner(), p), 1);
        EXPECT_EQ(p.paper, c.code);
        EXPECT_EQ(p.orientation, c.flags | 0x100);  // the background bit is kept
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

// The fallback to A4 is for display only. Button 601 is pressed before Cancel to prove that
// neither the fallback nor a new choice reaches the record, which keeps 70. The result is 1 even
// so, since it tells that the dialog ran, not that OK was pressed.
TEST_F(ViewDialogsTest, PaperSetupShowsTheRecordAndCancelKeepsIt) {
    PaperSettings p;
    p.paper = 70;  // not offered: shown as A4
    p.orientation = 2;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kPaper).Press(601).Press(qrx::IDCANCEL);
    EXPECT_EQ(RunPaperSetup(Owner(), p), 1);
    EXPECT_EQ(p.paper, 70);
    const auto& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("用紙設定"));
    EXPECT_EQ(r.checks.at(603), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(607), qrx::BST_CHECKED);
    EXPECT_FALSE(r.visible.at(801));
}

// Values outside 10 to 400 are shown at the nearer limit: 1000 as 400 with its button 602, 3 as
// 10. A value without a button of its own, such as 60, checks 609. The caller's number keeps its
// old value on Cancel, even where another was shown.
TEST_F(ViewDialogsTest, ZoomButtonsAndOwnValues) {
    const struct {
        int zoom;
        int checked;
        const char* shown;
    } shown[] = {{1000, 602, "400"}, {60, 609, "60"}, {0, 601, "0"}, {75, 606, "75"}, {3, 609, "10"}};
    for (const auto& c : shown) {
        int zoom = c.zoom;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kZoom).Press(qrx::IDCANCEL);
        EXPECT_EQ(RunZoomSetup(Owner(), zoom), 1);
        EXPECT_EQ(zoom, c.zoom);
        const auto& r = driver.Records().at(0);
        EXPECT_EQ(r.checks.at(c.checked), qrx::BST_CHECKED) << c.zoom;
        EXPECT_EQ(r.texts.at(301), c.shown);
    }
}

// 5 and 401 lie just outside 10 to 400. An empty box is refused with the same message, unlike the
// page dialog, which stays silent. The whole display value 0 can be had from button 601 although
// it lies below the range.
TEST_F(ViewDialogsTest, ZoomOkChecksTheRange) {
    const struct {
        int press;  // 0: none
        const char* typed;
        bool accepted;
        int zoom;
    } cases[] = {
        {601, nullptr, true, 0}, {607, nullptr, true, 50}, {0, "250", true, 250},
        {0, "5", false, 0},      {0, "", false, 0},        {0, "401", false, 0},
    };
    for (const auto& c : cases) {
        int zoom = 100;
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kZoom);
        if (c.press) s.Press(c.press);
        if (c.typed) s.Type(301, c.typed);
        s.Snapshot().Press(qrx::IDOK);
        // A refusal leaves the dialog open, so without this Cancel the run would not end.
        if (!c.accepted) s.Press(qrx::IDCANCEL);
        EXPECT_EQ(RunZoomSetup(Owner(), zoom), 1);
        EXPECT_EQ(zoom, c.accepted ? c.zoom : 100) << (c.typed ? c.typed : "button");
        EXPECT_EQ(boxes.Calls().size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(boxes.Calls()[0].text, SJ("正しく入力してください。\n指定できる範囲は 10 ～ 400 です。"));
        }
        if (c.typed) {
            // Typing alone moves the check to 609; the snapshot was taken before OK.
            EXPECT_EQ(driver.Records().at(1).checks.at(609), qrx::BST_CHECKED);
        }
    }
}

// Button 201 stores the box as the start-up zoom at once, so the later Cancel does not undo the
// 150, while the caller's own zoom stays 100. The 2 is below the range: it brings the single
// message and leaves 150 registered.
TEST_F(ViewDialogsTest, ZoomRegistersTheStartUpValue) {
    SetZoomPercent(0);
    int zoom = 100;
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kZoom).Type(301, "150").Press(201).Snapshot().Type(301, "2").Press(201).Press(qrx::IDCANCEL);
    EXPECT_EQ(RunZoomSetup(Owner(), zoom), 1);
    EXPECT_EQ(zoom, 100);
    EXPECT_EQ(GetZoomPercent(), 150);
    EXPECT_EQ(driver.Records().at(0).texts.at(901), SJ("(全体表示)"));
    EXPECT_EQ(driver.Records().at(1).texts.at(901), "(150%)");
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

// The sign carries the unit: tenths of a millimetre are negative, twips positive. So 2cm is 20mm
// and reads as -200, 0.4pt times 20 twips is 8, and 2inchi times 1440 is 2880. A typed minus is
// refused in either unit.
TEST_F(ViewDialogsTest, GridLengths) {
    const struct {
        const char* text;
        bool read;
        int value;
    } cases[] = {
        {"0.5mm", true, -5}, {"1", true, -10},     {"2cm", true, -200},  {"0.4pt", true, 8}, {"2inchi", true, 2880},
        {"-1mm", false, 0},  {"9999mm", false, 0}, {"1e12mm", false, 0}, {"-3pt", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so a successful read that stored nothing would show up.
        int v = 12345;
        EXPECT_EQ(ReadGridLength(c.text, v), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(GridLengthText(-10, false), "1.0mm");
    EXPECT_EQ(GridLengthText(10, false), "0.5pt");
    EXPECT_EQ(GridLengthText(0, true), "0.0mm");
    EXPECT_EQ(GridLengthText(200, true), "10.0pt");
}

// The smallest interval in points is 0.5pt, or 10 twips; 0.4pt reads well as 8 but is refused
// here. At the upper end 100mm passes as -1000 and 101mm does not.
TEST_F(ViewDialogsTest, GridIntervalRange) {
    const struct {
        const char* text;
        bool accepted;
        int pitch;
    } cases[] = {
        {"0.5mm", true, -5}, {"0.4pt", false, 0},    {"0.5pt", true, 10}, {"2in", true, 2880},
        {"101mm", false, 0}, {"100mm", true, -1000}, {"0mm", false, 0},
    };
    for (const auto& c : cases) {
        GridSettings g;
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kGrid).Type(301, c.text).Type(302, "5mm").Press(qrx::IDOK);
        if (!c.accepted) s.Press(qrx::IDCANCEL);
        EXPECT_EQ(RunGridSetup(Owner(), g), 1);
        EXPECT_EQ(g.gridPitch, c.accepted ? c.pitch : -10) << c.text;
        // The origin 5mm is valid in every case, yet it must not be stored when the interval is
        // refused: OK takes the whole record or nothing.
        EXPECT_EQ(g.gridOriginX, c.accepted ? -50 : 0) << c.text;
        ASSERT_EQ(boxes.Calls().size(), c.accepted ? 0u : 1u) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(boxes.Calls()[0].text, SJ("ｸﾞﾘｯﾄﾞ間隔を正しく記入してください"));
            EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("グリッド設定"));
        }
    }
}

// Box 303 is the Y origin, as the message shows. The interval and the X origin are left as they
// were, so the message can only come from the negative Y value.
TEST_F(ViewDialogsTest, GridOriginsOutOfRangeAreRefused) {
    GridSettings g;
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kGrid).Type(303, "-4mm").Press(qrx::IDOK).Press(qrx::IDCANCEL);
    RunGridSetup(Owner(), g);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("ｸﾞﾘｯﾄﾞ原点Ｙを正しく記入してください"));
    EXPECT_EQ(g.gridOriginY, 0);
}

TEST_F(ViewDialogsTest, GridShowsFlagsEnablesAndStoresThem) {
    GridSettings g;
    g.gridPitch = 0;
    g.gridOriginX = 100;
    g.displayFlags = 0x2 | 0x10 | 0x200 | 0x4000;
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The order matters: 601 is disabled while the grid is not shown, so 801 has to come before
    // it. The snapshot after 802 catches the moment when both showing and snapping are off.
    driver.When(kGrid).Snapshot().Press(802).Snapshot().Press(801).Press(603).Press(601).Press(qrx::IDOK);
    EXPECT_EQ(RunGridSetup(Owner(), g), 1);
    const auto& r = driver.Records();
    EXPECT_EQ(r.at(0).caption, "QrxView : " + SJ("グリッド設定"));
    EXPECT_EQ(r.at(0).texts.at(301), "0.5pt");  // an interval of 0 shows as 10 twips
    // Origins use the wider format, hence the leading blank: 100 twips are 5.0pt.
    EXPECT_EQ(r.at(0).texts.at(302), " 5.0pt");
    EXPECT_EQ(r.at(0).texts.at(303), "0.0mm");
    EXPECT_EQ(r.at(0).checks.at(602), qrx::BST_CHECKED);
    EXPECT_EQ(r.at(0).checks.at(605), qrx::BST_CHECKED);
    EXPECT_FALSE(r.at(0).enabled.at(601));
    EXPECT_TRUE(r.at(0).enabled.at(301));   // snap on
    EXPECT_FALSE(r.at(2).enabled.at(301));  // neither shown nor snapped
    EXPECT_EQ(g.gridPitch, 10);
    EXPECT_EQ(g.gridOriginX, 100);
    // 802 cleared 0x200 and 801 set 0x100, and 0x1 replaced the two style bits. 0x4000 belongs to
    // no control pressed here and must come through untouched.
    EXPECT_EQ(g.displayFlags, 0x1 | 0x100 | 0x4000);
}

// The interval of 0 is replaced for display, and on Cancel neither that replacement nor the typed
// 3mm may reach the record.
TEST_F(ViewDialogsTest, GridCancelKeepsAZeroInterval) {
    GridSettings g;
    g.gridPitch = 0;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kGrid).Type(301, "3mm").Press(qrx::IDCANCEL);
    EXPECT_EQ(RunGridSetup(Owner(), g), 1);
    EXPECT_EQ(g.gridPitch, 0);
}

TEST_F(ViewDialogsTest, ViewColoursStandardSetAndChooser) {
    SysSettings* s = GetSysSettings();
    s->coloredDisplay = 0;
    s->viewColors[0] = 0x111111;
    s->viewColors[2] = 0x222222;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.AnswerColor(0x123456);
    qrx::ColorRef before = 0;
    // The colour is read before 205 loads the standard set into all four swatches. The chooser
    // behind 202 comes after 205, since the other way round the standard set would overwrite
    // 0x123456.
    driver.When(kColor)
        .Do([&](qrx::Dialog& d) { before = d.ItemAs<TColorButton>(201)->GetColor(); })
        .Press(205)
        .Press(202)
        .Press(qrx::IDOK);
    EXPECT_EQ(RunViewColor(Owner()), 1);
    EXPECT_EQ(before, 0x111111u);
    EXPECT_EQ(s->coloredDisplay, 1);
    EXPECT_EQ(s->viewColors[0], 0xFF0000u);
    EXPECT_EQ(s->viewColors[1], 0x123456u);
    EXPECT_EQ(s->viewColors[2], 0x0000FFu);
    EXPECT_EQ(s->viewColors[3], 0xFF00FFu);
    EXPECT_EQ(driver.Records().at(0).caption, "QrxView : " + SJ("システム色設定"));
    EXPECT_EQ(driver.Records().at(0).checks.at(801), qrx::BST_UNCHECKED);
}

// The standard set changes the swatches only; the shared settings record is written on OK, so
// Cancel leaves both the colours and the display switch alone.
TEST_F(ViewDialogsTest, ViewColoursCancelChangesNothing) {
    SysSettings* s = GetSysSettings();
    s->viewColors[1] = 0x010203;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kColor).Press(205).Press(qrx::IDCANCEL);
    EXPECT_EQ(RunViewColor(Owner()), 1);
    EXPECT_EQ(s->viewColors[1], 0x010203u);
    EXPECT_EQ(s->coloredDisplay, 0);
}

// The boxes show one decimal, so reading them back would shift odd values: 33 twips are 1.65pt,
// and either rounding would return 32 or 34. An untouched box must therefore leave its stored
// value as it is.
TEST_F(ViewDialogsTest, GridOkWithoutChangesKeepsOddTwips) {
    GridSettings g;
    g.gridPitch = 15;  // shows as 0.8pt, which would read back as 16
    g.gridOriginX = 33;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kGrid).Press(qrx::IDOK);
    EXPECT_EQ(RunGridSetup(Owner(), g), 1);
    EXPECT_EQ(g.gridPitch, 15);
    EXPECT_EQ(g.gridOriginX, 33);
}

}  // namespace
