#pragma once
// Auto-save of the main frame and the temporary-save commands of both
// frames. The frame owns a CAutoSave, forwards its timer to it and calls
// the commands; the marks (allowed, running, due) are process-wide.
#include <string>

#include "platform/types.h"

// Reads the settings at main-frame creation: [Option] AutoSaveKeepDays
// (viewer file, default 10) and AutoSave (viewer file, then the fallback
// file in the Windows folder, then 10).
int ReadAutoSaveKeepDays();
int ReadAutoSaveInterval();

class CAutoSave {
public:
    // frame: the main frame, whose window carries the timer.
    explicit CAutoSave(qrx::Hwnd frame);
    ~CAutoSave();  // kills the timer and waits while a tick runs
    CAutoSave(const CAutoSave&) = delete;
    CAutoSave& operator=(const CAutoSave&) = delete;

    // Main-frame creation: days, pruning of old auto-saves, interval.
    void StartUp();
    // Keeps and writes [Option] AutoSave, restarts the timer (ids 10..63):
    // an interval the user chose. One that cannot be stored is not taken,
    // and said so each time, the file named with its cause.
    void SetAutoSaveInterval(int minutes);
    // Keeps the interval and restarts the timer, writing nothing: for a
    // caller that wrote [Option] AutoSave itself with its other settings
    // (or told the user it could not).
    void RunAutoSaveInterval(int minutes);
    int Interval() const { return minutes_; }
    int KeepDays() const { return keepDays_; }
    void SetKeepDays(int days) { keepDays_ = days; }
    unsigned TimerId() const { return timerId_; }
    // The frame's timer handler: runs a tick when the id is the auto-save
    // timer's; true when it was.
    bool OnTimer(unsigned id);
    // One tick.
    void AutoSave();

private:
    // Writes the interval and runs what the settings file holds; chosen:
    // the user chose it now (said each time when it cannot be stored).
    void StoreInterval(int minutes, bool chosen);

    qrx::Hwnd frame_;
    int minutes_ = 0;
    int keepDays_ = 10;
    unsigned timerId_ = 0;
};

// Process-wide marks. Suspend clears "allowed" and waits (up to 10 x 200 ms)
// while a tick runs; Resume sets it and runs a tick that came due meanwhile.
// Every command that suspends resumes on every way out, failures included
// (the end-edit command too).
void SuspendAutoSave();
void ResumeAutoSave();
void WaitWhileAutoSaving();
bool AutoSaveAllowed();
bool AutoSaveRunning();
bool AutoSaveDue();
// Suspends for the length of a scope.
class AutoSaveSuspension {
public:
    AutoSaveSuspension() { SuspendAutoSave(); }
    ~AutoSaveSuspension() { ResumeAutoSave(); }
    AutoSaveSuspension(const AutoSaveSuspension&) = delete;
    AutoSaveSuspension& operator=(const AutoSaveSuspension&) = delete;
};
// Tests: all marks back to the start (allowed, not running, not due), and
// a store that cannot be used not yet told.
void ResetAutoSaveMarksForTest();

// Temporary save (command 32804) and load (command 32806). inPlace picks
// the in-place frame's texts and behaviour.
void OnTempSave(qrx::Hwnd owner, bool inPlace);
void OnLoadTempSave(qrx::Hwnd owner, bool inPlace);
