// The page view's mouse and keys, driven by synthetic messages on the
// offscreen view: the press/drag/release machine and its lock, each tool's
// creation drag, Alt zoom, item choice by click, the lost release, page
// crossing by scroll and wheel, macro buttons and Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/seals/seals.h"
#include "engine/extdata/macro/macro_interpreter.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/input/input_hooks.h"
#include "engine/viewer/input/input_rules.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"
#include "testing/docserver/doc_server.h"

namespace {

using namespace view_test;

// A drag starts once either axis is more than 2 pixels from the press, in any direction. (102,102)
// is still a click, while (97,102) is a drag because of its x distance of 3.
TEST(InputRules, DragThreshold) {
    struct Case {
        qrx::Point now;
        bool drag;
    } cases[] = {{{100, 100}, false}, {{102, 102}, false}, {{98, 98}, false},  {{103, 100}, true},
                 {{100, 97}, true},   {{97, 102}, true},   {{102, 103}, true}};
    for (const Case& c : cases) EXPECT_EQ(DragStarted({100, 100}, c.now), c.drag) << c.now.x << "," << c.now.y;
}

// Each side gives a quotient in percent and the smaller one wins, so that the whole rectangle
// fits: 1000 / 500 is 200, 800 / 200 is 400, the result 200 with a minus sign. A side of 0 cannot
// be divided by, and 10 / 5000 rounds down to 0 percent; both fall back to -100.
TEST(InputRules, ZoomToFitTheDraggedRectangle) {
    struct Case {
        int W, H, w, h, zoom;
    } cases[] = {
        {1000, 800, 500, 200, -200},  // the narrower quotient
        {1000, 800, 1000, 400, -100},
        {1000, 800, -500, -200, -200},  // dragged up and left
        {1000, 800, 0, 200, -100},      // no width
        {1000, 800, 200, 0, -100},
        {10, 10, 5000, 20, -100},  // a quotient of 0
    };
    for (const Case& c : cases) EXPECT_EQ(ZoomToFitPercent(c.W, c.H, c.w, c.h), c.zoom) << c.w << "x" << c.h;
}

// A point past the right edge but level with the client belongs to the vertical bar, and one below
// it to the horizontal bar. Past both edges is the corner between the bars, which belongs to
// neither.
TEST(InputRules, HitAreasAroundTheClient) {
    const qrx::Rect client{0, 0, 200, 100};
    EXPECT_EQ(ViewHitArea({10, 10}, client), kHitClient);
    EXPECT_EQ(ViewHitArea({205, 10}, client), kHitVScroll);
    EXPECT_EQ(ViewHitArea({10, 105}, client), kHitHScroll);
    EXPECT_EQ(ViewHitArea({205, 105}, client), kHitNowhere);
    EXPECT_EQ(ToolModeFigureKind(2), FIG_LINE);
    EXPECT_EQ(ToolModeFigureKind(6), FIG_PICTURE_FRAME);
    // Mode 8 places seals and draws no figure, so it has no kind.
    EXPECT_EQ(ToolModeFigureKind(8), 0);
}

// Tests call Show first, since the other helpers work on the view it sets. Mouse helpers take
// client pixels; Device and Centre turn page coordinates into these.
class PageInput : public ViewTest {
protected:
    // Both hooks may refer to locals of a finished test, so they are removed before the base class
    // takes the view down.
    void TearDown() override {
        SetDragWaitHook(nullptr);
        SetMacroRunner(nullptr);
        ViewTest::TearDown();
    }
    // The document is written as a package and opened from there, so the view holds figures it has
    // loaded itself and not the ones the form callback built. An attr of 0 makes the package
    // read-only.
    TGWinMain* Show(std::vector<Tkdat> items, std::function<void(GGG_LIST&)> form, int pages = 1,
                    uint16_t attr = 1) {
        DocSpec d;
        d.items = std::move(items);
        d.form = std::move(form);
        d.formPages = pages;
        d.entryPages = pages;
        PackageBytes p;
        p.Text(0x1001, attr, "*LMTTIME=2099/12/31 23:59:59\n");
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage("C:\\IN\\m.wqd", p);
        view = Create();
        // This has to be an EXPECT, because the ASSERT macros return without a value and so cannot
        // be used in a function that returns a pointer.
        EXPECT_EQ(Open("C:\\IN\\m.wqd"), 0);
        qrx::PumpMessages();
        if (SysSettings* s = GetSysSettings()) s->coloredDisplay = 1;
        return view;
    }
    // The result holds for the zoom and scroll position of the moment. Work it out again after
    // either has changed.
    qrx::Point Device(qrx::Point page) {
        PreparedViewDc dc(*view);
        return dc.LPtoDP(page);
    }
    qrx::Point Centre(const GGG_DATA* f) {
        const qrx::Rect b = f->Bounds();
        return Device({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    }
    // SendMessage returns after the view has handled the message, so its state can be checked on
    // the next line without pumping.
    void Send(unsigned msg, qrx::Point p, unsigned keys = 0) {
        view->SendMessage(msg, keys, qrx::MakeLParam(p.x, p.y));
    }
    void Press(qrx::Point p) { Send(qrx::WM_LBUTTONDOWN, p, qrx::MK_LBUTTON); }
    void Move(qrx::Point p) { Send(qrx::WM_MOUSEMOVE, p, qrx::MK_LBUTTON); }
    // No button flag is passed, as the system reports the button already up in this message.
    void Release(qrx::Point p) { Send(qrx::WM_LBUTTONUP, p); }
    void Click(qrx::Point p) {
        Press(p);
        Release(p);
    }
    // The first step of 5 pixels is past the click threshold and turns the press into a drag near
    // its start. The second carries it to the end point, where the button is released.
    void Drag(qrx::Point from, qrx::Point to) {
        Press(from);
        Move({from.x + 5, from.y + 5});
        Move(to);
        Release(to);
    }
    GGG_LIST* Active() { return view->ActiveDoc ? view->ActiveDoc->List1() : nullptr; }
    // A null list counts as empty, which lets callers pass Active() without a document shown.
    int CountKind(GGG_LIST* l, int kind) {
        int n = 0;
        for (int i = 0; l && i < l->Count(); ++i) n += l->At(i)->Kind() == kind;
        return n;
    }
    // Counts from 0 through the input items of the form's first list in list order. The counter
    // goes down just on figures of the right kind, because the kind is tested first. Null comes
    // back when there are fewer items.
    GCMD_DATA* NthInput(int n) {
        GGG_LIST* l = view->FormDoc->List1();
        for (int i = 0; i < l->Count(); ++i)
            if (l->At(i)->Kind() == FIG_COMMAND && n-- == 0) return static_cast<GCMD_DATA*>(l->At(i));
        return nullptr;
    }
    TTxWin* Bar() { return view->Frame->TextBar; }

    TGWinMain* view = nullptr;
};

TEST_F(PageInput, PressMoveReleaseMachineHoldsTheLockUntilTheRelease) {
    Show({TextItem("A", "a")}, nullptr);
    ASSERT_NE(view->ActiveDoc, nullptr);
    // The count is taken as a baseline instead of being assumed 0, so the test looks at the change
    // made by the press alone.
    const int lock = LockBlockCount();
    Press({200, 200});
    // TrackState is 0 at rest, 1 after the press and 2 once the pointer has left the click
    // distance.
    EXPECT_EQ(view->TrackState, 1);
    EXPECT_EQ(LockBlockCount(), lock + 1);
    Move({202, 202});
    EXPECT_EQ(view->TrackState, 1);  // within 2 pixels: still a click
    Move({203, 200});
    EXPECT_EQ(view->TrackState, 2);
    EXPECT_EQ(view->TrackEdges, -1);  // nothing selected: a selection band
    Move({260, 240});
    EXPECT_GT(view->TrackSize.x, 0);
    EXPECT_GT(view->TrackSize.y, 0);
    Release({260, 240});
    EXPECT_EQ(view->TrackState, 0);
    EXPECT_EQ(LockBlockCount(), lock);
    // A release without a press lowers nothing that was not raised.
    Release({260, 240});
    EXPECT_EQ(LockBlockCount(), lock);
}

TEST_F(PageInput, EachDrawingToolMakesItsFigure) {
    Show({TextItem("A", "a")}, nullptr);
    struct Case {
        int mode;
        int kind;
        bool kept;
    } cases[] = {{2, FIG_LINE, true},         {3, FIG_RECT, true},         {4, FIG_TEXT, true},
                 {7, FIG_ELLIPSE, true},      {5, FIG_COMMAND, true},      {6, FIG_PICTURE_FRAME, true}};
    // Each drag is 60 pixels wide and the next starts 80 further on, so no press lands on the
    // figure drawn before it.
    int x = 100;
    for (const Case& c : cases) {
        view->ToolMode = c.mode;
        const int before = CountKind(Active(), c.kind);
        Drag({x, 100}, {x + 60, 160});
        EXPECT_EQ(CountKind(Active(), c.kind), before + (c.kept ? 1 : 0)) << "mode " << c.mode;
        EXPECT_EQ(view->TrackState, 0);
        if (c.kept) {
            // The drawn figure stays selected after the release, which is what the later move,
            // copy and delete tests build on.
            ASSERT_NE(view->TrackFigure, nullptr);
            EXPECT_TRUE(view->TrackFigure->IsSelected());
        } else {
            EXPECT_EQ(view->TrackFigure, nullptr);
        }
        x += 80;
    }
    // A drawn text frame is edited at once in the text bar.
    view->ToolMode = 4;
    Drag({100, 250}, {200, 300});
    ASSERT_NE(view->EditedFigure, nullptr);
    EXPECT_EQ(view->EditedFigure->Kind(), FIG_TEXT);
    EXPECT_TRUE(Bar()->Editing());

    // A text frame drawn with no size is dropped, and its edit with it.
    const int texts = CountKind(Active(), FIG_TEXT);
    view->ToolMode = 4;
    // The way out and back matters: the move to (305,305) starts the drag and makes the figure,
    // and the return to the start leaves it without size. A press and release on the spot would
    // not have made a figure at all.
    Press({300, 300});
    Move({305, 305});
    Move({300, 300});
    Release({300, 300});
    EXPECT_EQ(CountKind(Active(), FIG_TEXT), texts);
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(Bar()->Editing());

    // A press and release within 2 pixels draws nothing.
    view->ToolMode = 3;
    const int rects = CountKind(Active(), FIG_RECT);
    Press({400, 300});
    Move({402, 301});
    Release({402, 301});
    EXPECT_EQ(CountKind(Active(), FIG_RECT), rects);
}

TEST_F(PageInput, SelectToolMovesTheSelection) {
    // The figure drawn next stays selected when the tool changes, so the drag below finds a
    // selection to move instead of opening a selection band.
    Show({TextItem("A", "a")}, nullptr);
    view->ToolMode = 3;
    Drag({100, 100}, {200, 200});
    GGG_DATA* rect = view->TrackFigure;
    ASSERT_NE(rect, nullptr);
    const qrx::Rect before = rect->Bounds();
    view->ToolMode = 0;
    // Grab the selected rectangle's body (its left edge) and move it.
    const qrx::Point edge = Device({before.left, (before.top + before.bottom) / 2});
    Press(edge);
    Move({edge.x + 10, edge.y});
    // Here the value is 1, for a move of the selection, against -1 for the selection band.
    EXPECT_EQ(view->TrackEdges, 1);
    Move({edge.x + 40, edge.y + 30});
    Release({edge.x + 40, edge.y + 30});
    // Just the direction is checked, since the distance in page units depends on the zoom and on
    // rounding to pixels.
    EXPECT_GT(rect->Bounds().left, before.left);
    EXPECT_GT(rect->Bounds().top, before.top);
}

TEST_F(PageInput, CtrlDragCopiesAndCtrlEnterRepeatsTheCopy) {
    Show({TextItem("A", "a")}, nullptr);
    view->ToolMode = 3;
    Drag({100, 100}, {200, 200});
    GGG_DATA* rect = view->TrackFigure;
    ASSERT_NE(rect, nullptr);
    view->ToolMode = 0;
    const qrx::Rect b = rect->Bounds();
    const qrx::Point edge = Device({b.left, (b.top + b.bottom) / 2});
    // Ctrl is pressed by message and not released until after the first Enter. Both the copying
    // drag and the repeat need it held.
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_CONTROL, 0);
    Drag(edge, {edge.x + 60, edge.y});
    // One rectangle was drawn and one copied. The drag must move the copy, so the bounds of the
    // original are compared as well.
    EXPECT_EQ(CountKind(Active(), FIG_RECT), 2);
    EXPECT_EQ(rect->Bounds(), b);  // the original stays
    view->SetFocus();
    // The test goes on just when the view really has the focus, so a failing repeat below cannot
    // be blamed on the focus being elsewhere.
    ASSERT_EQ(qrx::GetFocus(), view->Handle());
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_RETURN, 0);
    EXPECT_EQ(CountKind(Active(), FIG_RECT), 3);
    // Without Ctrl held, Enter repeats nothing.
    view->SendMessage(qrx::WM_KEYUP, qrx::VK_CONTROL, 0);
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_RETURN, 0);
    EXPECT_EQ(CountKind(Active(), FIG_RECT), 3);
}

TEST_F(PageInput, AltClickZoomsInAltDragZoomsToTheRectangleAndAltUpRestores) {
    Show({TextItem("A", "a")}, nullptr);
    view->SetZoom(100);
    ASSERT_EQ(view->ZoomPercent, 100);
    view->SendMessage(qrx::WM_SYSKEYDOWN, qrx::VK_MENU, 0);
    EXPECT_TRUE(view->KeyFlags() & TGWinMain::kAltHeld);
    // Pressing Alt puts the current tool mode aside, here 0. The field goes back to -1 when Alt is
    // released, so -1 means that nothing is saved.
    EXPECT_EQ(view->AltSavedToolMode, 0);
    Click({200, 200});
    EXPECT_EQ(view->ZoomPercent, 150);

    // Alt goes down again without a release in between, as a repeating key would send it.
    view->SendMessage(qrx::WM_SYSKEYDOWN, qrx::VK_MENU, 0);
    view->SetZoom(100);
    Drag({100, 100}, {150, 150});
    // The exact zoom depends on the size of the client area, so it is enough that the drag goes
    // beyond the 150 percent a click would give.
    EXPECT_GT(view->ZoomPercent, 150);
    // The flag for the zoom drag must be gone with the button's release, while Alt itself is still
    // held.
    EXPECT_FALSE(view->KeyFlags() & TGWinMain::kAltZoomDrag);

    view->SendMessage(qrx::WM_SYSKEYUP, qrx::VK_MENU, 0);
    EXPECT_FALSE(view->KeyFlags() & TGWinMain::kAltHeld);
    EXPECT_EQ(view->AltSavedToolMode, -1);

    // The zoom tool: a click zooms in by half again.
    view->SetZoom(100);
    view->ToolMode = 1;
    Click({200, 200});
    EXPECT_EQ(view->ZoomPercent, 150);
}

// A click on an item loads its value into the text bar, and the text goes back to the document
// when the edit ends through a click elsewhere.
TEST_F(PageInput, ClickingAnInputItemEditsItAndAClickElsewhereCommits) {
    Show({TextItem("A", "first"), TextItem("B", "b")}, [](GGG_LIST& l) {
        l.Append(Input("A", "", 0));
        l.Append(Input("B", "", 3));
    });
    GCMD_DATA* a = NthInput(0);
    // The item is joined to its data by name. Without that link there is no value to edit, and the
    // checks below would read through a null pointer.
    ASSERT_TRUE(a && a->Link());
    Click(Centre(a));
    EXPECT_EQ(view->EditedFigure, a);
    EXPECT_EQ(view->TrackEdges, 0);
    ASSERT_TRUE(Bar()->Editing());
    EXPECT_EQ(view->Frame->TextBarEditor()->GetText(), "first");

    // The same item again keeps the edit.
    Click(Centre(a));
    EXPECT_EQ(view->EditedFigure, a);
    EXPECT_TRUE(Bar()->Editing());

    view->Frame->TextBarEditor()->SetText("typed");
    // The text is set directly and no key is sent, so the mark that tells a changed text has to be
    // set by hand.
    view->Frame->TextBarEditor()->SetModified(true);
    Click(Device({5000, 8000}));  // empty paper
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(Bar()->Editing());
    // The commit has to reach two places, the value linked to the form's item and the content in
    // the document's item list.
    EXPECT_EQ(a->Link()->value, "typed");
    EXPECT_EQ(DocumentItems()->items[0].content, "typed");
}

// The click opens the edit as usual, so the value can be read in the text bar, and the flag there
// is what keeps it from being changed.
TEST_F(PageInput, AReadOnlyPackageStillShowsTheValueReadOnly) {
    Show({TextItem("A", "shown")}, [](GGG_LIST& l) { l.Append(Input("A")); }, 1, 0);
    GCMD_DATA* a = NthInput(0);
    ASSERT_TRUE(a && a->Link());
    ASSERT_NE(view->ActiveDoc, nullptr);
    Click(Centre(a));
    EXPECT_EQ(view->EditedFigure, a);
    ASSERT_TRUE(Bar()->Editing());
    EXPECT_TRUE(Bar()->EditFlags & kTextBarReadOnly);
    EXPECT_EQ(view->Frame->TextBarEditor()->GetText(), "shown");
}

TEST_F(PageInput, ALostReleaseLowersTheLockAndDropsAHalfDrawnFigure) {
    Show({TextItem("A", "a")}, nullptr);
    const int lock = LockBlockCount();
    view->ToolMode = 3;
    const int rects = CountKind(Active(), FIG_RECT);
    Press({100, 100});
    Move({150, 150});
    ASSERT_EQ(view->TrackState, 2);
    // The figure joins the list as soon as the drag starts, not at the release. That is why an
    // abandoned drag has something to take out again.
    EXPECT_EQ(CountKind(Active(), FIG_RECT), rects + 1);
    // Another window takes the capture: the release never comes.
    view->SendMessage(qrx::WM_CAPTURECHANGED, 0, qrx::LParam(view->Frame->Handle()));
    EXPECT_EQ(view->TrackState, 0);
    EXPECT_EQ(LockBlockCount(), lock);
    EXPECT_EQ(CountKind(Active(), FIG_RECT), rects);
    EXPECT_EQ(view->TrackFigure, nullptr);
    // A later release changes nothing.
    Release({150, 150});
    // The lock was lowered when the capture went. Lowering it a second time here would upset the
    // count for whoever else holds it.
    EXPECT_EQ(LockBlockCount(), lock);
    EXPECT_EQ(CountKind(Active(), FIG_RECT), rects);

    // A modal dialog opened meanwhile disables the host's window: the
    // press is over and its lock down.
    view->ToolMode = 0;
    Press({100, 100});
    ASSERT_EQ(LockBlockCount(), lock + 1);
    // No message goes to the view directly here; disabling the top window alone has to end the
    // press.
    qrx::EnableWindow(host->top->Handle(), false);
    EXPECT_EQ(view->TrackState, 0);
    EXPECT_EQ(LockBlockCount(), lock);
    // The window is enabled again so that the rest of the fixture finds it as it was.
    qrx::EnableWindow(host->top->Handle(), true);
}

TEST_F(PageInput, ThePanelClickOfAPressRunsLockedAndTheReleaseUnlocks) {
    Show({TextItem("A", "a")}, nullptr);
    GetEngineState().displayMode = 1;
    const int lock = LockBlockCount();
    // The start value of -1 makes the check below fail if the dialog never opens, since no lock
    // count is smaller than 0.
    int during = -1;
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall&) {
        // The count is read while the press is still being handled. Returning false answers the
        // dialog as cancelled.
        during = LockBlockCount();
        return false;
    });
    Press({100, 100});
    qrx::SetCommonDialogResponder(nullptr);
    EXPECT_GT(during, lock);
    Release({100, 100});
    EXPECT_EQ(LockBlockCount(), lock);
    // The display mode belongs to the engine's shared state and not to the view, so it is put back
    // for the tests that follow.
    GetEngineState().displayMode = 0;
}

TEST_F(PageInput, MovesOutsideTheViewWait) {
    Show({TextItem("A", "a")}, nullptr);
    std::vector<int> waits;
    // The hook records the length of each wait, so the test can count them and compare their
    // times.
    SetDragWaitHook([&](int ms) { waits.push_back(ms); });
    Press({100, 100});
    Move({150, 150});
    EXPECT_TRUE(waits.empty());
    Move({-30, 150});
    Move({150, 5000});
    // The two moves outside, one past the left edge and one below, give one wait of 100 each. The
    // moves inside the view give none.
    EXPECT_EQ(waits, (std::vector<int>{100, 100}));
    Release({150, 150});
}

TEST_F(PageInput, ScrollAndWheelCrossPages) {
    Show({TextItem("A", "a")}, nullptr, 2);
    ASSERT_NE(view->FormDoc, nullptr);
    ASSERT_EQ(view->FormDoc->GetPageCount(), 2);
    // At this zoom the page is taller than the view. With a range of 0 the top and the bottom
    // would be the same position and the steps below could not be told apart.
    view->SetZoom(200);
    TGScroller* s = view->Scroller;
    ASSERT_GT(s->YRange, 0);

    // Line up at the top of the first page: nowhere to go.
    s->ScrollTo(0, 0);
    view->SendMessage(qrx::WM_VSCROLL, qrx::SB_LINEUP, 0);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 0);
    // Line down in the middle scrolls one line.
    view->SendMessage(qrx::WM_VSCROLL, qrx::SB_LINEDOWN, 0);
    EXPECT_EQ(s->YPos, 1);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 0);
    // At the bottom: the next page, from its top.
    s->ScrollTo(0, s->YRange);
    // Crossing a page takes the same line-down message as scrolling; the position at the end of
    // the range is what makes the difference.
    view->SendMessage(qrx::WM_VSCROLL, qrx::SB_LINEDOWN, 0);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 1);
    EXPECT_EQ(s->YPos, 0);
    // Back up at the top: the previous page, at its bottom.
    view->SendMessage(qrx::WM_VSCROLL, qrx::SB_LINEUP, 0);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 0);
    // Landing at the bottom keeps the reading order: another line down from here leads straight
    // back to the page just left.
    EXPECT_EQ(s->YPos, s->YRange);

    // The wheel toward the user at the bottom goes on to page 2; at the
    // bottom of the last page it does nothing.
    view->EvMouseWheel(0, -120);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 1);
    EXPECT_EQ(s->YPos, 0);
    // Ten notches at once still move a single line, from 0 to 1, because just the sign of the
    // delta is used.
    view->EvMouseWheel(0, -1200);
    EXPECT_EQ(s->YPos, 1);  // one line whatever the delta
    s->ScrollTo(0, s->YRange);
    view->EvMouseWheel(0, -120);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 1);
    EXPECT_EQ(s->YPos, s->YRange);
    view->EvMouseWheel(0, 120);
    // The wheel away from the user scrolls up by one line, even on the last page.
    EXPECT_EQ(s->YPos, s->YRange - 1);
}

TEST_F(PageInput, AMacroButtonRunsItsMacro) {
    Show({TextItem("A", "a")}, [](GGG_LIST& l) {
        auto m = std::make_unique<GMCR_DATA>();
        m->SetFrame({300, 300, 1500, 800});
        m->SetMacroText("MSG hello");
        m->CalcBounds();
        l.Append(std::move(m));
    });
    std::vector<std::string> ran;
    MacroButtonRect during;
    // This runner stands in for the interpreter. It copies the button's rectangle while the macro
    // is running, which is when an interpreter would read it.
    SetMacroRunner([&](qrx::Hwnd, const char* text) {
        ran.push_back(text);
        during = GetMacroButtonRect();
        return 0;
    });
    Click(Device({900, 550}));
    EXPECT_EQ(ran, (std::vector<std::string>{"MSG hello"}));
    // Running a macro is not a selection, so the button must not stay behind as the tracked
    // figure.
    EXPECT_EQ(view->TrackFigure, nullptr);
    // The interpreter sees the button's frame in screen pixels.
    const qrx::Point a = view->ClientToScreen(Device({300, 300}));
    const qrx::Point z = view->ClientToScreen(Device({1500, 800}));
    EXPECT_EQ(during.left, a.x);
    EXPECT_EQ(during.top, a.y);
    EXPECT_EQ(during.right, z.x);
    EXPECT_EQ(during.bottom, z.y);
    EXPECT_LT(during.left, during.right);
    // The rectangle is shared state that outlives the view, so it is emptied for the next test.
    GetMacroButtonRect() = {};
}

// The whole chain runs here, from the click through the real interpreter to a table fetched from a
// local test server. Just the last step, opening the file on the desktop, is replaced.
TEST_F(PageInput, AMacroButtonRunningIexecFetchesATableFromTheServer) {
    qrx::testing::DocServer server;
    ASSERT_TRUE(server.Start());
    qrx::testing::DocServer::CsvTable table;
    table.bytes = qrx::SJ("ID,氏名\r\n1,山田\r\n");
    table.caTime = "20240501093000";
    server.SetCsvTable("workers.csv", table);
    Show({TextItem("A", "a")}, [](GGG_LIST& l) {
        auto m = std::make_unique<GMCR_DATA>();
        m->SetFrame({300, 300, 1500, 800});
        m->SetMacroText("IEXEC workers.csv");
        m->CalcBounds();
        l.Append(std::move(m));
    });
    // The macro names a bare file, so the address to fetch it from and the session come from these
    // lines of the package's server information. They must be set before the click.
    Package().ServerInfoText = "WQD_RCV=" + server.ReceiveUrl() + "\nSID=S9\n";
    std::string prg;
    MakeSysPathStr(prg, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(prg);
    // The program folder is created beforehand, as the fetched table is stored below it.
    qrx::testing::MakeFolders(prg);
    std::vector<std::string> shown;
    // Returning true reports the file as opened, while nothing is started on the desktop.
    SetDesktopOpenerForTest([&](const std::string& p) {
        shown.push_back(p);
        return true;
    });
    InstallMacroInterpreter();
    Click(Device({900, 550}));
    // The opener refers to a local of this test and is removed as soon as the click has been
    // handled.
    SetDesktopOpenerForTest(nullptr);
    server.Stop();
    // Through the real download library: the table in the program's table
    // folder, handed to the desktop's viewer.
    ASSERT_EQ(shown.size(), 1u);
    // The opener receives the path in the host system's form, so the expected Windows path is
    // converted before the comparison.
    EXPECT_EQ(shown[0], qrx::ToLinuxPath(prg + "cdata\\workers.csv"));
    // The stored file must have the same bytes the server sent, with the Japanese text still in
    // its double-byte encoding.
    EXPECT_EQ(ReadFile(prg + "CDATA\\workers.csv"), qrx::SJ("ID,氏名\r\n1,山田\r\n"));
    Package().ServerInfoText.clear();
}

TEST_F(PageInput, ARightClickElsewhereCommitsAndEndsADrawingTool) {
    Show({TextItem("A", "a")}, [](GGG_LIST& l) { l.Append(Input("A")); });
    GCMD_DATA* a = NthInput(0);
    Click(Centre(a));
    ASSERT_EQ(view->EditedFigure, a);
    view->Frame->TextBarEditor()->SetText("typed");
    view->Frame->TextBarEditor()->SetModified(true);
    // A right press alone has to commit the edit; no release follows it. The selection of the item
    // goes as well.
    Send(qrx::WM_RBUTTONDOWN, Device({5000, 8000}));
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(Bar()->Editing());
    EXPECT_EQ(DocumentItems()->items[0].content, "typed");
    EXPECT_FALSE(a->IsSelected());

    view->ToolMode = 7;
    Send(qrx::WM_RBUTTONDOWN, Device({5000, 8000}));
    // With a drawing tool active, the same press switches back to the select tool.
    EXPECT_EQ(view->ToolMode, 0);
}

TEST_F(PageInput, DoubleClickOpensTheLongTextEditorOrAppliesTheChoice) {
    Tkdat t = TextItem("T", "x");
    // This attribute lets the value change between x and y. The item starts on x, so the first
    // change has to give y.
    t.attr = "RTx,y";
    Show({TextItem("L", "long"), t}, [](GGG_LIST& l) {
        l.Append(Input("L", "", 0));
        l.Append(Input("T", "", 3));
    });
    GCMD_DATA* text = NthInput(0);
    GCMD_DATA* toggle = NthInput(1);
    const int lock = LockBlockCount();
    // The system sends a press and a release before the double click.
    Click(Centre(toggle));
    // The single click must not change the value yet. If it did, the double click would change it
    // back and end on x.
    EXPECT_EQ(toggle->Link()->value, "x");
    Send(qrx::WM_LBUTTONDBLCLK, Centre(toggle));
    EXPECT_FALSE(view->LongTextOpen);
    EXPECT_EQ(toggle->Link()->value, "y");

    Click(Centre(text));
    Send(qrx::WM_LBUTTONDBLCLK, Centre(text));
    ASSERT_TRUE(view->LongTextOpen);
    EXPECT_EQ(view->LongTextValue, "long");
    // The open editor holds a lock of its own, one above the baseline, until its window is
    // destroyed.
    EXPECT_EQ(LockBlockCount(), lock + 1);
    qrx::DestroyWindow(view->LongTextEditor);
    EXPECT_EQ(LockBlockCount(), lock);
    qrx::PumpMessages();
}

TEST_F(PageInput, APlaceholderFrameTakesAPictureOrIsSelected) {
    GGCX_DATA* frame = nullptr;
    Show({TextItem("A", "a")}, [&](GGG_LIST& l) {
        auto f = std::make_unique<GGCX_DATA>(dynamic_cast<GFILE_DATA*>(l.Document()));
        f->SetFrame({100, 100, 3100, 2100});
        f->SetNaming(GCMD_NAME_ATR{"P", "", 0, 0});
        f->Placement().flags |= GCX_PLACEHOLDER;
        f->CalcBounds();
        l.Append(std::move(f));
    });
    GGG_LIST* form = view->FormDoc->List1();
    // The frame is looked up in the opened document, because the one built in the callback belongs
    // to the document that was written to the package.
    for (int i = 0; i < form->Count(); ++i)
        if (form->At(i)->Kind() == FIG_PICTURE_FRAME) frame = static_cast<GGCX_DATA*>(form->At(i));
    ASSERT_NE(frame, nullptr);
    // No item is named P, so the frame has no data linked to it.
    ASSERT_EQ(frame->Link(), nullptr);
    // An empty clipboard makes sure that the click finds nothing to paste, whatever an earlier
    // test left there.
    qrx::EmptyClipboard();
    const int before = Active()->Count();
    // On the placeholder picture with nothing to paste: nothing happens.
    Click(Device({1600, 1100}));
    EXPECT_FALSE(frame->IsSelected());
    EXPECT_EQ(Active()->Count(), before);
    EXPECT_FALSE(view->PastePictureIntoFrame(frame, {150, 150}));
    // True here means that the point lies on the placeholder picture, not that something was
    // pasted, as the clipboard is still empty. (150,150) is within the frame but beside the
    // picture, hence false.
    EXPECT_TRUE(view->PastePictureIntoFrame(frame, {1600, 1100}));
    // Beside it: the frame is selected.
    Click(Device({300, 300}));
    EXPECT_TRUE(frame->IsSelected());
    EXPECT_EQ(view->TrackEdges, 0);
}

TEST_F(PageInput, TheSealingToolPlacesTheUsersSeal) {
    Show({TextItem("A", "a")}, nullptr);
    GetEditingSealList().Clear();
    // The seal goes to the user named in this list, so the name has to be set before the click. It
    // is set after Clear, which might otherwise take it away.
    GetEditingSealList().userId = "u1";
    view->ToolMode = 8;
    const qrx::Point at{2000, 3000};
    Click(Device(at));
    ASSERT_EQ(GetEditingSealList().Count(), 1);
    // The lookup gives the index of the seal at that point, so 0 is the first seal and not a miss.
    EXPECT_EQ(GetEditingSealList().SealAtPoint(view->DataDoc->GetCurrentPage(), at.x, at.y), 0);
    // A drag in sealing mode places nothing more.
    Drag(Device({5000, 5000}), Device({6000, 6000}));
    EXPECT_EQ(GetEditingSealList().Count(), 1);
    // The seal list is shared beyond this view and must not carry the seal into other tests.
    GetEditingSealList().Clear();
}

TEST_F(PageInput, EscEndsTheEditAndTheToolMode) {
    Show({TextItem("A", "a")}, [](GGG_LIST& l) { l.Append(Input("A")); });
    GCMD_DATA* a = NthInput(0);
    Click(Centre(a));
    ASSERT_EQ(view->EditedFigure, a);
    ASSERT_TRUE(a->IsSelected());
    // One Esc has to close the edit, drop the selection and empty the text bar's state together.
    // Further down a second one, with no edit open, ends the tool mode.
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_ESCAPE, 0);
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(Bar()->Editing());

    view->ToolMode = 3;
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_ESCAPE, 0);
    EXPECT_EQ(view->ToolMode, 0);

    // Delete takes the selected figures away.
    view->ToolMode = 3;
    Drag({100, 100}, {200, 200});
    const int rects = CountKind(Active(), FIG_RECT);
    ASSERT_GE(rects, 1);
    // The rectangle just drawn is still selected when the tool changes, so Delete has a figure to
    // work on.
    view->ToolMode = 0;
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_DELETE, 0);
    EXPECT_EQ(CountKind(Active(), FIG_RECT), rects - 1);
}

TEST_F(PageInput, AMoveToAnItemOutOfSightScrollsItIntoView) {
    Show({TextItem("A", "a"), TextItem("B", "b")}, [](GGG_LIST& l) {
        auto a = Input("A");
        auto b = Input("B");
        // This frame lies far down the page, so at 400 percent with the scroller at the top it is
        // well below the visible part.
        b->SetFrame({100, 14000, 2000, 14250});
        b->CalcBounds();
        l.Append(std::move(a));
        l.Append(std::move(b));
    });
    GCMD_DATA* a = NthInput(0);
    GCMD_DATA* b = NthInput(1);
    // The entry order is what Tab follows. Setting 0 and 1 makes B the next item after A.
    a->SetEntryOrder(0);
    b->SetEntryOrder(1);
    view->SetZoom(400);
    view->Scroller->ScrollTo(0, 0);
    // The edit is opened by hand and not by a click, so the scroll position stays at the top until
    // Tab is pressed.
    view->EditedFigure = a;
    view->BeginItemEdit(a);
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_TAB, 0);
    ASSERT_EQ(view->EditedFigure, b);
    EXPECT_GT(view->Scroller->YPos, 0);
    // The item must be reached by scrolling alone; zooming out would also show it, but would
    // change the user's view.
    EXPECT_EQ(view->ZoomPercent, 400);
    // The item now lies in the visible area.
    PreparedViewDc dc(*view);
    // The corners of the client area are turned into page units with a device context prepared
    // after the scroll. The item's top and bottom can then be compared with the visible part
    // directly.
    const qrx::Rect c = view->GetClientRect();
    const qrx::Point top = dc.DPtoLP(qrx::Point{0, 0});
    const qrx::Point bottom = dc.DPtoLP(qrx::Point{c.right, c.bottom});
    EXPECT_GE(b->Bounds().top, top.y);
    EXPECT_LE(b->Bounds().bottom, bottom.y);
}

}  // namespace
