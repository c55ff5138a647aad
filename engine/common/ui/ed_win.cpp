/*
 * Edits one value inside an owner window and settles for each key whether the editor, the owner or
 * neither gets it. The two Route functions choose an action from the key and a snapshot of the
 * state; OnKeyDown and OnKeyUp carry it out. A choice preview puts a row of choices in place of
 * the window's text and keeps the value in savedText_, so reading or setting the value ends the
 * preview first. Messages sent to the owner may destroy the editor, which is why handlers check
 * the window before going on.
 */
#include "engine/common/ui/ed_win.h"

#include <cstring>
#include <memory>

#include "engine/common/env/applog.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/text/linebreaks.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"

using namespace qrx;

namespace {

// Key data of an Enter key-down made by the editor itself.
constexpr LParam kEnterKeyData = 0x001C0001;
constexpr LParam kEnterUpKeyData = LParam(0xC01C0001u);
// Two bytes in CP932, the 2 that the choice offsets add and SelectCurrentChoice takes off again.
const char* const kFullWidthBlank = "\x81\x40";

}  // namespace

// Has no side effects, so the whole key table can be checked without a window. The preview is
// tested first for most keys, because there they move in the row of choices or leave it.
EdKeyAction RouteEdWinKeyDown(unsigned key, const EdKeyState& s) {
    switch (key) {
        case VK_BACK:
        case VK_DELETE:
            // A choice-only value cannot be shortened by a character, so it is emptied as a whole.
            // In a preview the key goes to the edit, which is read-only then.
            if (!s.preview && s.choiceOnly) return EdKeyAction::ClearAll;
            return EdKeyAction::ToEdit;
        case VK_TAB:
            return EdKeyAction::ToOwner;
        case VK_RETURN:
            if (s.preview) return EdKeyAction::CommitChoice;
            if (s.shift) return s.choiceOnly ? EdKeyAction::Drop : EdKeyAction::LineBreak;
            return EdKeyAction::ToOwner;
        case VK_SHIFT:
        case VK_CONTROL:
            return EdKeyAction::OwnerAndEdit;
        case VK_ESCAPE:
            return s.preview ? EdKeyAction::EndChoice : EdKeyAction::ToOwner;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            return s.preview ? EdKeyAction::EndChoiceToOwner : EdKeyAction::ToOwner;
        case VK_LEFT:
            if (s.preview) return EdKeyAction::PrevChoice;
            // Left leaves the cell only from the text's edge: with the caret at 0 the owner gets
            // the key, with the caret at 3 the edit moves it.
            return (s.ctrl || s.arrowsToOwner || s.caretAtStart) ? EdKeyAction::ToOwner : EdKeyAction::ToEdit;
        case VK_RIGHT:
            if (s.preview) return EdKeyAction::NextChoice;
            return (s.ctrl || s.arrowsToOwner || s.caretAtEnd) ? EdKeyAction::ToOwner : EdKeyAction::ToEdit;
        default:
            return (s.preview || s.choiceOnly) ? EdKeyAction::Drop : EdKeyAction::ToEdit;
    }
}

EdKeyAction RouteEdWinKeyUp(unsigned key) {
    switch (key) {
        case VK_TAB:
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            return EdKeyAction::ToOwner;
        case VK_RETURN:
            return EdKeyAction::Drop;
        case VK_DELETE:
            // Delete makes no character message, so its change is reported to the owner from the
            // key-up; Backspace is reported from OnChar.
            return EdKeyAction::EditThenEnter;
        default:
            return EdKeyAction::OwnerAndEdit;
    }
}

TEdWin::TEdWin(Window* parent, int maxLength, unsigned ownerFlags)
    : EditControl(parent, 0, "", 0, 0, 0, 0, 0, true),
      ownerFlags_(ownerFlags),
      ownerLimit_(maxLength > 1 ? maxLength - 1 : 0) {
    SetClassName("TEdWin");
    // A one-line look: no border, no scroll bars.
    ModifyStyle(WS_BORDER | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL, ES_MULTILINE);
    // maxLength counts the closing NUL: 21 allows 20 bytes of text.
    SetLimit(ownerLimit_);
    SetAcceleratorTable(ModuleResources(kEngineResModule).Accelerators(1512));
}

TEdWin::~TEdWin() = default;

void TEdWin::SetFormat(const char* format) {
    format_ = format ? format : "";
    fmt_ = ParseInputFormat(format_);
    // The owner's limit stays the ceiling: its buffer takes no more.
    SetLimit(EffectiveLimit(ownerLimit_, fmt_.maxLength));
}

void TEdWin::SetText(std::string_view text) {
    // Ended first, or a later EndChoice would put the old saved value over the new text. The
    // filter is reset so that a half-typed character does not join the new text.
    EndChoice();
    filter_.Reset();
    Window::SetText(text);
}

int TEdWin::GetText(char* out, int size) {
    if (!out || size <= 0) return 0;
    std::string t = GetText();
    // With size 4 and two double-byte characters, 3 bytes are free, the cut falls back to 2, and
    // one whole character and the NUL are written. A null buffer or a size of 0 or less writes
    // nothing.
    size_t n = SafeCutLength(t, size_t(size) - 1);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
    return int(n);
}

std::string TEdWin::GetText() {
    // The window holds the row of choices during a preview, so the value has to be put back before
    // it is read.
    EndChoice();
    return Window::GetText();
}

bool TEdWin::IsModified() {
    EndChoice();
    return EditControl::IsModified();
}

void TEdWin::SetReadOnly(bool readOnly) {
    userReadOnly_ = readOnly;
    // During a preview the setting is just remembered, as the preview needs the lock; LeavePreview
    // applies it.
    if (!preview_) EditControl::SetReadOnly(readOnly);
}

bool TEdWin::SetSelection(int start, int end) {
    if (!IsCreated()) return false;
    EditControl::SetSelection(start, end);
    ScrollCaret();
    return true;
}

// Replaces the whole text and does not end a preview itself; CommitChoice has left the preview
// before it calls this.
void TEdWin::SetConvertedText(std::string_view text) {
    std::string t = ConvertPastedText(text, fmt_.widthMode);
    Window::SetText(t);
    EditControl::SetSelection(int(t.size()), int(t.size()));
    ScrollCaret();
    SetModified(true);
}

// ---- choice preview ----

void TEdWin::BeginChoice(std::string_view choices) {
    // A second start would save the row of choices as if it were the value.
    if (preview_) return;
    std::vector<std::string> list;
    size_t i = 0;
    while (i < choices.size() && choices[i] != '\0' && choices[i] != ' ' && int(list.size()) < kMaxChoices) {
        size_t j = i;
        while (j < choices.size() && choices[j] != '\x02' && choices[j] != '\0') ++j;
        list.push_back(UnpackLineBreaksStr(choices.substr(i, j - i), 0));
        i = j;
        if (i < choices.size() && choices[i] == '\x02') ++i;
    }
    // Nothing has been changed up to here, so an empty list leaves the editor as it was.
    if (list.empty()) return;
    // Text and modified state are read before the row of choices goes in; EndChoice restores both.
    savedText_ = Window::GetText();
    savedModified_ = EditControl::IsModified();
    std::string preview;
    choiceOffsets_.assign(1, 0);
    current_ = -1;
    for (size_t k = 0; k < list.size(); ++k) {
        preview += list[k];
        preview += kFullWidthBlank;
        // Each entry is the start of a choice, with one more entry for the end of the row: "AB"
        // and "C" give 0, 4 and 7. The first choice is then selected from 0 to 4 - 2 = 2, without
        // its blank.
        choiceOffsets_.push_back(choiceOffsets_.back() + int(list[k].size()) + 2);
        if (current_ < 0 && list[k] == savedText_) current_ = int(k);
    }
    choices_ = std::move(list);
    // A value that is not among the choices starts at the first one.
    if (current_ < 0) current_ = 0;
    SetCaretVisible(false);
    Window::SetCursor(IDC_ARROW);
    Window::SetText(preview);
    // The preview is shown, not edited.
    EditControl::SetReadOnly(true);
    preview_ = true;
    SelectCurrentChoice();
}

void TEdWin::SelectCurrentChoice() {
    if (current_ < 0 || current_ >= ChoiceCount()) return;
    EditControl::SetSelection(choiceOffsets_[size_t(current_)], choiceOffsets_[size_t(current_) + 1] - 2);
    ScrollCaret();
}

std::string TEdWin::ChoiceText(int index) const {
    return index >= 0 && index < int(choices_.size()) ? choices_[size_t(index)] : std::string();
}

// Gives back the look and the user's own read-only setting but leaves the text alone, which is
// still the row of choices. The caller has to set it afterwards: EndChoice the saved value,
// CommitChoice the choice.
void TEdWin::LeavePreview() {
    preview_ = false;
    EditControl::SetReadOnly(userReadOnly_);
    SetCaretVisible(true);
    Window::SetCursor(IDC_IBEAM);
    Invalidate();
}

void TEdWin::EndChoice() {
    if (!preview_) return;
    LeavePreview();
    Window::SetText(savedText_);
    // The value's modified state is the one it had before the preview.
    SetModified(savedModified_);
    savedText_.clear();
    choices_.clear();
}

void TEdWin::PrevChoice() {
    // The row does not wrap: at the first choice this does nothing, as NextChoice does nothing at
    // the last.
    if (!preview_ || current_ <= 0) return;
    EditControl::SetSelection(choiceOffsets_[size_t(current_)], choiceOffsets_[size_t(current_)]);
    --current_;
    SelectCurrentChoice();
}

void TEdWin::NextChoice() {
    if (!preview_ || current_ + 1 >= ChoiceCount()) return;
    EditControl::SetSelection(choiceOffsets_[size_t(current_)], choiceOffsets_[size_t(current_)]);
    ++current_;
    SelectCurrentChoice();
}

void TEdWin::CommitChoice() {
    if (!preview_) return;
    // Taken before choices_ is cleared below, since ChoiceText reads from it.
    std::string choice = ChoiceText(current_);
    std::string saved = std::move(savedText_);
    savedText_.clear();
    choices_.clear();
    LeavePreview();
    // With "A" saved and "B" chosen, Shift gives "AB", with no separator and no width conversion;
    // without Shift, "B" replaces the value in converted form.
    if (keyFlags_ & kShiftHeld) {
        // Shift adds the choice to the value.
        std::string t = saved + choice;
        Window::SetText(t);
        EditControl::SetSelection(int(t.size()), int(t.size()));
        ScrollCaret();
        SetModified(true);
    } else {
        SetConvertedText(choice);
    }
}

// ---- clipboard ----

bool TEdWin::CanPaste() const { return IsClipboardFormatAvailable(CF_TEXT); }

bool TEdWin::CanCutCopy() const {
    int a = 0, b = 0;
    GetSelection(a, b);
    // Without a selection cut and copy take the whole text, so any text at all is enough.
    return a != b || !Window::GetText().empty();
}

void TEdWin::CmEditCut() {
    WriteOpeLog("TEdWin::CmEditCut");
    // A choice-only value is chosen, never typed or cut.
    if (preview_ || fmt_.choiceOnly || IsReadOnly()) return;
    int a = 0, b = 0;
    GetSelection(a, b);
    std::string text = Window::GetText();
    if (a == b) {
        a = 0;
        b = int(text.size());
        EditControl::SetSelection(0, -1);
    }
    // An empty text ends here, so the clipboard keeps what it had.
    if (a >= b) return;
    // The text leaves the editor only once the clipboard holds it.
    if (!ClipboardSetText(DisplayToEditBreaks(std::string_view(text).substr(size_t(a), size_t(b - a))))) return;
    ReplaceSelection("");
    // Comes last, as the owner may act on the Enter at once and take the editor away.
    EnterToOwner(kEnterKeyData);
}

void TEdWin::CmEditCopy() {
    WriteOpeLog("TEdWin::CmEditCopy");
    int a = 0, b = 0;
    GetSelection(a, b);
    std::string text = Window::GetText();
    // The range is widened in the variables alone, so copying does not move the user's caret or
    // selection, as cutting does.
    if (a == b) {
        a = 0;
        b = int(text.size());
    }
    if (a >= b) return;
    ClipboardSetText(DisplayToEditBreaks(std::string_view(text).substr(size_t(a), size_t(b - a))));
}

void TEdWin::CmEditPaste() {
    WriteOpeLog("TEdWin::CmEditPaste");
    if (preview_ || fmt_.choiceOnly || IsReadOnly()) return;
    std::string clip;
    if (!ClipboardGetText(clip) || clip.empty()) return;
    // Pasted text takes the value's form and width as typed and chosen text do.
    std::string text = ConvertPastedText(EditToDisplayBreaks(clip), fmt_.widthMode);
    ReplaceSelection(text);
    SetModified(true);
    EnterToOwner(kEnterKeyData);
}

// A read-only editor (a locked item, a document that takes no edits)
// copies, and neither cuts nor pastes.
void TEdWin::CeEditCut(CommandEnabler& ce) { ce.Enable(!userReadOnly_ && !fmt_.choiceOnly && CanCutCopy()); }
void TEdWin::CeEditCopy(CommandEnabler& ce) { ce.Enable(CanCutCopy()); }
void TEdWin::CeEditPaste(CommandEnabler& ce) { ce.Enable(!userReadOnly_ && !fmt_.choiceOnly && CanPaste()); }

bool TEdWin::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case kCmdEditCut:
            CmEditCut();
            return true;
        case kCmdEditCopy:
            CmEditCopy();
            return true;
        case kCmdEditPaste:
            CmEditPaste();
            return true;
        default:
            return EditControl::OnCommand(id, notify, ctl);
    }
}

void TEdWin::OnCommandEnable(CommandEnabler& ce) {
    switch (ce.Id()) {
        case kCmdEditCut:
            CeEditCut(ce);
            break;
        case kCmdEditCopy:
            CeEditCopy(ce);
            break;
        case kCmdEditPaste:
            CeEditPaste(ce);
            break;
        default:
            break;
    }
}

// ---- input ----

void TEdWin::ForwardToOwner() {
    // Passes on the message being handled, unchanged, so it has to be called from within a message
    // handler; without a current message it does nothing. The owner has finished with it when this
    // returns.
    const Msg* m = CurrentMessage();
    if (m) qrx::SendMessage(ParentHandle(), m->message, m->wParam, m->lParam);
}

void TEdWin::EnterToOwner(LParam keyData) {
    if (ownerFlags_ & kOwnerEnterAfterChange) qrx::SendMessage(ParentHandle(), WM_KEYDOWN, VK_RETURN, keyData);
}

void TEdWin::PostLineBreak(LParam keyData) {
    // Posted as typed bytes, lead byte first, so they pass OnChar and its filter like typing and
    // arrive once the present key is done. In a preview or a choice-only value OnChar drops both.
    PostMessage(WM_CHAR, 0x84, keyData);
    PostMessage(WM_CHAR, 0xAD, keyData);
}

bool TEdWin::CaretAtStart() const {
    int a = 0, b = 0;
    GetSelection(a, b);
    // A selection does not count as being at the edge, so the arrow key then stays with the edit.
    return a == b && a == 0;
}

bool TEdWin::CaretAtEnd() const {
    int a = 0, b = 0;
    GetSelection(a, b);
    return a == b && size_t(a) >= Window::GetText().size();
}

// The clipboard keys of the toolkit's own edit would pass by the line-break
// and width rules; they take the editor's commands instead.
bool TEdWin::ClipboardShortcut(unsigned key) {
    // The key goes on to the routing instead, where Delete empties a choice-only value and the
    // letter keys are dropped.
    if (fmt_.choiceOnly) return false;
    // The Shift forms ask for Ctrl to be up, so Ctrl+Shift+Insert copies and does not paste.
    bool ctrl = keyFlags_ & kCtrlHeld, shift = keyFlags_ & kShiftHeld;
    int cmd = 0;
    if (ctrl && (key == 'X' || key == VK_DELETE))
        cmd = kCmdEditCut;
    else if (shift && !ctrl && key == VK_DELETE)
        cmd = kCmdEditCut;
    else if (ctrl && (key == 'C' || key == VK_INSERT))
        cmd = kCmdEditCopy;
    else if ((ctrl && key == 'V') || (shift && !ctrl && key == VK_INSERT))
        cmd = kCmdEditPaste;
    if (!cmd) return false;
    OnCommand(cmd, 0, 0);
    // True even when the command changed nothing, or the toolkit's edit would still get the key.
    return true;
}

void TEdWin::OnChar(unsigned ch, unsigned, unsigned flags) {
    const Msg* m = CurrentMessage();
    LParam keyData = m ? m->lParam : 0;
    if (preview_ || fmt_.choiceOnly) return;
    // Control bytes are looked for only at the start of a character; after a lead byte the next
    // byte goes straight to the filter.
    if (!filter_.MidCharacter()) {
        if (ch == 0x08) {
            DefaultProcessing();
            EnterToOwner(keyData);
            return;
        }
        // Line breaks are typed with Shift+Enter or Alt+Enter.
        if (ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x1B) {
            EnterToOwner(keyData);
            return;
        }
    }
    switch (filter_.Filter(static_cast<unsigned char>(ch), flags, fmt_.widthMode)) {
        case TypedByteFilter::kDrop:
            return;
        case TypedByteFilter::kLead:
            // The lead byte enters the edit without an Enter, so the owner does not act on half a
            // character.
            DefaultProcessing();
            return;
        case TypedByteFilter::kPass:
            DefaultProcessing();
            EnterToOwner(keyData);
            return;
    }
}

void TEdWin::OnKeyDown(unsigned key, unsigned, unsigned) {
    // Noted before the shortcut check and the routing, which both read these flags.
    if (key == VK_SHIFT) keyFlags_ |= kShiftHeld;
    if (key == VK_CONTROL) keyFlags_ |= kCtrlHeld;
    if (!preview_ && ClipboardShortcut(key)) return;
    EdKeyState s;
    s.preview = preview_;
    s.choiceOnly = fmt_.choiceOnly;
    s.shift = keyFlags_ & kShiftHeld;
    s.ctrl = keyFlags_ & kCtrlHeld;
    s.arrowsToOwner = arrowFlags_ & kArrowsToOwner;
    // The caret is asked for only with the arrow key that needs the answer, as CaretAtEnd reads
    // the whole text.
    if (key == VK_LEFT) s.caretAtStart = CaretAtStart();
    if (key == VK_RIGHT) s.caretAtEnd = CaretAtEnd();
    const Msg* m = CurrentMessage();
    LParam keyData = m ? m->lParam : kEnterKeyData;
    switch (RouteEdWinKeyDown(key, s)) {
        case EdKeyAction::ToEdit:
            DefaultProcessing();
            break;
        case EdKeyAction::ToOwner:
            ForwardToOwner();
            break;
        case EdKeyAction::OwnerAndEdit: {
            // The handle is kept in a local because the owner may destroy the editor while it
            // handles the key; afterwards only the local may be used until IsWindow has answered.
            Hwnd self = Handle();
            ForwardToOwner();
            if (IsWindow(self)) DefaultProcessing();
            break;
        }
        case EdKeyAction::ClearAll:
            Window::SetText("");
            SetModified(true);
            break;
        case EdKeyAction::LineBreak:
            PostLineBreak(keyData);
            break;
        case EdKeyAction::CommitChoice:
            CommitChoice();
            break;
        case EdKeyAction::EndChoice:
            EndChoice();
            break;
        case EdKeyAction::EndChoiceToOwner:
            EndChoice();
            ForwardToOwner();
            break;
        case EdKeyAction::PrevChoice:
            PrevChoice();
            break;
        case EdKeyAction::NextChoice:
            NextChoice();
            break;
        case EdKeyAction::Drop:
        // The key-down routing does not give this action; it belongs to the key-up of Delete.
        case EdKeyAction::EditThenEnter:
            break;
    }
}

void TEdWin::OnKeyUp(unsigned key, unsigned, unsigned) {
    if (key == VK_SHIFT) keyFlags_ &= ~unsigned(kShiftHeld);
    if (key == VK_CONTROL) keyFlags_ &= ~unsigned(kCtrlHeld);
    Hwnd self = Handle();
    switch (RouteEdWinKeyUp(key)) {
        case EdKeyAction::ToOwner:
            ForwardToOwner();
            break;
        case EdKeyAction::EditThenEnter:
            // The edit works first, so the owner finds the finished text when the Enter arrives.
            DefaultProcessing();
            if (IsWindow(self)) EnterToOwner(CurrentMessage() ? CurrentMessage()->lParam : kEnterKeyData);
            break;
        case EdKeyAction::OwnerAndEdit:
            ForwardToOwner();
            if (IsWindow(self)) DefaultProcessing();
            break;
        default:
            break;
    }
}

void TEdWin::OnSysKeyDown(unsigned key, unsigned, unsigned) {
    if (key == VK_RETURN) {
        // The high half carries the flags that OnChar hands to the filter, the low half a repeat
        // count of 1.
        PostLineBreak(LParam(std::uint32_t(kPostedBreakKeyFlags) << 16 | 1));
        return;
    }
    ForwardToOwner();
}

void TEdWin::OnSysKeyUp(unsigned, unsigned, unsigned) { ForwardToOwner(); }

void TEdWin::OnLButtonDown(unsigned, Point) {
    Hwnd self = Handle();
    // The edit places the caret by the click first; the choice that was hit is then read from that
    // position.
    DefaultProcessing();
    if (!IsWindow(self) || !preview_) return;
    int a = 0, b = 0;
    GetSelection(a, b);
    int count = ChoiceCount();
    // A click that matches no range counts as the last choice.
    int hit = count - 1;
    // The ranges share their borders and the first match wins: with offsets 0, 4 and 7, position 4
    // is still the first choice and 5 the second.
    for (int i = 0; i < count; ++i)
        if (choiceOffsets_[size_t(i)] <= a && a <= choiceOffsets_[size_t(i) + 1]) {
            hit = i;
            break;
        }
    if (hit == current_) {
        // A second click on the highlighted choice takes it.
        SendMessage(WM_KEYDOWN, VK_RETURN, kEnterKeyData);
        if (IsWindow(self)) SendMessage(WM_KEYUP, VK_RETURN, kEnterUpKeyData);
        return;
    }
    current_ = hit;
    SelectCurrentChoice();
}

void TEdWin::OnLButtonDblClk(unsigned keys, Point p) {
    // In a preview the second press of a double click is a second click.
    if (preview_) {
        OnLButtonDown(keys, p);
        return;
    }
    SendCommand(ParentHandle(), kCmdCellEditorLongEdit);
}

void TEdWin::OnRButtonDown(unsigned keys, Point p) {
    if (preview_) {
        EndChoice();
        return;
    }
    if (GetRClickPopupMenu() != 1) return;
    // Both handles are taken before the menu runs, as a command from it may end the editor.
    Hwnd self = Handle();
    Hwnd owner = ParentHandle();
    if (std::unique_ptr<Menu> menu = Menu::Load(kEngineResModule, "EDIT_POPUP")) {
        Point screen = ClientToScreen(p);
        TrackPopupMenu(*menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, self);
    }
    if (!IsWindow(self)) return;
    // The owner reads the point in its own client area, so the editor's coordinates are mapped
    // before they are sent.
    Point q = MapWindowPoint(self, owner, p);
    qrx::SendMessage(owner, WM_RBUTTONDOWN, keys, MakeLParam(q.x, q.y));
}

void TEdWin::OnMouseMove(unsigned, Point) {
    // Withheld in a preview, where dragging would change the selection that marks the current
    // choice.
    if (!preview_) DefaultProcessing();
}

void TEdWin::OnMouseWheel(unsigned, int, Point) { ForwardToOwner(); }

void TEdWin::OnKillFocus(Hwnd) {
    // The key-up of a held Shift or Ctrl goes to the window that has the focus next, so a flag
    // left set would stay set.
    keyFlags_ = 0;
    // Posted, so the owner commits after this handler is done and the window still exists for the
    // default processing.
    PostCommand(ParentHandle(), kCmdCellEditorCommit);
    DefaultProcessing();
}
