// The attachment list, attachment information and authentication text
// dialogs.
#include "engine/setup/attach/attach_dialogs.h"

#include <new>

#include "engine/common/ui/input_dialog.h"
#include "engine/document/package/attachments.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {

// ID_TEXT serves two dialogs: the title edit of the information dialog (2520) and the text of the
// authentication dialog (2519).
enum : int {
    ID_LIST = 401,
    ID_DELETE = 201,
    ID_UP = 202,
    ID_DOWN = 203,
    ID_INFO = 204,
    ID_RENAME = 205,
    ID_VERSION = 701,
    ID_TEXT = 301,
};

constexpr int kNameBuffer = 64;    // the rename's buffer, NUL included
constexpr int kVersionText = 128;  // bytes of the version and content texts

// The limit counts bytes, not characters; SafeCutLength picks the actual cut point at or before
// use by substr.
std::string Cut(const std::string& s, size_t bytes) { return s.substr(0, qrx::SafeCutLength(s, bytes)); }

}  // namespace

// Works on numbers alone, without a window. With 3 rows, sel 2 gives up but not down, since 2 <= 1
// fails; with a single row, sel 0 leaves just remove; sel -1 turns all three off.
AttachListButtons AttachListButtonStates(int sel, int rows) {
    AttachListButtons b;
    b.remove = sel != -1;
    b.up = sel > 0;
    b.down = sel != -1 && sel <= rows - 2;
    return b;
}

// ---- attachment list (2518) ----

TAppendFileDlg::TAppendFileDlg(qrx::Hwnd parent, TDicAry& list, bool infoAllowed)
    : T3DDialog(parent, 2518), list_(list), infoAllowed_(infoAllowed) {}

void TAppendFileDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(qrx::SJ("添付ファイル"));
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    if (lb) {
        // The item data ties a row to its entry in list_ and is carried along when the row is
        // moved or renamed, so a row's position may differ from its entry's index until OK. The
        // loop starts at 1 because entry 0 is the shown document.
        for (size_t i = 1; i < list_.size(); ++i) lb->SetItemData(lb->AddString(list_[i].value), std::intptr_t(i));
        lb->SetSelIndex(lb->GetCount() > 0 ? 0 : -1);
    }
    if (!infoAllowed_) qrx::ShowWindow(ItemHandle(ID_INFO), qrx::SW_HIDE);
    UpdateButtons();
}

// A missing list control reads the same as no selection, so callers test for one negative value.
int TAppendFileDlg::Selected() const {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    return lb ? lb->GetSelIndex() : -1;
}

// Must run after whatever changes the selection or a row's position, because the states depend on
// both.
void TAppendFileDlg::UpdateButtons() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const AttachListButtons b = AttachListButtonStates(Selected(), lb ? lb->GetCount() : 0);
    qrx::EnableWindow(ItemHandle(ID_DELETE), b.remove);
    qrx::EnableWindow(ItemHandle(ID_UP), b.up);
    qrx::EnableWindow(ItemHandle(ID_DOWN), b.down);
}

bool TAppendFileDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_LIST) {
        if (notify == qrx::LBN_SELCHANGE) UpdateButtons();
        return true;
    }
    if (notify == qrx::BN_CLICKED) {
        switch (id) {
            case ID_UP:
                Move(-1);
                return true;
            case ID_DOWN:
                Move(1);
                return true;
            case ID_DELETE:
                Remove();
                return true;
            case ID_INFO:
                Info();
                return true;
            case ID_RENAME:
                Rename();
                return true;
            default:
                break;
        }
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

// Moves the row in the list box alone; list_ keeps its order until CmOk rebuilds it from the rows.
// Step is -1 for up and 1 for down.
void TAppendFileDlg::Move(int step) {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const int sel = Selected();
    if (!lb || sel < 0) return;
    // The row ends are checked again here, independently of the button states.
    if (step < 0 && sel < 1) return;
    if (step > 0 && sel > lb->GetCount() - 2) return;
    const std::intptr_t d = lb->GetItemData(sel);
    if (d < 1 || size_t(d) >= list_.size()) return;
    // The row is taken out first, so sel + step counts positions in the shortened list. Moving row
    // 1 of 3 down deletes it, then inserts at 2, which is behind the former row 2.
    lb->DeleteString(sel);
    const int at = lb->InsertString(list_[size_t(d)].value, sel + step);
    // The inserted row is a new one, so the entry index read before the deletion has to be
    // attached again.
    lb->SetItemData(at, d);
    lb->SetSelIndex(at);
    UpdateButtons();
}

// Drops the row but leaves its entry in list_; the entry goes away in CmOk, which copies over just
// those entries that a row still refers to.
void TAppendFileDlg::Remove() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const int sel = Selected();
    if (!lb || sel == -1) return;
    lb->DeleteString(sel);
}

void TAppendFileDlg::Info() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const int sel = Selected();
    if (!lb || sel < 0) return;
    const std::intptr_t d = lb->GetItemData(sel);
    if (d < 1 || size_t(d) >= list_.size()) return;
    // Passes the entry's number, not its row or its index in list_, as these can differ after a
    // move.
    CheckAttachmentVersionAt(Handle(), list_[size_t(d)].number);
}

void TAppendFileDlg::Rename() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const int sel = Selected();
    if (!lb || sel == -1) return;
    const std::intptr_t d = lb->GetItemData(sel);
    if (d < 1 || size_t(d) >= list_.size()) return;
    // The input dialog edits this local copy, so a cancelled or empty name leaves both the row and
    // list_ as they were.
    std::string name = list_[size_t(d)].value;
    TInputDialog input(Handle(), qrx::SJ("添付名前"), qrx::SJ("添付ファイルの名称を入力してください:"), name,
                       kNameBuffer);
    if (input.Execute() != qrx::IDOK) return;
    if (name.empty()) {
        MessageBox(qrx::SJ("正しい名称を記入してください").c_str(), nullptr, qrx::MB_OK);
        return;
    }
    lb->DeleteString(sel);
    const int at = lb->InsertString(name, sel);
    lb->SetItemData(at, d);
    lb->SetSelIndex(at);
    // Written to list_ at once, not at OK; this is why ExecuteAppendFileDlgBox hands the dialog a
    // copy.
    list_[size_t(d)].value = name;
    UpdateButtons();
}

void TAppendFileDlg::CmOk() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_LIST);
    // The old entries are needed as the source while list_ is refilled in row order. With entries
    // 0 to 3 and rows holding 3 and 1, the result is entries 0, 3, 1, and entry 2 is dropped.
    const TDicAry copy = list_;
    list_.clear();
    if (!copy.empty()) list_.push_back(copy[0]);
    const int rows = lb ? lb->GetCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const std::intptr_t d = lb->GetItemData(r);
        // A row whose index does not fit the copy is reported and left out; the other rows are
        // still taken and the dialog still closes with OK.
        if (d < 0) {
            MessageBox("Error1", nullptr, qrx::MB_OK);
            continue;
        }
        if (size_t(d) >= copy.size()) {
            MessageBox("Error2", nullptr, qrx::MB_OK);
            continue;
        }
        list_.push_back(copy[size_t(d)]);
    }
    EndDialog(qrx::IDOK);
}

// Returns 1 on OK and 0 otherwise. Renames reach the dialog's list immediately, so the caller's
// list is replaced only after OK.
int ExecuteAppendFileDlgBox(qrx::Hwnd owner, TDicAry& list, bool infoAllowed) {
    TDicAry copy = list;
    TAppendFileDlg dlg(owner, copy, infoAllowed);
    if (dlg.Execute() != qrx::IDOK) return 0;
    list = std::move(copy);
    return 1;
}

// ---- attachment information (2520) ----

TAppVerDlg::TAppVerDlg(qrx::Hwnd parent, const std::string& extension, std::string& appVer, std::string& docTitle)
    : T3DDialog(parent, 2520), extension_(extension), appVer_(appVer), docTitle_(docTitle) {
    // Neither pointer is kept: the controls are reached later through their ids, and both get the
    // same limit that Cut applies to the texts.
    new qrx::ComboBoxControl(this, ID_VERSION, kVersionText);
    new qrx::EditControl(this, ID_TEXT, kVersionText);
}

void TAppVerDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(qrx::SJ("添付ファイル情報"));
    if (auto* cb = ItemAs<qrx::ComboBoxControl>(ID_VERSION)) {
        cb->AddString("Microsoft Word for Windows95 Version 7.0");
        cb->AddString("Microsoft Excel for Windows95 Version 7.0");
        cb->AddString("Visio Professional for Windows Version 5.0");
    }
    SetItemText(ID_VERSION, Cut(appVer_, kVersionText));
    SetItemText(ID_TEXT, Cut(docTitle_, kVersionText));
}

// appVer_ and docTitle_ refer to the caller's strings, so this is the point where the caller sees
// the edits; any other way out leaves them alone.
void TAppVerDlg::CmOk() {
    appVer_ = Cut(GetItemText(ID_VERSION), kVersionText);
    docTitle_ = Cut(GetItemText(ID_TEXT), kVersionText);
    EndDialog(qrx::IDOK);
}

// Needs no working copies, unlike the attachment list, because the strings are written in CmOk
// alone.
bool ExecuteAppVerDlgBox(qrx::Hwnd owner, const std::string& extension, std::string& appVer, std::string& docTitle) {
    TAppVerDlg dlg(owner, extension, appVer, docTitle);
    return dlg.Execute() == qrx::IDOK;
}

// ---- authentication text (2519) ----

std::string AuthInfoText(const std::string& path) {
    const int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) return "";
    std::string text;
    // A size of zero or less skips the read and gives an empty text, while the file is still
    // closed below.
    const int64_t size = qrx::FileSize(fd);
    if (size > 0) {
        std::string buf;
        bool held = true;
        try {
            // The extra zero bytes guarantee a NUL behind the data, which the c_str() assignment
            // below relies on to stop when the file holds none itself.
            buf.resize(size_t(size) + 2, '\0');
        } catch (const std::bad_alloc&) {
            held = false;
        } catch (const std::length_error&) {
            held = false;
        }
        // Running out of memory becomes a text for the user instead of an exception, so FileClose
        // is still reached.
        if (!held) {
            text = qrx::SJ("メモリーエラー");
        } else {
            const long n = qrx::FileRead(fd, buf.data(), size_t(size));
            if (n <= 0)
                text = qrx::SJ("リードエラー");
            else
                text.assign(buf.c_str());
        }
    }
    qrx::FileClose(fd);
    // The edit breaks lines at CR LF; files written elsewhere may end lines
    // with LF alone.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks at the source text, not at out, so an existing CR LF stays as it is: "a\nb"
        // becomes "a\r\nb", and "a\r\nb" is unchanged. An LF at the very start has no predecessor
        // and gets its CR too.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

TKCIDispDlg::TKCIDispDlg(qrx::Hwnd parent, const std::string& path) : T3DDialog(parent, 2519), path_(path) {}

void TKCIDispDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(qrx::SJ("認証情報"));
    // The file is read once, when the window is set up; its error texts appear in the same edit as
    // its contents.
    SetItemText(ID_TEXT, AuthInfoText(path_));
}

void ShowAuthInfoFileBox(qrx::Hwnd owner, const std::string& path) {
    TKCIDispDlg dlg(owner, path);
    dlg.Execute();
}
