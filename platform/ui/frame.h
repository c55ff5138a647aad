#pragma once
// Decorated frames: a top-level window with a menu bar, tool bars along
// its edges, a status bar and a client window filling the rest.
//
// Commands from the menu, the accelerators and the tool bars go first to
// the window with the focus and up through its parents, then to the frame,
// then to the client; their enablers are asked the same way (tool bars at
// idle time, menus as they open, and each command as it arrives: a disabled
// one does not run). A command whose id is a bar's id shows
// or hides that bar. Hints come from the string resources of the frame's
// module: "status\ntooltip" (the text before the line break goes to the
// status bar, the rest is the tool tip).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace qrx {

class Menu;
class FrameWindow;
struct ToolBarPrivate;
struct StatusBarPrivate;

enum class BarEdge { Top, Bottom, Left, Right };

class ToolBar {
public:
    enum class Kind { Command, Toggle, Exclusive };
    ~ToolBar();
    int Id() const { return id_; }

    // Images of the buttons: one strip image file (Linux path) of images
    // side by side, or one file per button.
    bool SetImageStrip(std::string_view linuxFile, int imageW, int imageH);
    // A button showing image `image` of the strip (-1: none, the command's
    // tool tip or number is shown).
    void AddButton(int cmd, int image = -1, Kind kind = Kind::Command);
    void AddButtonWithImage(int cmd, std::string_view linuxFile, Kind kind = Kind::Command);
    void AddSeparator(int width = 0);
    // A control made as a child of the frame, placed on the bar.
    void AddWindow(Window* w);
    // Replaces image `image` of the strip with a picture file.
    bool ReplaceImage(int image, std::string_view linuxFile);
    void RemoveAll();
    int ButtonCount() const;  // buttons and separators
    bool HasButton(int cmd) const;
    void ShowButton(int cmd, bool show);

    void SetVertical(bool vertical);
    bool IsVertical() const;
    void Show(bool show);
    bool IsVisible() const;
    // Screen rectangle of a button (for pop-up menus under it).
    Rect ButtonRect(int cmd) const;
    // State as the enablers last set it.
    bool IsButtonEnabled(int cmd) const;
    bool IsButtonChecked(int cmd) const;
    // The button pressed as by a click.
    bool Press(int cmd);

private:
    friend class FrameWindow;
    ToolBar(FrameWindow* frame, int id);
    FrameWindow* frame_;
    int id_;
    std::unique_ptr<ToolBarPrivate> d_;
};

class StatusBar {
public:
    ~StatusBar();
    int Id() const { return id_; }
    // A pane after the text area, widthChars average characters wide.
    void AddPane(int id, int widthChars);
    int PaneCount() const;
    // The width a pane was added with, in characters; 0 for no such pane.
    int PaneWidthChars(int id) const;
    void SetPaneText(int id, std::string_view text);
    std::string PaneText(int id) const;
    // The text area at the left (hints show there while a menu item or a
    // button is under the pointer).
    void SetText(std::string_view text);
    std::string Text() const;
    void Show(bool show);
    bool IsVisible() const;

private:
    friend class FrameWindow;
    StatusBar(FrameWindow* frame, int id);
    FrameWindow* frame_;
    int id_;
    std::unique_ptr<StatusBarPrivate> d_;
};

class FrameWindow : public Window {
public:
    FrameWindow(Window* parent, std::string_view title, Window* client = nullptr);
    FrameWindow(Hwnd parent, std::string_view title, Window* client = nullptr);
    ~FrameWindow() override;

    // The client fills the frame's inside; it becomes a child of the frame.
    void SetClientWindow(Window* client);
    Window* ClientWindow() const { return client_; }

    void SetMenu(std::unique_ptr<Menu> menu);
    Menu* GetMenu() const { return menu_.get(); }
    void DrawMenuBar();

    // Module whose string resources give the hints.
    void SetHintModule(std::string_view module) { hintModule_ = std::string(module); }
    // Status text and tool tip of a command ("" when it has none).
    std::string StatusHintOf(int cmd) const;
    std::string ToolTipOf(int cmd) const;

    // The bars belong to the frame and go when its window is destroyed, on
    // every path; a bar pointer is not used after that.
    ToolBar* AddToolBar(int id, BarEdge edge = BarEdge::Top);
    // A tool bar from a module's tool bar resource (its images and buttons).
    ToolBar* LoadToolBar(int id, std::string_view module, const ResId& res, BarEdge edge = BarEdge::Top);
    ToolBar* FindToolBar(int id) const;
    void RemoveToolBar(int id);
    // Puts a bar at an edge again (vertical at the left and right).
    void MoveToolBar(int id, BarEdge edge);
    StatusBar* CreateStatusBar(int id = 59393);
    StatusBar* GetStatusBar() const { return status_.get(); }
    // Shows or hides the bar (tool bar or status bar) with this id.
    bool ShowBar(int id, bool show);
    bool IsBarVisible(int id) const;

    // Runs the enablers over the tool bar buttons (done at idle time).
    void UpdateCommandStates();
    void RouteCommandEnable(CommandEnabler& ce) override;
    // The command routed as from the menu (focus chain, frame, client).
    bool RouteCommand(int id);
    bool SetIcon(std::string_view module, const ResId& icon);

protected:
    LResult WindowProc(Msg& m) override;
    LResult DefWindowProc(Msg& m) override;
    void SetupWindow() override;

private:
    friend class ToolBar;
    friend class StatusBar;
    QWidget* MakeWidget(QWidget* parent) override;
    void ChildDestroyed(Window* child) override;
    void LayoutClient();

    Window* client_ = nullptr;
    std::unique_ptr<Menu> menu_;
    std::vector<std::unique_ptr<ToolBar>> bars_;
    std::unique_ptr<StatusBar> status_;
    std::string hintModule_;
};

}  // namespace qrx
