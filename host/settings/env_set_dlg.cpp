#include "host/settings/env_set_dlg.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/frames/command_table.h"
#include "host/frames/host_frames.h"
#include "host/frames/store_link.h"
#include "host/settings/online_switch.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/profile.h"
#include "platform/ui/messages.h"
#include "platform/ui/validators.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

bool GridDisplayFlag = false;
bool GridFitFlag = true;

namespace {

constexpr const char* kFallbackIni = "xxxQRXWEB.INI";
enum : int {
    kOnline = 1022,
    kOffline = 1023,
    kAutoSaveCheck = 1007,
    kIntervalEdit = 1011,
    kDaysEdit = 1014,
    kPopupRadio = 1025,
    kClearRadio = 1026,
    kGridDisplayCheck = 1008,
    kGridFitCheck = 1009,
    kMinutesEdit = 1012,
    kSecondsEdit = 1013,
    kOpeLogCheck = 1010,
};

// Viewer file with a sentinel default, then the fallback file with it.
int ReadWithFallback(const char* section, const char* key, int sentinel) {
    int v = qrx::GetProfileInt(section, key, sentinel, UserIniPath);
    if (v == sentinel) v = qrx::GetProfileInt(section, key, sentinel, kFallbackIni);
    return v;
}

}  // namespace

void SplitReceiveTimeout(int ms, int& minutes, int& seconds) {
    minutes = seconds = 0;
    if (ms == 0) return;
    seconds = ms / 1000;
    if (seconds > 0) {
        minutes = seconds / 60;
        seconds %= 60;
    }
}

std::string JoinReceiveTimeout(int minutes, int seconds) {
    minutes = std::clamp(minutes, 0, 60);
    seconds = std::clamp(seconds, 0, 60);
    int total = std::min(minutes * 60 + seconds, 3600);
    return total == 0 ? std::string() : std::to_string(total * 1000);
}

int ReadReceiveTimeoutSetting() {
    int v = ReadWithFallback("PEKTA", "ReceiveTimeout", 999);
    return v == 999 ? 0 : v;
}

bool ReadRClickPopupSetting() { return ReadWithFallback("Option", "RClickPopupMenu", 99) != 0; }

bool ReadOpeLogSetting() { return qrx::GetProfileInt("OPTION", "OpeLog_Flag", OpeLogOn() ? 1 : 0, UserIniPath) != 0; }

void ReadGridSettings() {
    int fit = ReadWithFallback("WORK", "GRID_FIT", 999);
    GridFitFlag = fit != 0;
    int dsp = ReadWithFallback("WORK", "GRID_DSP", 999);
    GridDisplayFlag = dsp != 0 && dsp != 999;
}

CEnvSetDlg::CEnvSetDlg(qrx::Hwnd parent) : qrx::Dialog(parent, 157, "qrxweb") {}

void CEnvSetDlg::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetItemInt(kIntervalEdit, interval);
    SetItemInt(kMinutesEdit, timeoutMinutes);
    SetItemInt(kSecondsEdit, timeoutSeconds);
    SetItemInt(kDaysEdit, keepDays);
    CheckRadioButton(kOnline, kOffline, ReadOnlineSwitch() ? kOnline : kOffline);
    CheckRadioButton(kPopupRadio, kClearRadio, ReadRClickPopupSetting() ? kPopupRadio : kClearRadio);
    if (interval == 0) {
        SetItemText(kIntervalEdit, "10");
        CheckButton(kAutoSaveCheck, qrx::BST_UNCHECKED);
    } else {
        CheckButton(kAutoSaveCheck, qrx::BST_CHECKED);
    }
    OnAutoSaveCheck();
    CheckButton(kGridDisplayCheck, GridDisplayFlag ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    CheckButton(kGridFitCheck, GridFitFlag ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    int minutes = 0, seconds = 0;
    SplitReceiveTimeout(ReadReceiveTimeoutSetting(), minutes, seconds);
    SetItemInt(kMinutesEdit, minutes);
    SetItemInt(kSecondsEdit, seconds);
    CheckButton(kOpeLogCheck, ReadOpeLogSetting() ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
}

void CEnvSetDlg::OnAutoSaveCheck() {
    bool on = IsButtonChecked(kAutoSaveCheck) == qrx::BST_CHECKED;
    if (qrx::Window* w = Item(kIntervalEdit)) w->Enable(on);
    if (qrx::Window* w = Item(kDaysEdit)) w->Enable(on);
}

bool CEnvSetDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == kAutoSaveCheck && notify == qrx::BN_CLICKED) {
        OnAutoSaveCheck();
        return true;
    }
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

bool CEnvSetDlg::ReadRanged(int id, int min, int max, int& value) {
    bool ok = false;
    int v = GetItemInt(id, &ok);
    if (!ok || v < min || v > max) {
        qrx::RangeValidator(min, max).Error(Handle());
        if (qrx::Window* w = Item(id)) w->SetFocus();
        return false;
    }
    value = v;
    return true;
}

void CEnvSetDlg::CmOk() {
    // Every value first: a wrong one writes nothing.
    int iv = 0, mins = 0, secs = 0, days = 0;
    if (!ReadRanged(kIntervalEdit, 1, 60, iv) || !ReadRanged(kMinutesEdit, 0, 60, mins) ||
        !ReadRanged(kSecondsEdit, 0, 59, secs) || !ReadRanged(kDaysEdit, 1, 99, days))
        return;
    interval = iv;
    timeoutMinutes = mins;
    timeoutSeconds = secs;
    keepDays = days;
    GridDisplayFlag = IsButtonChecked(kGridDisplayCheck) == qrx::BST_CHECKED;
    GridFitFlag = IsButtonChecked(kGridFitCheck) == qrx::BST_CHECKED;
    if (IsButtonChecked(kAutoSaveCheck) != qrx::BST_CHECKED) interval = 0;
    // Every value in one rewrite of the file, the auto-save interval among
    // them (the command only runs it): all of them land or none, so the
    // message below is true, and nothing is left to write them after it,
    // when whoever kept the file may have let go. The grid is the user's
    // choice for every page and the next start, not the open document's.
    std::vector<qrx::ProfileEntry> entries = {
        OnlineSwitchEntry(IsButtonChecked(kOnline) == qrx::BST_CHECKED),
        {"Option", "RClickPopupMenu", IsButtonChecked(kPopupRadio) == qrx::BST_CHECKED ? "1" : "0"},
        {"WORK", "GRID_FIT", GridFitFlag ? "1" : "0"},
        {"WORK", "GRID_DSP", GridDisplayFlag ? "1" : "0"},
        {"PEKTA", "ReceiveTimeout", JoinReceiveTimeout(timeoutMinutes, timeoutSeconds)},
        {"OPTION", "OpeLog_Flag", IsButtonChecked(kOpeLogCheck) == qrx::BST_CHECKED ? "1" : "0"},
        {"Option", "AutoSaveKeepDays", std::to_string(keepDays)},
        {"Option", "AutoSave", std::to_string(interval)},
    };
    // One operation: a settings file another program keeps costs one wait,
    // and every file not written is named once, here.
    qrx::WriteOperation op(Handle(), qrx::SJ("環境設定"));
    if (!qrx::SamePath(OnlineSwitchIniPath(), UserIniPath)) {
        qrx::WriteProfileStrings({entries.front()}, OnlineSwitchIniPath());
        entries.erase(entries.begin());
    }
    qrx::WriteProfileStrings(entries, UserIniPath);
    // The values still hold for this run; the user learns they will not
    // be there at the next start.
    const std::vector<qrx::Failure> failed = op.TakeNotWritten();
    if (!failed.empty()) {
        std::string files;
        // Each with what kept it from being written: another program that
        // keeps it, another's link, no file, its mode.
        for (const qrx::Failure& f : failed) files += (files.empty() ? "" : "\n") + qrx::FileWithCause(f);
        qrx::ShowMessageBox(
            Handle(),
            qrx::WithTempFolderFault(
                qrx::SJ("設定ファイルに書き込めませんでした。次回の起動時には元の設定に戻ります。\n") + files),
            qrx::SJ("環境設定"), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    }
    EndDialog(qrx::IDOK);
}

void RunSettingsCommand() {
    CMainFrame* mf = TheMainFrame();
    if (!mf) return;
    // No auto-save while the dialog is open or the store is pruned; resumed on every way out.
    struct Suspension {
        Suspension() { LinkSuspendAutoSave(); }
        ~Suspension() { LinkResumeAutoSave(); }
    } suspension;
    CEnvSetDlg dlg(HostFrameWindow);
    dlg.interval = mf->AutoSaveInterval();
    dlg.keepDays = mf->AutoSaveKeepDays();
    // The grid as the user last chose it; the page shows it so. Nothing is
    // written before OK.
    ReadGridSettings();
    if (dlg.Execute() != qrx::IDOK) return;
    // Stored by the dialog's OK with the rest, or said not to be: it holds
    // for this run, and nothing here writes it.
    mf->RunAutoSaveInterval(dlg.interval);
    if (dlg.keepDays != mf->AutoSaveKeepDays()) {
        mf->SetAutoSaveKeepDays(dlg.keepDays);
        if (dlg.interval > 0) LinkPruneAutoSaves(dlg.keepDays);
    }
    RunEngineButton(GridDisplayFlag ? 51 : 52);
    RunEngineButton(GridFitFlag ? 53 : 54);
}

int CheckFenraInstalled() {
    std::string path = qrx::GetProfileStr("Install", "PATH", "", TrayIniPath, 256);
    if (path.empty()) path = qrx::GetProfileStr("Install", "PATH", "", "xxxSOLVAT.INI", 256);
    path += "\\FENRAIN.DLL";
    if (qrx::FileExists(path)) return 0;
    SiblingButtonsShown = false;
    return 1;
}
