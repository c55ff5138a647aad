// Edit controls: single-line over the toolkit's line edit, multi-line over
// its plain text edit. The text limit counts CP932 bytes, and a line break
// counts two (CR LF), as the system's edit controls count them.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QValidator>
#include <cstring>
#include <functional>

#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/validators.h"
#include "platform/ui/window_p.h"

namespace qrx {

// The state is shared with the widget's handlers, which can run after the control object is gone.
// MakeWidget gives the widget a StateKeeper that holds a reference, so the raw State pointers in
// validators and lambdas stay good as long as the widget lives.
struct EditControl::State {
    // In CP932 bytes; 0 means no limit, and negative values are clamped to 0 before they get here.
    int limit = 0;
    bool modified = false;
    // Set while the program itself puts text in: the single-line validator then accepts
    // everything, and the multi-line handlers neither trim nor notify.
    bool programmatic = false;
    // An insertion was cut or refused; it stays set until FlushMaxText turns it into one
    // EN_MAXTEXT.
    bool hitLimit = false;
    bool fmtLines = false;
    // Set while the multi-line handler deletes the surplus of an insertion. The deletion raises
    // the same signals again, and this keeps the handlers from treating it as a new edit.
    bool trimming = false;
    bool changed = false;  // the text changed; EN_CHANGE follows
    // A copy of the window style for the validator, which has no access to the control;
    // SetReadOnly refreshes it.
    std::uint32_t style = 0;
    Hwnd hwnd = 0;
    std::unique_ptr<Validator> validator;
    QString lastText;     // as last accepted
    bool closed = false;  // the control object is gone; its widget may linger
};

namespace {

// Bytes one UTF-16 unit takes in CP932: 'a' is 1, a half-width katakana 1, 'あ' 2. Plain ASCII and
// half-width katakana are answered without a conversion, since this runs for every character of
// the text on each edit.
int CharBytes(QChar c, bool multi) {
    char16_t u = c.unicode();
    if (u == '\n') return multi ? 2 : 1;
    if (u < 0x80) return 1;
    if (u >= 0xFF61 && u <= 0xFF9F) return 1;  // half-width katakana
    return int(Utf8ToCp932(QString(c).toStdString()).size());
}

int BytesOf(const QString& s, bool multi) {
    int n = 0;
    for (int i = 0; i < s.size(); ++i) {
        // Half a surrogate pair cannot be converted alone, so both halves are measured together
        // and the second is skipped.
        if (s[i].isHighSurrogate() && i + 1 < s.size()) {
            n += int(Utf8ToCp932(s.mid(i, 2).toStdString()).size());
            ++i;
            continue;
        }
        n += CharBytes(s[i], multi);
    }
    return n;
}

// The inverse of BytesOf for a prefix: turns a byte offset into a character index. An offset
// inside a character goes back to its start: in "あb", offset 1 gives 0 and offset 2 gives 1.
// Offsets past the end give the length.
int CharPosOfByte(const QString& s, int byteOff, bool multi) {
    if (byteOff <= 0) return 0;
    int b = 0;
    for (int i = 0; i < s.size(); ++i) {
        int n = CharBytes(s[i], multi);
        if (b + n > byteOff) return i;
        b += n;
    }
    return int(s.size());
}

QString ToEditText(std::string_view cp932, bool multi) {
    QString t = ToQ(cp932);
    if (multi) {
        // CR LF must go first: were lone CRs replaced before it, each pair would become two line
        // breaks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QChar('\r'), QChar('\n'));
    }
    return t;
}

// A read-only edit shows on the window's colour, as the system's do.
void ShowReadOnly(QWidget* w, bool readOnly) {
    QPalette pal = w->palette();
    // The colours are taken from the parent (or the application), not from the widget's own
    // palette, which this function has already changed; so switching read-only off again finds the
    // normal edit colour.
    QPalette base = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette(w);
    pal.setColor(QPalette::Base, readOnly ? base.color(QPalette::Window) : base.color(QPalette::Base));
    w->setPalette(pal);
}

// ASCII digits only; full-width digits fail. An empty string passes, which lets deletions through
// in an ES_NUMBER edit.
bool IsDigits(const QString& s) {
    for (QChar c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Every change a person makes to a single-line edit passes here: the number
// style, the letter case, the byte limit and the program's validator.
class EditInputValidator : public QValidator {
public:
    EditInputValidator(EditControl::State* s, QObject* parent) : QValidator(parent), s_(s) {}

    // Receives the whole proposed text and finds what was inserted by comparing it with lastText:
    // the common head and tail are kept, and the rules apply to the middle. With limit 5, pasting
    // "XYZ" after "abcd" leaves room for 1 byte, so the input becomes "abcdX" and hitLimit is set.
    // Invalid makes the line edit keep its old text; Acceptable takes the input as rewritten here.
    State validate(QString& input, int& pos) const override {
        if (s_->closed || s_->programmatic || s_->trimming) return Acceptable;
        const QString& old = s_->lastText;
        if (input == old) return Acceptable;
        int maxCommon = int(std::min(old.size(), input.size()));
        int p = 0;
        while (p < maxCommon && old[p] == input[p]) ++p;
        // The tail may not overlap the head already matched. Going from "aa" to "aaa", the head
        // takes 2 characters, the tail 0, and the insertion is one "a".
        int sfx = 0;
        while (sfx < maxCommon - p && old[old.size() - 1 - sfx] == input[input.size() - 1 - sfx]) ++sfx;
        QString inserted = input.mid(p, input.size() - p - sfx);
        QString head = input.left(p), tail = input.right(sfx);
        if ((s_->style & ES_NUMBER) && !IsDigits(inserted)) return Invalid;
        if (s_->style & ES_UPPERCASE) inserted = inserted.toUpper();
        if (s_->style & ES_LOWERCASE) inserted = inserted.toLower();
        if (s_->limit > 0) {
            int fixed = BytesOf(head, false) + BytesOf(tail, false);
            // Can be negative when the text is already over the limit, for instance after the
            // limit was lowered; then nothing of the insertion fits.
            int room = s_->limit - fixed;
            int keep = 0, used = 0;
            while (keep < inserted.size()) {
                int n = inserted[keep].isHighSurrogate() && keep + 1 < inserted.size()
                            ? int(Utf8ToCp932(inserted.mid(keep, 2).toStdString()).size())
                            : CharBytes(inserted[keep], false);
                if (used + n > room) break;
                used += n;
                // A surrogate pair goes in whole or not at all.
                keep += inserted[keep].isHighSurrogate() ? 2 : 1;
            }
            if (keep < inserted.size()) {
                s_->hitLimit = true;
                // Nothing fits and nothing was removed: refuse. If the insertion was to replace a
                // selection, head and tail are shorter than the old text, and the edit goes on as
                // a plain deletion of the selection.
                if (keep == 0 && BytesOf(head + tail, false) >= BytesOf(old, false)) return Invalid;
                inserted = inserted.left(keep);
            }
        }
        QString result = head + inserted + tail;
        if (s_->validator) {
            // The program's validator gets a modifiable copy and may rewrite it. A rewritten text
            // replaces the input and the caret goes to its end, as the old caret position may no
            // longer fit.
            std::string bytes = FromQ(result);
            if (!s_->validator->IsValidInput(bytes, false)) return Invalid;
            QString adjusted = ToQ(bytes);
            if (adjusted != result) {
                input = adjusted;
                pos = int(adjusted.size());
                return Acceptable;
            }
        }
        input = result;
        pos = p + int(inserted.size());
        return Acceptable;
    }

private:
    EditControl::State* s_;
};

// The byte limit alone (edit part of a combo box).
class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(QObject* parent, std::function<int()> limit, std::function<QString()> before)
        : QValidator(parent), limit_(std::move(limit)), before_(std::move(before)) {}
    // Trims the inserted middle from its end until the whole fits. With limit 4 and "abcd" before,
    // typing X in the middle gives "abXcd"; the X is dropped and "abcd" stands with the caret at
    // 2. The limit is asked for on each call, so a change counts from the next edit.
    State validate(QString& input, int& pos) const override {
        int limit = limit_();
        if (limit <= 0 || BytesOf(input, false) <= limit) return Acceptable;
        QString old = before_();
        int maxCommon = int(std::min(old.size(), input.size()));
        int p = 0;
        while (p < maxCommon && old[p] == input[p]) ++p;
        int sfx = 0;
        while (sfx < maxCommon - p && old[old.size() - 1 - sfx] == input[input.size() - 1 - sfx]) ++sfx;
        QString inserted = input.mid(p, input.size() - p - sfx);
        QString head = input.left(p), tail = input.right(sfx);
        while (!inserted.isEmpty() && BytesOf(head + inserted + tail, false) > limit) inserted.chop(1);
        // A text already over the limit may still shrink: with limit 3, going from "abcde" to
        // "abcd" is accepted though 4 bytes are too many. Only a result no shorter than before is
        // refused.
        if (inserted.isEmpty() && BytesOf(head + tail, false) > limit &&
            BytesOf(head + tail, false) >= BytesOf(old, false))
            return Invalid;
        input = head + inserted + tail;
        pos = p + int(inserted.size());
        return Acceptable;
    }

private:
    std::function<int()> limit_;
    std::function<QString()> before_;
};

// EN_MAXTEXT for an insertion the limit cut or refused.
// The widget can outlive the control object (it is destroyed, or deleted
// later, after the object): it keeps the state its handlers point at.
class StateKeeper : public QObject {
public:
    StateKeeper(std::shared_ptr<EditControl::State> s, QObject* parent) : QObject(parent), s_(std::move(s)) {}

private:
    std::shared_ptr<EditControl::State> s_;
};

// The flag is cleared before the message goes out, so a parent that changes the edit while
// handling EN_MAXTEXT does not get the same one again.
void FlushMaxText(EditControl::State* s) {
    if (!s->hitLimit) return;
    s->hitLimit = false;
    if (IsWindow(s->hwnd)) SendCommand(GetParent(s->hwnd), GetDlgCtrlID(s->hwnd), EN_MAXTEXT, s->hwnd);
}

class LineWidget : public RoutedWidget<QLineEdit> {
public:
    using RoutedWidget<QLineEdit>::RoutedWidget;
    // MakeWidget must set this right after construction, as AfterRoute passes it on unchecked.
    EditControl::State* state = nullptr;
    void InsertTyped(const QString& s) override {
        // insert() works on a read-only line edit too, so the check has to be made here.
        if (!isReadOnly()) insert(s);
    }
    // An insertion refused outright changes no text, so the textChanged handler never runs for it;
    // its EN_MAXTEXT is sent from here.
    void AfterRoute() override { FlushMaxText(state); }
};

class MultiWidget : public RoutedScrollArea<QPlainTextEdit> {
public:
    using RoutedScrollArea<QPlainTextEdit>::RoutedScrollArea;
    void InsertTyped(const QString& s) override {
        if (!isReadOnly()) insertPlainText(s);
    }
};

}  // namespace

int Cp932BytesOf(const QString& s, bool multiLine) { return BytesOf(s, multiLine); }

// The validator belongs to parent, which deletes it; both callbacks must stay callable until then,
// since they run during validation.
QValidator* NewByteLimitValidator(QObject* parent, std::function<int()> limit, std::function<QString()> before) {
    return new ByteLimitValidator(parent, std::move(limit), std::move(before));
}

EditControl::EditControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h, int byteLimit,
                         bool multiLine)
    : Control(parent, id, text, x, y, w, h), s_(std::make_shared<State>()) {
    SetClassName("Edit");
    Attr().style |= WS_BORDER | WS_TABSTOP | (multiLine ? ES_MULTILINE | ES_AUTOVSCROLL : ES_AUTOHSCROLL);
    s_->limit = std::max(0, byteLimit);
}

EditControl::EditControl(Window* parent, int resourceId, int byteLimit)
    : Control(parent, resourceId), s_(std::make_shared<State>()) {
    SetClassName("Edit");
    s_->limit = std::max(0, byteLimit);
}

// The widget may still take input after this; the flag makes the single-line validator accept it
// without consulting the rules or the program's validator.
EditControl::~EditControl() { s_->closed = true; }

QWidget* EditControl::MakeWidget(QWidget* parent) {
    std::uint32_t st = Style();
    s_->style = st;
    bool border = (st & WS_BORDER) || (Attr().exStyle & WS_EX_CLIENTEDGE);
    Qt::Alignment al = (st & ES_CENTER) ? Qt::AlignHCenter : (st & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    State* s = s_.get();
    // Covers the filling of the new widget: the initial text is taken whole, even beyond the
    // limit, and does not mark the edit modified.
    s->programmatic = true;
    QWidget* widget = nullptr;
    if (st & ES_MULTILINE) {
        auto* e = new MultiWidget(parent);
        new StateKeeper(s_, e);
        e->isControl = true;
        e->charInsertsText = true;
        e->multiLine = true;
        e->notifySetFocus = EN_SETFOCUS;
        e->notifyKillFocus = EN_KILLFOCUS;
        // Text wraps at the widget's width unless the style allows sideways scrolling. Wrapping
        // also decides whether WM_GETTEXT can report soft line breaks.
        e->setLineWrapMode((st & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        e->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        e->setHorizontalScrollBarPolicy((st & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (!border) {
            e->setFrameShape(QFrame::NoFrame);
            // A borderless edit draws its text from its top as the
            // system's does: the toolkit's usual margin of four pixels
            // would push a line out at the bottom of a one-line edit.
            e->document()->setDocumentMargin(0);
        }
        e->setReadOnly(st & ES_READONLY);
        ShowReadOnly(e, st & ES_READONLY);
        e->setPlainText(ToEditText(Attr().text, true));
        e->document()->setUndoRedoEnabled(true);
        widget = e;
        // The window is registered before Handle() is read, because the handlers below capture
        // that handle by value.
        RegisterWindow(this, e, e, e);
        Hwnd h = Handle();
        s->hwnd = h;
        s->lastText = e->toPlainText();
        // The document also reports compositions and format changes of the
        // input method: only a change of the text itself counts, and only
        // what the limit lets in marks the edit modified.
        QObject::connect(e->document(), &QTextDocument::contentsChange, e, [e, s](int, int, int) {
            if (s->programmatic || s->trimming) return;
            QString now = e->toPlainText();
            if (now == s->lastText) return;
            const QString& old = s->lastText;
            int common = int(std::min(old.size(), now.size()));
            int p = 0;
            while (p < common && old[p] == now[p]) ++p;
            int sfx = 0;
            while (sfx < common - p && old[old.size() - 1 - sfx] == now[now.size() - 1 - sfx]) ++sfx;
            int end = int(now.size()) - sfx;  // what was put in lies in [p, end)
            int over = s->limit > 0 ? BytesOf(now, true) - s->limit : 0;
            // With nothing inserted there is nothing to trim, so deletions pass even while the
            // text is still over the limit.
            if (over > 0 && end > p) {
                // Keep what fits of the inserted text.
                int start = end, dropped = 0;
                // Stops at p, so text that stood there before the edit is never removed, even when
                // it exceeds the limit by itself.
                while (start > p && dropped < over) {
                    --start;
                    dropped += CharBytes(now[start], true);
                }
                s->trimming = true;
                QTextCursor c(e->document());
                c.setPosition(start);
                c.setPosition(end, QTextCursor::KeepAnchor);
                c.removeSelectedText();
                s->trimming = false;
                s->hitLimit = true;
                now = e->toPlainText();
            }
            // If the whole insertion was trimmed away and nothing was replaced, the text is back
            // to lastText: the edit is not marked modified and no EN_CHANGE follows, only
            // EN_MAXTEXT.
            if (now != s->lastText) {
                s->lastText = now;
                s->modified = true;
                s->changed = true;
            }
            FlushMaxText(s);
        });
        // Sends the EN_CHANGE that contentsChange prepared. textChanged also comes for changes
        // that leave the text as it was, so the flag decides, and it is cleared first in case the
        // parent edits the text in its handler.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [s, h] {
            if (s->programmatic || s->trimming || !s->changed) return;
            s->changed = false;
            if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), EN_CHANGE, h);
        });
    } else {
        auto* e = new LineWidget(parent);
        e->state = s;
        e->isControl = true;
        e->charInsertsText = true;
        e->notifySetFocus = EN_SETFOCUS;
        e->notifyKillFocus = EN_KILLFOCUS;
        e->setFrame(border);
        e->setAlignment(al | Qt::AlignVCenter);
        if (st & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        e->setReadOnly(st & ES_READONLY);
        ShowReadOnly(e, st & ES_READONLY);
        e->setText(ToEditText(Attr().text, false));
        e->setCursorPosition(0);
        s->lastText = e->text();
        new StateKeeper(s_, e);
        // Installed after the initial text is set and lastText recorded, since the validator
        // compares every later edit with lastText.
        e->setValidator(new EditInputValidator(s, e));
        widget = e;
        RegisterWindow(this, e, e, e);
        Hwnd h = Handle();
        s->hwnd = h;
        QObject::connect(e, &QLineEdit::textEdited, e, [s](const QString&) { s->modified = true; });
        QObject::connect(e, &QLineEdit::textChanged, e, [s, h](const QString& t) {
            // Kept up to date for the program's own changes as well; otherwise the validator would
            // compare the next keystroke with an outdated text and mistake old text for inserted.
            s->lastText = t;
            if (!IsWindow(h)) return;
            // The system's single-line edit tells of every change, the
            // program's own included.
            SendCommand(GetParent(h), GetDlgCtrlID(h), EN_CHANGE, h);
            FlushMaxText(s);
        });
    }
    s->programmatic = false;
    const WindowAttributes& a = Attr();
    if (a.w > 0 || a.h > 0) widget->setGeometry(a.x, a.y, std::max(0, a.w), std::max(0, a.h));
    // Without WS_TABSTOP, Tab passes the edit by, but a click still gives it the focus.
    if (!(st & WS_TABSTOP)) widget->setFocusPolicy(Qt::ClickFocus);
    return widget;
}

namespace {
// Line and Multi answer null when the handle's widget is of the other kind, so methods can try
// both and at most one acts.
QLineEdit* Line(Hwnd h) { return qobject_cast<QLineEdit*>(WidgetOf(h)); }
QPlainTextEdit* Multi(Hwnd h) { return qobject_cast<QPlainTextEdit*>(WidgetOf(h)); }

// Marks the breaks made by wrapping with CR CR LF and real ones with CR LF, as EM_FMTLINES asks:
// "abcdef" wrapped after "abc" gives "abc\r\r\ndef". Paragraphs not laid out, or on one line, go
// out whole.
std::string TextWithSoftBreaks(QPlainTextEdit* e) {
    std::string out;
    for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
        if (b != e->document()->begin()) out += "\r\n";
        QTextLayout* lay = b.layout();
        if (!lay || lay->lineCount() <= 1) {
            out += FromQ(b.text());
            continue;
        }
        for (int i = 0; i < lay->lineCount(); ++i) {
            QTextLine line = lay->lineAt(i);
            if (i > 0) out += "\r\r\n";
            out += FromQ(b.text().mid(line.textStart(), line.textLength()));
        }
    }
    return out;
}
// The edit's own context menu. Each command goes to the edit as its
// message, so a window that handles the message handles the command too.
void ShowEditMenu(EditControl& e, LParam at) {
    Hwnd h = e.Handle();
    QWidget* w = WidgetOf(h);
    if (!w) return;
    QPoint p(LoShort(std::uintptr_t(at)), HiShort(std::uintptr_t(at)));
    if (p == QPoint(-1, -1)) p = w->mapToGlobal(w->rect().center());  // from the keyboard
    if (GetFocus() != h) e.SetFocus();
    int a = 0, b = 0;
    e.GetSelection(a, b);
    // A password edit offers neither cut nor copy, which would put its text on the clipboard;
    // paste and delete stay available.
    bool ro = e.IsReadOnly(), sel = a != b, hidden = (e.Style() & ES_PASSWORD) != 0;
    int length = int(SendMessage(h, WM_GETTEXTLENGTH));
    auto state = [](bool on) { return on ? 0u : unsigned(MF_GRAYED); };
    Menu menu;
    // The item ids are the message numbers themselves, so the chosen command can be sent to the
    // edit as it is.
    menu.AppendItem(EM_UNDO, SJ("元に戻す(&U)"), state(!ro && e.CanUndo()));
    menu.AppendSeparator();
    menu.AppendItem(WM_CUT, SJ("切り取り(&T)"), state(!ro && sel && !hidden));
    menu.AppendItem(WM_COPY, SJ("コピー(&C)"), state(sel && !hidden));
    menu.AppendItem(WM_PASTE, SJ("貼り付け(&P)"), state(!ro && IsClipboardFormatAvailable(CF_TEXT)));
    menu.AppendItem(WM_CLEAR, SJ("削除(&D)"), state(!ro && sel));
    menu.AppendSeparator();
    menu.AppendItem(EM_SETSEL, SJ("すべて選択(&A)"), state(length > 0 && (a != 0 || b != length)));
    int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x(), p.y(), h);
    // The window can be destroyed while the menu is open, so it is checked again before anything
    // is sent.
    if (!cmd || !IsWindow(h)) return;
    // Select all is the one command with parameters: 0 and -1 mean from the start to the end of
    // the text.
    if (cmd == EM_SETSEL)
        SendMessage(h, EM_SETSEL, 0, -1);
    else
        SendMessage(h, unsigned(cmd));
}

}  // namespace

// Does not cut the text already there; the new limit applies from the next insertion.
void EditControl::SetLimit(int bytes) { s_->limit = std::max(0, bytes); }
int EditControl::Limit() const { return s_->limit; }
bool EditControl::IsMultiLine() const { return (Style() & ES_MULTILINE) != 0; }

// Positions are byte offsets, with a line break counted as two in a multi-line edit: with the
// caret after 'あ' in "あb", both are 2. Without a selection, start equals end at the caret.
void EditControl::GetSelection(int& start, int& end) const {
    start = end = 0;
    if (QLineEdit* e = Line(Handle())) {
        QString t = e->text();
        int a = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int b = e->hasSelectedText() ? a + int(e->selectedText().size()) : a;
        start = BytesOf(t.left(a), false);
        end = BytesOf(t.left(b), false);
    } else if (QPlainTextEdit* m = Multi(Handle())) {
        QString t = m->toPlainText();
        QTextCursor c = m->textCursor();
        start = BytesOf(t.left(c.selectionStart()), true);
        end = BytesOf(t.left(c.selectionEnd()), true);
    }
}

// Takes byte offsets like those of GetSelection. A negative start drops the selection, a negative
// end means the end of the text, and reversed ends are swapped.
void EditControl::SetSelection(int start, int end) {
    if (QLineEdit* e = Line(Handle())) {
        QString t = e->text();
        if (start < 0) {
            e->deselect();
            return;
        }
        int a = CharPosOfByte(t, start, false);
        int b = end < 0 ? int(t.size()) : CharPosOfByte(t, end, false);
        if (a > b) std::swap(a, b);
        e->setSelection(a, b - a);
    } else if (QPlainTextEdit* m = Multi(Handle())) {
        QString t = m->toPlainText();
        QTextCursor c = m->textCursor();
        if (start < 0) {
            c.clearSelection();
            m->setTextCursor(c);
            return;
        }
        int a = CharPosOfByte(t, start, true);
        int b = end < 0 ? int(t.size()) : CharPosOfByte(t, end, true);
        if (a > b) std::swap(a, b);
        c.setPosition(a);
        c.setPosition(b, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
    }
}

// programmatic stays clear here, so the limit applies as it does to typing, and in a single-line
// edit the other input rules too. The final flush reports an insertion that was refused outright
// and so raised no change signal.
void EditControl::ReplaceSelection(std::string_view text) {
    s_->modified = true;
    if (QLineEdit* e = Line(Handle()))
        e->insert(ToEditText(text, false));
    else if (QPlainTextEdit* m = Multi(Handle()))
        m->insertPlainText(ToEditText(text, true));
    FlushMaxText(s_.get());
}

bool EditControl::IsModified() const { return s_->modified; }
void EditControl::SetModified(bool modified) { s_->modified = modified; }

void EditControl::SetReadOnly(bool readOnly) {
    // The style is what IsReadOnly reads, so it has to change together with the widget's own flag.
    ModifyStyle(ES_READONLY, readOnly ? ES_READONLY : 0);
    s_->style = Style();
    if (QLineEdit* e = Line(Handle())) e->setReadOnly(readOnly);
    if (QPlainTextEdit* m = Multi(Handle())) m->setReadOnly(readOnly);
    if (QWidget* w = WidgetOf(Handle())) ShowReadOnly(w, readOnly);
}

bool EditControl::IsReadOnly() const { return (Style() & ES_READONLY) != 0; }

bool EditControl::CanUndo() const {
    if (QLineEdit* e = Line(Handle())) return e->isUndoAvailable();
    if (QPlainTextEdit* m = Multi(Handle())) return m->document()->isUndoAvailable();
    return false;
}

void EditControl::Undo() {
    if (QLineEdit* e = Line(Handle())) e->undo();
    if (QPlainTextEdit* m = Multi(Handle())) m->undo();
}

void EditControl::Cut() {
    if (IsReadOnly()) return;
    if (QLineEdit* e = Line(Handle())) e->cut();
    if (QPlainTextEdit* m = Multi(Handle())) m->cut();
}

void EditControl::Copy() {
    if (QLineEdit* e = Line(Handle())) e->copy();
    if (QPlainTextEdit* m = Multi(Handle())) m->copy();
}

void EditControl::Paste() {
    if (IsReadOnly()) return;
    if (QLineEdit* e = Line(Handle())) e->paste();
    if (QPlainTextEdit* m = Multi(Handle())) m->paste();
    FlushMaxText(s_.get());
}

void EditControl::Clear() {
    if (IsReadOnly()) return;
    if (QLineEdit* e = Line(Handle())) {
        // Without a selection, del() would delete the character after the caret, while WM_CLEAR
        // removes only selected text.
        if (e->hasSelectedText()) e->del();
    } else if (QPlainTextEdit* m = Multi(Handle())) {
        QTextCursor c = m->textCursor();
        c.removeSelectedText();
        m->setTextCursor(c);
    }
}

// Counts lines as displayed: a paragraph wrapped over three lines counts as 3, one not laid out
// yet as 1. A single-line edit answers 1.
int EditControl::GetLineCount() const {
    QPlainTextEdit* m = Multi(Handle());
    if (!m) return 1;
    int n = 0;
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next())
        n += (b.layout() && b.layout()->lineCount() > 0) ? b.layout()->lineCount() : 1;
    return std::max(1, n);
}

void EditControl::ScrollCaret() {
    if (QPlainTextEdit* m = Multi(Handle())) m->ensureCursorVisible();
    if (QLineEdit* e = Line(Handle())) e->setCursorPosition(e->cursorPosition());
}

void EditControl::SetCaretVisible(bool visible) {
    if (QPlainTextEdit* m = Multi(Handle())) m->setCursorWidth(visible ? 1 : 0);
}

// Changes only what WM_GETTEXT and WM_GETTEXTLENGTH answer, and only for a multi-line edit that
// wraps; the displayed text stays the same.
void EditControl::SetFormatLines(bool on) { s_->fmtLines = on; }

void EditControl::SetValidator(std::unique_ptr<Validator> v) { s_->validator = std::move(v); }
Validator* EditControl::GetValidator() const { return s_->validator.get(); }

// Checks the finished text, where the input validator judges it while it is being typed. When
// asked to report, the validator shows its error first, and then the focus returns to this edit
// for correction.
bool EditControl::IsValid(bool reportError) {
    if (!s_->validator) return true;
    if (s_->validator->IsValid(GetText())) return true;
    if (reportError) {
        s_->validator->Error(Handle());
        SetFocus();
    }
    return false;
}

LResult EditControl::DefWindowProc(Msg& m) {
    Hwnd h = Handle();
    QLineEdit* line = Line(h);
    QPlainTextEdit* multi = Multi(h);
    switch (m.message) {
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(m.lParam);
            std::string t = text ? text : "";
            // MakeWidget fills a new widget from this copy.
            Attr().text = t;
            s_->programmatic = true;
            if (line) {
                line->setText(ToEditText(t, false));
                // The caret goes to the start, so a long text shows its beginning.
                line->setCursorPosition(0);
            }
            if (multi) {
                multi->setPlainText(ToEditText(t, true));
                // The contentsChange handler ignores program changes, so lastText is updated by
                // hand; in a single-line edit the textChanged handler does it.
                s_->lastText = multi->toPlainText();
            }
            s_->programmatic = false;
            s_->modified = false;
            return 1;
        }
        case WM_GETTEXT:
        // Both messages build the same text, so the length answered matches what is copied: "a"
        // and "b" on two lines give 4, as the break becomes CR LF.
        case WM_GETTEXTLENGTH: {
            std::string t;
            if (line) t = FromQ(line->text());
            if (multi) {
                if (s_->fmtLines && multi->lineWrapMode() != QPlainTextEdit::NoWrap) {
                    t = TextWithSoftBreaks(multi);
                } else {
                    QString q = multi->toPlainText();
                    q.replace(QChar('\n'), QStringLiteral("\r\n"));
                    t = FromQ(q);
                }
            }
            if (m.message == WM_GETTEXTLENGTH) return LResult(t.size());
            char* buf = reinterpret_cast<char*>(m.lParam);
            size_t cap = size_t(m.wParam);
            if (!buf || cap == 0) return 0;
            // One byte of the buffer is kept for the terminating zero, which the returned length
            // leaves out.
            size_t n = SafeCutLength(t, cap - 1);
            std::memcpy(buf, t.data(), n);
            buf[n] = '\0';
            return LResult(n);
        }
        case EM_LIMITTEXT:
            SetLimit(int(m.wParam));
            return 0;
        case EM_GETSEL: {
            int a = 0, b = 0;
            GetSelection(a, b);
            if (auto* p = reinterpret_cast<std::uint32_t*>(m.wParam)) *p = std::uint32_t(a);
            if (auto* p = reinterpret_cast<std::uint32_t*>(m.lParam)) *p = std::uint32_t(b);
            // The result packs both positions into 16 bits each, so beyond 65535 it is -1; the
            // pointers, where given, still receive the full values.
            return (a > 0xFFFF || b > 0xFFFF) ? -1 : LResult(MakeLParam(a, b));
        }
        case EM_SETSEL:
            // Going through the signed type keeps a wParam of -1 negative, which SetSelection
            // needs to drop the selection.
            SetSelection(int(std::intptr_t(m.wParam)), int(m.lParam));
            return 0;
        case EM_REPLACESEL: {
            const char* text = reinterpret_cast<const char*>(m.lParam);
            ReplaceSelection(text ? text : "");
            return 0;
        }
        case EM_GETMODIFY:
            return IsModified() ? 1 : 0;
        case EM_SETMODIFY:
            SetModified(m.wParam != 0);
            return 0;
        case EM_SETREADONLY:
            SetReadOnly(m.wParam != 0);
            return 1;
        case EM_CANUNDO:
            return CanUndo() ? 1 : 0;
        case EM_UNDO:
        case WM_UNDO:
            Undo();
            return 1;
        case WM_CUT:
            Cut();
            return 0;
        case WM_COPY:
            Copy();
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_CLEAR:
            Clear();
            return 0;
        case EM_GETLINECOUNT:
            return GetLineCount();
        case EM_SCROLLCARET:
            ScrollCaret();
            return 1;
        case EM_FMTLINES:
            SetFormatLines(m.wParam != 0);
            return m.wParam != 0;
        case WM_CONTEXTMENU:
            ShowEditMenu(*this, m.lParam);
            return 0;
        case WM_GETDLGCODE: {
            // The edit asks for the arrow keys to move its caret; without that the dialog could
            // use them to move the focus.
            unsigned code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // A multi-line edit takes Enter when it wants returns, or with Ctrl.
            if (multi && m.wParam == VK_RETURN && ((Style() & ES_WANTRETURN) || GetKeyState(VK_CONTROL) < 0))
                code |= DLGC_WANTALLKEYS;
            return LResult(code);
        }
        default:
            return Control::DefWindowProc(m);
    }
}

}  // namespace qrx
