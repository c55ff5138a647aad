#pragma once
// What a command figure is bound to (an entry item of the document, dialog
// 2509) and what a macro button carries (its label and macro, dialog
// 2514). Both take a mask of the fields shown and give back the fields
// changed.
#include <string>

#include "engine/common/ui/dialog_base.h"
#include "engine/document/figures/fig_command.h"

// The entry item a command figure shows: item name, element name (the
// column of a table item), element number (0-based) and the from-end flag
// (1: counted from the last element). The same record names data figures
// in the figure list.
using ItemBinding = GCMD_NAME_ATR;

enum : int {
    KKSET_ITEM = 0x1,
    KKSET_ELEMENT = 0x2,
    KKSET_NUMBER = 0x4,
    MACROSET_LABEL = 0x1,
    MACROSET_MACRO = 0x2,
};
// The element number as the dialog shows it: 1-based, negative from the end.
int ShownElementNumber(const ItemBinding& b);

class TKKSetup : public T3DDialog {
public:
    // mode: 0 a new figure, 1 one figure, 2 or more several figures.
    TKKSetup(qrx::Hwnd parent, ItemBinding& binding, int& mask, int mode, const qrx::ResId& resId = 2509);
    ~TKKSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void Refuse(const std::string& text, int focusId);

    ItemBinding& binding_;
    int& mask_;
    int mode_;
    int change_ = 0;
    bool busy_ = true;
};

class TMacroSetup : public T3DDialog {
public:
    // label: stored form (line breaks as 0x1F); macro: as typed.
    TMacroSetup(qrx::Hwnd parent, std::string& label, std::string& macro, int& mask, int count,
                const qrx::ResId& resId = 2514);
    ~TMacroSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    std::string& label_;
    std::string& macro_;
    int& mask_;
    int count_;
    int change_ = 0;
    bool busy_ = true;
};

// True only when the dialog ended with OK; then the changed fields are in
// the record and the change mask in mask. Otherwise nothing is touched.
bool RunKKSetup(qrx::Hwnd parent, ItemBinding& binding, int& mask, int mode);
bool RunMacroSetup(qrx::Hwnd parent, std::string& label, std::string& macro, int& mask, int count);
