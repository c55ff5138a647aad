/*
 * Lets the user pick from a list of choices in a modal dialog and writes the outcome to the
 * caller's buffer. RunSelectDialog splits the list and goes by the title to RunTextChoice, where
 * several choices can be joined with separators, or to RunFigureChoice, which takes one entry.
 * Each fills a transfer record, runs its dialog on it and stores the value only after IDOK, so
 * cancelling leaves the buffer as it was. The dialogs hold references to the result string, which
 * must outlive them.
 */
#include "engine/common/ui/choice_dialogs.h"

#include <algorithm>
#include <cstring>

#include "engine/common/ui/choice_list.h"
#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

namespace {

enum : int {
    ID_ADD = 201,
    ID_ADD_START = 202,
    ID_CLEAR = 203,
    ID_RESULT = 301,
    ID_CHOICES = 401,
    ID_SEPARATOR = 701,
};
constexpr int kResultLimit = 4000;

// The item's own separator of the last run (index 10 of the combo box).
std::string& OwnSeparator() {
    // Lives on between dialogs: RunTextChoice hands it to MatchChoiceSeparator, and SeparatorOf
    // reads it while the dialog runs.
    static std::string s;
    return s;
}

// The first entry of the figure list, standing for no figure.
const std::string& NoneEntry() { return qrx::SJ("(なし)"); }

bool IsFigureTitle(const char* title) {
    // Only the beginning is compared, so any text may follow the mark. A null title is not a
    // figure title.
    const std::string& mark = qrx::SJ("図＝");
    return title && std::strncmp(title, mark.c_str(), mark.size()) == 0;
}

// Copies a stored value into the caller's buffer of kChoiceValueBufferSize
// bytes, never past it and never ending inside a character.
void StoreValue(char* value, const std::string& stored) {
    // One byte is held back for the terminating zero.
    size_t n = qrx::SafeCutLength(stored, kChoiceValueBufferSize - 1);
    std::memcpy(value, stored.data(), n);
    value[n] = '\0';
}

}  // namespace

SelTTfStruct::SelTTfStruct() {
    // The labels go in by index, so a position in the combo box can be used directly as the index
    // for SeparatorOf.
    for (int i = 0; i < kFixedSeparatorCount; ++i) separators.strings.push_back(ChoiceSeparatorLabel(i));
    separators.selIndex = 0;
    separators.selection = separators.strings[0];
}

// ---- SelectDlg

SelectDlg::SelectDlg(qrx::Hwnd parent, SelTTfStruct& transfer, std::string& result, const std::string& startValue,
                     const char* title, const qrx::ResId& resId, const char* module)
    : T3DDialog(parent, resId, module),
      transfer_(transfer),
      title_(title ? title : ""),
      result_(result),
      startValue_(startValue) {
    list_ = new qrx::ListBoxControl(this, ID_CHOICES);
    resultEdit_ = new qrx::EditControl(this, ID_RESULT, kResultLimit);
    separators_ = new qrx::ComboBoxControl(this, ID_SEPARATOR);
    // The record is tied to the controls by id and is read when the base SetupWindow fills them,
    // so it has to stay alive until then.
    Transfer().List(ID_CHOICES, &transfer.choices);
    Transfer().Combo(ID_SEPARATOR, &transfer.separators);
    Transfer().Text(ID_RESULT, &transfer.result);
}

SelectDlg::~SelectDlg() = default;

std::string SelectDlg::SeparatorOf(int index) {
    return index == kOwnSeparatorIndex ? OwnSeparator() : ChoiceSeparatorText(index);
}

void SelectDlg::SetupWindow() {
    T3DDialog::SetupWindow();  // makes the controls and fills them from the record
    // From here on resultText_ is the value that counts; the edit control only displays it. The
    // base call must come first, because the rules below need existing controls.
    resultText_ = transfer_.result;
    SetCaption(title_.empty() ? qrx::SJ("選択記入") : qrx::SJ("選択記入 (") + title_ + ")");
    CenterDialog(Handle());
    if (startValue_.empty()) qrx::EnableWindow(ItemHandle(ID_ADD_START), false);
    ApplyResultRule();
    ApplySelectionRule();
}

// OK is available when there is a composed result or a selected entry, since CmOk can use either.
// This rule handles changes of the result, ApplySelectionRule those of the selection.
void SelectDlg::ApplyResultRule() {
    if (!resultText_.empty()) {
        qrx::EnableWindow(ItemHandle(ID_CLEAR), true);
        qrx::EnableWindow(ItemHandle(qrx::IDOK), true);
        return;
    }
    qrx::EnableWindow(ItemHandle(ID_CLEAR), false);
    // With an entry selected OK is left as it is, because that entry can still be taken.
    if (list_->GetSelIndex() < 0) qrx::EnableWindow(ItemHandle(qrx::IDOK), false);
}

void SelectDlg::ApplySelectionRule() {
    bool selected = list_->GetSelIndex() >= 0;
    qrx::EnableWindow(ItemHandle(ID_ADD), selected);
    // A composed result keeps OK enabled even when nothing is selected.
    if (selected || resultText_.empty()) qrx::EnableWindow(ItemHandle(qrx::IDOK), selected);
}

std::string SelectDlg::SelectedChoice() const {
    int i = list_->GetSelIndex();
    return i < 0 ? std::string() : list_->GetString(i);
}

void SelectDlg::AddValue(const std::string& editValue) {
    SetResult(AppendChoiceValue(resultText_, SeparatorOf(separators_->GetSelIndex()), editValue));
}

bool SelectDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_ADD:
            if (notify == qrx::BN_CLICKED && list_->GetSelIndex() >= 0) {
                std::string edit;
                // The entry is brought into edit form before it is appended. startValue_ needs no
                // such step, as RunTextChoice has already unpacked it.
                StoredToEditText(edit, SelectedChoice(), 1);
                AddValue(edit);
            }
            return true;
        case ID_ADD_START:
            if (notify == qrx::BN_CLICKED && !startValue_.empty()) AddValue(startValue_);
            return true;
        case ID_CLEAR:
            if (notify == qrx::BN_CLICKED) SetResult("");
            return true;
        case ID_RESULT:
            if (notify == qrx::EN_CHANGE) ApplyResultRule();
            return true;
        case ID_CHOICES:
            if (notify == qrx::LBN_SELCHANGE) ApplySelectionRule();
            // A double click acts as OK. If a result has been composed, CmOk returns that and not
            // the entry clicked.
            if (notify == qrx::LBN_DBLCLK) CmOk();
            return true;
        case qrx::IDHELP:
            return true;  // the hidden help button does nothing
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void SelectDlg::SetResult(const std::string& text) {
    // Set before the control's text, because changing the text can raise EN_CHANGE, whose handler
    // applies the rule to resultText_.
    resultText_ = text;
    resultEdit_->SetText(text);
    ApplyResultRule();
}

void SelectDlg::CmOk() {
    // Without a composed result the selected entry is the answer, so a single choice needs no
    // click on the add button first.
    if (resultText_.empty())
        result_ = SelectedChoice();
    else
        result_ = UnpackLineBreaksStr(PackLineBreaksStr(resultText_, 1), 0);
    T3DDialog::CmOk();
}

// ---- ZSelectDlg

ZSelectDlg::ZSelectDlg(qrx::Hwnd parent, ZSelTTfStruct& transfer, std::string& result, const std::string& startValue,
                       const char* title, const qrx::ResId& resId, const char* module)
    : T3DDialog(parent, resId, module), title_(title ? title : ""), result_(result), startValue_(startValue) {
    list_ = new qrx::ListBoxControl(this, ID_CHOICES);
    Transfer().List(ID_CHOICES, &transfer.choices);
}

ZSelectDlg::~ZSelectDlg() = default;

void ZSelectDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(title_.empty() ? qrx::SJ("図形選択") : qrx::SJ("図形選択 (") + title_ + ")");
    CenterDialog(Handle());
}

bool ZSelectDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_CHOICES) {
        if (notify == qrx::LBN_DBLCLK) CmOk();
        return true;
    }
    if (id == qrx::IDHELP) return true;
    return T3DDialog::OnCommand(id, notify, ctl);
}

void ZSelectDlg::CmOk() {
    int i = list_->GetSelIndex();
    // No selection gives an empty result, which RunFigureChoice stores as an empty value.
    result_ = i < 0 ? std::string() : list_->GetString(i);
    T3DDialog::CmOk();
}

// ---- RunSelectDialog

namespace {

bool RunTextChoice(qrx::Hwnd owner, const char* title, const std::vector<std::string>& choices, char* value,
                   const char* separator) {
    SelTTfStruct tr;
    // The buffer is input as well: its present value selects the matching entry and becomes the
    // start value that can be added.
    std::string editValue = UnpackLineBreaksStr(value, 1);
    for (const std::string& c : choices) tr.choices.strings.push_back(ChoiceDisplayText(c));
    int sel = FindChoice(choices, editValue);
    // A value that matches no choice leaves the list without a selection.
    if (sel >= 0) tr.choices.selected = {sel};

    int sepIndex = MatchChoiceSeparator(separator ? separator : "", OwnSeparator());
    // The extra label is appended behind the fixed ones, so the lookup by sepIndex below holds
    // only while kOwnSeparatorIndex equals kFixedSeparatorCount.
    if (sepIndex == kOwnSeparatorIndex) tr.separators.strings.push_back(ChoiceSeparatorLabel(kOwnSeparatorIndex));
    tr.separators.selIndex = sepIndex;
    tr.separators.selection = tr.separators.strings[size_t(sepIndex)];

    std::string result;
    SelectDlg dlg(owner, tr, result, editValue, title);
    if (dlg.Execute() != qrx::IDOK) return false;
    // The result is cut to the length ChoiceResultLength allows before packing; StoreValue then
    // limits the packed bytes to the buffer.
    size_t n = ChoiceResultLength(result);
    StoreValue(value, PackLineBreaksStr(std::string_view(result).substr(0, n), 0));
    return true;
}

bool RunFigureChoice(qrx::Hwnd owner, const char* title, const std::vector<std::string>& choices, char* value) {
    ZSelTTfStruct tr;
    // Takes position 0, which moves every choice down by one: a value equal to choices[2] selects
    // entry 3, and an unknown or empty-handed search selects this one.
    tr.choices.strings.push_back(NoneEntry());
    tr.choices.strings.insert(tr.choices.strings.end(), choices.begin(), choices.end());
    std::string editValue = UnpackLineBreaksStr(value, 1);
    auto it = std::find(choices.begin(), choices.end(), editValue);
    tr.choices.selected = {it == choices.end() ? 0 : int(it - choices.begin()) + 1};

    std::string result;
    ZSelectDlg dlg(owner, tr, result, editValue, title);
    if (dlg.Execute() != qrx::IDOK) return false;
    // The entry for no figure is recognised by its text and stored as an empty value, so its label
    // never reaches the buffer.
    StoreValue(value, result == NoneEntry() ? std::string() : PackLineBreaksStr(result, 1));
    return true;
}

}  // namespace

bool RunSelectDialog(qrx::Hwnd owner, const char* title, const char* choices, char* value, int, const char* separator) {
    // The buffer is needed for both input and output, so without one no dialog opens. False
    // otherwise means that the dialog was not closed with OK.
    if (!value) return false;
    std::vector<std::string> list = SplitChoiceList(choices ? choices : "");
    // The separator has no part in a figure choice, which stores one entry at most.
    if (IsFigureTitle(title)) return RunFigureChoice(owner, title, list, value);
    return RunTextChoice(owner, title, list, value, separator);
}
