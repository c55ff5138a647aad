/*
 * Runs an edit control that shares its keyboard with its parent window. Ordinary key messages go
 * through routing functions that see only the key and, for key-downs, a small state snapshot; the
 * handlers then carry out the answer by passing the message to the parent, to the control, to
 * both, or by posting a line break. The control's text keeps its breaks as ┓, so cut and copy turn
 * them into CR LF and paste turns them back. Losing the focus posts a commit command to the
 * parent.
 */
#include "engine/common/ui/edit_jov.h"

#include "engine/common/ui/edit_input.h"
#include "platform/ui/clipboard.h"

using namespace qrx;

EdKeyAction RouteEditJovKeyDown(unsigned key, const EditJovKeyState& s) {
    switch (key) {
        case VK_TAB:
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            return EdKeyAction::ToOwner;
        case VK_RETURN:
            return s.enterBreaks ? EdKeyAction::LineBreak : EdKeyAction::ToOwner;
        case VK_SHIFT:
        case VK_CONTROL:
            return EdKeyAction::OwnerAndEdit;
        case VK_LEFT:
            // At the start of the text the caret cannot go further left, so the key is the
            // parent's. With a selection neither caret flag is set, and the arrow stays with the
            // control.
            return (s.arrowsToParent || s.caretAtStart) ? EdKeyAction::ToOwner : EdKeyAction::ToEdit;
        case VK_RIGHT:
            return (s.arrowsToParent || s.caretAtEnd) ? EdKeyAction::ToOwner : EdKeyAction::ToEdit;
        default:
            return EdKeyAction::ToEdit;
    }
}

EdKeyAction RouteEditJovKeyUp(unsigned key) {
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
        default:
            return EdKeyAction::OwnerAndEdit;
    }
}

TEditJov::TEditJov(Window* parent, int resourceId, int textLimit) : EditControl(parent, resourceId, textLimit) {
    SetClassName("TEditJov");
}

TEditJov::TEditJov(Window* parent, int id, int x, int y, int w, int h, int textLimit, bool multiLine)
    : EditControl(parent, id, "", x, y, w, h, textLimit, multiLine) {
    SetClassName("TEditJov");
}

TEditJov::~TEditJov() = default;

bool TEditJov::SetSelection(int start, int end) {
    if (!IsCreated()) return false;
    EditControl::SetSelection(start, end);
    ScrollCaret();
    return true;
}

void TEditJov::ForwardToParent() {
    const Msg* m = CurrentMessage();
    if (m) qrx::SendMessage(ParentHandle(), m->message, m->wParam, m->lParam);
}

void TEditJov::PostLineBreak() {
    // Repeat count 1 in the low word and the flags in the high word give 0x201C0001. The lead must
    // be posted before the trail, as the two bytes form one ┓.
    LParam data = LParam(std::uint32_t(kPostedBreakKeyFlags) << 16 | 1);
    PostMessage(WM_CHAR, 0x84, data);
    PostMessage(WM_CHAR, 0xAD, data);
}

void TEditJov::OnKeyDown(unsigned key, unsigned, unsigned) {
    if (key == VK_SHIFT) keyFlags_ |= kShiftHeld;
    if (key == VK_CONTROL) keyFlags_ |= kCtrlHeld;
    EditJovKeyState s;
    s.enterBreaks = options_ & kEnterBreaks;
    s.arrowsToParent = options_ & kArrowsToParent;
    // The text is fetched only for the arrows, whose routing alone depends on the caret. Offsets
    // count bytes: in a text of 4 bytes, a lone caret at 4 is at the end.
    if (key == VK_LEFT || key == VK_RIGHT) {
        int a = 0, b = 0;
        GetSelection(a, b);
        s.caretAtStart = a == b && a == 0;
        s.caretAtEnd = a == b && size_t(a) >= Window::GetText().size();
    }
    // Copied before routing, since the parent may destroy the editor while it handles the sent
    // key. Testing the local copy then skips the default processing without touching the object.
    Hwnd self = Handle();
    switch (RouteEditJovKeyDown(key, s)) {
        case EdKeyAction::ToOwner:
            ForwardToParent();
            break;
        case EdKeyAction::LineBreak:
            PostLineBreak();
            break;
        case EdKeyAction::OwnerAndEdit:
            ForwardToParent();
            if (IsWindow(self)) DefaultProcessing();
            break;
        default:
            DefaultProcessing();
            break;
    }
}

void TEditJov::OnKeyUp(unsigned key, unsigned, unsigned) {
    if (key == VK_SHIFT) keyFlags_ &= ~unsigned(kShiftHeld);
    if (key == VK_CONTROL) keyFlags_ &= ~unsigned(kCtrlHeld);
    Hwnd self = Handle();
    switch (RouteEditJovKeyUp(key)) {
        case EdKeyAction::ToOwner:
            ForwardToParent();
            break;
        case EdKeyAction::Drop:
            break;
        default:
            ForwardToParent();
            if (IsWindow(self)) DefaultProcessing();
            break;
    }
}

void TEditJov::OnSysKeyDown(unsigned key, unsigned, unsigned) {
    // With Alt held, Enter breaks the line whatever kEnterBreaks says.
    if (key == VK_RETURN)
        PostLineBreak();
    else
        ForwardToParent();
}

void TEditJov::OnSysKeyUp(unsigned, unsigned, unsigned) { ForwardToParent(); }

void TEditJov::OnChar(unsigned ch, unsigned, unsigned) {
    // Tab, Enter and Esc were already handled as key-downs; their characters must not reach the
    // control as well.
    if (ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x1B) return;
    DefaultProcessing();
}

void TEditJov::OnKillFocus(Hwnd) {
    // A Shift or Ctrl released in another window sends no key-up here, so its flag would stay set.
    keyFlags_ = 0;
    PostCommand(ParentHandle(), kCmdCellEditorCommit);
    DefaultProcessing();
}

// Without a selection the range is the whole text: "abc" with the caret at 1 gives 0 to 3. Empty
// text answers false, and the callers then leave the clipboard alone.
bool TEditJov::SelectionOrAll(int& a, int& b, std::string& text) {
    text = Window::GetText();
    GetSelection(a, b);
    if (a == b) {
        a = 0;
        b = int(text.size());
    }
    return a < b;
}

void TEditJov::CmEditCut() {
    int a = 0, b = 0;
    std::string text;
    if (IsReadOnly() || !SelectionOrAll(a, b, text)) return;
    // Makes the range the real selection, because ReplaceSelection below works on that and not on
    // a and b.
    EditControl::SetSelection(a, b);
    // The text leaves the control only once the clipboard holds it.
    if (!ClipboardSetText(DisplayToEditBreaks(std::string_view(text).substr(size_t(a), size_t(b - a))))) return;
    ReplaceSelection("");
}

void TEditJov::CmEditCopy() {
    int a = 0, b = 0;
    std::string text;
    // The control's text and caret stay as they are.
    if (!SelectionOrAll(a, b, text)) return;
    ClipboardSetText(DisplayToEditBreaks(std::string_view(text).substr(size_t(a), size_t(b - a))));
}

void TEditJov::CmEditPaste() {
    if (IsReadOnly()) return;
    std::string clip;
    if (!ClipboardGetText(clip) || clip.empty()) return;
    ReplaceSelection(EditToDisplayBreaks(clip));
    SetModified(true);
}

bool TEditJov::OnCommand(int id, unsigned notify, Hwnd ctl) {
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

void TEditJov::OnCommandEnable(CommandEnabler& ce) {
    switch (ce.Id()) {
        case kCmdEditCut:
        case kCmdEditCopy: {
            int a = 0, b = 0;
            GetSelection(a, b);
            ce.Enable(a != b || !Window::GetText().empty());
            break;
        }
        case kCmdEditPaste:
            // Asks only whether text is on offer; the paste itself fetches it and does nothing
            // when it is empty.
            ce.Enable(!IsReadOnly() && IsClipboardFormatAvailable(CF_TEXT));
            break;
        default:
            break;
    }
}
