/*
 * Edits a long text in a frame window of its own while the owner window is disabled.
 * OpenLongTextEditor creates the frame, whose client is an edit control that filters typed and
 * pasted text by an input format. Accept writes the text through the caller's pointer and tells
 * the owner it was stored; destroying the window tells the owner it closed, whether or not
 * anything was stored. The string behind the pointer must therefore live as long as the window.
 */
#include "engine/common/ui/long_edit.h"

#include <cstdio>
#include <memory>

#include "engine/common/env/applog.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"

using namespace qrx;

namespace {
constexpr int kEditId = 301;
constexpr int kToolBarId = 0xE800;
constexpr int kStatusTextPane = 3;
constexpr int kStatusTextPaneWidth = 80;  // characters
}  // namespace

const char* GetItemEntryTitle() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string title = SJ("Norvel 項目記入画面");
    return title.c_str();
}

void LongEditCleanupHook() {}

size_t LongTextCutLength(std::string_view text, size_t limit) {
    size_t n = SafeCutLength(text, limit);
    // A line break is kept whole or not at all.
    if (n > 0 && n < text.size() && text[n - 1] == '\r' && text[n] == '\n') --n;
    return n;
}

Hwnd OpenLongTextEditor(Hwnd owner, std::string* value, const char* itemName, bool readOnly, const char* format) {
    auto* w = new TLongEdit(owner, value, itemName, readOnly, format);
    // Once created, the window deletes itself when destroyed, so the object is deleted here only
    // if creation failed.
    if (w->Create()) return w->Handle();
    delete w;
    // The owner waits for this to take its value back and enable itself.
    if (IsWindow(owner)) SendCommand(owner, kCmdLongTextClosed);
    return 0;
}

// ---- TEditCtrl ----

TEditCtrl::TEditCtrl(Window* parent, int id, const char* text, int x, int y, int w, int h, int textLimit,
                     bool multiLine, const char*)
    : EditControl(parent, id, text ? text : "", x, y, w, h, textLimit > 1 ? textLimit - 1 : 0, multiLine),
      ownerLimit_(textLimit > 1 ? textLimit - 1 : 0) {
    SetClassName("TEditCtrl");
}

TEditCtrl::~TEditCtrl() = default;

// A null format clears the old one. The parsed width mode governs typed characters in OnChar and
// pasted text in CmEditPaste.
void TEditCtrl::SetFormat(const char* format) {
    format_ = format ? format : "";
    fmt_ = ParseInputFormat(format_);
    // The editor's own limit stays the ceiling: the value takes no more.
    SetLimit(EffectiveLimit(ownerLimit_, fmt_.maxLength));
}

bool TEditCtrl::HasSelection() const {
    int a = 0, b = 0;
    GetSelection(a, b);
    return a != b;
}

void TEditCtrl::OnChar(unsigned ch, unsigned, unsigned flags) {
    // Control characters are looked for only between characters; a byte that completes a
    // double-byte character goes straight to the filter. Tab is dropped, while backspace, line
    // breaks and Escape pass unfiltered.
    if (!filter_.MidCharacter()) {
        if (ch == '\t') return;
        if (ch == 0x08 || ch == '\n' || ch == '\r' || ch == 0x1B) {
            DefaultProcessing();
            return;
        }
    }
    if (filter_.Filter(static_cast<unsigned char>(ch), flags, fmt_.widthMode) != TypedByteFilter::kDrop)
        DefaultProcessing();
}

void TEditCtrl::OnKeyDown(unsigned key, unsigned, unsigned) {
    // The toolkit's own paste keys would pass by the width filter.
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl+V and Shift+Insert end here without default processing, or the text would be inserted a
    // second time, unconverted.
    if ((ctrl && !shift && key == 'V') || (shift && !ctrl && key == VK_INSERT)) {
        CmEditPaste();
        return;
    }
    DefaultProcessing();
}

void TEditCtrl::OnRButtonDown(unsigned keys, Point p) {
    if (GetRClickPopupMenu() != 1) return;
    // The handles are fetched before the menu runs, because a menu command may destroy this
    // window. After that only the local copies are used, and the parent gets the click only if the
    // window still exists, in the parent's own coordinates.
    Hwnd self = Handle();
    Hwnd parent = ParentHandle();
    if (std::unique_ptr<Menu> menu = Menu::Load(kEngineResModule, "EDIT_POPUP")) {
        Point screen = ClientToScreen(p);
        TrackPopupMenu(*menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, self);
    }
    if (!IsWindow(self)) return;
    Point q = MapWindowPoint(self, parent, p);
    qrx::SendMessage(parent, WM_RBUTTONDOWN, keys, MakeLParam(q.x, q.y));
}

void TEditCtrl::CmEditUndo() { Undo(); }
void TEditCtrl::CmEditCut() { Cut(); }
void TEditCtrl::CmEditCopy() { Copy(); }

void TEditCtrl::CmEditPaste() {
    if (IsReadOnly()) return;
    std::string clip;
    if (!ClipboardGetText(clip) || clip.empty()) return;
    // Pasted text is made to fit the width mode as entered values are;
    // its line breaks stay.
    ReplaceSelection(ConvertPastedText(clip, fmt_.widthMode));
    // TLongEdit::Accept stores nothing for an unmodified text, so the paste has to be marked as a
    // change.
    SetModified(true);
}

void TEditCtrl::CmEditDelete() { Clear(); }

void TEditCtrl::CmEditClear() {
    if (IsReadOnly()) return;
    // Clear removes just the selection, so the whole text is selected first.
    EditControl::SetSelection(0, -1);
    Clear();
}

bool TEditCtrl::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case kCmdEditUndo:
            CmEditUndo();
            return true;
        case kCmdEditCut:
            CmEditCut();
            return true;
        case kCmdEditCopy:
            CmEditCopy();
            return true;
        case kCmdEditPaste:
            CmEditPaste();
            return true;
        case kCmdEditDelete:
            CmEditDelete();
            return true;
        case kCmdEditClear:
            CmEditClear();
            return true;
        default:
            return EditControl::OnCommand(id, notify, ctl);
    }
}

void TEditCtrl::OnCommandEnable(CommandEnabler& ce) {
    bool writable = !IsReadOnly();
    switch (ce.Id()) {
        case kCmdEditUndo:
            ce.Enable(writable && CanUndo());
            break;
        case kCmdEditCut:
        case kCmdEditDelete:
            ce.Enable(writable && HasSelection());
            break;
        case kCmdEditCopy:
            // Copying needs no writable text, so it stays available in a read-only editor.
            ce.Enable(HasSelection());
            break;
        case kCmdEditPaste:
            ce.Enable(writable && IsClipboardFormatAvailable(CF_TEXT));
            break;
        case kCmdEditClear:
            ce.Enable(writable && !Window::GetText().empty());
            break;
        default:
            break;
    }
}

// ---- TLongEdit ----

TLongEdit::TLongEdit(Hwnd owner, std::string* value, const char* itemName, bool readOnly, const char* format)
    : FrameWindow(owner, "LONG EDIT"),
      value_(value),
      siteMemo_(!itemName || !*itemName),
      readOnly_(readOnly),
      format_(format ? format : ""),
      owner_(owner) {
    SetClassName("TLongEdit");
    Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE;
    caption_ = GetItemEntryTitle();
    caption_ += " : ";
    if (siteMemo_) {
        caption_ += SJ("現場メモ");
    } else {
        caption_ += SJ("複数行の文章編集 (");
        caption_ += itemName;
        caption_ += ")";
    }
    // Six tenths of the screen for the site memo, eight for an item; the
    // window opens over its owner (SetupWindow).
    Size screen = ScreenSize();
    WindowAttributes& a = Attr();
    const int tenths = siteMemo_ ? 6 : 8;
    // Multiplied before dividing, to keep the fraction: a screen 1920 wide gives 1152 for the memo
    // and 1536 for an item.
    a.w = tenths * screen.cx / 10;
    a.h = tenths * screen.cy / 10;
    SetAcceleratorTable(ModuleResources(kEngineResModule).Accelerators(1003));
    SetHintModule(kEngineResModule);
    SetDeleteOnDestroy(true);
    WriteOpeLog(caption_.c_str());
}

TLongEdit::~TLongEdit() = default;

TEditCtrl* TLongEdit::MakeEdit(const std::string& text) {
    auto* e = new TEditCtrl(this, kEditId, text.c_str(), 0, 0, 0, 0, kLongEditTextLimit, true);
    std::uint32_t add = WS_VSCROLL | ES_AUTOVSCROLL | (readOnly_ ? ES_READONLY : 0);
    // Word wrap: no horizontal scrolling at all.
    if (!wordWrap_) add |= WS_HSCROLL | ES_AUTOHSCROLL;
    // The first argument lists the styles to remove, the second those to add. Horizontal scrolling
    // is thus taken away first and comes back only when word wrap is off.
    e->ModifyStyle(WS_BORDER | WS_HSCROLL | ES_AUTOHSCROLL, add);
    return e;
}

void TLongEdit::ApplyFormat() {
    // A format shorter than two characters is no format.
    if (edit_ && format_.size() >= 2) edit_->SetFormat(format_.c_str());
}

void TLongEdit::AddButton(ToolBar* bar, int cmd, int picture, bool toggle) {
    ToolBar::Kind kind = toggle ? ToolBar::Kind::Toggle : ToolBar::Kind::Command;
    // A picture the resources don't have still gives a working button, added with image index -1.
    if (const ImageResource* img = ModuleResources(kEngineResModule).Bitmap(picture))
        bar->AddButtonWithImage(cmd, img->file, kind);
    else
        bar->AddButton(cmd, -1, kind);
}

void TLongEdit::BuildToolBar() {
    ToolBar* bar = AddToolBar(kToolBarId);
    if (!bar) return;
    // A read-only editor's accept button has no command.
    if (readOnly_)
        AddButton(bar, kPicLongEditAcceptOff, kPicLongEditAcceptOff);
    else
        AddButton(bar, kCmdLongEditAccept, kCmdLongEditAccept);
    bar->AddSeparator();
    AddButton(bar, kCmdLongEditClose, kCmdLongEditClose);
    bar->AddSeparator();
    if (!readOnly_) {
        AddButton(bar, kCmdEditCopy, kPicEditCopy);
        AddButton(bar, kCmdEditCut, kPicEditCut);
        AddButton(bar, kCmdEditPaste, kPicEditPaste);
        AddButton(bar, kCmdEditUndo, kPicEditUndo);
        bar->AddSeparator();
    }
    AddButton(bar, kCmdLongEditWrap, kCmdLongEditWrap, true);
}

void TLongEdit::SetupWindow() {
    FrameWindow::SetupWindow();
    CenterDialog(Handle());
    SetText(caption_);
    // The edit must exist before the font and format are applied to it. A null value opens an
    // empty editor.
    edit_ = MakeEdit(value_ ? *value_ : std::string());
    SetClientWindow(edit_);
    DisableWhileAlive(owner_);
    ApplyUiFont(edit_->Handle());
    ApplyFormat();
    BuildToolBar();
    // One text pane beside the hints, as the item-entry frames have.
    if (StatusBar* status = CreateStatusBar()) status->AddPane(kStatusTextPane, kStatusTextPaneWidth);
    if (edit_->IsCreated()) edit_->SetFocus();
}

void TLongEdit::OnDestroy() {
    // The owner is enabled again by now, on every way the window closes.
    if (IsWindow(owner_)) SendCommand(owner_, kCmdLongTextClosed);
}

bool TLongEdit::OnCommand(int id, unsigned, Hwnd) {
    switch (id) {
        case IDOK:
        case kCmdLongEditAccept:
            Accept();
            return true;
        case kCmdLongEditClose:
            // Closing this way stores nothing and asks nothing, even if the text was changed.
            SendMessage(WM_CLOSE);
            return true;
        case kCmdLongEditWrap:
            ToggleWordWrap();
            return true;
        case IDHELP:
        case kCmdLongEditHelp:
            return true;
        default:
            // Commands not listed are left unhandled here, among them the edit commands that
            // TEditCtrl carries out.
            return false;
    }
}

void TLongEdit::OnCommandEnable(CommandEnabler& ce) {
    if (ce.Id() == kCmdLongEditWrap) ce.SetCheck(wordWrap_ ? BST_CHECKED : BST_UNCHECKED);
}

void TLongEdit::Accept() {
    if (!edit_) return;
    // An unchanged text closes the editor without the stored message. The window may be destroyed,
    // and this object with it, inside SendMessage, so nothing of it is used afterwards.
    if (!edit_->IsModified() && !modifiedBeforeRebuild_) {
        SendMessage(WM_CLOSE);
        return;
    }
    // The text as typed: soft line wraps are no line breaks of the value.
    std::string text = edit_->GetText();
    if (text.size() > kLongTextMaxBytes) {
        char msg[256];
        std::snprintf(msg, sizeof msg,
                      SJ("文章が %zu バイトあり、%zu バイトを超えています。\n"
                         "超えた部分を切り捨てて実行しますか？\n"
                         "（キャンセルで編集に戻ります）")
                          .c_str(),
                      text.size(), kLongTextMaxBytes);
        if (AppMessageBox(Handle(), msg, SJ("複数行の文章編集").c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return;
        // Only the local copy is shortened. On Cancel the method has already returned, and the
        // editor still holds the full text.
        text.resize(LongTextCutLength(text, kLongTextMaxBytes));
    }
    if (value_) *value_ = text;
    // The close is posted, not sent, so this window still exists while the owner is told of the
    // new value, which is already in place by then. The closed message follows from OnDestroy.
    PostMessage(WM_CLOSE);
    if (IsWindow(owner_)) SendCommand(owner_, kCmdLongTextStored);
}

void TLongEdit::ToggleWordWrap() {
    if (!edit_) return;
    wordWrap_ = !wordWrap_;
    // The rebuilt edit doesn't know of earlier typing, so the change is remembered here for
    // Accept. It must be read before the old edit is deleted.
    if (edit_->IsModified()) modifiedBeforeRebuild_ = true;
    std::string text = edit_->GetText();
    TEditCtrl* old = edit_;
    // A standard edit control can't switch its automatic horizontal scrolling after creation, so
    // wrapping is changed by building a new edit with the same text. The undo history of the old
    // one is lost.
    edit_ = MakeEdit(text);
    SetClientWindow(edit_);
    // Deleted only after the frame has its new client window, so that the frame isn't left with a
    // deleted one.
    delete old;
    // Format and font belong to the control, so the new edit needs both again.
    ApplyFormat();
    ApplyUiFont(edit_->Handle());
    if (edit_->IsCreated()) edit_->SetFocus();
}
