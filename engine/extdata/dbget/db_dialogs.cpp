/*
 * Runs the dialogs that link named entries to the columns of a CSV table, set one search text per
 * column, and edit a list of CSV element names. Each works on its own copy, kept in a vector or in
 * the list box itself, and CmOk writes that copy through the caller's pointers, which must outlive
 * the dialog. OnCommand turns control notifications into calls that keep lists, marks and text
 * fields in step. The query and search dialogs index into db_->header, so the header must not
 * change while they are open. The name list opens the single-name dialog for adding and changing.
 */
#include "engine/extdata/dbget/db_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "engine/common/ui/engine_validators.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_link.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

using namespace qrx;

namespace {

// The same number stands for different controls in different dialogs (401 is a list in three of
// them), so an id has meaning only inside the OnCommand of its own dialog.
enum : int {
    ID_ENTRIES = 401,
    ID_COLUMNS = 402,
    ID_ENTRY_NAME = 301,
    ID_COLUMN_NAME = 302,
    ID_SHOW_ALL = 801,
    ID_UNLINK_ALL = 201,
    ID_LINK_SAME = 202,
    // search dialog
    ID_SEARCH_COLUMNS = 401,
    ID_SEARCH_TEXT = 301,
    ID_EXACT = 801,
    ID_CLEAR_ALL = 201,
    ID_SAVE_STATE = 202,
    ID_PREVIOUS = 10,
    ID_NEXT = 11,
    ID_FOCUS_TEXT = 0x7F01,  // posted to itself: the text field takes the focus once shown
    // element names
    ID_NAMES = 401,
    ID_UP = 201,
    ID_DOWN = 202,
    ID_ADD = 203,
    ID_CHANGE = 204,
    ID_REMOVE = 205,
    ID_CHOSEN_NAME = 901,
    ID_NAME = 301,
    ID_ITEM_NAMES = 402,
};

// The name after the three-byte mark of a list text.
std::string Unmarked(const std::string& text) { return text.size() > 3 ? text.substr(3) : std::string(); }

}  // namespace

// Both forms must stay three bytes long (the star takes two in code page 932, plus a space),
// because Unmarked cuts a fixed three bytes to get the name back.
std::string DbListMark(bool marked) { return marked ? SJ("★ ") : std::string("   "); }

// Up and Down go to the parent as commands instead of to the edit control, so the user can step
// through the search columns while the focus stays in the text field.
void TEditXX::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (key == VK_UP || key == VK_DOWN) {
        SendCommand(ParentHandle(), key == VK_UP ? ID_PREVIOUS : ID_NEXT);
        return;
    }
    EditControl::OnKeyDown(key, repeat, flags);
}

// ---- query dialog

DBEditDlg::DBEditDlg(Hwnd parent, DB_LIB* db, Nstrs* items)
    : T3DDialog(parent, ResId(kDbEditDlgId)), db_(db), items_(items) {
    // Working numbers are one higher than the caller's: -1 (no link) becomes 0 and column 0
    // becomes 1. They then equal the rows of the column list, whose row 0 is the "none" line. CmOk
    // takes the one off again.
    for (const Nstr& item : *items_) working_.push_back(Nstr{item.text, item.number + 1});
    entries_ = new ListBoxControl(this, ID_ENTRIES);
    columns_ = new ListBoxControl(this, ID_COLUMNS);
}

// Takes the shifted number, so 1 gives header[0]. Zero, and a link beyond the present header, give
// an empty name.
std::string DBEditDlg::ColumnName(int columnPlusOne) const {
    if (columnPlusOne <= 0 || size_t(columnPlusOne) > db_->header.size()) return {};
    return db_->header[size_t(columnPlusOne - 1)];
}

void DBEditDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(SJ("ＤＢ取込クエリー編集"));
    CenterDialog(Handle());
    bool anyLinked = false;
    for (const Nstr& w : working_)
        if (!w.text.empty() && w.number > 0) anyLinked = true;
    // With no link at all the filtered list would be empty, so the box starts ticked in that case.
    // It has to be set before Fill, which reads it.
    CheckButton(ID_SHOW_ALL, anyLinked ? BST_UNCHECKED : BST_CHECKED);
    Fill();
    columns_->ClearList();
    columns_->AddString(SJ("（なし）"));
    for (const std::string& name : db_->header) columns_->AddString(name);
    entries_->SetSelIndex(0);
    ShowSelection();
}

// Rebuilds the entry list from working_, dropping links held only in the old list's item data;
// callers that want those run SaveBack first. Rows can be skipped, so a row number is not an index
// into working_.
void DBEditDlg::Fill() {
    entries_->ClearList();
    const bool all = IsButtonChecked(ID_SHOW_ALL) == BST_CHECKED;
    for (size_t i = 0; i < working_.size(); ++i) {
        const Nstr& w = working_[i];
        if (w.text.empty() || (!all && w.number <= 0)) continue;
        const int at = entries_->AddString(DbListMark(w.number > 0) + w.text);
        // The item data packs the link into the high part and the working_ index into the low 16
        // bits: link 3 of entry 5 is 3 * 65536 + 5 = 196613, from which >> 16 gives 3 and & 0xFFFF
        // gives 5. The index must therefore stay below 65536.
        entries_->SetItemData(at, std::intptr_t(w.number) * 65536 + std::intptr_t(i));
    }
}

void DBEditDlg::ShowSelection() {
    const int sel = entries_->GetSelIndex();
    if (sel < 0) {
        SetItemText(ID_ENTRY_NAME, "");
        SetItemText(ID_COLUMN_NAME, "");
        return;
    }
    const int column = int(entries_->GetItemData(sel) >> 16);
    // The link number is used as the row directly; an unlinked entry (0) selects the "none" line.
    columns_->SetSelIndex(column);
    SetItemText(ID_ENTRY_NAME, Unmarked(entries_->GetString(sel)));
    SetItemText(ID_COLUMN_NAME, ColumnName(column));
}

// Puts the chosen column into the entry's item data and redraws its mark. working_ is untouched
// until SaveBack, and the list is not filtered again, so an entry just unlinked stays in view
// until the next Fill.
void DBEditDlg::LinkSelection() {
    const int sel = entries_->GetSelIndex();
    const int column = columns_->GetSelIndex();
    // With no entry chosen there is nothing to link.
    if (sel < 0 || column < 0) return;
    // Data and name are read before the row is deleted, since deleting loses both. The new row
    // needs its data and the selection set again.
    const std::intptr_t data = entries_->GetItemData(sel);
    const std::string name = Unmarked(entries_->GetString(sel));
    entries_->DeleteString(sel);
    entries_->InsertString(DbListMark(column > 0) + name, sel);
    // Replaces the link and keeps the index: with data 196613 and column row 1 the result is 65536
    // + 5.
    entries_->SetItemData(sel, std::intptr_t(column) * 65536 + (data & 0xFFFF));
    entries_->SetSelIndex(sel);
    SetItemText(ID_COLUMN_NAME, ColumnName(column));
}

// Collects the links from the listed rows. Entries the filter left out have no row and keep the
// number they have in working_.
void DBEditDlg::SaveBack() {
    for (int i = 0; i < entries_->GetCount(); ++i) {
        const std::intptr_t data = entries_->GetItemData(i);
        const size_t index = size_t(data & 0xFFFF);
        if (index < working_.size()) working_[index].number = int32_t(data >> 16);
    }
}

// Links made since the last fill live in the rows that Fill clears, so they are saved first.
void DBEditDlg::RefillFromFirst() {
    SaveBack();
    Fill();
    entries_->SetSelIndex(0);
    ShowSelection();
}

bool DBEditDlg::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case ID_ENTRIES:
            if (notify == LBN_SELCHANGE) ShowSelection();
            return true;
        case ID_COLUMNS:
            if (notify == LBN_SELCHANGE) LinkSelection();
            return true;
        case ID_SHOW_ALL:
            if (notify == BN_CLICKED) RefillFromFirst();
            return true;
        case ID_UNLINK_ALL:
            for (Nstr& w : working_) w.number = 0;
            // This fill must come before the click below. The click leads to RefillFromFirst,
            // whose SaveBack would otherwise write the old links from the rows back into working_.
            Fill();
            if (IsButtonChecked(ID_SHOW_ALL) == BST_CHECKED) {
                Fill();
                entries_->SetSelIndex(0);
                ShowSelection();
            } else {
                // No entry is linked now, so the filtered list is empty; ticking the box by a
                // click brings all named entries into view.
                ItemAs<ButtonControl>(ID_SHOW_ALL)->Click();
            }
            return true;
        case ID_LINK_SAME: {
            // Links chosen by hand are saved first, so they survive for entries whose name matches
            // no column. Where a name matches, the matching column replaces the earlier link.
            SaveBack();
            bool any = false;
            for (Nstr& w : working_) {
                for (size_t c = 0; c < db_->header.size(); ++c)
                    if (w.text == db_->header[c]) w.number = int32_t(c + 1);  // the last equal column wins
                if (w.number > 0) any = true;
            }
            Fill();
            if (any || IsButtonChecked(ID_SHOW_ALL) == BST_CHECKED) {
                Fill();
                entries_->SetSelIndex(0);
                ShowSelection();
            } else {
                ItemAs<ButtonControl>(ID_SHOW_ALL)->Click();
            }
            return true;
        }
        case IDHELP:
            ShowHelpContext(Handle(), 209);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void DBEditDlg::CmOk() {
    SaveBack();
    // Back to the caller's numbering: 3 becomes column 2, and 0 becomes -1 for no link.
    for (size_t i = 0; i < items_->size() && i < working_.size(); ++i) (*items_)[i].number = working_[i].number - 1;
    T3DDialog::CmOk();
}

// ---- search dialog

DBSearchDlg::DBSearchDlg(Hwnd parent, DB_LIB* db, Nstrs* conditions, int* substring, std::string csvPath,
                         bool tablePaste)
    : T3DDialog(parent, ResId(kDbSearchDlgId)),
      db_(db),
      conditions_(conditions),
      substring_(substring),
      csvPath_(std::move(csvPath)),
      tablePaste_(tablePaste) {
    // Builds one element per header column, so the working_ index, the column number and the list
    // row are the same. With three columns and a condition "x" on column 1 the texts are "", "x",
    // "". The first condition for a column counts, and conditions on columns outside the header
    // are not taken over.
    for (size_t i = 0; i < db_->header.size(); ++i) {
        Nstr w{std::string(), int32_t(i)};
        for (const Nstr& c : *conditions_)
            if (c.number == int32_t(i)) {
                w.text = c.text;
                break;
            }
        working_.push_back(w);
    }
    columns_ = new ListBoxControl(this, ID_SEARCH_COLUMNS);
    text_ = new TEditXX(this, ID_SEARCH_TEXT);
}

void DBSearchDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(SJ("ＤＢ取込検索設定"));
    CenterDialog(Handle());
    // The box has the opposite sense of the flag: ticked means substring 0, an exact match.
    CheckButton(ID_EXACT, *substring_ == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (tablePaste_) EnableWindow(ItemHandle(ID_SAVE_STATE), false);
    columns_->ClearList();
    for (size_t i = 0; i < working_.size(); ++i)
        columns_->AddString(DbListMark(!working_[i].text.empty()) + db_->header[i]);
    columns_->SetSelIndex(0);
    ShowSelection();
    // Showing the dialog moves the focus on; the text field takes it back.
    PostCommand(Handle(), ID_FOCUS_TEXT);
}

void DBSearchDlg::ShowSelection() {
    const int sel = columns_->GetSelIndex();
    // Setting the text raises a change notification like typing does. The flag makes TextChanged
    // ignore it, so merely moving to another column does not count as an edit.
    updating_ = true;
    text_->SetText(sel >= 0 && size_t(sel) < working_.size() ? working_[size_t(sel)].text : std::string());
    updating_ = false;
    text_->SetFocus();
}

// Redraws one row by deleting and inserting it, with the name taken from the header. It leaves
// that row selected, so a caller working on other rows has to restore the selection itself.
void DBSearchDlg::SetMark(int index) {
    const std::string name = db_->header[size_t(index)];
    columns_->DeleteString(index);
    columns_->InsertString(DbListMark(!working_[size_t(index)].text.empty()) + name, index);
    columns_->SetSelIndex(index);
}

void DBSearchDlg::TextChanged() {
    if (updating_) return;
    changed_ = true;
    const int sel = columns_->GetSelIndex();
    if (sel < 0 || size_t(sel) >= working_.size()) return;
    std::string& text = working_[size_t(sel)].text;
    const std::string typed = text_->GetText();
    // The row is redrawn only when the text turns from empty to filled or back. Typing "ab" sets
    // the mark at "a"; the "b" just updates the stored text.
    if (!text.empty()) {
        text = typed;
        if (typed.empty()) {
            SetMark(sel);
            updating_ = true;
            text_->SetText(text);
            updating_ = false;
        }
    } else if (!typed.empty()) {
        text = typed;
        SetMark(sel);
    }
}

// Writes the texts and the flag as the dialog shows them now, without waiting for OK and without
// touching the caller's conditions. A table with no columns has nothing to save, so an existing
// state file is deleted.
void DBSearchDlg::SaveState() {
    changed_ = false;
    const std::string path = SearchStatePath(csvPath_);
    if (working_.empty()) {
        if (FileExists(path)) DeleteFileAt(path);
        return;
    }
    const int substring = IsButtonChecked(ID_EXACT) == BST_CHECKED ? 0 : 1;
    Nstrs state;
    for (const Nstr& w : working_)
        if (!w.text.empty()) state.push_back(w);
    // Unlike the window's own save, the dialog writes the flag line even
    // without a search text.
    if (state.empty()) {
        if (WriteSearchStateText(csvPath_, substring == 0 ? "0\n" : "1\n")) return;
    } else if (SaveSearchState(csvPath_, state, substring)) {
        return;
    }
    MessageBox(SJ("状態保存ファイルが作成できません。").c_str(), SJ("ＤＢ検索").c_str(), MB_OK);
}

bool DBSearchDlg::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case ID_SEARCH_COLUMNS:
            if (notify == LBN_SELCHANGE) ShowSelection();
            return true;
        case ID_SEARCH_TEXT:
            if (notify == EN_CHANGE) TextChanged();
            return true;
        case ID_EXACT:
            if (notify == BN_CLICKED) changed_ = true;
            return true;
        case ID_PREVIOUS:
        case ID_NEXT: {
            const int sel = columns_->GetSelIndex() + (id == ID_PREVIOUS ? -1 : 1);
            // Stepping stops at both ends: Up on row 0 gives -1 and is ignored.
            if (sel >= 0 && sel < columns_->GetCount()) {
                columns_->SetSelIndex(sel);
                ShowSelection();
            }
            return true;
        }
        case ID_CLEAR_ALL:
            changed_ = true;
            for (size_t i = 0; i < working_.size(); ++i) {
                if (working_[i].text.empty()) continue;
                working_[i].text.clear();
                // SetMark moves the selection to the row it redraws, so the user's row is
                // remembered and put back for each cleared column.
                const int keep = columns_->GetSelIndex();
                SetMark(int(i));
                columns_->SetSelIndex(keep);
            }
            ShowSelection();
            return true;
        case ID_SAVE_STATE:
            SaveState();
            return true;
        case ID_FOCUS_TEXT:
            text_->SetFocus();
            return true;
        case IDHELP:
            ShowHelpContext(Handle(), 210);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void DBSearchDlg::CmOk() {
    // The conditions are rebuilt from the filled texts, in column order and with at most one per
    // column. Columns without a text add none.
    conditions_->clear();
    for (const Nstr& w : working_)
        if (!w.text.empty()) conditions_->push_back(w);
    *substring_ = IsButtonChecked(ID_EXACT) == BST_CHECKED ? 0 : 1;
    T3DDialog::CmOk();
}

// ---- element names

TMakeNewCsv::TMakeNewCsv(Hwnd parent, std::vector<std::string>* names, const Nstrs* items, std::string csvPath)
    : T3DDialog(parent, ResId(kMakeNewCsvDlgId)), names_(names), items_(items), csvPath_(std::move(csvPath)) {
    list_ = new ListBoxControl(this, ID_NAMES);
}

void TMakeNewCsv::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(SJ("CSV ファイル設定(") + csvPath_ + ")");
    list_->ClearList();
    for (const std::string& n : *names_) list_->AddString(n);
    UpdateButtons();
}

// Sets the buttons from the present selection and must run after each change to the list or its
// selection. OK needs a chosen name, and moving also needs at least two names.
void TMakeNewCsv::UpdateButtons() {
    const int sel = list_->GetSelIndex();
    const bool chosen = sel >= 0;
    const bool many = list_->GetCount() > 1;
    EnableWindow(ItemHandle(IDOK), chosen);
    EnableWindow(ItemHandle(ID_CHANGE), chosen);
    EnableWindow(ItemHandle(ID_REMOVE), chosen);
    EnableWindow(ItemHandle(ID_UP), chosen && many);
    EnableWindow(ItemHandle(ID_DOWN), chosen && many);
    if (chosen) SetItemText(ID_CHOSEN_NAME, list_->GetString(sel));
}

// Moves the chosen name one place and wraps around at the ends. count is taken before the delete,
// so it is also the length after the insert.
void TMakeNewCsv::Move(int by) {
    const int sel = list_->GetSelIndex();
    const int count = list_->GetCount();
    if (sel < 0 || count < 2) return;
    const std::string name = list_->GetString(sel);
    list_->DeleteString(sel);
    int to = sel + by;
    if (to < 0) to = count - 1;  // the first goes to the end
    if (to >= count) to = 0;     // the last goes to the top
    // Index -1 appends. With three names, moving row 0 up gives to = -1, then 2, which is count -
    // 1, so the name is appended; moving row 2 down gives 3, then 0.
    list_->InsertString(name, to == count - 1 ? -1 : to);
    list_->SetSelIndex(to);
    UpdateButtons();
}

// Asks for a name until it is unique or the user cancels, which leaves the list as it was. The
// refused name stays in name, so the dialog opens again with it.
void TMakeNewCsv::AddOrChange(bool change) {
    const int sel = list_->GetSelIndex();
    if (change && sel < 0) return;
    std::string name = change ? list_->GetString(sel) : std::string();
    for (;;) {
        TCsvYosoDialog dlg(Handle(), &name, items_, change ? TCsvYosoDialog::kChange : TCsvYosoDialog::kAdd);
        if (dlg.Execute() != IDOK) return;
        // When changing, the chosen row is left out of the comparison, so confirming the name
        // unaltered is accepted.
        bool duplicate = false;
        for (int i = 0; i < list_->GetCount(); ++i)
            if ((!change || i != sel) && list_->GetString(i) == name) duplicate = true;
        if (duplicate) {
            MessageBox(SJ("指定の名称は既に含まれます．").c_str(), SJ("CSV 要素設定").c_str(), MB_OK);
            continue;
        }
        break;
    }
    int at;
    if (change) {
        list_->DeleteString(sel);
        // GetCount is already one lower here. If the last of three names was changed, sel is 2 and
        // the count 2, so the new name is appended; otherwise it goes back to its old row.
        at = list_->InsertString(name, sel >= list_->GetCount() ? -1 : sel);
    } else {
        at = list_->InsertString(name, sel);  // before the chosen name, or at the end
    }
    list_->SetSelIndex(at);
    UpdateButtons();
}

void TMakeNewCsv::Remove() {
    const int sel = list_->GetSelIndex();
    if (sel < 0) return;
    list_->DeleteString(sel);
    // The name that moved up into the gap is selected next; after removing the last row the
    // selection goes to the first.
    if (list_->GetCount() > 0) list_->SetSelIndex(sel < list_->GetCount() ? sel : 0);
    UpdateButtons();
}

bool TMakeNewCsv::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case ID_NAMES:
            if (notify == LBN_SELCHANGE) UpdateButtons();
            return true;
        case ID_UP:
            Move(-1);
            return true;
        case ID_DOWN:
            Move(1);
            return true;
        case ID_ADD:
            AddOrChange(false);
            return true;
        case ID_CHANGE:
            AddOrChange(true);
            return true;
        case ID_REMOVE:
            Remove();
            return true;
        case IDHELP:
            ShowHelpContext(Handle(), 211);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TMakeNewCsv::CmOk() {
    names_->clear();
    for (int i = 0; i < list_->GetCount(); ++i) names_->push_back(list_->GetString(i));
    T3DDialog::CmOk();
}

TCsvYosoDialog::TCsvYosoDialog(Hwnd parent, std::string* name, const Nstrs* items, int mode)
    : T3DDialog(parent, ResId(kCsvYosoDlgId)), name_(name), items_(items), mode_(mode) {
    // Names longer than a column name may be are stopped at a character's end.
    edit_ = new EditControl(this, ID_NAME, int(kCsvElementNameMax));
    // A bit map over all 256 byte values, eight to a byte. The comma, 44, sets bit 4 of byte 5;
    // the space, 32, and the quote, 34, set bits 0 and 2 of byte 4.
    unsigned char refused[32] = {};
    for (unsigned char c : {' ', ',', '"'}) refused[c / 8] |= uint8_t(1u << (c % 8));
    edit_->SetValidator(std::make_unique<TFilterNotValidator>(refused));
    list_ = new ListBoxControl(this, ID_ITEM_NAMES);
}

void TCsvYosoDialog::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(SJ(mode_ == kAdd ? "CSV 要素追加" : "CSV 要素変更"));
    std::string start = *name_;
    // The starting text is cut to the same limit as the field, at a length that does not split a
    // two-byte character.
    start.resize(SafeCutLength(start, kCsvElementNameMax));
    edit_->SetText(start);
    list_->ClearList();
    // Entries with a name, except one linked to the first column (the
    // choice the system made; the links may still refer to another file).
    if (items_)
        for (const Nstr& item : *items_)
            if (!item.text.empty() && item.number != 0) list_->AddString(item.text);
    EnableWindow(ItemHandle(IDOK), !start.empty());
}

bool TCsvYosoDialog::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case ID_ITEM_NAMES:
            if (notify == LBN_SELCHANGE && list_->GetSelIndex() >= 0) {
                std::string pick = list_->GetString(list_->GetSelIndex());
                pick.resize(SafeCutLength(pick, kCsvElementNameMax));
                // The picked name replaces whatever was typed. The change notification that
                // follows updates the OK button through the ID_NAME case.
                edit_->SetText(pick);
            }
            return true;
        case ID_NAME:
            if (notify == EN_CHANGE) EnableWindow(ItemHandle(IDOK), !edit_->GetText().empty());
            return true;
        case IDHELP:
            ShowHelpContext(Handle(), mode_ == kAdd ? 212 : 213);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TCsvYosoDialog::CmOk() {
    const std::string text = edit_->GetText();
    // An empty name keeps the dialog open. The caller's string is written only past this point, so
    // a cancelled dialog leaves it unchanged.
    if (text.empty()) return;
    *name_ = text;
    T3DDialog::CmOk();
}
