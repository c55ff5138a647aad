/*
 * Turns a document's declaration text into a list of choices and lets the user pick one in a modal
 * dialog. The parser runs first; when it finds no entry, a message is shown and no dialog opens.
 * Otherwise the window fills three list boxes in the same order, so one row index finds the label,
 * program and parameter of a choice. The user works in the label list, and OK copies the chosen
 * row into the caller's two strings.
 */
#include "engine/extdata/calc/calc_sel_dlg.h"

#include "engine/common/env/applog.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"

namespace {

enum : int { ID_LABELS = 401, ID_PROGRAMS = 402, ID_PARAMETERS = 403, ID_CURRENT = 901 };

const std::string& PrintCalcLabel() { return qrx::SJ("　＜印刷計算＞"); }

// One part of an entry: up to a blank, a comma or the end.
std::string_view Part(std::string_view text, size_t& at) {
    // Stops on the delimiter without passing it, so the caller can tell a comma (another part
    // follows) from a blank. In CP932 neither byte can be the second half of a character, so
    // scanning by bytes is enough.
    const size_t from = at;
    while (at < text.size() && text[at] != ' ' && text[at] != ',') ++at;
    return text.substr(from, at - from);
}

class CalcSelWindow : public T3DDialog {
public:
    CalcSelWindow(qrx::Hwnd parent, std::vector<CalcChoice> choices, std::string& program, std::string& parameter)
        : T3DDialog(parent, qrx::ResId(2013)), choices_(std::move(choices)), program_(program), parameter_(parameter) {
        labels_ = new qrx::ListBoxControl(this, ID_LABELS);
        programs_ = new qrx::ListBoxControl(this, ID_PROGRAMS);
        parameters_ = new qrx::ListBoxControl(this, ID_PARAMETERS);
    }

protected:
    void SetupWindow() override {
        T3DDialog::SetupWindow();
        SetCaption(qrx::SJ("計算機能選択"));
        CenterDialog(Handle());
        labels_->ClearList();
        programs_->ClearList();
        parameters_->ClearList();
        for (const CalcChoice& c : choices_) {
            labels_->AddString(c.label);
            programs_->AddString(c.program);
            // An empty parameter is listed as one blank, which CmOk turns back into an empty
            // string. A parsed parameter can't be a blank itself, since Part stops there.
            parameters_->AddString(c.parameter.empty() ? std::string(" ") : c.parameter);
        }
        // Row 0 exists because Execute opens the window only with choices. A selection set by code
        // sends no LBN_SELCHANGE, hence the direct call to Follow.
        labels_->SetSelIndex(0);
        Follow();
    }

    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
        if (id == ID_LABELS) {
            if (notify == qrx::LBN_SELCHANGE) Follow();
            if (notify == qrx::LBN_DBLCLK) CmOk();
            return true;
        }
        if (id == qrx::IDHELP) {
            ShowHelpContext(Handle(), 215);
            return true;
        }
        return T3DDialog::OnCommand(id, notify, ctl);
    }

    void CmOk() override {
        const int i = labels_->GetSelIndex();
        // Without a selected row OK does nothing and the dialog stays open.
        if (i < 0) return;
        programs_->SetSelIndex(i);
        parameters_->SetSelIndex(i);
        std::string program = programs_->GetString(i);
        std::string parameter = parameters_->GetString(i);
        program.resize(qrx::SafeCutLength(program, 127));
        parameter.resize(qrx::SafeCutLength(parameter, 127));
        // The caller's strings are written only here, so any other way out leaves them unchanged.
        program_ = program;
        parameter_ = parameter == " " ? std::string() : parameter;
        T3DDialog::CmOk();
    }

private:
    void Follow() {
        const int i = labels_->GetSelIndex();
        programs_->SetSelIndex(i);
        SetItemText(ID_CURRENT, i < 0 ? std::string() : labels_->GetString(i));
    }

    std::vector<CalcChoice> choices_;
    // Both references are bound to the caller's strings, which must outlive the dialog.
    std::string& program_;
    std::string& parameter_;
    qrx::ListBoxControl* labels_;
    qrx::ListBoxControl* programs_;
    qrx::ListBoxControl* parameters_;
};

}  // namespace

std::vector<CalcChoice> ParseCalcDeclarations(std::string_view text) {
    std::vector<CalcChoice> out;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        if (text[at] != 'V' && text[at] != 'v') {
            while (at < text.size() && text[at] != ' ') ++at;
            continue;
        }
        ++at;
        CalcChoice c;
        c.program = std::string(Part(text, at));
        if (at < text.size() && text[at] == ',') {
            ++at;
            c.label = std::string(Part(text, at));
            if (at < text.size() && text[at] == ',') {
                ++at;
                c.parameter = std::string(Part(text, at));
            }
        }
        if (c.label.empty()) c.label = PrintCalcLabel();
        // Whatever follows up to the next blank belongs to this entry.
        while (at < text.size() && text[at] != ' ') ++at;
        out.push_back(std::move(c));
    }
    return out;
}

CalcSelDlg::CalcSelDlg(qrx::Hwnd parent, std::string_view declarationText, std::string& program, std::string& parameter)
    : parent_(parent), text_(declarationText), program_(program), parameter_(parameter) {}

bool CalcSelDlg::Execute() {
    std::vector<CalcChoice> choices = ParseCalcDeclarations(text_);
    if (choices.empty()) {
        AppMessageBox(parent_, qrx::SJ("この書類には、計算機能がありません。").c_str(), qrx::SJ("計算機能").c_str(),
                      qrx::MB_OK);
        return false;
    }
    CalcSelWindow dlg(parent_, std::move(choices), program_, parameter_);
    return dlg.Execute() == qrx::IDOK;
}
