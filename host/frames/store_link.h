#pragma once
// What the frames and the settings command call in the temporary-save store
// and its auto-save (host/store). One table, so tests can watch the calls
// and put a stand-in store in its place; FrameStoreLink() starts filled with
// the store's own functions.
#include <functional>
#include <memory>

#include "platform/types.h"

// The main frame's auto-save: interval, history days and the timer.
class AutoSaveLink {
public:
    virtual ~AutoSaveLink() = default;
    // Main-frame creation: history days, pruning, interval and timer.
    virtual void StartUp() = 0;
    // Stores the interval in the settings file, then runs it.
    virtual void SetAutoSaveInterval(int minutes) = 0;
    // Runs the interval without writing it (the caller stored it).
    virtual void RunAutoSaveInterval(int minutes) = 0;
    virtual int Interval() const = 0;
    virtual int KeepDays() const = 0;
    virtual void SetKeepDays(int days) = 0;
    // The frame's timer; true when it was the auto-save timer.
    virtual bool OnTimer(unsigned id) = 0;
};

// An auto-save without a store behind it: it keeps its values and runs no
// timer, having nothing to save to.
class DetachedAutoSave : public AutoSaveLink {
public:
    explicit DetachedAutoSave(int minutes = 0, int days = 10) : minutes_(minutes), days_(days) {}
    void StartUp() override {}
    void SetAutoSaveInterval(int minutes) override { minutes_ = minutes; }
    void RunAutoSaveInterval(int minutes) override { minutes_ = minutes; }
    int Interval() const override { return minutes_; }
    int KeepDays() const override { return days_; }
    void SetKeepDays(int days) override { days_ = days; }
    bool OnTimer(unsigned) override { return false; }

private:
    int minutes_, days_;
};

struct StoreLinkTable {
    std::function<void(qrx::Hwnd owner, bool inPlace)> tempSave;      // 32804
    std::function<void(qrx::Hwnd owner, bool inPlace)> loadTempSave;  // 32806
    std::function<void()> suspendAutoSave;
    std::function<void()> resumeAutoSave;
    std::function<void()> initStoreFolder;
    // Lock, load, mark auto-saves older than days, save when one was marked.
    std::function<void(int days)> pruneAutoSaves;
    std::function<std::unique_ptr<AutoSaveLink>(qrx::Hwnd frame)> makeAutoSave;
};

StoreLinkTable& FrameStoreLink();
// Back to the store's own functions (tests).
void ResetFrameStoreLink();

// Calls through the table; each does nothing when its entry is empty.
void LinkTempSave(qrx::Hwnd owner, bool inPlace);
void LinkLoadTempSave(qrx::Hwnd owner, bool inPlace);
void LinkSuspendAutoSave();
void LinkResumeAutoSave();
void LinkInitStoreFolder();
void LinkPruneAutoSaves(int days);
// With no auto-save in the table (a test's stand-in store): one that keeps
// its values and runs no timer.
std::unique_ptr<AutoSaveLink> LinkMakeAutoSave(qrx::Hwnd frame);
