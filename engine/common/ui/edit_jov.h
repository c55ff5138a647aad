#pragma once
// An edit control for grid cells and entry fields that hands the keys of
// moving between cells to its parent window and keeps multi-line text in
// the one-line display form (a line break is ┓).
#include "engine/common/ui/ed_win.h"
#include "platform/ui/controls.h"

struct EditJovKeyState {
    bool enterBreaks = false;     // option bit 0
    bool arrowsToParent = false;  // option bit 1
    bool caretAtStart = false;    // no selection, caret at offset 0
    bool caretAtEnd = false;      // no selection, caret after the last byte
};

// ToEdit, ToOwner (the parent), OwnerAndEdit, LineBreak or Drop.
EdKeyAction RouteEditJovKeyDown(unsigned key, const EditJovKeyState& s);
EdKeyAction RouteEditJovKeyUp(unsigned key);

class TEditJov : public qrx::EditControl {
public:
    enum : unsigned { kEnterBreaks = 1, kArrowsToParent = 2 };  // options
    enum : unsigned { kShiftHeld = 1, kCtrlHeld = 2 };          // key flags

    // The dialog template's edit of this id.
    TEditJov(qrx::Window* parent, int resourceId, int textLimit);
    // An edit made in code.
    TEditJov(qrx::Window* parent, int id, int x, int y, int w, int h, int textLimit, bool multiLine = false);
    ~TEditJov() override;

    unsigned Options() const { return options_; }
    void SetOptions(unsigned options) { options_ = options; }
    unsigned KeyFlags() const { return keyFlags_; }

    // Selects the byte range and scrolls the caret into view.
    bool SetSelection(int start, int end);

    void CmEditCut();
    void CmEditCopy();
    void CmEditPaste();

protected:
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnKillFocus(qrx::Hwnd gaining) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    void ForwardToParent();
    void PostLineBreak();
    bool SelectionOrAll(int& a, int& b, std::string& text);

    unsigned options_ = 0;
    unsigned keyFlags_ = 0;
};
