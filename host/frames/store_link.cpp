/*
 * Connects the frames to the temporary-save store through one table of functions. FrameStoreLink()
 * hands out that table by reference, so a changed entry counts from the next Link call on. The
 * Link functions look their entry up anew and test it before the call, because calling an empty
 * std::function throws std::bad_function_call. The main frame's auto-save comes the same way:
 * makeAutoSave wraps the store's object as an AutoSaveLink, which the caller then owns.
 */
#include "host/frames/store_link.h"

#include "host/store/auto_save.h"
#include "host/store/mem_box.h"

namespace {

class StoreAutoSave : public AutoSaveLink {
public:
    explicit StoreAutoSave(qrx::Hwnd frame) : a_(frame) {}
    void StartUp() override { a_.StartUp(); }
    void SetAutoSaveInterval(int minutes) override { a_.SetAutoSaveInterval(minutes); }
    void RunAutoSaveInterval(int minutes) override { a_.RunAutoSaveInterval(minutes); }
    int Interval() const override { return a_.Interval(); }
    int KeepDays() const override { return a_.KeepDays(); }
    void SetKeepDays(int days) override { a_.SetKeepDays(days); }
    bool OnTimer(unsigned id) override { return a_.OnTimer(id); }

private:
    CAutoSave a_;
};

void PruneStore(int days) {
    CMemBox box;
    // A store in use or unreadable is simply not pruned.
    if (box.Lock() != 0 || box.Load() != 0) return;
    // With no auto-save newly marked there is nothing to write back, so the store is left as it
    // is.
    if (box.MarkOldAutoSaves(days) > 0) box.Save();
}

StoreLinkTable StoreDefaults() {
    StoreLinkTable t;
    t.tempSave = OnTempSave;
    t.loadTempSave = OnLoadTempSave;
    t.suspendAutoSave = SuspendAutoSave;
    t.resumeAutoSave = ResumeAutoSave;
    t.initStoreFolder = InitStoreFolder;
    t.pruneAutoSaves = PruneStore;
    t.makeAutoSave = [](qrx::Hwnd frame) -> std::unique_ptr<AutoSaveLink> {
        return std::make_unique<StoreAutoSave>(frame);
    };
    return t;
}

}  // namespace

StoreLinkTable& FrameStoreLink() {
    // Filled on the first call, so it does not depend on the order in which other files' statics
    // are set up.
    static StoreLinkTable table = StoreDefaults();
    return table;
}

// Assigns into the same table object, so references taken earlier stay valid. Auto-save objects
// already made are not exchanged.
void ResetFrameStoreLink() { FrameStoreLink() = StoreDefaults(); }

void LinkTempSave(qrx::Hwnd owner, bool inPlace) {
    if (FrameStoreLink().tempSave) FrameStoreLink().tempSave(owner, inPlace);
}
void LinkLoadTempSave(qrx::Hwnd owner, bool inPlace) {
    if (FrameStoreLink().loadTempSave) FrameStoreLink().loadTempSave(owner, inPlace);
}
void LinkSuspendAutoSave() {
    if (FrameStoreLink().suspendAutoSave) FrameStoreLink().suspendAutoSave();
}
void LinkResumeAutoSave() {
    if (FrameStoreLink().resumeAutoSave) FrameStoreLink().resumeAutoSave();
}
void LinkInitStoreFolder() {
    if (FrameStoreLink().initStoreFolder) FrameStoreLink().initStoreFolder();
}
void LinkPruneAutoSaves(int days) {
    if (FrameStoreLink().pruneAutoSaves) FrameStoreLink().pruneAutoSaves(days);
}
std::unique_ptr<AutoSaveLink> LinkMakeAutoSave(qrx::Hwnd frame) {
    if (FrameStoreLink().makeAutoSave) return FrameStoreLink().makeAutoSave(frame);
    return std::make_unique<DetachedAutoSave>();
}
