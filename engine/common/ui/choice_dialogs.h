#pragma once
// Choice dialogs of entry items: text choices, of which several may be
// joined with a separator into one value, and figure choices, of which one
// or none is taken.
#include <string>

#include "engine/common/ui/dialog_base.h"
#include "platform/ui/controls.h"

// Transfer record of SelectDlg: the choices (display form) with the one
// selected, the separators with the one selected, and the result field.
struct SelTTfStruct {
    SelTTfStruct();  // the ten fixed separators, index 0 selected
    qrx::ListBoxData choices;
    qrx::ComboBoxData separators;
    std::string result;  // edit form
};

// Transfer record of ZSelectDlg.
struct ZSelTTfStruct {
    qrx::ListBoxData choices;
};

class SelectDlg : public T3DDialog {
public:
    // result: the caller's text, set on OK (display form). startValue: the
    // current value in edit form.
    SelectDlg(qrx::Hwnd parent, SelTTfStruct& transfer, std::string& result, const std::string& startValue,
              const char* title, const qrx::ResId& resId = 2014, const char* module = nullptr);
    ~SelectDlg() override;

    // Separator of the given index, the item's own one for index 10.
    static std::string SeparatorOf(int index);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ApplyResultRule();
    void ApplySelectionRule();
    void AddValue(const std::string& editValue);
    void SetResult(const std::string& text);
    std::string SelectedChoice() const;

    SelTTfStruct& transfer_;
    // The result field's text as joined; the field only shows it, so its
    // line breaks stay as they were given.
    std::string resultText_;
    std::string title_;
    std::string& result_;
    std::string startValue_;
    qrx::ListBoxControl* list_;
    qrx::EditControl* resultEdit_;
    qrx::ComboBoxControl* separators_;
};

class ZSelectDlg : public T3DDialog {
public:
    ZSelectDlg(qrx::Hwnd parent, ZSelTTfStruct& transfer, std::string& result, const std::string& startValue,
               const char* title, const qrx::ResId& resId = 2600, const char* module = nullptr);
    ~ZSelectDlg() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    std::string title_;
    std::string& result_;
    std::string startValue_;
    qrx::ListBoxControl* list_;
};

// Runs the choice dialog for an entry value. A title beginning with "図＝"
// asks for the figure dialog. value: the current value in stored form,
// read and, on OK, written; it must hold 2049 bytes. separator: "，", CR
// LF, LF CR or another text of the item. The fifth argument is not used.
// True when a value was written.
bool RunSelectDialog(qrx::Hwnd owner, const char* title, const char* choices, char* value, int unused,
                     const char* separator);
