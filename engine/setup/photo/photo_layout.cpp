// The photo layout text, the layout files and the three layout dialogs.
#include "engine/setup/photo/photo_layout.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/package/edit_lock.h"
#include "engine/setup/common/work_file.h"
#include "engine/setup/site/plain_name.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"

namespace {

// The numbers of all three dialogs stand together, so some occur twice: 301, 302, 401 and 901 mean
// one control in the layout dialog and another in the save or open dialog. Use a name only in the
// dialog it belongs to.
enum : int {
    ID_NAMES = 401,
    ID_ENTRIES = 402,
    ID_ADD = 201,
    ID_REMOVE = 202,
    ID_UP = 203,
    ID_DOWN = 204,
    ID_IMPORT = 205,
    ID_SAVE = 206,
    ID_LINES = 901,
    ID_SPIN = 1000,
    ID_DISPLAY = 302,
    ID_RATIO = 301,
    ID_COLUMNS = 701,
    ID_HELP = 9,
    ID_COMMENT = 301,
    ID_FILENAME = 302,
    ID_FILES = 401,
    ID_FILE_LABEL = 901,
};

// Both limits count bytes of the converted text, in which a double-byte character takes two.
constexpr size_t kNameColumn = 18;
constexpr size_t kDisplayMax = 59;
constexpr int kSpinCentre = 0;

// The leading decimal number as atoi reads it, held within int.
int Decimal(const std::string& s) {
    // Text without a leading number gives 0. "99999999999" gives 2147483647 whether long has 32 or
    // 64 bits: strtol stops at the end of long, and the next line at the end of int.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

// The pointer outlives this call only because SJ returns a reference to a string that is kept;
// from a temporary string it would dangle.
const char* RatioMessage() { return qrx::SJ("項目名表示割合が正しくありません。\n（有効範囲 0 ～ 99）").c_str(); }

}  // namespace

// ---- text ----

void SplitBySeparator(char sep, std::string_view text, std::vector<std::string>& pieces) {
    // Cleared first, so a vector can be used again for the next split, but text must not be a view
    // into pieces.
    pieces.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == sep) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Empty pieces between separators are kept, while nothing is added after a closing one:
    // "a;;b;" gives "a", "" and "b". Empty text gives no pieces at all.
    if (start < text.size()) pieces.emplace_back(text.substr(start));
}

// The first part holds ratio and columns, each further part one entry as name, display name and
// lines. "30,2;工種,Work,3;種別;" gives ratio 30, 2 columns, 工種 shown as Work over 3 lines, and 種別
// over one. Both outputs are replaced, even by empty text.
void ParsePhotoLayout(std::string_view text, TDicAry& entries, PhotoLayoutHeader& header) {
    entries.clear();
    header = PhotoLayoutHeader{};
    std::vector<std::string> parts;
    SplitBySeparator(';', text, parts);
    if (parts.empty()) return;
    std::vector<std::string> f;
    SplitBySeparator(',', parts[0], f);
    // A text that begins with ';' has an empty first part and gets ratio 30 and one column.
    // Numbers that are there are taken without a range check; ShowHeader and DrawPhotoSheet each
    // hold them to their own limits.
    header.ratio = f.empty() ? 30 : Decimal(f[0]);
    header.columns = f.size() < 2 ? 1 : Decimal(f[1]);
    for (size_t i = 1; i < parts.size(); ++i) {
        SplitBySeparator(',', parts[i], f);
        TDic e;
        e.key = f.size() > 0 ? f[0] : std::string();
        e.value = f.size() > 1 ? f[1] : std::string();
        const int lines = f.size() > 2 ? Decimal(f[2]) : 0;
        // A missing, zero or negative count becomes 1. DrawPhotoSheet needs this, as its place in
        // the sheet must move on with each entry.
        e.number = lines > 0 ? lines : 1;
        entries.push_back(std::move(e));
    }
}

// Writes the shortest text that ParsePhotoLayout reads back the same: a single column, an empty
// display name and a line count of 1 are left out.
void FormatPhotoLayout(std::string& out, const TDicAry& entries, const PhotoLayoutHeader& header) {
    out = std::to_string(header.ratio);
    if (header.columns > 1) out += "," + std::to_string(header.columns);
    out += ";";
    for (const TDic& e : entries) {
        out += e.key;
        // With no display name but several lines, an empty field keeps the count in third place,
        // as in "工種,,3;". Without it the count would be read back as the display name.
        if (!e.value.empty()) out += "," + e.value;
        else if (e.number != 1) out += ",";
        if (e.number != 1) out += "," + std::to_string(e.number);
        out += ";";
    }
}

const std::vector<std::string>& PhotoFieldNames() {
    // Built once, at the first call. The order is the order of the name list in the dialog. A
    // chosen name is stored as the entry's key, and DrawPhotoSheet looks it up in the photo data,
    // so the spelling must stay that of the fields.
    static const std::vector<std::string> names = [] {
        const char* const utf8[] = {
            "(空)", "ＩＤ番号", "ファイル名", "フラグ", "ファイル情報", "写真大分類", "写真整理区分", "工種",
            "種別", "細別", "写真タイトル", "撮影箇所", "撮影部位", "付加情報予備", "撮影年月日", "フィルム番号",
            "コマ番号", "撮影情報予備", "施工管理値", "施工管理値予備", "状況説明予備", "請負者説明文",
            "発注者説明文", "参考図１", "参考図２", "参考図３", "工種区分予備１", "工種区分予備２", "工種区分予備３",
            "写真情報予備１", "写真情報予備２", "写真情報予備３", "自由項目１", "自由項目２", "自由項目３",
            "写真種＋", "工種＋", "撮影箇所＋"};
        std::vector<std::string> v;
        for (const char* n : utf8) v.push_back(qrx::SJ(n));
        return v;
    }();
    return names;
}

std::string PhotoLayoutRowText(const TDic& entry) {
    // A double-byte character that would not fit whole is left out.
    std::string row = entry.key.substr(0, qrx::SafeCutLength(entry.key, kNameColumn));
    // The cut name has at most 18 bytes, so the difference cannot go below zero. 工種 takes 4 bytes
    // and gets 14 blanks, which keeps the bars of all rows in line in a fixed-width font.
    row.append(kNameColumn - row.size(), ' ');
    char mid[32];
    std::snprintf(mid, sizeof mid, " | %d | ", int(entry.number));
    return row + mid + entry.value;
}

// ---- files ----

std::string PixCsvFolder() {
    // The result has no closing backslash; the callers add it together with the file name.
    std::string folder;
    MakeSysPathStr(folder, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(folder);
    return folder + "PixCsv";
}

bool ReadPicLayoutFile(const std::string& path, std::string& fileName, std::string& comment, std::string& layout) {
    FILE* f = qrx::StreamOpen(path, "r");
    if (!f) return false;
    // The four lines are the mark "GALVO", the number "0", the comment and the layout text, in the
    // order WritePicLayoutFile writes them.
    std::string lines[4];
    bool complete = true;
    for (std::string& line : lines) {
        char buf[1000];
        if (!std::fgets(buf, sizeof buf, f)) {
            complete = false;
            break;
        }
        // Takes off the line end, whether LF alone or CR and LF; otherwise the comparison with
        // "GALVO" could not match.
        buf[std::strcspn(buf, "\r\n")] = '\0';
        line = buf;
    }
    std::fclose(f);
    // Everything is checked before the first output is set, so a refused file leaves the caller's
    // strings as they were.
    if (!complete || lines[0] != "GALVO" || lines[1] != "0" || lines[2].empty() || lines[3].empty()) return false;
    comment = lines[2];
    layout = lines[3];
    fileName = qrx::SplitPath(path).fname;
    return true;
}

bool WritePicLayoutFile(const std::string& path, const std::string& comment, const std::string& layout) {
    const qrx::SplitPathResult sp = qrx::SplitPath(path);
    // The work file stands beside the target under the same name with .WRK. Comment and layout
    // must each be a single line, since the reader counts lines.
    const std::string work = sp.drive + sp.dir + sp.fname + ".WRK";
    return WriteThroughWorkFile(work, path, "GALVO\n0\n" + comment + "\n" + layout + "\n");
}

// ---- layout dialog (2515) ----

TPicInfoSetDlg::TPicInfoSetDlg(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries,
                               const std::vector<std::string>& names)
    : T3DDialog(parent, 2515), header_(header), entries_(entries), names_(names), work_(entries) {
    new qrx::EditControl(this, ID_RATIO, 3);
    new qrx::EditControl(this, ID_DISPLAY, 65);
}

// Shows 40 for a ratio outside 0 to 99 and one column for a count outside 1 to 4, as the box has
// no row for others. header_ itself is not corrected here; the shown values reach it with OK.
void TPicInfoSetDlg::ShowHeader() {
    SetItemText(ID_RATIO, std::to_string(header_.ratio >= 0 && header_.ratio <= 99 ? header_.ratio : 40));
    if (auto* c = ItemAs<qrx::ComboBoxControl>(ID_COLUMNS))
        c->SetSelIndex(header_.columns >= 1 && header_.columns <= 4 ? header_.columns - 1 : 0);
}

void TPicInfoSetDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    if (auto* names = ItemAs<qrx::ListBoxControl>(ID_NAMES)) {
        for (const std::string& n : names_) names->AddString(n);
        names->SetSelIndex(names_.empty() ? -1 : 0);
    }
    if (auto* c = ItemAs<qrx::ComboBoxControl>(ID_COLUMNS)) {
        // The number is kept as the row's data, and Save and CmOk read it from there rather than
        // from the text.
        for (int n = 1; n <= 4; ++n) c->SetItemData(c->AddString(std::to_string(n)), n);
    }
    if (auto* spin = ItemAs<qrx::UpDownControl>(ID_SPIN)) {
        // The range lies evenly about the centre, to which OnVScroll returns the position, so
        // there is always room for a step either way.
        spin->SetRange(-1000, 1000);
        spin->SetPosition(kSpinCentre);
    }
    // Has to follow the filling of the combo box, as it selects one of its rows by index.
    ShowHeader();
    qrx::EnableWindow(ItemHandle(ID_ADD), !names_.empty());
    RebuildRows();
}

// The index into work_ comes from the row's data, not from the row number. -1 stands for no list,
// no selection or data outside work_, and the callers do nothing then.
int TPicInfoSetDlg::SelectedEntry() const {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_ENTRIES);
    const int row = list ? list->GetSelIndex() : -1;
    if (row < 0) return -1;
    const auto i = list->GetItemData(row);
    return i >= 0 && size_t(i) < work_.size() ? int(i) : -1;
}

// Gives all rows fresh indices, which is needed once entries have been removed or replaced. The
// selection goes to the first row, and the controls that depend on it are brought up to date at
// the end.
void TPicInfoSetDlg::RebuildRows() {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_ENTRIES);
    if (!list) return;
    list->ClearList();
    for (size_t i = 0; i < work_.size(); ++i) list->SetItemData(list->AddString(PhotoLayoutRowText(work_[i])), std::intptr_t(i));
    list->SetSelIndex(work_.empty() ? -1 : 0);
    UpdateEntrySelection();
}

void TPicInfoSetDlg::RefreshRow(int row) {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_ENTRIES);
    if (!list || row < 0 || row >= list->GetCount()) return;
    const auto index = list->GetItemData(row);
    if (index < 0 || size_t(index) >= work_.size()) return;
    const int selected = list->GetSelIndex();
    // The text is changed by taking the row out and putting it in again. That loses the row's data
    // and may lose the selection, so both were read before and are set again after.
    list->DeleteString(row);
    list->InsertString(PhotoLayoutRowText(work_[size_t(index)]), row);
    list->SetItemData(row, index);
    list->SetSelIndex(selected);
}

void TPicInfoSetDlg::UpdateEntrySelection() {
    const int i = SelectedEntry();
    for (int id : {int(ID_REMOVE), int(ID_UP), int(ID_DOWN), int(ID_DISPLAY), int(ID_SPIN)})
        qrx::EnableWindow(ItemHandle(id), i >= 0);
    // storing_ is set while TakeDisplayName refreshes its row; filling the box from here at that
    // moment would disturb the user's typing.
    if (i < 0 || storing_) return;
    // Setting the text can raise EN_CHANGE, which leads to TakeDisplayName. The flag makes that
    // call return, so merely selecting an entry does not store its name again.
    settingName_ = true;
    SetItemText(ID_DISPLAY, work_[size_t(i)].value);
    settingName_ = false;
    SetItemInt(ID_LINES, work_[size_t(i)].number);
}

void TPicInfoSetDlg::Add() {
    auto* names = ItemAs<qrx::ListBoxControl>(ID_NAMES);
    const int n = names ? names->GetSelIndex() : -1;
    if (n < 0 || size_t(n) >= names_.size()) return;
    TDic e;
    // One line and no display name, so the sheet shows the key. The entry goes to the end whatever
    // is selected, and the same name may be added more than once.
    e.number = 1;
    e.key = names_[size_t(n)];
    work_.push_back(e);
    auto* list = ItemAs<qrx::ListBoxControl>(ID_ENTRIES);
    const int row = list->AddString(PhotoLayoutRowText(work_.back()));
    list->SetItemData(row, std::intptr_t(work_.size() - 1));
    list->SetSelIndex(row);
    UpdateEntrySelection();
}

void TPicInfoSetDlg::Remove() {
    const int i = SelectedEntry();
    if (i < 0) return;
    work_.erase(work_.begin() + i);
    // All entries behind the removed one have moved down by one, so the indices in the rows are no
    // longer right and the whole list is built anew.
    RebuildRows();
}

void TPicInfoSetDlg::Move(int by) {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_ENTRIES);
    const int row = list ? list->GetSelIndex() : -1;
    const int other = row + by;
    // Nothing happens without a selection, or when the first entry is to go up or the last one
    // down. Testing row first also keeps a null list from being used.
    if (row < 0 || other < 0 || other >= list->GetCount()) return;
    const auto a = list->GetItemData(row), b = list->GetItemData(other);
    if (a < 0 || b < 0 || size_t(a) >= work_.size() || size_t(b) >= work_.size()) return;
    // Only the entries change places; the rows keep their data and are then rewritten from work_.
    // So the list and work_ stay in the same order, and the selection follows the moved entry.
    std::swap(work_[size_t(a)], work_[size_t(b)]);
    RefreshRow(row);
    RefreshRow(other);
    list->SetSelIndex(other);
    UpdateEntrySelection();
}

void TPicInfoSetDlg::StepLines(int by) {
    const int i = SelectedEntry();
    if (i < 0) return;
    bool ok = false;
    int n = GetItemInt(ID_LINES, &ok) + by;
    // Held to 1 to 9. A loaded layout may hold more: from 12 a step down gives 11 and then 9.
    n = n < 1 ? 1 : n > 9 ? 9 : n;
    SetItemInt(ID_LINES, n);
    work_[size_t(i)].number = n;
    RefreshRow(ItemAs<qrx::ListBoxControl>(ID_ENTRIES)->GetSelIndex());
}

void TPicInfoSetDlg::TakeDisplayName() {
    const int i = SelectedEntry();
    if (i < 0 || settingName_) return;
    std::string text = GetItemText(ID_DISPLAY);
    // Cut on a character boundary: half a character would spoil the layout text.
    text.resize(qrx::SafeCutLength(text, kDisplayMax));
    work_[size_t(i)].value = text;
    // Keeps UpdateEntrySelection from writing into the display box, should refreshing the row
    // report a change of selection.
    storing_ = true;
    RefreshRow(ItemAs<qrx::ListBoxControl>(ID_ENTRIES)->GetSelIndex());
    storing_ = false;
}

// Shared by OK and Save. Something that is no number, or lies outside 0 to 99, brings the message
// and false, and the callers then stop before changing or writing anything.
bool TPicInfoSetDlg::ReadRatio(int& ratio) {
    bool ok = false;
    ratio = GetItemInt(ID_RATIO, &ok);
    if (ok && ratio >= 0 && ratio <= 99) return true;
    MessageBox(RatioMessage(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    return false;
}

void TPicInfoSetDlg::Import() {
    // The open dialog writes straight into header_ and work_, but only on its OK. header_ is the
    // caller's own, so an import changes it even if this dialog is cancelled later; the caller
    // must ignore it then.
    TPicLayoutOpen dlg(Handle(), header_, work_);
    if (dlg.Execute() != qrx::IDOK) return;
    ShowHeader();
    if (auto* names = ItemAs<qrx::ListBoxControl>(ID_NAMES)) names->SetSelIndex(names_.empty() ? -1 : 0);
    RebuildRows();
}

void TPicInfoSetDlg::Save() {
    int ratio = 0;
    if (!ReadRatio(ratio)) return;
    // A header of its own takes the values now in the controls, so saving to a file leaves header_
    // alone. The layout dialog stays open afterwards.
    PhotoLayoutHeader h;
    h.ratio = ratio;
    auto* c = ItemAs<qrx::ComboBoxControl>(ID_COLUMNS);
    const int sel = c ? c->GetSelIndex() : -1;
    h.columns = sel >= 0 ? int(c->GetItemData(sel)) : 1;
    TPicLayoutSave dlg(Handle(), h, work_);
    dlg.Execute();
}

bool TPicInfoSetDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_NAMES:
            if (notify == qrx::LBN_SELCHANGE) {
                qrx::EnableWindow(ItemHandle(ID_ADD), ItemAs<qrx::ListBoxControl>(ID_NAMES)->GetSelIndex() >= 0);
            } else if (notify == qrx::LBN_DBLCLK) {
                Add();
            }
            return true;
        case ID_ENTRIES:
            if (notify == qrx::LBN_SELCHANGE) UpdateEntrySelection();
            else if (notify == qrx::LBN_DBLCLK) Remove();
            return true;
        case ID_DISPLAY:
            // Stored at each change of the text, so work_ is up to date without the user leaving
            // the box.
            if (notify == qrx::EN_CHANGE) TakeDisplayName();
            return true;
        default: break;
    }
    if (notify == qrx::BN_CLICKED) {
        switch (id) {
            case ID_ADD: Add(); return true;
            case ID_REMOVE: Remove(); return true;
            case ID_UP: Move(-1); return true;
            case ID_DOWN: Move(1); return true;
            case ID_IMPORT: Import(); return true;
            case ID_SAVE: Save(); return true;
            case ID_HELP: ShowHelpContext(Handle(), 202); return true;
            default: break;
        }
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TPicInfoSetDlg::OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) {
    auto* spin = ItemAs<qrx::UpDownControl>(ID_SPIN);
    if (!spin || ctl != spin->Handle()) return T3DDialog::OnVScroll(code, pos, ctl);
    // Other scroll codes, such as the one at the end of scrolling, are passed over, so one click
    // is one step.
    if (code != qrx::SB_THUMBPOSITION) return;
    // Only the step counts: the position goes back to the middle at once.
    const int by = pos - kSpinCentre;
    spin->SetPosition(kSpinCentre);
    // The distance does not count: a position of 3 is one line more, just like 1.
    if (by) StepLines(by > 0 ? 1 : -1);
}

void TPicInfoSetDlg::CmOk() {
    int ratio = 0;
    // Nothing of the caller's has been touched up to here; a refused ratio leaves the dialog open
    // for another try.
    if (!ReadRatio(ratio)) return;
    header_.ratio = ratio;
    auto* c = ItemAs<qrx::ComboBoxControl>(ID_COLUMNS);
    const int sel = c ? c->GetSelIndex() : -1;
    header_.columns = sel >= 0 ? int(c->GetItemData(sel)) : 1;
    // The only place where the edited copy goes back to the caller, which is why Cancel leaves its
    // entries as they were.
    entries_ = work_;
    EndDialog(qrx::IDOK);
}

// ---- save dialog (2516) ----

TPicLayoutSave::TPicLayoutSave(qrx::Hwnd parent, const PhotoLayoutHeader& header, const TDicAry& entries)
    : T3DDialog(parent, 2516), header_(header), entries_(entries), folder_(PixCsvFolder()) {
    new qrx::EditControl(this, ID_COMMENT, 128);
    new qrx::EditControl(this, ID_FILENAME, 9);
}

void TPicLayoutSave::SetupWindow() {
    T3DDialog::SetupWindow();
    char name[64] = "";
    // Proposes the first number without a file: with 1 and 2 taken, the name ends in 3.
    for (int n = 1; n < 100000; ++n) {
        std::snprintf(name, sizeof name, qrx::SJ("ﾚｲｱｳﾄ%d").c_str(), n);
        if (!qrx::FileExists(folder_ + "\\" + name + ".PAF")) break;
    }
    SetItemText(ID_FILENAME, name);
    SetItemText(ID_COMMENT, "");
    // The comment starts empty, and OnCommand allows OK only once both fields hold text.
    qrx::EnableWindow(ItemHandle(qrx::IDOK), false);
}

bool TPicLayoutSave::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if ((id == ID_COMMENT || id == ID_FILENAME) && notify == qrx::EN_CHANGE) {
        qrx::EnableWindow(ItemHandle(qrx::IDOK), !GetItemText(ID_COMMENT).empty() && !GetItemText(ID_FILENAME).empty());
        return true;
    }
    if (id == ID_HELP && notify == qrx::BN_CLICKED) {
        ShowHelpContext(Handle(), 204);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TPicLayoutSave::CmOk() {
    const std::string name = GetItemText(ID_FILENAME);
    const std::string comment = GetItemText(ID_COMMENT);
    if (name.empty() || comment.empty()) return;
    // The typed name is one file of the layout folder, nothing else.
    if (!IsPlainBaseName(name)) {
        MessageBox(qrx::SJ("ﾌｧｲﾙ作成ｴﾗｰ").c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    const std::string path = folder_ + "\\" + name + ".PAF";
    // Any answer but Yes returns to the dialog with the existing file untouched, so another name
    // can be typed.
    if (qrx::FileExists(path) &&
        MessageBox(qrx::SJ("指定のファイル名は既に存在します。\n既存のファイルを削除して保存しますか？").c_str(),
                   qrx::SJ("写真レイアウト保存確認").c_str(), qrx::MB_YESNO | qrx::MB_ICONQUESTION) != qrx::IDYES)
        return;
    std::string layout;
    FormatPhotoLayout(layout, entries_, header_);
    // The dialog closes only after a successful write; on failure the typed name and comment are
    // still there.
    if (!WritePicLayoutFile(path, comment, layout)) {
        MessageBox(qrx::SJ("ﾌｧｲﾙ作成ｴﾗｰ").c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(qrx::IDOK);
}

// ---- open dialog (2517) ----

TPicLayoutOpen::TPicLayoutOpen(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries)
    : T3DDialog(parent, 2517), header_(header), entries_(entries) {}

void TPicLayoutOpen::SetupWindow() {
    T3DDialog::SetupWindow();
    const std::string folder = PixCsvFolder() + "\\";
    auto* list = ItemAs<qrx::ListBoxControl>(ID_FILES);
    for (const qrx::FindEntry& fe : qrx::FindFiles(folder + "*.PAF")) {
        if (fe.isDirectory) continue;
        LayoutFile f;
        // A file that is no complete layout file is passed over without a message, so the list
        // offers only what can be read.
        if (!ReadPicLayoutFile(folder + fe.name, f.name, f.comment, f.layout)) continue;
        files_.push_back(f);
        // The list shows the comments, not the file names. The row's data is the index into
        // files_, which has already grown by this file, hence size - 1.
        if (list) list->SetItemData(list->AddString(f.comment), std::intptr_t(files_.size() - 1));
    }
    if (list) list->SetSelIndex(files_.empty() ? -1 : 0);
    // Also needed when no file was found: it then disables OK and empties both texts.
    UpdateSelection();
}

int TPicLayoutOpen::SelectedFile() const {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_FILES);
    const int row = list ? list->GetSelIndex() : -1;
    if (row < 0) return -1;
    const auto i = list->GetItemData(row);
    return i >= 0 && size_t(i) < files_.size() ? int(i) : -1;
}

void TPicLayoutOpen::UpdateSelection() {
    const int i = SelectedFile();
    qrx::EnableWindow(ItemHandle(qrx::IDOK), i >= 0);
    SetItemText(ID_COMMENT, i >= 0 ? files_[size_t(i)].comment : std::string());
    SetItemText(ID_FILE_LABEL, i >= 0 ? files_[size_t(i)].name : std::string());
}

bool TPicLayoutOpen::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_FILES) {
        if (notify == qrx::LBN_SELCHANGE) UpdateSelection();
        else if (notify == qrx::LBN_DBLCLK) CmOk();
        return true;
    }
    if (id == ID_HELP && notify == qrx::BN_CLICKED) {
        ShowHelpContext(Handle(), 203);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

// Reached by OK and by a double click in the list, so it checks the selection itself.
void TPicLayoutOpen::CmOk() {
    const int i = SelectedFile();
    if (i < 0) return;
    // The layout text is parsed only now, into the caller's header and entries. Both are replaced
    // as a whole; until then Cancel leaves them unchanged.
    ParsePhotoLayout(files_[size_t(i)].layout, entries_, header_);
    EndDialog(qrx::IDOK);
}

// ---- the command ----

bool RunPicInfoSetDlg(qrx::Hwnd parent, PhotoLayoutHeader& header, TDicAry& entries,
                      const std::vector<std::string>& names, int* answer) {
    TPicInfoSetDlg dlg(parent, header, entries, names);
    const int r = dlg.Execute();
    if (answer) *answer = r;
    // A negative result means that the dialog could not run. True therefore also covers Cancel,
    // and whoever needs to tell OK from Cancel must pass answer.
    return r >= 0;
}

void EditPhotoLayout(qrx::Hwnd window, Tkdats& items) {
    Tkdat* item = nullptr;
    for (int i = items.Count() - 1; i >= 0 && !item; --i)
        if (items.items[size_t(i)].name == qrx::SJ("写真FMT")) item = &items.items[size_t(i)];
    if (!item) return;
    // The dialog works on these local copies, so item->content stays as it is until the user has
    // confirmed.
    PhotoLayoutHeader header;
    TDicAry entries;
    ParsePhotoLayout(item->content, entries, header);
    int answer = -1;
    if (!RunPicInfoSetDlg(window, header, entries, PhotoFieldNames(), &answer) || answer != qrx::IDOK) return;
    // Cancel leaves the value as it was, even after an import.
    if (!ValuesWritable(items)) return;
    // Writes the text in its shortest form even when nothing was changed: "30,1;" comes back as
    // "30;".
    FormatPhotoLayout(item->content, entries, header);
    qrx::InvalidateWindow(window);
}
