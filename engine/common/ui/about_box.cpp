/*
 * Shows the application name and a module's version texts, and lets the user set a switch byte
 * that belongs to the caller. SetupWindow fills the controls from both; CmOk writes the check box
 * back. The dialog keeps only a pointer to the byte, which must therefore outlive it.
 */
#include "engine/common/ui/about_box.h"

#include "engine/common/env/applog.h"
#include "engine/common/env/version_texts.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"

namespace {
enum : int { ID_LCD = 801, ID_FIRST_TEXT = 901, ID_LAST_TEXT = 908 };
}  // namespace

// A null or empty module reads the version texts of kEngineResModule.
AboutDlg::AboutDlg(qrx::Hwnd parent, std::uint8_t* lcdSwitch, const qrx::ResId& resId, const char* module)
    : T3DDialog(parent, resId, module), switch_(lcdSwitch), module_(module && *module ? module : kEngineResModule) {}

AboutDlg::~AboutDlg() = default;

void AboutDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetText(std::string(GetAppName()) + qrx::SJ(" について"));
    CenterDialog(Handle());

    ProjectRCVersion version(module_);
    // The order decides the control: the six texts go to 901 to 906, and the loop after them
    // empties 907 and 908.
    bool (ProjectRCVersion::*const readers[])(std::string&) const = {
        &ProjectRCVersion::GetProductName, &ProjectRCVersion::GetProductVersion,  &ProjectRCVersion::GetCopyright,
        &ProjectRCVersion::GetCompanyName, &ProjectRCVersion::GetFileDescription, &ProjectRCVersion::GetFileVersion,
    };
    int id = ID_FIRST_TEXT;
    for (auto read : readers) {
        std::string text;
        (version.*read)(text);  // a missing text stays empty
        SetItemText(id++, text);
    }
    for (; id <= ID_LAST_TEXT; ++id) SetItemText(id, "");

    CheckButton(ID_LCD, switch_ && *switch_ == 1 ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
}

void AboutDlg::CmOk() {
    // A null switch is allowed: the box starts unchecked and its state goes nowhere.
    if (switch_) *switch_ = IsButtonChecked(ID_LCD) == qrx::BST_CHECKED ? 1 : 0;
    T3DDialog::CmOk();
}

void RunAboutDialog(qrx::Hwnd parent, std::uint8_t* lcdSwitch) {
    AboutDlg dlg(parent, lcdSwitch);
    dlg.Execute();
}
