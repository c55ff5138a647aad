// The entry points with the engine window: creation and opening in both
// orders, size, the lock against the host's auto-save, page size, drawing,
// writing the document and damaged packages.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/common/env/current_page.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/formula/formula_tkdats.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/frame/choice_combo.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_p.h"
#include "testing/text_ink.h"

namespace {

using engine_test::EngineTest;
using engine_test::HostWindows;
using engine_test::SampleBytes;
using Lines = std::vector<std::string>;

constexpr const char* kSample1 = "C:\\IN\\sample1.wqd";
constexpr const char* kSample2 = "C:\\IN\\sample2.wqd";

class WithWindow : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        WriteFile(kSample1, SampleBytes("sample1.wqd"));
        WriteFile(kSample2, SampleBytes("sample2.wqd"));
        ASSERT_GT(ReadFile(kSample1).size(), 100u);
        // The unit program that lets a re-editable package be edited again.
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\RENDAK.EXE", engine_test::UnitProgram());
        EngineStart();
    }
    void TearDown() override {
        EngineDelete();
        EngineEnd();
        EngineTest::TearDown();
    }
    int Open(const char* path, int docmode = 0) {
        std::memset(dbuf, 0, sizeof dbuf);
        return EngineOpenDoc(0, path, dbuf, docmode);
    }
    // Lines of the log that start or end an entry point.
    Lines EntryLines() {
        Lines out;
        for (const std::string& l : TakeLog())
            if (l.rfind("Qelto", 0) == 0) out.push_back(l);
        return out;
    }
    // The page's item showing this value (the last one, where several do).
    static CMD_OBJ* LinkWithValue(TGWinMain& view, const std::string& value) {
        CMD_OBJ* link = nullptr;
        for (auto& l : view.FieldLinks)
            if (l->value == value) link = l.get();
        return link;
    }
    // The page's item of this name (UTF-8).
    static CMD_OBJ* LinkNamed(TGWinMain& view, const char* name) {
        CMD_OBJ* link = nullptr;
        for (auto& l : view.FieldLinks)
            if (static_cast<GCMD_ROOT*>(l->figure)->CommandName() == qrx::SJ(name)) link = l.get();
        return link;
    }
    // The fill-in sample open in the host's windows, at a host's size.
    void OpenFillIn(HostWindows& host) {
        constexpr const char* kFillIn = "C:\\IN\\sample3.wqd";
        WriteFile(kFillIn, SampleBytes("sample3.wqd"));
        ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
        ASSERT_NE(Open(kFillIn), -1);
        EngineReSize(600, 440);
    }
    // Clicks the middle of an item on the page, as a person would.
    static void ClickLink(TGWinMain& view, const CMD_OBJ& link) {
        const qrx::Rect b = link.figure->Bounds();
        qrx::Point at;
        {
            PreparedViewDc dc(view);
            at = dc.LPtoDP(qrx::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
        }
        view.SetFocus();
        qrx::sim::Click(view.Handle(), at);
        qrx::PumpMessages();
    }
    char dbuf[10000];
};

TEST_F(WithWindow, CreateThenOpenShowsTheDocumentAndLogsEachStep) {
    ASSERT_NO_FATAL_FAILURE(LogOn());
    HostWindows host;
    qrx::Hwnd frame = EngineCreate(host.view->Handle(), 0x400000);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(GetEngineState().hostView, host.view->Handle());
    EXPECT_EQ(GetEngineState().hostInstance, 0x400000u);
    EXPECT_EQ(qrx::GetParent(frame), host.view->Handle());
    qrx::Rect r = qrx::WindowFromHandle(frame)->GetWindowRect();
    EXPECT_EQ(r.Width(), 200);
    EXPECT_EQ(r.Height(), 200);
    EXPECT_EQ(TakeLog(), (Lines{"QeltoCreate Start",
                                "parent:" +
                                    [&] {
                                        char t[32];
                                        std::snprintf(t, sizeof t, "%08llX", (unsigned long long)host.view->Handle());
                                        return std::string(t);
                                    }(),
                                "hInst:00400000", "1", "2", "3", "4", "QeltoCreate End"}));

    std::strcpy(dbuf, "/P\nOprinter");  // the host's options go in, the titles come out
    int rc = EngineOpenDoc(0, kSample1, dbuf, 0);
    ASSERT_EQ(Package().ReEditAvailable, 1);  // the unit program lets the sample be edited again
    EXPECT_EQ(rc, 1000);
    EXPECT_EQ(std::string(dbuf), qrx::SJ("見本書類（工事日報）"));
    EXPECT_EQ(DocOptionText(), "/P\nOprinter");
    std::string line;
    EXPECT_EQ(FindOptionLine('O', 'o', line, 0), 2);
    ASSERT_NE(EnginePageView(), nullptr);
    EXPECT_EQ(EnginePageView()->ShownKind, 0);
    EXPECT_EQ(qrx::GetWindowText(frame), "QRXMAIN");  // docmode 0: editing display
    Lines log = EntryLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "QeltoOpenDoc() Start");
    EXPECT_EQ(log.back(), "QeltoOpenDoc() End");

    EngineReSize(500, 300);
    r = qrx::WindowFromHandle(frame)->GetWindowRect();
    EXPECT_EQ(r.Width(), 500);
    EXPECT_EQ(r.Height(), 300);
    EXPECT_EQ(EngineChgDoc(-1), 0);
    EXPECT_EQ(EntryLines(), (Lines{"QeltoReSize Start", "QeltoReSize End", "QeltoChgDoc Start"}));

    EngineDelete();
    EXPECT_EQ(EngineFrame(), nullptr);
    EXPECT_FALSE(qrx::IsWindow(frame));
    EXPECT_EQ(EngineChkBtn(3), 1);
    EXPECT_EQ(EntryLines(), (Lines{"QeltoDelete Start", "QeltoDelete End"}));
}

TEST_F(WithWindow, OpenBeforeTheWindowShowsDocumentZeroWithoutOptions) {
    const int rc = Open(kSample1);
    ASSERT_EQ(Package().ReEditAvailable, 1);
    EXPECT_EQ(rc, 0);  // never 1000 without the window
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(EnginePageView(), nullptr);
    EXPECT_EQ(EnginePageView()->ShownKind, 0);
    EXPECT_EQ(EnginePageView()->CurrentDocument, 0);
    EXPECT_EQ(EngineChgDoc(-1), 0);
}

TEST_F(WithWindow, OptionTextWithoutItsEndIsReadOnlyToTheHostBuffer) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    std::memset(dbuf, 'O', sizeof dbuf);  // no NUL anywhere in the host's buffer
    EXPECT_NE(EngineOpenDoc(0, kSample1, dbuf, 0), -1);
    EXPECT_EQ(DocOptionText().size(), sizeof dbuf);
}

TEST_F(WithWindow, DisplayModeFollowsDocmodeAndTheCommandKey) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    TGWin* frame = EngineFrame();
    Open(kSample1, 0);
    EXPECT_EQ(GetEngineState().displayMode, 0);
    EXPECT_EQ(frame->LayoutKind(), FrameLayoutKind::Editing);
    Open(kSample1, 1);  // no "WQDCMD=" in the sample's server information
    EXPECT_EQ(GetEngineState().displayMode, 1);
    // The file panel: the page takes the whole frame, without scroll bars.
    EXPECT_EQ(frame->LayoutKind(), FrameLayoutKind::TextPane);
    for (int bar : {qrx::SB_HORZ, qrx::SB_VERT}) {
        int lo = -1, hi = -1;
        EnginePageView()->GetScrollRange(bar, lo, hi);
        EXPECT_EQ(hi - lo, 0) << bar;
    }
}

TEST_F(WithWindow, FormulaEvaluatorFollowsTheOpenDocument) {
    SetFormulaDocumentItems(nullptr);
    SetCurrentPageProvider(nullptr);
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    EXPECT_EQ(GetFormulaDocumentItems(), DocumentItems());
    ASSERT_NE(EnginePageView()->DataDoc, nullptr);
    EXPECT_EQ(GetCurrentPage(0), EnginePageView()->DataDoc->GetCurrentPage());
    EngineDelete();
    EXPECT_EQ(GetCurrentPage(0), 0);  // no view, no page
}

TEST_F(WithWindow, LogLinesOfTheWorkingEntryPoints) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    ASSERT_NO_FATAL_FAILURE(LogOn());
    char out1[256] = "x", out2[256] = "y";
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        Lines log;
    } cases[] = {
        {"RunBtn",
         [] { return EngineRunBtn(3) == 1 ? -9 : 0; },
         0,
         {"QeltoRunBtn Start", "btn_code:3", "QeltoRunBtn End (btn_code)"}},
        {"OpeLock 0",
         [] { return EngineOpeLock(0); },
         1,
         {"QeltoOpeLock Start", "unlock:0", qrx::SJ("QeltoOpeLock End 3 (1) OpeLock 完了")}},
        {"OpeLock 0 in a command",
         [] {
             LockBlock command;
             return EngineOpeLock(0);
         },
         0,
         {"QeltoOpeLock Start", "unlock:0", qrx::SJ("QeltoOpeLock End 2 (0) OpeLock禁止フラグが立っている")}},
        {"OpeLock 1",
         [] { return EngineOpeLock(1); },
         1,
         {"QeltoOpeLock Start", "unlock:1", qrx::SJ("QeltoOpeLock End 3 (1) OpeLock 完了")}},
        // The sample is editable: both names are given.
        {"GetGDInfo",
         [&] { return EngineGetGDInfo(out1, out2) + (out1[0] && out2[0] ? 100 : 0); },
         100,
         {"QeltoGetGDInfo Start", "QeltoGetGDInfo End 2 (0)"}},
        {"PrintDirect U",
         [] {
             EnginePrintDirect("P", "D", "C:\\P.PDF", "U");
             return int(GetEngineState().uploadPrint) + (qrx::FileExists("C:\\P.PDF") ? 10 : 0);
         },
         10,
         {"QeltoPrintDirect Start", "printer:P", "driver:D", "port:C:\\P.PDF", "options:U", "QeltoPrintDirect End 2"}},
        // Document 1 of the sample is a plain file that would open in its
        // program; the shown document is switched to again instead.
        {"ChgDoc 0", [] { return EngineChgDoc(0); }, 0, {"QeltoChgDoc Start", "index:0", "QeltoChgDoc End (0)"}},
        {"ChgDoc -1", [] { return EngineChgDoc(-1); }, 0, {"QeltoChgDoc Start", "index:-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(LockBlockCount(), 0);
    }
}

TEST_F(WithWindow, OpeLockIsRefusedWhileACommandRunsAndOtherwiseSwitchesTheHostWindow) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    const qrx::Hwnd top = host.top->Handle();
    EXPECT_EQ(EngineOpeLock(0), 1);
    EXPECT_FALSE(qrx::IsWindowEnabled(top));
    EXPECT_EQ(EngineOpeLock(1), 1);
    EXPECT_TRUE(qrx::IsWindowEnabled(top));
    {
        LockBlock command;
        EXPECT_EQ(EngineOpeLock(0), 0);
        EXPECT_TRUE(qrx::IsWindowEnabled(top));
        EXPECT_EQ(EngineOpeLock(1), 1);  // enabling is never refused
        EXPECT_TRUE(qrx::IsWindowEnabled(top));
    }
    // Once the command is over, the auto-save may lock again.
    EXPECT_EQ(EngineOpeLock(0), 1);
    EXPECT_EQ(EngineOpeLock(1), 1);
}

TEST_F(WithWindow, ButtonCommandsLeaveTheLockCountBalanced) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    Open(kSample1);
    for (int code : {3, 4, 5, 6, 7, 8, 999}) {
        SCOPED_TRACE(code);
        EngineRunBtn(code);
        EXPECT_EQ(LockBlockCount(), 0);
    }
}

TEST_F(WithWindow, PageSizeOfTheShownForm) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    int w = -1, h = -1;
    Open(kSample1);
    ASSERT_NE(EnginePageView()->FormDoc, nullptr);
    EngineGetPGSize(&w, &h);
    GPageSize size;
    EnginePageView()->FormDoc->GetPageSize(size);
    EXPECT_EQ(w, size.width);
    EXPECT_EQ(h, size.height);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

TEST_F(WithWindow, DrawPageDrawsOnTheHostsDeviceContext) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    Open(kSample1);
    qrx::RecordingDc dc;
    EngineDrawPage(&dc, 1440, 1440, 96, 96);
    EXPECT_FALSE(dc.Lines().empty());
}

// The lines and text of the form, not the grey around the page.
bool IsDark(qrx::ColorRef c) { return (c & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && ((c >> 16) & 0xFF) < 80; }

// The extents the host gives scale the page: at half the viewport extent
// the form's lines end at half the distance from the origin.
TEST_F(WithWindow, DrawPageScalesByTheHostsExtents) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    auto inkBounds = [](int vx) {
        qrx::ImageDc dc(900, 1200);
        EngineDrawPage(&dc, 1440, 1440, vx, vx);
        qrx::Rect ink{10000, 10000, -1, -1};
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 900; ++x)
                if (IsDark(dc.PixelAt(x, y))) {
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    };
    const qrx::Rect full = inkBounds(96);
    const qrx::Rect half = inkBounds(48);
    ASSERT_GT(full.right, 200);  // the sample's table is drawn
    ASSERT_GT(full.bottom, 200);
    EXPECT_NEAR(half.right, full.right / 2, 4);
    EXPECT_NEAR(half.bottom, full.bottom / 2, 4);
}

TEST_F(WithWindow, MessagesOfTheHostAreNotTheEngines) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    qrx::Msg m;
    m.hwnd = host.top->Handle();
    m.message = qrx::WM_KEYDOWN;
    m.wParam = 'A';
    EXPECT_FALSE(EnginePPMsg(&m));
    m.hwnd = EnginePageView()->Handle();
    EXPECT_FALSE(EnginePPMsg(&m));  // no accelerator of the engine takes a plain key

    // A key of an engine window's table is taken on the way up from the page
    // view; a key only the host's table knows is left to the host.
    EngineFrame()->SetAcceleratorTable(
        std::make_shared<qrx::AcceleratorTable>(std::vector<qrx::AccelEntry>{{qrx::FVIRTKEY, qrx::VK_F2, 9001}}));
    host.top->SetAcceleratorTable(
        std::make_shared<qrx::AcceleratorTable>(std::vector<qrx::AccelEntry>{{qrx::FVIRTKEY, qrx::VK_F3, 9002}}));
    m.wParam = qrx::VK_F2;
    EXPECT_TRUE(EnginePPMsg(&m));
    m.wParam = qrx::VK_F3;
    EXPECT_FALSE(EnginePPMsg(&m));
    m.hwnd = host.top->Handle();
    m.wParam = qrx::VK_F2;
    EXPECT_FALSE(EnginePPMsg(&m));
}

// Paints of widgets, recorded on the way to the drawing module's runner.
std::vector<const QWidget*>& PaintedWidgets() {
    static std::vector<const QWidget*> w;
    return w;
}
qrx::PaintDcRunner& DrawingRunner() {
    static qrx::PaintDcRunner r = nullptr;
    return r;
}
void RecordingRunner(QPainter& p, QWidget& w, const std::function<void(qrx::Dc&)>& paint) {
    PaintedWidgets().push_back(&w);
    if (DrawingRunner()) DrawingRunner()(p, w, paint);
}

// An item clicked on the page is typed into through the real key road, the
// host's pre-translation hook included, and Enter puts the value on the page:
// the item's area of the page view is painted again.
TEST_F(WithWindow, TypingIntoAClickedItemReachesTheEditorAndRepaintsThePage) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    EngineReSize(600, 440);
    const int hook = qrx::AddPreTranslateHook([](qrx::Msg& m) { return EnginePPMsg(&m); });
    qrx::PumpMessages();
    // The sample bears an approval seal: editing needs the /S2 document option.
    const int lockMode = SealLockMode;
    SealLockMode = 0;
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    CMD_OBJ* link = LinkWithValue(*view, qrx::SJ("見本工事"));
    ASSERT_NE(link, nullptr);
    ClickLink(*view, *link);
    TEdWin* editor = EngineFrame()->TextBar->Editor;
    ASSERT_TRUE(EngineFrame()->TextBar->Editing());
    EXPECT_EQ(qrx::GetFocus(), editor->Handle());

    DrawingRunner() = qrx::GetPaintDcFactory();
    qrx::SetPaintDcFactory(&RecordingRunner);
    PaintedWidgets().clear();
    qrx::sim::TypeText(qrx::GetFocus(), "ab");
    qrx::sim::Key(qrx::GetFocus(), qrx::VK_RETURN);
    const QWidget* page = qrx::ClientWidgetOf(view->Handle());
    ASSERT_NE(page, nullptr);
    auto pagePainted = [&] {
        return std::any_of(PaintedWidgets().begin(), PaintedWidgets().end(),
                           [&](const QWidget* w) { return w == page || page->isAncestorOf(w); });
    };
    // Window updates are delivered on a short timer of the platform: waited
    // for, the bound only against a hang.
    for (QElapsedTimer t; !pagePainted() && (!t.isValid() || t.elapsed() < 30000);) {
        if (!t.isValid()) t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    qrx::SetPaintDcFactory(DrawingRunner());
    qrx::RemovePreTranslateHook(hook);
    SealLockMode = lockMode;

    EXPECT_EQ(editor->GetText(), "ab" + qrx::SJ("見本工事"));
    EXPECT_EQ(link->value, "ab" + qrx::SJ("見本工事"));
    EXPECT_TRUE(pagePainted()) << "the committed value is not painted on the page; " << PaintedWidgets().size()
                               << " other paints, page visible " << page->isVisible();
}

TEST_F(WithWindow, DamagedPackageIsRefusedWithItsMessages) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    std::string bytes = SampleBytes("sample1.wqd");
    WriteFile("C:\\IN\\cut.wqd", bytes.substr(0, bytes.size() / 2));
    WriteFile("C:\\IN\\junk.wqd", "not a package at all");
    struct Case {
        const char* path;
        const char* cause;
    } cases[] = {
        {"C:\\IN\\cut.wqd", "（途中で切れています：位置 1129 の書類のレコード）"},
        {"C:\\IN\\junk.wqd", "（内容が壊れています：書類パッケージの形式ではありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(Open(c.path), -1);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                  "指定ファイルは形式が異常です\n\n" + std::string(c.path) + c.cause);
        EXPECT_EQ(LockBlockCount(), 0);
    }
    // The next good package opens as before.
    EXPECT_NE(Open(kSample2), -1);
    EXPECT_EQ(EnginePageView()->ShownKind, 0);
}

TEST_F(WithWindow, MakeFileAndSaveFileReportAFailedWrite) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    qrx::testing::MakeFolders("C:\\OUT");
    char good[] = "C:\\OUT\\made.wqd";
    char saved[] = "C:\\OUT\\saved.wqd";
    char bad[] = "C:\\NOFOLDER\\sub\\made.wqd";
    qrx::testing::MessageBoxRecorder boxes;  // the rewriter may say why it cannot write
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(EngineMakeFile(good, mode), 0);
        EXPECT_GT(ReadFile(good).size(), 100u);
        EXPECT_EQ(EngineMakeFile(bad, mode), -1);
    }
    EXPECT_EQ(EngineSaveFile(saved), 0);
    EXPECT_GT(ReadFile(saved).size(), 100u);
    EXPECT_EQ(EngineSaveFile(bad), -1);
    // The written package opens again.
    EXPECT_NE(Open(good), -1);
}

}  // namespace

namespace {

TEST_F(WithWindow, StartSetsTheViewColoursAndEndFreesTheBackgroundPicture) {
    SysSettings* s = GetSysSettings();
    ASSERT_EQ(GetEngineState().viewColors, s);
    EXPECT_EQ(s->viewColors[0], 0xFF0000u);
    EXPECT_EQ(s->viewColors[1], 0xFFFFCEu);
    EXPECT_EQ(s->viewColors[2], 0x0000FFu);
    EXPECT_EQ(s->viewColors[3], 0xFFE0FFu);

    qrx::Dib red = qrx::Dib::Create(4, 4, 24);
    qrx::testing::MakeFolders("C:\\TEMP");
    ASSERT_EQ(BitmapToJpegFile(0, "C:\\TEMP\\back.jpg", 90, red), 1);
    Package().KDocAry.resize(2);
    Package().AttachmentOrder = {0, 1};
    Package().KDocAry[1].name = "BACK.JPG";
    Package().KDocAry[1].tempName = "back.jpg";
    ASSERT_TRUE(LoadBackgroundJpeg(0));
    EngineEnd();
    EXPECT_EQ(BackgroundPicture(), nullptr);
    EngineStart();  // the fixture ends the engine again
}

// The page view sized as a host does and painted at once, as the screen
// would show it.
void PaintNow(TGWinMain& view) {
    EngineReSize(600, 440);
    QWidget* page = qrx::ClientWidgetOf(view.Handle());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    qrx::PumpMessages();
    page->repaint();
}

// The library stays mapped when the host frees it: a second start in the
// process is a first start, whatever the last one had open and was told.
TEST_F(WithWindow, ASecondStartInTheProcessBeginsWithNothingOfTheFirst) {
    {
        HostWindows host;
        ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
        // Its confirmation notice waits for a paint that never comes.
        ASSERT_NE(Open(kSample2), -1);
        EngineCommandCall("SET_ShownFileName=C:\\USER\\never-opened.wqd");
        EngineDelete();
    }
    EngineEnd();
    // The host's copy of the document goes with its window.
    ASSERT_TRUE(qrx::DeleteFileAt(kSample2));
    EngineStart();

    qrx::testing::MessageBoxRecorder boxes;
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->DocumentCount, 0);
    EXPECT_EQ(view->ShownKind, -1);
    ASSERT_NO_FATAL_FAILURE(PaintNow(*view));
    EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().front().text);

    // A refused package is named as given, not as the first start was told.
    WriteFile("C:\\IN\\junk.wqd", "not a package at all");
    EXPECT_EQ(Open("C:\\IN\\junk.wqd"), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(
        qrx::Cp932ToUtf8(boxes.Calls()[0].text),
        "指定ファイルは形式が異常です\n\nC:\\IN\\junk.wqd（内容が壊れています：書類パッケージの形式ではありません）");
}

// The confirmation notice belongs to the document that carries it: one
// opened over it before its first paint does not show it.
TEST_F(WithWindow, TheConfirmationNoticeGoesWithItsDocument) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    const std::string notice = qrx::SJ("確認要求メールの回覧です。\n\n押印して、返送してください。");
    qrx::testing::MessageBoxRecorder boxes;
    ASSERT_NE(Open(kSample2), -1);
    ASSERT_NE(Open(kSample1), -1);
    ASSERT_NO_FATAL_FAILURE(PaintNow(*view));
    // The notice comes once the paint is done, never inside it.
    QTest::qWait(100);
    EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().front().text);

    // Its own first paint shows it, once.
    ASSERT_NE(Open(kSample2), -1);
    ASSERT_NO_FATAL_FAILURE(PaintNow(*view));
    EXPECT_TRUE(boxes.Calls().empty()) << "the notice is shown inside the paint";
    ASSERT_TRUE(qrx::RunLoopUntil([&] { return !boxes.Calls().empty(); }, 10000)) << "no notice after the paint";
    // Another paint brings no second one.
    ASSERT_NO_FATAL_FAILURE(PaintNow(*view));
    QTest::qWait(100);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, notice);
}

}  // namespace

namespace {

// The fill-in sample as a newcomer meets it: no option and no override,
// an item clicked on the page takes what is typed.
TEST_F(WithWindow, TheFillInSampleTakesTypingAtOnce) {
    HostWindows host;
    ASSERT_NO_FATAL_FAILURE(OpenFillIn(host));
    const int hook = qrx::AddPreTranslateHook([](qrx::Msg& m) { return EnginePPMsg(&m); });
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetStampLockState(), 0);
    CMD_OBJ* link = LinkNamed(*view, "工事名");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Package().EditingAllowed, 1);
    EXPECT_EQ(link->flags & LNK_READONLY, 0u);
    // The items are taken from the page while the entry fields are shown
    // (the tool bar's 記入欄強調表示, which the frames turn on at the open).
    if (EngineChkBtn(8) & 4) EngineRunBtn(8);
    ASSERT_EQ(EngineChkBtn(8) & 2, 2);
    ClickLink(*view, *link);
    ASSERT_TRUE(EngineFrame()->TextBar->Editing());
    const std::string typed = qrx::SJ("山田") + "gy";
    qrx::sim::TypeText(qrx::GetFocus(), typed);
    qrx::PumpMessages();

    // The line in the text bar's editor is whole: it shows as many rows of
    // ink as the same text drawn with the same font where nothing cuts it.
    QWidget* editor = qrx::WidgetOf(EngineFrame()->TextBar->Editor->Handle());
    ASSERT_NE(editor, nullptr);
    const QString text = QString::fromUtf8("山田gy");
    // Only the columns of the text: the caret after it is not ink of the line.
    const int textWidth = QFontMetrics(editor->font()).horizontalAdvance(text) - 1;
    const int whole = qrx::testing::UncutInkRows(editor->font(), text);
    const QImage shot = editor->grab().toImage();
    ASSERT_GT(whole, 0);
    EXPECT_EQ(qrx::testing::InkRows(shot, 0, textWidth), whole)
        << "the editor (" << shot.height() << " pixels high) cuts its line";

    qrx::sim::Key(qrx::GetFocus(), qrx::VK_RETURN);
    qrx::PumpMessages();
    qrx::RemovePreTranslateHook(hook);
    EXPECT_EQ(link->value, typed);
}

}  // namespace

namespace {

// The fill-in sample's choice items clicked as a person does: the first
// click makes an item current (its value in the text bar), the next one on
// the same item switches a toggle or a radio box; a double click on an item
// not yet current switches it at once.
TEST_F(WithWindow, TheFillInSamplesToggleAndRadioSwitchOnTheSecondClick) {
    HostWindows host;
    ASSERT_NO_FATAL_FAILURE(OpenFillIn(host));
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    if (EngineChkBtn(8) & 4) EngineRunBtn(8);
    ASSERT_EQ(EngineChkBtn(8) & 2, 2);
    CMD_OBJ* site = LinkNamed(*view, "工事名");
    ASSERT_NE(site, nullptr);
    // 安全確認, 区分1 and 区分2 side by side.
    auto values = [&] {
        std::string v;
        for (const char* name : {"安全確認", "区分1", "区分2"})
            if (CMD_OBJ* l = LinkNamed(*view, name)) v += qrx::Cp932ToUtf8(l->value) + " ";
        return v;
    };
    ASSERT_EQ(values(), "未 1 0 ");
    struct Case {
        const char* clicked;
        const char* first;
        const char* second;
    } cases[] = {
        {"安全確認", "未 1 0 ", "済 1 0 "},
        {"区分2", "済 1 0 ", "済 0 1 "},
        {"区分1", "済 0 1 ", "済 1 0 "},
        {"区分1", "済 1 0 ", "済 0 0 "},  // the box that is on goes off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        CMD_OBJ* link = LinkNamed(*view, c.clicked);
        ASSERT_NE(link, nullptr);
        ClickLink(*view, *site);
        ClickLink(*view, *link);
        EXPECT_EQ(view->EditedFigure, link->figure);
        EXPECT_TRUE(EngineFrame()->TextBar->Editing());
        EXPECT_EQ(values(), c.first);
        ClickLink(*view, *link);
        EXPECT_EQ(values(), c.second);
        EXPECT_EQ(EngineFrame()->TextBar->Editor->GetText(), link->value);
    }
    // The system's press and release come before its double click.
    CMD_OBJ* toggle = LinkNamed(*view, "安全確認");
    ClickLink(*view, *site);
    qrx::Point at;
    {
        const qrx::Rect b = toggle->figure->Bounds();
        PreparedViewDc dc(*view);
        at = dc.LPtoDP(qrx::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    }
    qrx::sim::DoubleClick(view->Handle(), at);
    qrx::PumpMessages();
    EXPECT_EQ(values(), "未 0 0 ");
    EXPECT_EQ(view->EditedFigure, toggle->figure);
}

// The value list of 天候: the second click puts a closed box under the
// item, focused, as wide as its longest choice needs, with the item's value
// chosen; a click on the box lists the choices and a click on one puts it
// into the item.
TEST_F(WithWindow, TheFillInSamplesValueListIsABoxUnderTheItem) {
    HostWindows host;
    ASSERT_NO_FATAL_FAILURE(OpenFillIn(host));
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    if (EngineChkBtn(8) & 4) EngineRunBtn(8);
    CMD_OBJ* site = LinkNamed(*view, "工事名");
    CMD_OBJ* weather = LinkNamed(*view, "天候");
    ASSERT_TRUE(site && weather && view->ChoiceCombo);
    ASSERT_EQ(weather->value, "");
    auto* box = qobject_cast<QComboBox*>(qrx::WidgetOf(view->ChoiceCombo->Handle()));
    ASSERT_NE(box, nullptr);
    const char* const choices[] = {"晴れ", "曇り", "雨", "雪"};
    auto openBox = [&] {
        ClickLink(*view, *site);
        ClickLink(*view, *weather);
        EXPECT_LT(box->geometry().right(), 0) << "the first click shows no box";
        ClickLink(*view, *weather);
    };
    openBox();
    qrx::Point corner;
    {
        const qrx::Rect b = weather->figure->Bounds();
        PreparedViewDc dc(*view);
        corner = dc.LPtoDP(qrx::Point{b.left, b.bottom});
    }
    EXPECT_EQ(box->pos(), QPoint(corner.x, corner.y));
    EXPECT_EQ(box->width(), 8 * (4 + 3));  // half a thumb for each byte of 晴れ, and three for the arrow
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(qrx::GetFocus(), view->ChoiceCombo->Handle());
    EXPECT_FALSE(view->ChoiceCombo->IsListShown());
    ASSERT_EQ(box->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box->itemText(i).toStdString(), choices[i]);
    EXPECT_EQ(box->currentText(), QString());  // the item holds no value yet
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = false;
    opt.frame = true;
    opt.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    for (const char* c : choices)
        EXPECT_GE(field.width(), QFontMetrics(box->font()).horizontalAdvance(QString::fromUtf8(c))) << c;

    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    qrx::PumpMessages();
    ASSERT_TRUE(view->ChoiceCombo->IsListShown());
    QAbstractItemView* list = box->view();
    EXPECT_GE(list->window()->width(), box->width());
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(list->visualRect(box->model()->index(i, 0)).intersected(list->viewport()->rect()).width(),
                  QFontMetrics(list->font()).horizontalAdvance(QString::fromUtf8(choices[i])))
            << choices[i] << " is listed whole";
    // The list takes no release as quick as the press that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(box->model()->index(2, 0)).center());
    qrx::PumpMessages();
    EXPECT_FALSE(view->ChoiceCombo->IsListShown());
    EXPECT_EQ(weather->value, qrx::SJ("雨"));
    EXPECT_EQ(EngineFrame()->TextBar->Editor->GetText(), qrx::SJ("雨"));
    bool stored = false;
    for (const Tkdat& k : DocumentItems()->items)
        if (k.name == qrx::SJ("天候")) stored = k.content == qrx::SJ("雨");
    EXPECT_TRUE(stored);

    // Opened again, the box shows the item's value.
    openBox();
    EXPECT_EQ(box->currentText().toStdString(), "雨");
}

}  // namespace

namespace {

// The values of the radio group sit inside their raised boxes: the digit
// shows as many columns of ink inside the bevel as it does on the plain
// page, where nothing lies under it. (Both are blue or black on a light
// field alike; the toggle's green field would darken the thin strokes.)
TEST_F(WithWindow, ChoiceItemValuesAreWholeInsideTheirBevel) {
    HostWindows host;
    ASSERT_NO_FATAL_FAILURE(OpenFillIn(host));
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    QWidget* page = qrx::ClientWidgetOf(view->Handle());
    ASSERT_NE(page, nullptr);
    auto shot = [&](bool colored) {
        if (bool(EngineChkBtn(8) & 2) != colored) EngineRunBtn(8);
        EXPECT_EQ(bool(EngineChkBtn(8) & 2), colored);
        qrx::PumpMessages();
        return page->grab().toImage();
    };
    const QImage plain = shot(false);
    const QImage bevelled = shot(true);
    for (const char* name : {"区分1", "区分2"}) {
        SCOPED_TRACE(name);
        CMD_OBJ* link = LinkNamed(*view, name);
        ASSERT_NE(link, nullptr);
        ASSERT_FALSE(link->value.empty());
        qrx::Rect box, inside;
        {
            PreparedViewDc dc(*view);
            const qrx::Rect f = static_cast<GGG_RECT*>(link->figure)->Frame();
            box = dc.LPtoDP(f).Normalized();
            // A pixel more: the bevel's lines round out to whole pixels.
            inside = InsetRect(dc.LPtoDP(InsetRect(f, GGG_RECT::kBevelDepth)).Normalized(), 1);
        }
        ASSERT_GT(inside.right - inside.left, 4);
        const int whole = qrx::testing::InkColumns(plain, box.left, box.right, box.top, box.bottom);
        ASSERT_GT(whole, 0);
        EXPECT_EQ(qrx::testing::InkColumns(bevelled, inside.left, inside.right, inside.top, inside.bottom), whole)
            << "the value is cut by its box's bevel";
    }
}

}  // namespace

namespace {

// A document whose approval seal locks every item: the first click on an
// item already says so in the text bar, rather than ignoring the keys.
TEST_F(WithWindow, ASealLockedItemSaysWhyInTheTextBar) {
    HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Open(kSample1), -1);
    EngineReSize(600, 440);
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    ASSERT_LT(GetStampLockState(), 0);
    if (EngineChkBtn(8) & 4) EngineRunBtn(8);
    CMD_OBJ* link = LinkWithValue(*view, qrx::SJ("見本工事"));
    ASSERT_NE(link, nullptr);
    ClickLink(*view, *link);
    TTxWin* bar = EngineFrame()->TextBar;
    ASSERT_TRUE(bar->Editing());
    EXPECT_NE(bar->Label.find(qrx::SJ("承認印が押されているため編集できません")), std::string::npos)
        << qrx::Cp932ToUtf8(bar->Label);
    // The keys still change nothing.
    qrx::sim::TypeText(qrx::GetFocus(), "x");
    qrx::PumpMessages();
    EXPECT_EQ(bar->Editor->GetText(), qrx::SJ("見本工事"));
}

}  // namespace

namespace {

// A document that takes no edits at all: a click on an item shows its value
// and says why it stays as it is, in the words of the open's message.
TEST_F(WithWindow, AnItemOfADocumentThatTakesNoEditsSaysWhyInTheTextBar) {
    struct Case {
        const char* what;
        bool unitProgram;
        std::vector<std::pair<std::string, std::string>> patches;  // same-length replacements
        bool readOnlyRecord;                                       // the header record's attribute bit 0 cleared
        bool noRecord;                                             // the header record taken out (a saved copy)
        const char* openBox;                                       // the open's message, or none
        const char* note;
    };
    const Case cases[] = {
        {"re-edit without the library program",
         false,
         {},
         false,
         false,
         "ポルナ台帳がインストールされていません\n再編集機能は使用できません",
         "ポルナ台帳がインストールされていないため編集できません"},
        {"past its deadline",
         true,
         {{"WQDOPTION=/E ", "WQDOPTION=   "}, {"*LMTTIME=2099", "*LMTTIME=2001"}},
         false,
         false,
         "この書類は編集期限が過ぎています",
         "編集期限が過ぎているため編集できません"},
        {"handed out for reading",
         true,
         {{"WQDOPTION=/E ", "WQDOPTION=   "}},
         true,
         false,
         nullptr,
         "この書類は編集できません"},
        // No deadline to pass: the copy was never handed out for editing.
        {"a copy without the server's information", true, {}, false, true, nullptr, "この書類は編集できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = SampleBytes("sample1.wqd");
        for (const auto& [from, to] : c.patches) {
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        }
        if (c.readOnlyRecord) {
            // The record's id and attribute words stand 8 bytes before its text.
            const size_t text = bytes.find("WQDUTYPE=");
            ASSERT_NE(text, std::string::npos);
            ASSERT_GE(text, 8u);
            bytes[text - 6] = char(bytes[text - 6] & ~1);
        }
        if (c.noRecord) {
            const size_t text = bytes.find("WQDUTYPE=");
            ASSERT_NE(text, std::string::npos);
            ASSERT_GE(text, 8u);
            const size_t head = text - 8;
            const uint32_t length = uint8_t(bytes[head + 4]) | uint8_t(bytes[head + 5]) << 8 |
                                    uint8_t(bytes[head + 6]) << 16 | uint32_t(uint8_t(bytes[head + 7])) << 24;
            ASSERT_LE(text + length, bytes.size());
            bytes.erase(head, 8 + length);
        }
        WriteFile("C:\\IN\\locked.wqd", bytes);
        if (!c.unitProgram) {
            ASSERT_TRUE(qrx::DeleteFileAt("C:\\TALVEX\\RENDAK.EXE"));
        }
        qrx::testing::MessageBoxRecorder boxes;
        HostWindows host;
        ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
        ASSERT_NE(Open("C:\\IN\\locked.wqd"), -1);
        EngineReSize(600, 440);
        qrx::PumpMessages();
        if (c.openBox) {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ(c.openBox));
        } else {
            EXPECT_TRUE(boxes.Calls().empty());
        }
        ASSERT_EQ(Package().EditingAllowed, 0);
        TGWinMain* view = EnginePageView();
        ASSERT_NE(view, nullptr);
        // The fields shown, as the frames show them at the open.
        if (EngineChkBtn(8) & 4) EngineRunBtn(8);
        CMD_OBJ* link = LinkWithValue(*view, qrx::SJ("見本工事"));
        ASSERT_NE(link, nullptr);
        ClickLink(*view, *link);
        TTxWin* bar = EngineFrame()->TextBar;
        ASSERT_TRUE(bar->Editing());
        EXPECT_EQ(bar->Label, qrx::SJ("工事名 （") + qrx::SJ(c.note) + qrx::SJ("）")) << qrx::Cp932ToUtf8(bar->Label);
        EXPECT_EQ(bar->Editor->GetText(), qrx::SJ("見本工事"));
        qrx::sim::TypeText(qrx::GetFocus(), "x");
        qrx::PumpMessages();
        EXPECT_EQ(bar->Editor->GetText(), qrx::SJ("見本工事"));
        // The next case in an engine of its own: what a package read sets
        // lasts as long as the engine.
        EngineDelete();
        EngineEnd();
        WriteFile("C:\\TALVEX\\RENDAK.EXE", engine_test::UnitProgram());
        EngineStart();
    }
}

}  // namespace

namespace {

// A figure of the shown page goes when the page changes: after a step
// either way, the tracked and the edited figure are none or figures of the
// page now shown, never the freed ones the idle update would read.
TEST_F(WithWindow, NoFigureOfAPageThatWentIsKeptAfterThePageChanges) {
    HostWindows host;
    ASSERT_NO_FATAL_FAILURE(OpenFillIn(host));
    qrx::PumpMessages();
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    if (EngineChkBtn(8) & 4) EngineRunBtn(8);
    auto onShownPage = [&](const GGG_DATA* figure) {
        if (!figure) return true;
        for (GFILE_DATA* doc : {view->FormDoc, view->DataDoc})
            for (GGG_LIST* list : {doc ? doc->List1() : nullptr, doc ? doc->List2() : nullptr})
                if (list && list->IndexOf(figure) >= 0) return true;
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"next page", [] { EngineRunBtn(3); }},
        {"previous page", [] { EngineRunBtn(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (view->DataDoc->GetCurrentPage() != 0) EngineRunBtn(2);
        CMD_OBJ* site = LinkNamed(*view, "工事名");
        ASSERT_NE(site, nullptr);
        ClickLink(*view, *site);
        ASSERT_NE(view->TrackFigure, nullptr);
        c.change();
        qrx::PumpMessages();
        EXPECT_TRUE(onShownPage(view->TrackFigure));
        EXPECT_TRUE(onShownPage(view->EditedFigure));
    }
}

}  // namespace
