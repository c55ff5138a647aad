/*
 * Drives the program with real X input and reads back what it shows and what it writes. A test
 * opens a document first, which sets frame_, and then passes its steps to Drive, which makes the X
 * session that X() hands out. From the step thread, widgets and program state are reached through
 * display::OnGui, while clicks and keys travel through the X server. Since input arrives
 * asynchronously, results are polled with display::WaitUntil and a time limit. Document contents
 * are checked by having the engine write a package, listing it with wqdtool and parsing the lines.
 */
#include "testing/display/on_screen.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "host/app/qelto_api.h"
#include "host/doc/callbacks.h"
#include "host/frames/command_table.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/ui/window_p.h"
#include "platform/window_query.h"
#include "platform/winpath.h"

// Last: the server's event layouts, for the close requests.
#include <xcb/xcb.h>

namespace fs = std::filesystem;

namespace {

// Where the fill-in sample's items lie on its first page, in the view's
// client area at the zoom the program opens with.
struct ItemPoint {
    const char* name;
    int x, y;
};
// ClickItem looks names up here by exact text, so a new item needs its entry before a test can
// click it.
constexpr ItemPoint kItems[] = {
    {"工事名", 400, 140},
    {"日付", 400, 180},
    {"天候", 400, 260},
    {"安全確認", 400, 340},
};

// Counts the close requests each window of the program takes, on the
// program's thread as the toolkit reads them from the server; the toolkit
// handles each in the same turn of its loop.
class CloseRequestCounter : public QAbstractNativeEventFilter {
public:
    CloseRequestCounter(unsigned long protocols, unsigned long deleteWindow)
        : protocols_(protocols), deleteWindow_(deleteWindow) {}
    // Returns false on every path, so the toolkit still receives the event and closes the window
    // as usual; the filter just observes.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks an event sent by another client, as a window
        // manager's close request is. Without the mask such a message would not compare equal to
        // XCB_CLIENT_MESSAGE.
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        // A close request is a WM_PROTOCOLS message whose first 32-bit word is the
        // WM_DELETE_WINDOW atom. Format 32 is checked first because data32 has meaning in that
        // format alone.
        if (m->format == 32 && m->type == protocols_ && m->data.data32[0] == deleteWindow_) ++taken[m->window];
        return false;
    }
    // Written on the program's thread and read there by CloseRequestsTaken through OnGui, so it
    // needs no lock.
    std::map<display::XWin, int> taken;

private:
    unsigned long protocols_, deleteWindow_;
};

}  // namespace

HostCallbackSet OnScreen::Callbacks() const { return ProgramCallbacks(); }

void OnScreen::BeforeLoad() {
    qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
    // The sample site is the root, so the library dialogs have a site.
    fs::copy(fs::path(QRX_SOURCE_ROOT) / "samples/site", Root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ServeFillInSample();
    server_->AddSampleSealUsers();
}

void OnScreen::TearDown() {
    // The filter comes off the application before the object is destroyed, and both go before the
    // base fixture's own teardown.
    if (closeRequests_) QCoreApplication::instance()->removeNativeEventFilter(closeRequests_.get());
    closeRequests_.reset();
    x_.reset();
    HostRoadFixture::TearDown();
}

void OnScreen::Open(bool address) { OpenDocument(FillInSample(address), address); }

// The ASSERT macros merely return from this function, so a caller has to wrap it in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
void OnScreen::OpenDocument(const std::string& document, bool address) {
    ASSERT_TRUE(OpenHostDocument(document, frame_));
    ASSERT_EQ(frame_->InPlace(), address);
    frame_->Show(qrx::SW_SHOW);
    QWidget* window = qrx::WidgetOf(frame_->Handle());
    ASSERT_NE(window, nullptr);
    window->move(0, 0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Key input goes to the active window, so being exposed is not enough before steps begin.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Items take clicks while the entry fields are shown (記入欄強調表示), as a
    // fresh program opens; a program earlier in this process may have left
    // them off, or on with the drawing bar hidden. The frame's own command
    // (off, then on) shows both, as in a fresh program.
    if (Qelto().ChkBtn(8) & 2) qrx::SendCommand(frame_->Handle(), kCmdColOn);
    // Bit 2 of ChkBtn(8) tells whether the fields are shown. If it reads 2, the line above has
    // just switched them off and this one switches them on again; if it reads 0, this is the one
    // command sent. Both ways end with the bit set, as asserted next.
    qrx::SendCommand(frame_->Handle(), kCmdColOn);
    ASSERT_EQ(Qelto().ChkBtn(8) & 2, 2);
    Settle();
}

// Passes two functions on: the steps, and a clean-up that gets rid of dialogs left open. Without
// the latter, a modal loop could keep the program's thread from coming back to the test.
void OnScreen::Drive(const std::function<void()>& steps) {
    display::Drive(
        [&] {
            x_ = std::make_unique<display::XSession>();
            // A failure here leaves the lambda before steps() is called, so no step runs without a
            // server.
            ASSERT_TRUE(x_->Ok()) << "no X server";
            // Made once and kept until TearDown, so the counts carry on over several Drive calls
            // in one test.
            if (!closeRequests_) {
                closeRequests_ = std::make_unique<CloseRequestCounter>(x_->AtomNamed("WM_PROTOCOLS"),
                                                                       x_->AtomNamed("WM_DELETE_WINDOW"));
                display::OnGui([&] { QCoreApplication::instance()->installNativeEventFilter(closeRequests_.get()); });
            }
            steps();
        },
        [&] {
            // A failed step may leave a dialog up: its loop must end.
            for (int i = 0; i < 8 && x_ && x_->Ok() && Held(); ++i) {
                // One Escape per round, with Held() asked again after a rest, lets nested dialogs
                // close one after another. Eight rounds at 300 ms bound the rests to 2.4 seconds.
                x_->Key("Escape");
                Rest(300);
            }
            if (Held()) {
                ADD_FAILURE() << "a dialog stays up after Escape";
                display::OnGui([] {
                    // Last resort when the key had no effect: the modal widget is closed directly,
                    // after the failure has been recorded.
                    if (QWidget* m = QApplication::activeModalWidget()) m->close();
                });
            }
        });
}

display::XWin OnScreen::FrameWindow() {
    return display::OnGui([&]() -> display::XWin {
        QWidget* w = frame_ ? qrx::WidgetOf(frame_->Handle()) : nullptr;
        return w ? display::XWin(w->winId()) : 0;
    });
}

bool OnScreen::FrameAlive() {
    // Both tests are needed: frame_ can still be set when its window is already gone.
    return display::OnGui([&] { return frame_ && qrx::IsWindow(frame_->Handle()); });
}

bool OnScreen::FrameEnabled() {
    return display::OnGui([&] { return frame_ && qrx::IsWindowEnabled(frame_->Handle()); });
}

// Two kinds of modality count: a modal run that holds the main window, and a modal widget of the
// toolkit's.
bool OnScreen::Held() {
    return display::OnGui([&] {
        return (frame_ && qrx::IsWindow(frame_->Handle()) && qrx::HeldByModalRun(frame_->Handle())) ||
               QApplication::activeModalWidget() != nullptr;
    });
}

// Gives (-1, -1) when the page window or its client widget does not exist.
QPoint OnScreen::OnPage(int x, int y) {
    return display::OnGui([&] {
        const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
        QWidget* w = page ? qrx::ClientWidgetOf(page) : nullptr;
        return w ? w->mapToGlobal(QPoint(x, y)) : QPoint(-1, -1);
    });
}

void OnScreen::ClickItem(const char* name, bool twice) {
    for (const ItemPoint& p : kItems)
        if (std::string(p.name) == name) {
            const QPoint at = OnPage(p.x, p.y);
            X().MoveTo(at.x(), at.y());
            // The focus is noted before the click, so that the wait below can see it change. If
            // the focus was already where the click puts it, the wait runs out after a second and
            // the steps go on.
            const QWidget* before = display::OnGui([] { return QApplication::focusWidget(); });
            X().Click();
            // The click is taken once the text bar's editor has the focus.
            display::WaitUntil([&] { return display::OnGui([] { return QApplication::focusWidget(); }) != before; },
                               1000);
            Rest(100);
            if (twice) {
                // Waiting a full double-click interval makes the second press count as a separate
                // click. With an interval of 400 ms it comes at least 500 ms after the first,
                // counting the rest above.
                Rest(DoubleClickInterval());
                X().Click();
                Rest(150);
            }
            return;
        }
    ADD_FAILURE() << "no point for " << name;
}

std::vector<OnScreen::Button> OnScreen::Buttons() {
    return display::OnGui([&] {
        std::vector<Button> out;
        QWidget* window = frame_ ? qrx::WidgetOf(frame_->Handle()) : nullptr;
        if (!window) return out;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || b->width() < 4) continue;
            // The page's own controls (the value box's arrow) are not bar buttons.
            if (qobject_cast<QAbstractScrollArea*>(b->parentWidget())) continue;
            // A picture button runs its action's command, a control on a
            // bar its own id.
            auto* tool = qobject_cast<QToolButton*>(b);
            // The default action's data holds the command number; buttons without such an action
            // fall back to their control id.
            const int command = tool && tool->defaultAction() ? tool->defaultAction()->data().toInt()
                                                              : qrx::GetDlgCtrlID(qrx::HandleOfWidget(b));
            out.push_back({command, b->toolTip().toStdString(), b->mapToGlobal(b->rect().center())});
        }
        return out;
    });
}

// Compares the whole tip. A miss records a failure listing the tips that were seen and returns
// (-1, -1), but does not stop the caller.
QPoint OnScreen::ButtonTipped(const char* tip) {
    std::string seen;
    for (const Button& b : Buttons()) {
        if (b.tip == tip) return b.centre;
        seen += " [" + b.tip + "]";
    }
    ADD_FAILURE() << "no button with the tip " << tip << "; shown:" << seen;
    return QPoint(-1, -1);
}

std::string OnScreen::PressUpdateAndKeepSent() {
    const QPoint update = ButtonTipped("更新");
    // Counted before the click; taken later, the count might already include the page this update
    // opens, and the wait below would run out.
    const size_t openedBefore = display::OnGui([&] { return opened_.size(); });
    X().MoveTo(update.x(), update.y());
    X().Click();
    if (!display::WaitUntil([&] { return !server_->LastSavedPackage().empty(); }, 10000)) {
        ADD_FAILURE() << "nothing reached the server";
        return std::string();
    }
    // The update ends with the browser sent on to the next page.
    EXPECT_TRUE(
        display::WaitUntil([&] { return display::OnGui([&] { return opened_.size() > openedBefore; }); }, 10000))
        << "the browser was not sent on to the next page";
    const std::string sent = Root() + "/sent.wqd";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed back.
    std::ofstream(sent, std::ios::binary) << server_->LastSavedPackage();
    return sent;
}

std::string OnScreen::ShownTip() {
    return display::OnGui([] { return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string(); });
}

std::vector<OnScreen::MenuEntry> OnScreen::MenuShown() {
    std::vector<MenuEntry> entries;
    display::WaitUntil(
        [&] {
            // The menu is read again on each poll, since it may appear a while after the click
            // that asks for it. An empty list means keep waiting, up to three seconds.
            entries = display::OnGui([] {
                std::vector<MenuEntry> out;
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return out;
                // Separators are left out and the & mnemonic marks removed, so entries compare
                // equal to the text on the screen.
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        out.push_back({a->text().remove('&').toStdString(), a->isEnabled(),
                                       menu->mapToGlobal(menu->actionGeometry(a).center())});
                return out;
            });
            return !entries.empty();
        },
        3000);
    return entries;
}

void OnScreen::ChooseFromMenu(const std::string& text) {
    QPoint at(-1, -1);
    std::string seen;
    // The loop runs to the end so that a failure can list every entry; if two entries read the
    // same, the last one is clicked.
    for (const MenuEntry& e : MenuShown()) {
        if (e.text == text) at = e.centre;
        seen += " [" + e.text + "]";
    }
    ASSERT_GE(at.x(), 0) << "no menu entry " << text << "; shown:" << seen;
    X().MoveTo(at.x(), at.y());
    X().Click();
}

namespace {
// How far a window's middle may lie from where it belongs: frames differ a
// little (a dialog has no sizing handle).
constexpr int kMiddleSlack = 16;

// The middle a window of `extent` takes over a middle at `at` on a screen
// of `screen`: the same, unless the screen's edge keeps it off.
int MiddleOnScreen(int at, int extent, int screen) {
    // A window as wide as the screen or wider is expected to start at the edge: 1400 on 1280 gives
    // 700. This case must come first, because std::clamp needs its lower bound not above its
    // upper, and here they would be 700 and 580.
    if (extent >= screen) return extent / 2;
    // For a window 640 wide on a 1280 screen the middle may lie from 320 to 960, so an owner's
    // middle at 200 gives 320. The subtraction in the upper bound keeps an odd extent within the
    // screen.
    return std::clamp(at, extent / 2, screen - (extent - extent / 2));
}
}  // namespace

void ExpectOpenedOver(display::XSession& x, display::XWin window, display::XWin owner) {
    int sw = 0, sh = 0;
    x.ScreenSize(sw, sh);
    display::XSession::Framed d, o;
    // Both frames are read anew on each poll, because the window manager may still be framing or
    // placing a window. The last readings serve the checks and messages below.
    const bool over = display::WaitUntil(
        [&] {
            if (!x.FrameOf(window, d) || !x.FrameOf(owner, o)) return false;
            return std::abs(d.x + d.w / 2 - MiddleOnScreen(o.x + o.w / 2, d.w, sw)) <= kMiddleSlack &&
                   std::abs(d.y + d.h / 2 - MiddleOnScreen(o.y + o.h / 2, d.h, sh)) <= kMiddleSlack;
        },
        5000);
    EXPECT_TRUE(over) << "the window " << d << " is not over the window " << o;
    EXPECT_TRUE(d.x >= 0 && d.y >= 0 && d.Right() <= sw && d.Bottom() <= sh)
        << "the window " << d << " is not wholly on the screen " << sw << "x" << sh;
}

display::XWin OnScreen::TopWindow() {
    const std::vector<display::XWin> mine = X().ClientsOf(int(::getpid()));
    return mine.empty() ? 0 : mine.front();
}

// The order matters: the click gives the page the focus, so that Next (Page Down) reaches it, and
// the double-click waits until page 2 shows.
display::XWin OnScreen::OpenLongTextEditor() {
    // The engine's code of the previous page's button: not greyed once
    // page 2 shows.
    constexpr int kPrevPageButton = 2;
    const display::XWin frame = FrameWindow();
    ClickItem("工事名");
    X().Key("Next");
    // Bit 1 of ChkBtn is the greyed state, so the wait ends once the previous-page button becomes
    // usable.
    if (!display::WaitUntil(
            [&] { return display::OnGui([] { return (Qelto().ChkBtn(kPrevPageButton) & 1) == 0; }); }, 5000))
        return 0;
    const QPoint work = OnPage(400, 400);
    X().MoveTo(work.x(), work.y());
    X().DoubleClick();
    // Requires both a new top window and a disabled main window, so that some other window coming
    // to the top is not taken for the editor.
    if (!display::WaitUntil([&] { return TopWindow() != frame && !FrameEnabled(); }, 5000)) return 0;
    return TopWindow();
}

namespace {
// The open document written as the engine writes it now.
std::string WrittenNow() {
    const std::string out = "C:\\OUT\\now.wqd";
    qrx::testing::MakeFolders("C:\\OUT");
    const int rc = display::OnGui([&] {
        std::vector<char> buf(out.begin(), out.end());
        // MakeFile takes a writable char pointer, so the path is copied into a 260-byte buffer;
        // the zeros added here also terminate the string.
        buf.resize(260, '\0');
        return Qelto().MakeFile(buf.data(), 1);
    });
    EXPECT_EQ(rc, 0) << "the document could not be written";
    // The same file is written on each call, so a result has to be read before the next call
    // replaces it.
    return qrx::ToLinuxPath(out);
}

}  // namespace

std::string PackageListing(const std::string& linuxFile) {
    // Error output is merged into the listing, so a failing wqdtool shows its message in the
    // returned text.
    const std::string cmd = "'" + std::string(QRX_BUILD_DIR) + "/bin/wqdtool' inspect '" + linuxFile + "' 2>&1";
    std::string text;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return text;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    ::pclose(p);
    return text;
}

namespace {

// A line counts once its newline is found: "a\nb\n" gives two lines, and text after the last
// newline is not returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}
}  // namespace

std::map<std::string, std::string> OnScreen::Values() { return PackageValues(WrittenNow()); }

std::vector<std::string> OnScreen::AttachedNow() { return AttachedFileNames(WrittenNow()); }

bool OnScreen::ValueComes(const char* item, const std::string& value) {
    // Each poll writes and lists the document afresh. An item missing from the listing reads as an
    // empty string, so waiting for "" also succeeds when the item is absent.
    return display::WaitUntil([&] { return Values()[item] == value; }, 10000);
}

void OnScreen::Rest(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int OnScreen::DoubleClickInterval() {
    return display::OnGui([] { return QApplication::doubleClickInterval(); });
}

int OnScreen::CloseRequestsTaken(display::XWin w) {
    return display::OnGui([&] {
        // The cast holds because Drive stores nothing but a CloseRequestCounter here; call this
        // from within Drive's steps, once the counter exists.
        auto* counter = static_cast<CloseRequestCounter*>(closeRequests_.get());
        const auto it = counter->taken.find(w);
        return it == counter->taken.end() ? 0 : it->second;
    });
}

void OnScreen::Post(int command) {
    display::OnGui([&] {
        if (frame_) qrx::PostCommand(frame_->Handle(), command);
    });
}

// Items go in with emplace, which keeps the first value of a name, while typed values are assigned
// and so replace it. If an item line gives 天候 as "晴" and the typed record gives "雨", the result is
// "雨".
std::map<std::string, std::string> PackageValues(const std::string& linuxFile) {
    std::map<std::string, std::string> values;
    // The document's items, then the values typed since it was made (its
    // text list record), which stand over them.
    static const std::regex item(R"re(^\s+item (.+?) = "(.*)"\s+\(flags)re");
    static const std::regex typed(R"re(^    (.+?) = "(.*)"$)re");
    bool inTyped = false;
    for (const std::string& line : Lines(PackageListing(linuxFile))) {
        // A line starting with @ opens a new record, so the flag is set or cleared there and holds
        // for the indented lines that follow.
        if (line.rfind('@', 0) == 0) inTyped = line.find("WQDID_ADTXT") != std::string::npos;
        std::smatch m;
        if (std::regex_search(line, m, item))
            values.emplace(m[1], m[2]);
        else if (inTyped && std::regex_search(line, m, typed))
            values[m[1]] = m[2];
    }
    return values;
}

std::vector<std::string> AttachedFileNames(const std::string& linuxFile) {
    // An attached file is a document record marked 0001, named on its next line.
    std::vector<std::string> names;
    static const std::regex name(R"re(^\s+name "(.*?)", title)re");
    bool attached = false;
    for (const std::string& line : Lines(PackageListing(linuxFile))) {
        std::smatch m;
        if (line.rfind('@', 0) == 0)
            attached = line.find("WQDID_DOC") != std::string::npos && line.find("attr 0001") != std::string::npos;
        else if (attached && std::regex_search(line, m, name)) {
            names.push_back(m[1]);
            // Cleared after the first match, so one record yields at most one name even if further
            // lines look alike.
            attached = false;
        }
    }
    return names;
}

std::pair<qrx::Hwnd, qrx::Hwnd> OnScreen::TopHolding(const char* cls) {
    for (qrx::Hwnd top : qrx::TopLevelWindows()) {
        if (qrx::WindowClassNameOf(top) == cls) return {top, top};
        std::vector<qrx::Hwnd> below = qrx::ChildWindows(top);
        // Walks the whole tree below a top-level window with an explicit stack, so a match is
        // found at any depth. The top window itself is tested first, and then both halves of the
        // pair are the same handle.
        while (!below.empty()) {
            const qrx::Hwnd h = below.back();
            below.pop_back();
            if (qrx::WindowClassNameOf(h) == cls) return {top, h};
            for (qrx::Hwnd c : qrx::ChildWindows(h)) below.push_back(c);
        }
    }
    return {0, 0};
}

QPoint OnScreen::DatabaseMarker(qrx::Hwnd list) {
    QPoint marker(-1, -1);
    display::WaitUntil(
        [&] {
            marker = display::OnGui([&] {
                QWidget* w = qrx::ClientWidgetOf(list);
                if (!w) return QPoint(-1, -1);
                const QImage shot = w->grab().toImage();
                // Scans row by row from the top, so the uppermost marker wins. The point returned
                // lies 3 pixels right of and below the first green pixel, inside the box rather
                // than on its corner: a hit at (20, 41) gives (23, 44) before mapping to the
                // screen.
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (shot.pixel(x, y) == qRgb(0, 255, 0)) return w->mapToGlobal(QPoint(x + 3, y + 3));
                return QPoint(-1, -1);
            });
            return marker.x() >= 0;
        },
        5000);
    return marker;
}
