#pragma once
// The settings dialog "環境設定" (template 157) and its command: online
// mode of the database downloads, auto-save interval and history, the right
// click of the page, the grid, the upload time-out and the operation log.
#include <string>

#include "platform/ui/dialog.h"

// Grid settings between the command and the dialog.
extern bool GridDisplayFlag;  // starts off
extern bool GridFitFlag;      // starts on

// [PEKTA] ReceiveTimeout (milliseconds) as minutes and whole seconds.
void SplitReceiveTimeout(int ms, int& minutes, int& seconds);
// The value written back: minutes and seconds each limited to 0..60, the
// total to 3600 seconds; "" for 0.
std::string JoinReceiveTimeout(int minutes, int seconds);

// Settings as the dialog opens with them.
int ReadReceiveTimeoutSetting();   // 999 in both files: 0
bool ReadRClickPopupSetting();     // missing or nonzero: the pop-up menu
bool ReadOpeLogSetting();          // missing: whether the log is on now
// [WORK] GRID_FIT and GRID_DSP as the command reads them into the flags:
// the user's last choice, which OK writes.
void ReadGridSettings();

class CEnvSetDlg : public qrx::Dialog {
public:
    explicit CEnvSetDlg(qrx::Hwnd parent);
    // Exchanged with the edits; 0 at construction.
    int interval = 0;        // 1011: 1..60
    int timeoutMinutes = 0;  // 1012: 0..60
    int timeoutSeconds = 0;  // 1013: 0..59
    int keepDays = 0;        // 1014: 1..99

    void OnAutoSaveCheck();

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    // Reads an edit checked against its range; false after the message.
    bool ReadRanged(int id, int min, int max, int& value);
};

// Command 32829 (after its log line): suspends auto-save, runs the dialog
// with the main frame's values, applies them, resumes. Nothing without a
// main frame.
void RunSettingsCommand();

// 0 when the filing product's registration library exists; otherwise
// clears SiblingButtonsShown and answers nonzero.
int CheckFenraInstalled();
