#pragma once
// Windows showing a document's description text: TextHelpWin edits (or
// shows) a text of the caller and reports back by command; TextHelpDlg
// only shows a description found for a document name.
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

// Commands posted to the window that opened the description window.
enum : int {
    kCmdDescriptionStored = 8105,  // the edited text was written back
    kCmdDescriptionClosed = 8106,  // the window has closed
};

// The multi-line edit of the description windows, with the edit commands
// of the tool bar (24321 undo, 24322 cut, 24323 copy, 24324 paste).
class TextHelpEdit : public qrx::EditControl {
public:
    TextHelpEdit(qrx::Window* parent, int id, bool readOnly);

protected:
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    bool HasSelection() const;
    bool readOnly_;
};

class TextHelpWin : public qrx::FrameWindow {
public:
    // caller: the window asking; the description window belongs to its
    // top-level window, which is disabled while it is open and hears
    // 8105 and 8106. text: read now, written on accept; it must stay valid
    // until 8106 has been posted.
    TextHelpWin(qrx::Hwnd caller, const char* docName, std::string* text, bool editable);
    ~TextHelpWin() override;

    bool IsEditable() const { return editable_; }
    bool IsAccepted() const { return accepted_; }
    TextHelpEdit* Edit() const { return edit_; }
    qrx::Hwnd Owner() const { return parent_; }

protected:
    void SetupWindow() override;
    bool CanClose() override { return true; }
    void OnDestroy() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    std::string docName_;
    std::string* text_;
    bool editable_;
    bool accepted_ = false;
    qrx::Hwnd parent_;
    TextHelpEdit* edit_ = nullptr;
};

class TextHelpDlg : public qrx::FrameWindow {
public:
    TextHelpDlg(qrx::Hwnd caller, const char* docName, const std::string& text);
    ~TextHelpDlg() override;

    TextHelpEdit* Edit() const { return edit_; }
    qrx::Hwnd Owner() const { return parent_; }

protected:
    void SetupWindow() override;
    bool CanClose() override { return true; }
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    std::string docName_;
    std::string text_;
    qrx::Hwnd parent_;
    TextHelpEdit* edit_ = nullptr;
};

// Opens a TextHelpWin and returns at once (0).
int ShowDocumentHelp(qrx::Hwnd caller, const char* docName, std::string* text, bool editable);
// Shows the description of a document in a TextHelpDlg, or says that
// there is none.
void ShowDocumentDescription(qrx::Hwnd caller, const char* docName);
// The description of a document: none is kept in this system, so the
// answer is true with an empty text.
bool FindDocumentDescription(const char* docName, std::string& text);
// The second half of ShowDocumentDescription, once the look-up answered.
void ShowFoundDescription(qrx::Hwnd caller, const char* docName, bool found, const std::string& text);
