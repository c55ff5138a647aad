#pragma once
// The long-text editor: a framed, modeless window with a tool bar, a
// status bar and a multi-line edit, for values too long for the cell
// editor and for the site memo. Its owner stays disabled while it is open
// and hears the outcome by command: 8101 once a changed text was stored
// into the caller's value, 8102 when the window has closed.
#include <string>
#include <string_view>

#include "engine/common/ui/edit_input.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

enum : int {
    kCmdLongTextStored = 8101,
    kCmdLongTextClosed = 8102,
};
// Commands and pictures of the long-text editor's window.
enum : int {
    kCmdLongEditClose = 3000,
    kCmdLongEditAccept = 3010,
    kPicLongEditAcceptOff = 3020,  // the accept button of a read-only editor
    kCmdLongEditHelp = 3070,
    kCmdLongEditWrap = 3110,
    kPicEditCut = 3160,
    kPicEditCopy = 3170,
    kPicEditPaste = 3180,
    kPicEditUndo = 3190,
};
constexpr int kLongEditTextLimit = 4000;  // with the NUL: 3999 bytes of text
constexpr size_t kLongTextMaxBytes = 3999;

// "Norvel 項目記入画面"
const char* GetItemEntryTitle();

// Called when the document view's window goes; nothing to do.
void LongEditCleanupHook();

// Length of the text kept when it is cut to at most limit bytes: never half
// of a double-byte character, never a CR without its LF.
size_t LongTextCutLength(std::string_view text, size_t limit);

// Opens the editor on the caller's value (edit form, CR LF breaks) and
// returns at once. The value must stay valid until 8102 arrives. An empty
// or null item name edits the site memo.
// Answers the editor window, or 0 when it could not be made.
qrx::Hwnd OpenLongTextEditor(qrx::Hwnd owner, std::string* value, const char* itemName, bool readOnly, const char* format);

// The multi-line edit of the long-text editor: the width filter of the
// item's input format, the edit commands and a right-click menu.
class TEditCtrl : public qrx::EditControl {
public:
    // textLimit counts the NUL, as the system's limit did: textLimit - 1
    // bytes of text (0: no limit).
    TEditCtrl(qrx::Window* parent, int id, const char* text, int x, int y, int w, int h, int textLimit, bool multiLine,
              const char* module = nullptr);
    ~TEditCtrl() override;

    void SetFormat(const char* format);
    const std::string& Format() const { return format_; }
    int WidthMode() const { return fmt_.widthMode; }
    int MaxLength() const { return fmt_.maxLength; }

    void CmEditUndo();
    void CmEditCut();
    void CmEditCopy();
    void CmEditPaste();
    void CmEditDelete();
    void CmEditClear();

protected:
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    bool HasSelection() const;

    int ownerLimit_;
    TypedByteFilter filter_;
    std::string format_;
    InputFormat fmt_;
};

class TLongEdit : public qrx::FrameWindow {
public:
    TLongEdit(qrx::Hwnd owner, std::string* value, const char* itemName, bool readOnly, const char* format);
    ~TLongEdit() override;

    TEditCtrl* Edit() const { return edit_; }
    const std::string& Caption() const { return caption_; }
    bool WordWrap() const { return wordWrap_; }
    bool IsReadOnly() const { return readOnly_; }
    bool IsSiteMemo() const { return siteMemo_; }
    qrx::Hwnd Owner() const { return owner_; }

protected:
    void SetupWindow() override;
    void OnDestroy() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    TEditCtrl* MakeEdit(const std::string& text);
    void ApplyFormat();
    void BuildToolBar();
    void AddButton(qrx::ToolBar* bar, int cmd, int picture, bool toggle = false);
    void Accept();
    void ToggleWordWrap();

    std::string caption_;
    std::string* value_;
    bool wordWrap_ = true;
    bool modifiedBeforeRebuild_ = false;
    bool siteMemo_;
    bool readOnly_;
    std::string format_;
    qrx::Hwnd owner_;
    TEditCtrl* edit_ = nullptr;
};
