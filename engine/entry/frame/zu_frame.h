#pragma once
// The item entry frame: a top-level window over the shown document with
// the entry screen as its client, a button bar and a status bar. While it
// exists the host's window is disabled and the host's operation lock is
// blocked; closing it undoes both and tells the window that opened it.
#include <string>

#include "engine/entry/rules/entry_rules.h"
#include "platform/ui/frame.h"

class Tkdats;
class TSWin;

class TZuFrame : public qrx::FrameWindow {
public:
    // note and items: the open document's; both outlive the frame.
    TZuFrame(qrx::Hwnd parent, EntryNote* note, Tkdats* items);
    ~TZuFrame() override;

    qrx::Hwnd opener = 0;  // told 8110 when the frame closes; not owned
    TSWin* Client() const { return client_; }
    int bar0Vertical = 0;
    int bar1Vertical = 0;

    void SetBarDirection(int bar, int vertical);

protected:
    void SetupWindow() override;
    void CleanupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnMenuSelect(int id, unsigned flags, qrx::Menu* menu) override;
    void OnClose() override;
    qrx::LResult WindowProc(qrx::Msg& m) override;

private:
    void BuildBars();
    TSWin* client_ = nullptr;
};

// Removes every button of the frame's bars.
void DeleteControlBarGadgets(TZuFrame& frame);
// Always 0; asked once by the constructor.
int QueryFrameOption(TZuFrame& frame, int option);
// Sends the forced close to every entry frame of the process.
void CloseAllEntryFrames();
// The clipboard format of copied table rows (0 before the first frame).
unsigned EntryRowsClipboardFormat();
