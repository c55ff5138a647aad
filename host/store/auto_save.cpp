#include "host/store/auto_save.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/store/mem_box.h"
#include "host/store/save_list_dlg.h"
#include "host/store/store_files_p.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/write_operation.h"

namespace {

struct Marks {
    bool allowed = true;
    bool running = false;
    bool due = false;
};
Marks g_marks;
CAutoSave* g_active = nullptr;
// An auto-save that finds the store unusable says so once a session; the
// timer would otherwise repeat the box every interval.
bool g_storeTroubleTold = false;  // the main frame's, for a tick that came due

// The longest period a window timer takes (2^31 - 1 ms), in minutes.
constexpr int kMaxIntervalMinutes = 35791;

void Inform(qrx::Hwnd owner, const char* text) {
    qrx::ShowMessageBox(owner, qrx::SJ(text), AppTitle(), qrx::MB_OK | qrx::MB_ICONINFORMATION);
}
void Warn(qrx::Hwnd owner, const char* text) {
    qrx::ShowMessageBox(owner, qrx::SJ(text), AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}
// The specified text, and under it the file and why (failure.h).
void Warn(qrx::Hwnd owner, const char* text, const qrx::Failure& why) {
    qrx::ShowMessageBox(owner, qrx::FailureText(qrx::SJ(text), why), AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

void TellStoreTroubleOnce(qrx::Hwnd owner, const CMemBox& box) {
    if (g_storeTroubleTold) return;
    g_storeTroubleTold = true;
    if (!box.LockFault().empty()) {
        qrx::ShowMessageBox(owner, box.LockFault() + qrx::SJ("\n自動保存は行われません。"), AppTitle(),
                            qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    if (box.LastLoadFailure() == CMemBox::LoadFailure::Folder) {
        std::string text =
            qrx::SJ("一時保存のﾌｫﾙﾀﾞを作成できません。\n") + StoreFolder() + qrx::SJ("\n自動保存は行われません。");
        qrx::ShowMessageBox(owner, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    Warn(owner, "一時保存の読み込みにエラーが発生しました。", box.WhyNotLoaded());
}

void WaitForRunningTick() {
    if (!g_marks.running) return;
    // The wait holds the windows as a modal run does: one taken away
    // meanwhile, from outside or by an ending signal, ends the wait and goes
    // once the tick under it is over.
    bool ended = false;
    qrx::ModalRun run(0, [&ended] { ended = true; });
    for (int i = 0; i < 10 && g_marks.running && !ended && !qrx::EndingSignal(); ++i) {
        qrx::PumpMessages();
        if (!g_marks.running || ended || qrx::EndingSignal()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Site and document of the open document (CP932); false without an engine.
bool CurrentNames(std::string& site, std::string& document) {
    if (!Qelto().GetGDInfo) return false;
    char s[256] = {}, d[256] = {};
    Qelto().GetGDInfo(s, d);
    s[255] = d[255] = '\0';
    site = s;
    document = d;
    return true;
}

// The engine's working-state file; false when it was not written.
bool SaveWorkingState(std::string& path) {
    if (!Qelto().SaveMem) return false;
    char buf[256] = {};
    if (Qelto().SaveMem(buf) != 0) return false;
    buf[255] = '\0';
    path = buf;
    return !path.empty();
}

// Load, add, save with the messages of the temporary save; true when saved.
bool StoreEntry(qrx::Hwnd owner, CMemBox& box, const CMemBoxEntry& entry, const std::string& file, bool logIt) {
    if (box.Load() != 0) {
        if (box.LastLoadFailure() == CMemBox::LoadFailure::Folder) {
            // Nothing was there to read: the folder itself is the trouble.
            std::string text = qrx::SJ("一時保存のﾌｫﾙﾀﾞを作成できません。\n") + StoreFolder() +
                               qrx::SJ("\n一時保存できませんでした。");
            qrx::ShowMessageBox(owner, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            return false;
        }
        Warn(owner, "一時保存の読み込みにエラーが発生しました。", box.WhyNotLoaded());
        return false;
    }
    if (box.Add(entry, file) != 0) {
        Warn(owner, "一時保存の追加にエラーが発生しました。");
        return false;
    }
    if (logIt) AppendOpeLog(qrx::SJ("自動保存"));
    if (box.Save() != 0) {
        Warn(owner, "一時保存にエラーが発生しました。");
        return false;
    }
    return true;
}

}  // namespace

int ReadAutoSaveKeepDays() { return qrx::GetProfileInt("Option", "AutoSaveKeepDays", 10, UserIniPath); }

int ReadAutoSaveInterval() {
    int minutes = qrx::GetProfileInt("Option", "AutoSave", 999, UserIniPath);
    if (minutes == 999)
        minutes = qrx::GetProfileInt("Option", "AutoSave", 999, qrx::WindowsFolder() + "\\xxxQRXWEB.INI");
    if (minutes == 999) minutes = 10;
    return minutes;
}

CAutoSave::CAutoSave(qrx::Hwnd frame) : frame_(frame) { g_active = this; }

CAutoSave::~CAutoSave() {
    if (timerId_ != 0) qrx::KillTimer(frame_, timerId_);
    timerId_ = 0;
    WaitWhileAutoSaving();
    if (g_active == this) g_active = nullptr;
}

void CAutoSave::StartUp() {
    InitStoreFolder();
    keepDays_ = ReadAutoSaveKeepDays();
    {
        CMemBox box;
        if (box.Lock() == 0 && box.Load() == 0) {
            // What a process that ended inside a save left behind.
            box.SweepOrphans();
            if (box.MarkOldAutoSaves(keepDays_) > 0) box.Save();
        } else if (!box.LockFault().empty()) {
            // A store that can never be locked is said at the start, once.
            TellStoreTroubleOnce(frame_, box);
        }
    }
    StoreInterval(ReadAutoSaveInterval(), false);
}

void CAutoSave::SetAutoSaveInterval(int minutes) { StoreInterval(minutes, true); }

void CAutoSave::StoreInterval(int minutes, bool chosen) {
    // The interval runs, and the menu shows, what the settings file holds:
    // one that could not be stored is not taken, and the user is told. An
    // interval the user chose is said not stored each time, and why (the
    // file may have been said earlier in the run: this is another choice);
    // the start's own write is said once in the run, as any write.
    qrx::WriteOperation op(frame_, AppTitle());
    if (!qrx::WriteProfileString("Option", "AutoSave", std::to_string(minutes).c_str(), UserIniPath)) {
        if (chosen) {
            std::vector<qrx::Failure> failed = op.TakeNotWritten();
            if (failed.empty()) failed.push_back(qrx::FailureFor(UserIniPath, true));
            std::string text = qrx::SJ("設定ファイルに書き込めませんでした。");
            for (const qrx::Failure& f : failed) text += "\n" + qrx::FileWithCause(f);
            qrx::ShowMessageBox(frame_, qrx::WithTempFolderFault(text), AppTitle(),
                                qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        }
        minutes = ReadAutoSaveInterval();
    }
    RunAutoSaveInterval(minutes);
}

void CAutoSave::RunAutoSaveInterval(int minutes) {
    minutes_ = minutes;
    if (timerId_ != 0) qrx::KillTimer(frame_, timerId_);
    timerId_ = 0;
    if (minutes <= 0) return;
    unsigned ms = static_cast<unsigned>(minutes > kMaxIntervalMinutes ? kMaxIntervalMinutes : minutes) * 60000u;
    for (unsigned id = 10; id <= 63; ++id) {
        if (qrx::SetTimer(frame_, id, ms) != 0) {
            timerId_ = id;
            break;
        }
    }
}

bool CAutoSave::OnTimer(unsigned id) {
    if (id == 0 || id != timerId_) return false;
    AutoSave();
    return true;
}

void CAutoSave::AutoSave() {
    // Told to end, the program saves nothing, a tick that comes due
    // before its windows are gone included.
    if (qrx::EndingSignal()) return;
    if (!g_marks.allowed) {
        g_marks.due = true;
        return;
    }
    g_marks.due = false;
    g_marks.running = true;
    struct ClearRunning {
        ~ClearRunning() { g_marks.running = false; }
    } clearRunning;

    std::string site, document;
    if (!CurrentNames(site, document)) return;
    if (document == qrx::SJ("ＮＯＲＶＥＬ用台紙")) document.clear();
    if (site.empty() && document.empty()) return;
    if (!Qelto().OpeLock || Qelto().OpeLock(0) == 0) return;
    struct ReleaseEngine {
        ~ReleaseEngine() { Qelto().OpeLock(1); }
    } releaseEngine;
    qrx::WaitCursor wait;

    CMemBox box;
    // A store in use by another window is skipped without a word; one that
    // cannot be locked, made or read is told.
    if (box.Lock() != 0) {
        if (!box.LockFault().empty()) TellStoreTroubleOnce(frame_, box);
        return;
    }
    if (box.Load() != 0) {
        TellStoreTroubleOnce(frame_, box);
        return;
    }
    g_storeTroubleTold = false;
    std::string file;
    if (!SaveWorkingState(file)) return;
    CMemBoxEntry entry;
    entry.site = AutoSaveSiteMark() + site;
    entry.document = document;
    entry.time = static_cast<int32_t>(qrx::UnixNow());
    // Today's auto-save that this one replaces is deleted after the tick.
    box.DeferDeletes();
    StoreEntry(frame_, box, entry, file, true);
    qrx::DeleteFileAt(file);
    store_files::DeleteWhenIdle(box.TakeRetiredFiles());
}

void SuspendAutoSave() {
    g_marks.allowed = false;
    WaitForRunningTick();
}

void ResumeAutoSave() {
    g_marks.allowed = true;
    if (g_marks.due && g_active) g_active->AutoSave();
}

void WaitWhileAutoSaving() { WaitForRunningTick(); }
bool AutoSaveAllowed() { return g_marks.allowed; }
bool AutoSaveRunning() { return g_marks.running; }
bool AutoSaveDue() { return g_marks.due; }
void ResetAutoSaveMarksForTest() {
    g_marks = Marks{};
    g_storeTroubleTold = false;
}

void OnTempSave(qrx::Hwnd owner, bool inPlace) {
    CMemBox box;
    if (box.Lock() != 0) {
        if (!box.LockFault().empty())
            qrx::ShowMessageBox(owner, box.LockFault() + qrx::SJ("\n一時保存できませんでした。"), AppTitle(),
                                qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        else
            Inform(owner, "別のｳｲﾝﾄﾞｳで使用中です。");
        return;
    }
    const char* question = inPlace ? "使用中のパソコンに一時保存します" : "使用中のパソコンに一時保存します。";
    if (qrx::ShowMessageBox(owner, qrx::SJ(question), AppTitle(), qrx::MB_OKCANCEL | qrx::MB_ICONQUESTION) != qrx::IDOK)
        return;
    std::string site, document, file;
    if (!CurrentNames(site, document)) return;
    if (!SaveWorkingState(file)) return;
    CMemBoxEntry entry;
    entry.site = site;
    entry.document = document;
    entry.time = static_cast<int32_t>(qrx::UnixNow());
    if (StoreEntry(owner, box, entry, file, false)) Inform(owner, "保存しました。");
    qrx::DeleteFileAt(file);
}

void OnLoadTempSave(qrx::Hwnd owner, bool inPlace) {
    // Declared before the store object so that auto-save resumes only after
    // the store is released: a tick that came due meanwhile can then store.
    std::optional<AutoSaveSuspension> suspended;
    CMemBox box;
    if (box.Lock() != 0) {
        if (!box.LockFault().empty())
            qrx::ShowMessageBox(owner,
                                box.LockFault() + "\n" +
                                    qrx::SJ(inPlace ? "一時保存の読み込みにエラーが発生しました。"
                                                    : "記録情報の読み込みにエラーが発生しました。"),
                                AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        else
            Inform(owner, "別のｳｲﾝﾄﾞｳで使用中です。");
        return;
    }
    const char* notRead =
        inPlace ? "一時保存の読み込みにエラーが発生しました。" : "記録情報の読み込みにエラーが発生しました。";
    if (box.Load() != 0) {
        Warn(owner, notRead, box.WhyNotLoaded());
        return;
    }
    // A damaged index is said: what it held before the damage is listed.
    if (box.Damaged()) Warn(owner, notRead, box.WhyNotLoaded());
    if (box.GetCount() == 0) {
        if (box.Damaged()) return;
        // No index: nothing was ever kept here, or it went.
        const qrx::Failure none = box.WhyNotLoaded();
        const std::string text = qrx::SJ(inPlace ? "一時保存がありません。" : "記録がありません。");
        qrx::ShowMessageBox(owner, none ? qrx::FailureText(text, none) : text, AppTitle(),
                            qrx::MB_OK | qrx::MB_ICONINFORMATION);
        return;
    }
    std::string site, document;
    CurrentNames(site, document);
    CSaveListDlg dlg;
    dlg.SetStore(&box);
    dlg.SetCurrent(site, document);
    if (inPlace) suspended.emplace();
    bool ok = dlg.Execute();
    if (dlg.Deleted()) box.Save();
    if (ok && dlg.ChosenIndex() >= 0 && Qelto().LoadMem) {
        std::string path = box.GetDataPath(static_cast<std::size_t>(dlg.ChosenIndex()));
        // A copy that cannot be read back changes nothing: the user is told.
        const int loaded = path.empty() ? -1 : Qelto().LoadMem(path.c_str());
        if (loaded != 0 && loaded != kQeltoLoadMemRefused) {
            // The engine read the data file: what it met there is said.
            qrx::Failure why = path.empty() ? qrx::Failure() : qrx::FailureFor(path);
            if (!why) why.file = path;
            Warn(owner, notRead, why);
        }
    }
}
