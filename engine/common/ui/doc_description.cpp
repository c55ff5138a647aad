/*
 * Opens frame windows over the caller's top-level window that show a description text or let it be
 * edited. The constructors keep the arguments and prepare the frame; SetupWindow then builds the
 * edit, the tool bar and the status bar and disables the parent. On accept TextHelpWin writes the
 * text back and closes, and its OnDestroy reports to the parent by posted commands, while
 * TextHelpDlg reports nothing. A window that was created deletes itself when destroyed, so the
 * entry points delete it only when Create fails.
 */
#include "engine/common/ui/doc_description.h"

#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_fonts.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/resources.h"

using namespace qrx;

namespace {

constexpr int kEditId = 301;
constexpr int kToolBarId = 0xE800;
constexpr int kAccelerators = 1001;

// The size of both windows: eight tenths of the screen; each opens over
// the window it belongs to (its SetupWindow).
void SizeOnScreen(WindowAttributes& a) {
    // Multiplied before dividing, so the integer division loses little: a screen of 1920 by 1080
    // gives 1536 by 864.
    Size screen = ScreenSize();
    a.w = 8 * screen.cx / 10;
    a.h = 8 * screen.cy / 10;
}

void PrepareFrame(FrameWindow& w) {
    w.Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE;
    SizeOnScreen(w.Attr());
    w.SetAcceleratorTable(ModuleResources(kEngineResModule).Accelerators(kAccelerators));
    w.SetHintModule(kEngineResModule);
    // Whoever holds a pointer to the window must not use it once the window has closed.
    w.SetDeleteOnDestroy(true);
}

// A button showing the picture of that id, when the engine has one.
void AddButton(ToolBar* bar, int cmd, int picture) {
    // Without a picture the button is still added, so its command stays within reach.
    if (const ImageResource* img = ModuleResources(kEngineResModule).Bitmap(picture))
        bar->AddButtonWithImage(cmd, img->file);
    else
        bar->AddButton(cmd, -1);
}

// Commands of the tool bars that have no handler show as disabled buttons.
void DisableUnhandled(CommandEnabler& ce) {
    // This picture's id also serves as the command id of the buttons that show it, and no
    // OnCommand here answers it.
    if (ce.Id() == kPicLongEditAcceptOff) ce.Enable(false);
}

TextHelpEdit* MakeEdit(Window* frame, bool readOnly, const std::string& text) {
    auto* e = new TextHelpEdit(frame, kEditId, readOnly);
    e->SetText(text);
    return e;
}

}  // namespace

// ---- TextHelpEdit

TextHelpEdit::TextHelpEdit(Window* parent, int id, bool readOnly)
    : EditControl(parent, id, "", 0, 0, 0, 0, 0, true), readOnly_(readOnly) {
    // The first set of styles is taken away, the second added. Without horizontal scrolling long
    // lines wrap at the window's width.
    ModifyStyle(WS_BORDER | WS_HSCROLL | ES_AUTOHSCROLL, WS_VSCROLL | ES_AUTOVSCROLL | (readOnly ? ES_READONLY : 0));
}

bool TextHelpEdit::HasSelection() const {
    int a = 0, b = 0;
    GetSelection(a, b);
    return a != b;
}

bool TextHelpEdit::OnCommand(int id, unsigned notify, Hwnd ctl) {
    // A change refused because the edit is read-only still counts as handled, so the command does
    // not go on to the base class, which knows nothing of readOnly_.
    switch (id) {
        case kCmdEditUndo:
            if (!readOnly_) Undo();
            return true;
        case kCmdEditCut:
            if (!readOnly_) Cut();
            return true;
        case kCmdEditCopy:
            Copy();
            return true;
        case kCmdEditPaste:
            if (!readOnly_) Paste();
            return true;
        default:
            return EditControl::OnCommand(id, notify, ctl);
    }
}

void TextHelpEdit::OnCommandEnable(CommandEnabler& ce) {
    // Copy depends on the selection alone; the commands that change the text also need an edit
    // that is not read-only.
    switch (ce.Id()) {
        case kCmdEditUndo:
            ce.Enable(!readOnly_ && CanUndo());
            break;
        case kCmdEditCut:
            ce.Enable(!readOnly_ && HasSelection());
            break;
        case kCmdEditCopy:
            ce.Enable(HasSelection());
            break;
        case kCmdEditPaste:
            ce.Enable(!readOnly_ && IsClipboardFormatAvailable(CF_TEXT));
            break;
        default:
            break;
    }
}

// ---- TextHelpWin

TextHelpWin::TextHelpWin(Hwnd caller, const char* docName, std::string* text, bool editable)
    : FrameWindow(GetTopLevel(caller), "TextHelpWin"),
      docName_(docName ? docName : ""),
      text_(text),
      editable_(editable),
      parent_(GetTopLevel(caller)) {
    SetClassName("TextHelpWin");
    PrepareFrame(*this);
}

TextHelpWin::~TextHelpWin() = default;

void TextHelpWin::SetupWindow() {
    FrameWindow::SetupWindow();
    CenterDialog(Handle());
    // A null text opens an empty edit; the accept command checks the pointer again before it
    // writes.
    edit_ = MakeEdit(this, !editable_, text_ ? *text_ : std::string());
    SetClientWindow(edit_);
    // Together with the posted commands this makes the window act as a modal one, though
    // ShowDocumentHelp returns while it is still open.
    DisableWhileAlive(parent_);
    ApplyUiFont(edit_->Handle());
    std::string caption = std::string(GetItemEntryTitle()) + SJ(" : 書類説明 ");
    if (editable_) caption += SJ("編集");
    caption += "(" + docName_ + ")";
    SetText(caption);

    if (ToolBar* bar = AddToolBar(kToolBarId)) {
        AddButton(bar, kCmdLongEditHelp, kCmdLongEditHelp);
        bar->AddSeparator();
        AddButton(bar, kPicLongEditAcceptOff, kPicLongEditAcceptOff);
        bar->AddSeparator();
        // A read-only window gets the disabled button in the place of accept, so the buttons after
        // it keep their positions.
        if (editable_)
            AddButton(bar, kCmdLongEditAccept, kCmdLongEditAccept);
        else
            AddButton(bar, kPicLongEditAcceptOff, kPicLongEditAcceptOff);
        bar->AddSeparator();
        AddButton(bar, kCmdLongEditClose, kCmdLongEditClose);
        bar->AddSeparator();
        // The edit commands have picture ids of their own, unlike the buttons above, where one
        // number is both command and picture.
        AddButton(bar, kCmdEditCopy, kPicEditCopy);
        if (editable_) {
            AddButton(bar, kCmdEditCut, kPicEditCut);
            AddButton(bar, kCmdEditPaste, kPicEditPaste);
            AddButton(bar, kCmdEditUndo, kPicEditUndo);
        }
    }
    if (StatusBar* status = CreateStatusBar()) status->AddPane(3, 80);
    if (edit_->IsCreated()) edit_->SetFocus();
}

void TextHelpWin::OnDestroy() {
    // The parent is enabled again by now, on every way the window closes.
    if (accepted_) PostCommand(parent_, kCmdDescriptionStored);
    // Posted after the stored command, so the parent can take over the new text before it hears
    // that the window is gone. A window closed without accept posts this one alone.
    PostCommand(parent_, kCmdDescriptionClosed);
}

bool TextHelpWin::OnCommand(int id, unsigned, Hwnd) {
    switch (id) {
        case kCmdLongEditAccept:
            if (!editable_ || !edit_) return true;
            // Copied while the edit still exists. With a null text nothing is written, yet the
            // window counts as accepted and the stored command is posted.
            if (text_) *text_ = edit_->GetText();
            accepted_ = true;
            // Posted, so this handler has returned before the window begins to close.
            PostMessage(WM_CLOSE);
            return true;
        case kCmdLongEditClose:
            // Sent, so the window may be gone when the call returns; no member is touched after
            // it.
            SendMessage(WM_CLOSE);
            return true;
        case kCmdLongEditHelp:
            return true;
        default:
            return false;
    }
}

void TextHelpWin::OnCommandEnable(CommandEnabler& ce) {
    if (ce.Id() == kCmdLongEditAccept) ce.Enable(editable_);
    DisableUnhandled(ce);
}

// ---- TextHelpDlg

TextHelpDlg::TextHelpDlg(Hwnd caller, const char* docName, const std::string& text)
    : FrameWindow(GetTopLevel(caller), "TextHelpDlg"),
      docName_(docName ? docName : ""),
      text_(text),
      parent_(GetTopLevel(caller)) {
    // text_ is a copy, since the window outlives the call that opened it: ShowDocumentDescription
    // passes a local string.
    SetClassName("TextHelpDlg");
    PrepareFrame(*this);
}

TextHelpDlg::~TextHelpDlg() = default;

void TextHelpDlg::SetupWindow() {
    FrameWindow::SetupWindow();
    CenterDialog(Handle());
    edit_ = MakeEdit(this, true, text_);
    SetClientWindow(edit_);
    DisableWhileAlive(parent_);
    SetText(std::string(GetItemEntryTitle()) + SJ(" : 書類説明 (") + docName_ + ")");
    if (ToolBar* bar = AddToolBar(kToolBarId)) {
        AddButton(bar, kCmdLongEditHelp, kCmdLongEditHelp);
        AddButton(bar, kPicLongEditAcceptOff, kPicLongEditAcceptOff);
        AddButton(bar, kPicLongEditAcceptOff, kPicLongEditAcceptOff);
        AddButton(bar, kCmdLongEditClose, kCmdLongEditClose);
    }
    if (StatusBar* status = CreateStatusBar()) status->AddPane(3, 80);
}

bool TextHelpDlg::OnCommand(int id, unsigned, Hwnd) {
    switch (id) {
        case kCmdLongEditClose:
            SendMessage(WM_CLOSE);
            return true;
        case kCmdLongEditHelp:
            return true;
        default:
            return false;
    }
}

void TextHelpDlg::OnCommandEnable(CommandEnabler& ce) { DisableUnhandled(ce); }

// ---- entry points

int ShowDocumentHelp(Hwnd caller, const char* docName, std::string* text, bool editable) {
    auto* w = new TextHelpWin(caller, docName, text, editable);
    // Read now, because the parent is still needed after w has been deleted below.
    Hwnd parent = w->Owner();
    if (!w->Create()) {
        // No window: the caller still hears that it is over.
        delete w;
        // The caller keeps its text alive until this command comes, so a window that could not be
        // created has to post it as well. The stored command is left out, as nothing was written.
        PostCommand(parent, kCmdDescriptionClosed);
    }
    return 0;
}

bool FindDocumentDescription(const char*, std::string& text) {
    text.clear();
    return true;
}

void ShowFoundDescription(Hwnd caller, const char* docName, bool found, const std::string& text) {
    std::string name = docName ? docName : "";
    // The box depends on the look-up's answer, not on the text: an empty text that was found opens
    // an empty window.
    if (!found) {
        ShowMessageBox(0, SJ("書類：") + name + SJ("\n説明が見つかりませんでした。"), SJ("書類説明"), MB_OK);
        return;
    }
    auto* w = new TextHelpDlg(caller, name.c_str(), text);
    // No command is posted on failure, as this window promises its caller none.
    if (!w->Create()) delete w;
}

void ShowDocumentDescription(Hwnd caller, const char* docName) {
    std::string text;
    bool found = FindDocumentDescription(docName, text);
    ShowFoundDescription(caller, docName, found, text);
}
