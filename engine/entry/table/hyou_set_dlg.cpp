/*
 * Lets the user choose which table columns are shown and how wide, working on an HSTfStruct that
 * ExecuteHyouSetDlg fills from pixel widths and converts back after OK. The sign of a size carries
 * visibility and its magnitude the width, so a hidden column remembers its width. The shown flags
 * follow the list box: ListChanged reads it, has ApplyShownColumns match the signs, then refreshes
 * the size box. SizeChanged takes typed widths the other way, and settingText_ keeps text set by
 * the dialog from being taken as typing.
 */
#include "engine/entry/table/hyou_set_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/controls.h"
#include "platform/ui/validators.h"

using qrx::SJ;

namespace {
enum : int { ID_LIST = 401, ID_COMBO = 701, ID_SIZE = 301, ID_HELP = 9, ID_ALL = 201 };
constexpr unsigned long kHelpContext = 240;

// Halves round away from zero and negatives mirror positives, so a hidden width converts to the
// same magnitude as a shown one.
int Round(long num, long den) { return int(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den)); }
}  // namespace

// At 96 dpi, 100 pixels are 25400 / 960, rounded to 26 mm, and 26 mm come back as 24960 / 254,
// rounded to 98 pixels, so a round trip need not be exact.
int PixelsToMm(int pixels, int dpi) { return Round(long(pixels) * 254, long(dpi) * 10); }
int MmToPixels(int mm, int dpi) { return Round(long(mm) * dpi * 10, 254); }

int ParseMmDigits(const std::string& text) {
    if (text.empty() || text.size() > 3) return 0;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool ApplyShownColumns(HSTfStruct& t) {
    bool ok = true;
    for (size_t i = 0; i < t.sizes.size(); ++i) {
        int& s = t.sizes[i];
        // Only the data is put right here; the caller has to select the column in its list again.
        if (!t.shown[i] && int(i) == t.current) {
            t.shown[i] = true;
            ok = false;
        }
        if (t.shown[i])
            s = s == 0 ? t.defaultSize : std::abs(s);
        else
            s = s == 0 ? -t.defaultSize : -std::abs(s);
    }
    return ok;
}

// The struct is held by reference and changed while the dialog runs, before OK or Cancel is known,
// so it must outlive the dialog.
HyouSetDlg::HyouSetDlg(qrx::Hwnd parent, HSTfStruct& data) : T3DDialog(parent, 2016), data_(data) {}

void HyouSetDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(SJ("列表示の変更"));
    CenterDialog(Handle());
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    auto* combo = ItemAs<qrx::ComboBoxControl>(ID_COMBO);
    if (auto* edit = ItemAs<qrx::EditControl>(ID_SIZE)) {
        edit->SetLimit(3);
        edit->SetValidator(std::make_unique<qrx::FilterValidator>("0123456789."));
    }
    for (size_t i = 0; i < data_.names.size(); ++i) {
        if (list) list->AddString(data_.names[i]);
        if (combo) combo->AddString(data_.names[i]);
        if (list) list->SetSel(int(i), data_.shown[i]);
    }
    if (!data_.names.empty()) {
        data_.shown[0] = true;
        if (list) list->SetSel(0, true);
        if (combo) combo->SetSelIndex(0);
        settingText_ = true;
        SetItemText(ID_SIZE, std::to_string(data_.sizes[0]));
        settingText_ = false;
    }
    // Brings the signs in line with the selection, including the first column forced to shown
    // above, and rewrites its size without a minus.
    ListChanged();
}

int HyouSetDlg::ComboColumn() const {
    auto* combo = ItemAs<qrx::ComboBoxControl>(ID_COMBO);
    if (!combo) return -1;
    const std::string name = combo->GetString(combo->GetSelIndex());
    // Matched by name, so of two columns with the same name the first is found.
    for (size_t i = 0; i < data_.names.size(); ++i)
        if (data_.names[i] == name) return int(i);
    return -1;
}

void HyouSetDlg::ListChanged() {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    if (!list) return;
    for (size_t i = 0; i < data_.names.size(); ++i) data_.shown[i] = list->GetSel(int(i));
    if (!ApplyShownColumns(data_)) {
        MessageBox(SJ("指定の項目は非表示にできません").c_str(), SJ("表・表示設定").c_str(), qrx::MB_OK);
        list->SetSel(data_.current, true);
    }
    // Without a match in the combo box there is no column to size, so the first shown one is
    // chosen.
    if (ComboColumn() < 0)
        for (size_t i = 0; i < data_.names.size(); ++i)
            if (data_.shown[i]) {
                ItemAs<qrx::ComboBoxControl>(ID_COMBO)->SetSelIndex(int(i));
                break;
            }
    ShowColumnSize();
}

void HyouSetDlg::ShowColumnSize() {
    const int c = ComboColumn();
    if (c < 0) return;
    settingText_ = true;
    SetItemText(ID_SIZE, std::to_string(std::abs(data_.sizes[size_t(c)])));
    settingText_ = false;
}

void HyouSetDlg::SizeChanged() {
    if (settingText_) return;
    const int c = ComboColumn();
    if (c < 0) return;
    const bool shown = data_.shown[size_t(c)];
    const int v = ParseMmDigits(GetItemText(ID_SIZE));
    int& s = data_.sizes[size_t(c)];
    if (v > 0) {
        s = shown ? v : -v;
        return;
    }
    if (!shown) {
        s = -data_.defaultSize;
        return;
    }
    if (MessageBox(SJ("非表示にしますか？").c_str(), SJ("表・表示設定").c_str(), qrx::MB_YESNO) == qrx::IDYES) {
        // Set before ListChanged, which keeps the magnitude: deleting "30" passes through "3", and
        // that 3 would otherwise stay as the remembered width. If this is the current column,
        // ListChanged shows it again at the default size.
        s = -data_.defaultSize;
        if (auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST)) list->SetSel(c, false);
        ListChanged();
    } else {
        s = data_.defaultSize;
    }
}

void HyouSetDlg::CmSelectAll() {
    if (auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST))
        for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, true);
    ListChanged();
}

bool HyouSetDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_ALL:
            CmSelectAll();
            return true;
        case ID_HELP:
            ShowHelpContext(Handle(), kHelpContext);
            return true;
        case ID_LIST:
            if (notify == qrx::LBN_SELCHANGE) ListChanged();
            return true;
        case ID_COMBO:
            if (notify == qrx::CBN_SELCHANGE) ShowColumnSize();
            return true;
        case ID_SIZE:
            if (notify == qrx::EN_CHANGE) SizeChanged();
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

int ExecuteHyouSetDlg(qrx::Hwnd parent, std::vector<std::pair<std::string, int>>& columns, int rowHeight, int current) {
    const int dpi = qrx::ImageDc(1, 1).GetDeviceCaps(qrx::LOGPIXELSX);
    HSTfStruct t;
    t.defaultSize = PixelsToMm(rowHeight, dpi);
    t.current = current;
    for (const auto& [name, width] : columns) {
        t.names.push_back(name);
        const int mm = PixelsToMm(width, dpi);
        // A width of 0 has no magnitude to remember, so the column counts as hidden at the default
        // size.
        t.sizes.push_back(width == 0 ? -t.defaultSize : mm);
        t.shown.push_back(width > 0);
    }
    HyouSetDlg dlg(parent, t);
    // All edits so far are in t, so leaving here keeps the caller's columns as they were.
    if (dlg.Execute() != qrx::IDOK) return 0;
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].second = t.sizes[i] == 0 ? -rowHeight : MmToPixels(t.sizes[i], dpi);
    return 1;
}
