#pragma once
// The program's road on the screen: the fill-in sample opened by the host
// with the real program's call-backs, its window shown on the X server
// under the window manager; steps driven from a thread of their own (see
// gui_driver.h) with real X input (x_session.h).
#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "host/tests/road_fixture.h"
#include "platform/types.h"
#include "testing/display/gui_driver.h"
#include "testing/display/x_session.h"

class OnScreen : public HostRoadFixture {
protected:
    HostCallbackSet Callbacks() const override;
    void BeforeLoad() override;
    void TearDown() override;

    // Opens the fill-in sample on either road and shows its window, active.
    void Open(bool address);
    // The same for another document (a path or an address).
    void OpenDocument(const std::string& document, bool address);

    // ---- from the steps' thread ----
    // The steps of a test, then every dialog still up answered with Escape.
    void Drive(const std::function<void()>& steps);
    display::XSession& X() { return *x_; }
    // The program's main window and its client window on the server.
    display::XWin FrameWindow();
    bool FrameAlive();
    bool FrameEnabled();
    // A modal run of the program holds the main window.
    bool Held();
    // A point of the page (the view's client area) on the screen.
    QPoint OnPage(int x, int y);
    // Clicks an item of the fill-in sample's first page as a person does.
    void ClickItem(const char* name, bool twice = false);
    // The visible buttons of the main window's bars: their commands, tips
    // and centres on the screen.
    struct Button {
        int command = 0;
        std::string tip;
        QPoint centre;
    };
    std::vector<Button> Buttons();
    QPoint ButtonTipped(const char* tip);
    // From the step thread: a click on 更新, then the package the server
    // received, kept in the test's folder, once the program is through
    // with the update (the browser sent on); its path, or empty when
    // nothing arrived.
    std::string PressUpdateAndKeepSent();
    // The text of the tool tip shown now; empty when none.
    std::string ShownTip();
    // The entries of the pop-up menu shown now (waited for), as a person
    // sees them: text, whether enabled, centre on the screen; empty when
    // none shows.
    struct MenuEntry {
        std::string text;
        bool enabled = false;
        QPoint centre;
    };
    std::vector<MenuEntry> MenuShown();
    // Clicks the entry of the pop-up menu shown now that reads `text` (a
    // sub-menu's entry opens it).
    void ChooseFromMenu(const std::string& text);
    // The top-most client window of this process; 0 for none.
    display::XWin TopWindow();
    // The fill-in sample's long-text editor as a person opens it: page 2
    // turned to from 工事名, its 作業内容 double-clicked; the editor's
    // window, 0 when it did not open.
    display::XWin OpenLongTextEditor();
    // On the program's thread: the top-level window of the program holding
    // a window of the class, and that window; 0s when none is open.
    static std::pair<qrx::Hwnd, qrx::Hwnd> TopHolding(const char* cls);
    // The item entry screen's first "D" marker (a database item's green
    // box) in its list window, as a point on the screen to click; waited
    // for, (-1, -1) when none shows.
    QPoint DatabaseMarker(qrx::Hwnd list);
    // Every value of the open document as the engine would write it now
    // (taken with no dialog up).
    std::map<std::string, std::string> Values();
    // Waits until the item holds the value (what was typed may still be on
    // its way through the X server); true when it did.
    bool ValueComes(const char* item, const std::string& value);
    // The names of the open document's attached files, as it would be written now.
    std::vector<std::string> AttachedNow();
    // Waits for the window system and the program to settle.
    static void Rest(int ms);
    // The toolkit's double-click interval, asked on the program's thread.
    static int DoubleClickInterval();
    // Posts a command of the main window's, as its menu item sends it.
    void Post(int command);
    // How many close requests from the window manager (WM_DELETE_WINDOW) a
    // window of the program has taken: one counted has been handled by the
    // time a later call on the program's thread runs.
    int CloseRequestsTaken(display::XWin w);

private:
    std::unique_ptr<display::XSession> x_;
    std::unique_ptr<QAbstractNativeEventFilter> closeRequests_;
};

// A window of the program's, once the window manager has framed it,
// stands over its owner, its middle on the owner's as far as the screen
// lets it, and wholly on the screen.
void ExpectOpenedOver(display::XSession& x, display::XWin window, display::XWin owner);

// A written package as `wqdtool inspect` lists it.
std::string PackageListing(const std::string& linuxFile);
// Values of a written package as wqdtool lists them: item name to value.
std::map<std::string, std::string> PackageValues(const std::string& linuxFile);
// The names of the files attached to a written package, in order.
std::vector<std::string> AttachedFileNames(const std::string& linuxFile);
