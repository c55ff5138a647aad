// The window of the upload dialog (template 1003); the measuring and the
// transfer live in multi_upload.cpp.
#include "host/upload/multi_upload.h"
#include "host/upload/upload_dialog_p.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"

// Setup measures the upload, OK runs the transfer from inside OnCommand, and EndDialog hands
// Execute the outcome as 1 or 2.
class CFileUploadDlg::Window : public qrx::Dialog {
public:
    Window(CFileUploadDlg& owner) : Dialog(owner.parent_, 1003, "qrxweb"), owner_(owner) {}
    bool Transferring() const { return transferring_; }

protected:
    void SetupWindow() override {
        Dialog::SetupWindow();
        // Set before measuring, because PumpMessages and UpdateProgressControls reach the window
        // only through this pointer.
        owner_.window_ = this;
        bool ok = owner_.Measure();
        SetItemText(kUploadStatus, owner_.status_);
        // The status reads red while it tells of an error.
        if (!ok) {
            qrx::SetControlTextColor(ItemHandle(kUploadStatus), qrx::Rgb(255, 0, 0));
            qrx::ShowWindow(ItemHandle(1), qrx::SW_HIDE);
        }
        if (qrx::Window* notice = Item(kUploadDepthNotice)) {
            notice->SetBackgroundColor(qrx::Rgb(255, 223, 224));
            notice->Show(owner_.scan_.depthExceeded ? qrx::SW_SHOW : qrx::SW_HIDE);
        }
        qrx::ShowWindow(ItemHandle(kUploadCount), qrx::SW_HIDE);
        qrx::ShowWindow(ItemHandle(kUploadProgress), qrx::SW_HIDE);
    }
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
        if (id == 1) {
            if (!transferring_ && !owner_.error_) RunTransfer();
            return true;
        }
        // During a transfer this only raises the abort flag. The dialog stays up until Transfer
        // returns and RunTransfer ends it.
        if (id == 2 && transferring_) {
            owner_.Abort();
            return true;
        }
        // RunTransfer may be waiting further up the stack in its message pump, and reads this flag
        // when the pump returns.
        if (id == 2) cancelled_ = true;
        return Dialog::OnCommand(id, notify, ctl);
    }
    void OnClose() override {
        if (transferring_)
            owner_.Abort();
        else
            Dialog::OnClose();
    }

private:
    void RunTransfer() {
        qrx::PumpMessages();
        // A cancel that was waiting ends the dialog: nothing is sent.
        if (cancelled_) return;
        // From here on, cancel and close abort the transfer instead of ending the dialog under it.
        transferring_ = true;
        qrx::ShowWindow(ItemHandle(kUploadCount), qrx::SW_SHOW);
        qrx::ShowWindow(ItemHandle(kUploadProgress), qrx::SW_SHOW);
        qrx::ShowWindow(ItemHandle(1), qrx::SW_HIDE);
        SetItemText(2, qrx::SJ("中断"));
        owner_.UpdateProgressControls();
        int r = owner_.Transfer();
        transferring_ = false;
        // Both -1 (aborted) and -2 (some failed) end as 2, which Execute reports as false.
        EndDialog(r == 0 ? 1 : 2);
    }

    CFileUploadDlg& owner_;
    bool transferring_ = false;
    bool cancelled_ = false;
};

bool CFileUploadDlg::Execute() {
    Window w(*this);
    int r = w.Execute();
    // The window is a local of this method, so the pointer must not outlive it.
    window_ = nullptr;
    return r == 1;
}

qrx::Hwnd CFileUploadDlg::WindowHandle() const { return window_ ? window_->Handle() : parent_; }

bool CFileUploadDlg::PumpMessages() {
    if (window_) qrx::PumpMessages();
    return abort_;
}

void CFileUploadDlg::UpdateProgressControls() {
    if (!window_) return;
    window_->SetItemText(kUploadCount, countText_);
    // Multiplying by 100.0 first keeps the arithmetic out of int range limits. The cast cuts, so 2
    // of 3 shows 66 %, and a zero maximum shows 0 %.
    int percent = progressMax_ > 0 ? static_cast<int>(100.0 * progressPos_ / progressMax_) : 0;
    window_->SetItemText(kUploadProgress, std::to_string(percent) + " %");
}
