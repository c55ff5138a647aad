#include "host/app/host_dialogs.h"

#include <cstdio>
#include <memory>

#include "engine/common/text/date_text.h"
#include "host/app/host_state.h"
#include "host/app/zerivo_app.h"
#include "host/doc/browser.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

namespace {

constexpr const char* kModule = "qrxweb";

bool IsRealDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

class CDateDlg : public qrx::Dialog {
public:
    CDateDlg(const std::string& title, const std::string& text)
        : Dialog(qrx::Hwnd{}, 1002, kModule), title_(title), text_(text) {}
    const std::string& Text() const { return text_; }

protected:
    void SetupWindow() override {
        Dialog::SetupWindow();
        DialogDate d = InitialDialogDate(text_);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
        SetItemText(1005, buf);
        SetText(qrx::SJ("日付選択（") + title_ + qrx::SJ("）"));
    }
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
        if (id == 1) {
            std::string out;
            // The typed date must be a real one, as the picker allows no other;
            // the dialog stays open for it to be put right.
            if (!FormatDialogDate(GetItemText(1005), out)) {
                std::string text = qrx::SJ("[日付記入項目]に日付以外の記入があります");
                if (!title_.empty()) text += "\n" + qrx::SJ("項目名称：　　") + title_;
                qrx::ShowMessageBox(Handle(), text, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
                qrx::SetFocus(ItemHandle(1005));
                return true;
            }
            text_ = out;
            EndDialog(1);
            return true;
        }
        return Dialog::OnCommand(id, notify, ctl);
    }

private:
    std::string title_, text_;
};

std::unique_ptr<qrx::Dialog> g_uploading;

// "Y/M/D" with any numbers: the reading that lets a month of 13 fall back
// to today's while the year stays.
bool LooseDateFields(const std::string& text, HostDate& date) {
    int v[3] = {0, 0, 0}, n = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (n == 3 || v[n] > 99999) return false;
            v[n] = v[n] * 10 + (c - '0');
            digit = true;
        } else if ((c == '/' || c == '-' || c == '.') && digit && n < 2) {
            ++n;
            digit = false;
        } else {
            return false;
        }
    }
    if (n != 2 || !digit) return false;
    date.year = static_cast<int16_t>(v[0]);
    date.month = static_cast<int16_t>(v[1]);
    date.day = static_cast<int16_t>(v[2]);
    return true;
}

}  // namespace

DialogDate InitialDialogDate(const std::string& text) {
    qrx::LocalTime now = qrx::GetLocalTime();
    DialogDate d{now.year, now.month, now.day};
    HostDate parsed;
    if (text.empty() || !(ParseDateTextHost(text, parsed) || LooseDateFields(text, parsed))) return d;
    if (parsed.year >= 1900 && parsed.year <= 2200) d.year = parsed.year;
    if (parsed.month >= 1 && parsed.month <= 12) d.month = parsed.month;
    if (parsed.day >= 1 && parsed.day <= 31) d.day = parsed.day;
    // The picker refuses a day its month lacks (2005/02/30): today's day then,
    // or the month's last when today's does not fit either.
    if (!IsRealDate(d.year, d.month, d.day)) d.day = now.day;
    while (d.day > 28 && !IsRealDate(d.year, d.month, d.day)) --d.day;
    return d;
}

bool FormatDialogDate(const std::string& typed, std::string& out) {
    HostDate p;
    if (!ParseDateTextHost(typed, p) || p.year < 1900 || p.year > 2200 || !IsRealDate(p.year, p.month, p.day))
        return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
    out = buf;
    return true;
}

bool RunDateDialog(const std::string& title, std::string& dateText) {
    CDateDlg dlg(title, dateText);
    if (dlg.Execute() != 1) return false;
    dateText = dlg.Text();
    return true;
}

void ShowBusyNotice(qrx::Hwnd owner) {
    class Busy : public qrx::Dialog {
    public:
        using Dialog::Dialog;
        void SetupWindow() override {
            Dialog::SetupWindow();
            // Closes as soon as the messages queued before it are handled.
            PostMessage(qrx::WM_COMMAND, 1, 0);
        }
    } busy(owner, 154, kModule);
    busy.Execute();
}

void BeginUploadingNotice(qrx::Hwnd owner) {
    EndUploadingNotice();
    g_uploading = std::make_unique<qrx::Dialog>(owner, 158, kModule);
    g_uploading->Create();
    g_uploading->Show(qrx::SW_SHOW);
    // The exchange that follows takes no messages: painted now, or it would
    // stay blank for the whole wait.
    qrx::PaintNow(g_uploading->Handle());
}

void EndUploadingNotice() {
    if (g_uploading) g_uploading->EndDialog(0);
    g_uploading.reset();
}

void ShowAboutBox(qrx::Hwnd owner) {
    class About : public qrx::Dialog {
    public:
        using Dialog::Dialog;
        void SetupWindow() override {
            Dialog::SetupWindow();
            SetItemText(1010, "Version " + GetFileVersionText());
        }
    } about(owner, 100, kModule);
    about.Execute();
}

void OnAppAbout(const std::string& helpUrl) {
    // Without an embedded web view the help pages open in the user's browser.
    if (!helpUrl.empty() && NavigateBrowser(HostFrameWindow, helpUrl, std::string()) == 0) return;
    ShowAboutBox(HostFrameWindow);
}
