// The long-text editor of the page, with its real window: the page takes
// no input while it is open, and its answer goes to the figure it was
// opened for, whatever became current meanwhile, or tells why it cannot.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/package_ops.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_p.h"

namespace {

using namespace view_test;
using qrx::SJ;

constexpr const char* kTyped = "line one\x1Fline two";  // as stored

class LongText : public ViewTest {
public:
    // Two items on a form of two pages: A first in the input order, then L.
    void Show() {
        DocSpec d;
        d.items = {TextItem("A", "a"), TextItem("L", "long")};
        d.form = [](GGG_LIST& l) {
            l.Append(Ordered("A", 0, 100));
            l.Append(Ordered("L", 1, 500));
        };
        d.formPages = d.entryPages = 2;
        WritePackage("C:\\IN\\l.wqd", MakePackage({d}, "*LMTTIME=2099/12/31 23:59:59\n"));
        view = Create();
        ASSERT_EQ(Open("C:\\IN\\l.wqd"), 0);
        qrx::PumpMessages();
        ASSERT_TRUE(Package().EditingAllowed);
        // The form's fields are shown, so a click finds its items.
        if (SysSettings* s = GetSysSettings()) s->coloredDisplay = 1;
        ASSERT_TRUE(A() && L());
    }
    static std::unique_ptr<GCMD_DATA> Ordered(std::string_view name, int order, int y) {
        auto f = Input(name);
        f->SetFrame({100, y, 2000, y + 250});
        f->CalcBounds();
        f->SetEntryOrder(order);
        f->SetColumnOrder(order);
        return f;
    }
    // The items as the page holds them now (a page read again has new ones).
    GCMD_DATA* Nth(int n) {
        GGG_LIST* l = view->FormDoc ? view->FormDoc->List1() : nullptr;
        for (int i = 0; l && i < l->Count(); ++i)
            if (l->At(i)->Kind() == FIG_COMMAND && n-- == 0) return static_cast<GCMD_DATA*>(l->At(i));
        return nullptr;
    }
    GCMD_DATA* A() { return Nth(0); }
    GCMD_DATA* L() { return Nth(1); }
    std::string ItemValue(int i) { return DocumentItems()->items[size_t(i)].content; }
    // A text frame of the entry layer, the last figure of its list.
    GTXT_DATA* AddTextFrame() {
        GGG_LIST* l = view->ActiveDoc->List1();
        auto* frame = static_cast<GTXT_DATA*>(l->Append(std::make_unique<GTXT_DATA>(qrx::Point{3000, 3000})));
        frame->SetText("frame");
        view->ActiveDoc->SetChanged(true);
        return frame;
    }
    GGG_DATA* LastTextFrame() {
        GGG_LIST* l = view->ActiveDoc ? view->ActiveDoc->List1() : nullptr;
        GGG_DATA* f = l && l->Count() ? l->At(l->Count() - 1) : nullptr;
        return f && f->Kind() == FIG_TEXT ? f : nullptr;
    }

    QWidget* Page() { return qrx::ClientWidgetOf(view->Handle()); }
    QPoint Centre(const GGG_DATA* f) {
        PreparedViewDc dc(*view);
        const qrx::Rect b = f->Bounds();
        const qrx::Point p = dc.LPtoDP(qrx::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
        return {p.x, p.y};
    }
    // Opened as the double click does, on the figure tracked.
    void OpenOn(GGG_DATA* f) {
        view->TrackFigure = f;
        view->TrackEdges = 0;
        view->EditedFigure = f;
        view->BeginItemEdit(f);
        view->OpenCurrentFigure();
        ASSERT_TRUE(view->LongTextOpen);
    }
    TLongEdit* Editor() { return dynamic_cast<TLongEdit*>(qrx::WindowFromHandle(view->LongTextEditor)); }
    // The edit of the open editor's window.
    QWidget* EditorEdit() {
        TLongEdit* editor = Editor();
        return editor && editor->Edit() ? qrx::WidgetOf(editor->Edit()->Handle()) : nullptr;
    }
    // Two lines typed into the emptied editor, then F3 (accept).
    void TypeAndAccept() {
        QWidget* edit = EditorEdit();
        ASSERT_NE(edit, nullptr);
        Editor()->Edit()->SetText("");
        QTest::keyClicks(edit, "line one");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "line two");
        QTest::keyClick(edit, Qt::Key_F3);
        qrx::PumpMessages();
        EXPECT_FALSE(view->LongTextOpen) << "the editor stayed open";
    }
    // A click the page's handlers get as the program's own messages.
    void Click(const GGG_DATA* f) {
        const QPoint p = Centre(f);
        view->SendMessage(qrx::WM_LBUTTONDOWN, qrx::MK_LBUTTON, qrx::MakeLParam(p.x(), p.y()));
        view->SendMessage(qrx::WM_LBUTTONUP, 0, qrx::MakeLParam(p.x(), p.y()));
    }
    std::vector<std::string> BoxTextsOnly() const {
        std::vector<std::string> out;
        for (const auto& c : boxes->Calls()) out.push_back(c.text);
        return out;
    }

    TGWinMain* view = nullptr;
};

TEST_F(LongText, WhileTheEditorIsOpenThePageTakesNoInput) {
    ASSERT_NO_FATAL_FAILURE(Show());
    QWidget* page = Page();
    ASSERT_NE(page, nullptr);
    // A double click on L opens the editor.
    QTest::mouseClick(page, Qt::LeftButton, {}, Centre(L()));
    QTest::mouseDClick(page, Qt::LeftButton, {}, Centre(L()));
    ASSERT_TRUE(view->LongTextOpen);
    GCMD_DATA* opened = L();
    ASSERT_EQ(view->EditedFigure, opened);

    // The host's top-level window is disabled, and with it everything in it.
    QWidget* top = qrx::WidgetOf(host->top->Handle());
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(qrx::IsWindowEnabled(host->top->Handle()));
    EXPECT_FALSE(top->isEnabled());
    EXPECT_FALSE(page->isEnabled());
    ASSERT_NE(view->Frame->TextBarEditor(), nullptr);
    EXPECT_FALSE(qrx::WidgetOf(view->Frame->TextBarEditor()->Handle())->isEnabled());
    for (QWidget* w : top->findChildren<QWidget*>()) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();

    // A click, a double click and a key on the page change nothing.
    QTest::mouseClick(page, Qt::LeftButton, {}, Centre(A()));
    QTest::mouseDClick(page, Qt::LeftButton, {}, Centre(A()));
    QTest::keyClick(page, Qt::Key_Tab);
    qrx::PumpMessages();
    EXPECT_EQ(view->TrackFigure, opened);
    EXPECT_EQ(view->EditedFigure, opened);
    EXPECT_FALSE(A()->IsSelected());
    EXPECT_EQ(ItemValue(0), "a");
    EXPECT_EQ(ItemValue(1), "long");

    // Closed (Esc), the page is enabled again and takes the click.
    QWidget* edit = EditorEdit();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Escape);
    qrx::PumpMessages();
    ASSERT_FALSE(view->LongTextOpen);
    EXPECT_TRUE(page->isEnabled());
    QTest::mouseClick(page, Qt::LeftButton, {}, Centre(A()));
    EXPECT_EQ(view->EditedFigure, A());
    EXPECT_TRUE(boxes->Calls().empty());
}

// How the current figure may change while the editor is open: by the
// program's own messages, by the macros, by the page or the package read again.
struct Change {
    const char* what;
    bool textFrame;  // opened on a text frame, else on the input item L
    std::function<void(LongText&, TGWinMain&)> change;
};

class LongTextAnswer : public LongText, public ::testing::WithParamInterface<Change> {};

TEST_P(LongTextAnswer, GoesToTheFigureTheEditorWasOpenedFor) {
    const Change& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Show());
    GGG_DATA* target = c.textFrame ? static_cast<GGG_DATA*>(AddTextFrame()) : L();
    ASSERT_NO_FATAL_FAILURE(OpenOn(target));
    ASSERT_NO_FATAL_FAILURE(c.change(*this, *view));
    ASSERT_TRUE(view->LongTextOpen);
    EXPECT_NE(view->EditedFigure, target) << "the change left the opened figure current";
    ASSERT_NO_FATAL_FAILURE(TypeAndAccept());

    EXPECT_EQ(ItemValue(0), "a");
    ASSERT_TRUE(A() && A()->Link());
    EXPECT_EQ(A()->Link()->value, "a");
    if (c.textFrame) {
        GGG_DATA* frame = LastTextFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(static_cast<GTXT_DATA*>(frame)->Text(), kTyped);
        EXPECT_EQ(ItemValue(1), "long");
    } else {
        EXPECT_EQ(ItemValue(1), kTyped);
        ASSERT_TRUE(L() && L()->Link());
        EXPECT_EQ(L()->Link()->value, kTyped);
        // The edit goes on in the item written, not in the one current before.
        EXPECT_EQ(view->EditedFigure, L());
        // The one-line editor shows the line break as its display mark.
        EXPECT_EQ(view->Frame->TextBarEditor()->GetText(), "line one" + SJ("┓") + "line two");
    }
    EXPECT_TRUE(boxes->Calls().empty()) << BoxTexts();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LongTextAnswer,
    ::testing::Values(
        Change{"ClickOnAnotherItem", false, [](LongText& t, TGWinMain&) { t.Click(t.A()); }},
        Change{"ClickOnAnItemFromATextFrame", true, [](LongText& t, TGWinMain&) { t.Click(t.A()); }},
        Change{"ShiftTabToThePreviousItem", false,
               [](LongText&, TGWinMain& v) {
                   v.SendMessage(qrx::WM_KEYDOWN, qrx::VK_SHIFT, 0);
                   v.SendMessage(qrx::WM_KEYDOWN, qrx::VK_TAB, 0);
                   v.SendMessage(qrx::WM_KEYUP, qrx::VK_SHIFT, 0);
               }},
        Change{"MacroSelectsAnotherItem", false, [](LongText&, TGWinMain& v) { v.SelectItemByName("A", 1); }},
        Change{"MacroSelectsAnItemFromATextFrame", true, [](LongText&, TGWinMain& v) { v.SelectItemByName("A", 1); }},
        Change{"PageLeftAndShownAgain", false,
               [](LongText&, TGWinMain& v) {
                   v.CmNextPage();
                   v.CmPrevPage();
               }},
        Change{"PageOfATextFrameLeftAndShownAgain", true,
               [](LongText&, TGWinMain& v) {
                   v.CmNextPage();
                   v.CmPrevPage();
               }},
        Change{"WorkingStateWrittenAndReadBack", false,
               [](LongText&, TGWinMain& v) {
                   char path[kDocumentInfoSize] = {};
                   ASSERT_EQ(v.SaveToMemory(path), 0);
                   ASSERT_EQ(v.LoadFromMemory(path), 0);
               }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.what); });

// The figure opened for is gone, or no longer takes a value: nothing is
// written anywhere and a box says why.
struct Refusal {
    const char* what;
    std::function<void(LongText&, TGWinMain&)> change;
    const char* reason;  // UTF-8
};

class LongTextRefused : public LongText, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LongTextRefused, WritesNothingAndSaysWhy) {
    const Refusal& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_NO_FATAL_FAILURE(OpenOn(L()));
    ASSERT_NO_FATAL_FAILURE(c.change(*this, *view));
    GGG_DATA* currentBefore = view->EditedFigure;
    ASSERT_NO_FATAL_FAILURE(TypeAndAccept());

    EXPECT_EQ(ItemValue(0), "a");
    EXPECT_EQ(ItemValue(1), "long");
    EXPECT_EQ(view->EditedFigure, currentBefore);
    const std::vector<std::string> texts = BoxTextsOnly();
    ASSERT_EQ(texts.size(), 1u) << BoxTexts();
    EXPECT_EQ(texts[0], SJ("「L」") + SJ(c.reason) + SJ("、入力した文章は書き込まれませんでした"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongTextRefused,
    ::testing::Values(Refusal{"PageLeft", [](LongText&, TGWinMain& v) { v.CmNextPage(); },
                              "は表示中のページにないため"},
                      Refusal{"ItemMadeReadOnly", [](LongText& t, TGWinMain&) { t.L()->Link()->flags |= LNK_READONLY; },
                              "は書き込みできなくなったため"},
                      Refusal{"EditingNoLongerAllowed", [](LongText&, TGWinMain&) { Package().EditingAllowed = 0; },
                              "は書き込みできなくなったため"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

}  // namespace
