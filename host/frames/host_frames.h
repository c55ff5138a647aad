#pragma once
// The host's two frames. CInPlaceFrame is the frame of a document the
// browser handed over (the page it came from takes it back): every command
// is logged, the tool bar carries the update and end-edit buttons, and the
// version check runs once the bars exist. CMainFrame is the program's main
// frame: the frame of a document opened from a file, and otherwise a hidden
// window that carries the auto-save timer. Both turn their commands into
// the engine's button codes through the command table.
#include <memory>
#include <string>

#include "host/frames/command_table.h"
#include "host/frames/frame_bars.h"
#include "platform/ui/frame.h"

class CZerivoView;
class AutoSaveLink;
class CMainFrame;

// Bar ids of the frames.
inline constexpr int kFirstToolBarId = 59392;   // resource 4 or 128
inline constexpr int kSecondToolBarId = 133;
inline constexpr int kStatusBarId = 59393;

class CHostFrame : public qrx::FrameWindow {
public:
    ~CHostFrame() override;
    bool InPlace() const { return inPlace_; }
    CZerivoView* View() const { return view_; }

    // A command as the frame handles it (log line included); false when this
    // frame has no handler for it.
    bool RunCommand(int id);
    // The handlers with results the tests read.
    int OnInetup();   // 0 sent (the page is left), -1 refused or failed
    int OnInetret();
    int OnSaveCopyAs();
    void OnColOn();
    void OnStamp();
    void OnApDoc();
    void OnChgDoc();

    // Combo 1001 and button 1011 from the document-name list.
    void FillDocumentNames();
    CDocDialogBar& DialogBar() { return dialogBar_; }
    qrx::ToolBar* FirstToolBar() const { return FindToolBar(kFirstToolBarId); }
    qrx::ToolBar* SecondToolBar() const { return FindToolBar(kSecondToolBarId); }
    // The picture now in image 15 of the first tool bar (141 or 142).
    int StampPicture() const { return stampPicture_; }

    // Auto-save held by this frame's commands and not let go yet.
    int AutoSaveHolds() const { return autoSaveHolds_; }
    // The program's loop ends with the window.
    void SetQuitOnDestroy(bool on) { quitOnDestroy_ = on; }

protected:
    CHostFrame(bool inPlace, bool withView);
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;
    void OnDestroy() override;
    // The frame of the document asks before edits would be lost.
    bool CanClose() override;
    // The user's answer to the close: true when the window may go.
    bool AgreedToClose();
    void OnClose() override;

    // The frame whose interval the pop-up marks (null: none).
    virtual CMainFrame* AutoSaveFrame() const = 0;
    void SuspendAutoSave();
    void ResumeAutoSave();
    void ShowProductPopup();
    void ShowPagePopup();
    void PopupUnderButton(qrx::Menu& menu, int cmd);
    void SetAutoSaveInterval(int minutes);
    void DisableHandlerless(qrx::CommandEnabler& ce);

    CDocDialogBar dialogBar_;
    int stampPicture_ = 141;

private:
    bool inPlace_;
    CZerivoView* view_ = nullptr;
    int autoSaveHolds_ = 0;
    bool quitOnDestroy_ = false;
};

class CInPlaceFrame : public CHostFrame {
public:
    CInPlaceFrame();
    // In-place activation: the bars in the container's frame (here the frame
    // itself, as no browser hosts us), after the document is loaded.
    // False when the first tool bar cannot be made.
    bool OnCreateControlBars();
    // The upload buttons placed at activation.
    const UploadButtonsPlan& UploadButtons() const { return upload_; }
    qrx::Window* UpdateButton() const { return updateButton_; }
    qrx::Window* EndEditButton() const { return endEditButton_; }

protected:
    void SetupWindow() override;
    CMainFrame* AutoSaveFrame() const override;

private:
    UploadButtonsPlan upload_;
    qrx::Window* updateButton_ = nullptr;
    qrx::Window* endEditButton_ = nullptr;
};

class CMainFrame : public CHostFrame {
public:
    // withView: the frame shows the document (stand-alone).
    explicit CMainFrame(bool withView = true);
    ~CMainFrame() override;

    // The document is re-editable: the second tool bar shows.
    void ShowReeditBar();
    // After the open: the entry fields are shown (as the in-place frame
    // shows them at its activation), so the page's items take input from
    // the first click. A document that takes no edits shows them too: its
    // fields are greyed and a click shows why the item stays as it is.
    void ShowEntryFields();
    void SetAutoSaveInterval(int minutes);
    // The interval runs, the settings file left to the caller.
    void RunAutoSaveInterval(int minutes);
    int AutoSaveInterval() const;
    int AutoSaveKeepDays() const;
    void SetAutoSaveKeepDays(int days);
    // False when a bar could not be made (the creation fails).
    bool CreatedBars() const { return barsMade_; }

protected:
    void SetupWindow() override;
    void OnTimer(unsigned id) override;
    void OnDestroy() override;
    CMainFrame* AutoSaveFrame() const override { return const_cast<CMainFrame*>(this); }

private:
    std::unique_ptr<AutoSaveLink> autoSave_;
    bool barsMade_ = false;
};

// The program's main frame; null when there is none.
CMainFrame* TheMainFrame();
