#pragma once
// The in-place cell editor: an edit control laid over the cell being
// edited. It shows a value in display form (a line break is ┓), applies the
// item's input format, offers a preview of the item's choices, converts
// line breaks on the clipboard, and hands the keys it does not use and its
// commit signals to the window that owns it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/ui/edit_input.h"
#include "platform/ui/controls.h"

// Commands of the editor to its owner.
enum : int {
    kCmdCellEditorCommit = 8010,    // posted when the editor loses the focus
    kCmdCellEditorLongEdit = 8005,  // sent on a double click
};
// Edit commands of the engine's editors.
enum : int {
    kCmdEditUndo = 24321,
    kCmdEditCut = 24322,
    kCmdEditCopy = 24323,
    kCmdEditPaste = 24324,
    kCmdEditDelete = 24325,
    kCmdEditClear = 24326,
};

// What the editor does with a key, decided from its state alone.
enum class EdKeyAction {
    ToEdit,        // the edit control's own handling
    ToOwner,       // the owner's handling only
    OwnerAndEdit,  // the owner, then the edit control
    Drop,
    ClearAll,   // choice only: Backspace and Delete clear the value
    LineBreak,  // post ┓ to itself
    CommitChoice,
    EndChoice,
    EndChoiceToOwner,
    PrevChoice,
    NextChoice,
    EditThenEnter,  // the edit control, then an Enter key-down to the owner (when asked for)
};

struct EdKeyState {
    bool preview = false;  // a choice preview is shown
    bool choiceOnly = false;
    bool shift = false, ctrl = false;  // as the editor's key flags have them
    bool arrowsToOwner = false;        // Left and Right always go to the owner
    bool caretAtStart = false;         // no selection, caret at offset 0
    bool caretAtEnd = false;           // no selection, caret after the last byte
};

EdKeyAction RouteEdWinKeyDown(unsigned key, const EdKeyState& s);
EdKeyAction RouteEdWinKeyUp(unsigned key);

class TEdWin : public qrx::EditControl {
public:
    enum : unsigned { kOwnerEnterAfterChange = 1 };     // owner flags
    enum : unsigned { kShiftHeld = 1, kCtrlHeld = 2 };  // key flags
    enum : unsigned { kArrowsToOwner = 1 };             // arrow flags
    static constexpr int kMaxChoices = 100;

    // maxLength: the editor holds at most maxLength - 1 bytes (0: no limit).
    TEdWin(qrx::Window* parent, int maxLength, unsigned ownerFlags);
    ~TEdWin() override;

    void SetFormat(const char* format);
    bool HasFormat() const { return !format_.empty(); }
    std::string GetFormat() const { return format_; }
    int WidthMode() const { return fmt_.widthMode; }
    int MaxLength() const { return fmt_.maxLength; }
    bool ChoiceOnly() const { return fmt_.choiceOnly; }

    // Text in display form. Each ends a choice preview first.
    void SetText(std::string_view text);
    // Copies whole characters into out (size bytes with the NUL); answers
    // the bytes copied.
    int GetText(char* out, int size);
    std::string GetText();
    bool IsModified();

    void SetReadOnly(bool readOnly);
    bool SetSelection(int start, int end);
    // The text converted to the width mode, the caret at its end, marked modified.
    void SetConvertedText(std::string_view text);

    // Choices: stored-form texts separated by 0x02, ending at the NUL or at
    // a choice that begins with a blank.
    void BeginChoice(std::string_view choices);
    void EndChoice();
    void PrevChoice();
    void NextChoice();
    void CommitChoice();
    bool InChoice() const { return preview_; }
    int ChoiceCount() const { return int(choiceOffsets_.empty() ? 0 : choiceOffsets_.size() - 1); }
    int CurrentChoice() const { return current_; }

    void CmEditCut();
    void CmEditCopy();
    void CmEditPaste();
    void CeEditCut(qrx::CommandEnabler& ce);
    void CeEditCopy(qrx::CommandEnabler& ce);
    void CeEditPaste(qrx::CommandEnabler& ce);
    bool CanPaste() const;
    bool CanCutCopy() const;

    unsigned OwnerFlags() const { return ownerFlags_; }
    unsigned KeyFlags() const { return keyFlags_; }
    unsigned ArrowFlags() const { return arrowFlags_; }
    void SetArrowFlags(unsigned flags) { arrowFlags_ = flags; }

protected:
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnMouseWheel(unsigned keys, int delta, qrx::Point screen) override;
    void OnKillFocus(qrx::Hwnd gaining) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    void ForwardToOwner();
    void EnterToOwner(qrx::LParam keyData);
    void PostLineBreak(qrx::LParam keyData);
    void SelectCurrentChoice();
    std::string ChoiceText(int index) const;
    void LeavePreview();
    bool CaretAtStart() const;
    bool CaretAtEnd() const;
    bool ClipboardShortcut(unsigned key);

    unsigned ownerFlags_;
    unsigned keyFlags_ = 0;
    unsigned arrowFlags_ = 0;
    int ownerLimit_;
    bool userReadOnly_ = false;
    bool preview_ = false;
    bool savedModified_ = false;
    std::string savedText_;
    std::vector<std::string> choices_;  // display form
    std::vector<int> choiceOffsets_;    // count + 1 entries
    int current_ = -1;
    TypedByteFilter filter_;
    std::string format_;
    InputFormat fmt_;
};
