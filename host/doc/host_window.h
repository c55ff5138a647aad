#pragma once
// The program's own window around the document: the view with the engine
// and, for a document that came with a receiving address, the update and
// end-without-saving commands.
#include <memory>
#include <string>

#include "platform/ui/frame.h"

struct HostCommandLine;
class CZerivoView;

inline constexpr int kCmdUpdate = 32778;
inline constexpr int kCmdEndEdit = 32827;

class CZerivoFrame : public qrx::FrameWindow {
public:
    CZerivoFrame();
    CZerivoView* View() const { return view_; }
    // The menu once the document is open: the copy under a new name, and the
    // update and end-without-saving commands for a document the server takes back.
    void AddDocumentCommands(bool server);
    // "名前を付けて保存": answers as CZerivoDoc::OnSaveCopyAs.
    int OnSaveCopyAs();
    // The update and end-edit commands; 0 when the page is left.
    int OnInetup();
    int OnInetret();
    // Auto-save is held while a send runs and let go again when it fails.
    int AutoSaveHolds() const { return autoSaveHolds_; }
    // The program's loop ends with the window (not so while a test holds it:
    // a pending quit would end the next modal loop at once).
    void SetQuitOnDestroy(bool on) { quitOnDestroy_ = on; }

protected:
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;
    void OnDestroy() override;

private:
    CZerivoView* view_;
    int autoSaveHolds_ = 0;
    bool quitOnDestroy_ = false;
};

// Value of "WQD_GDTMD" in the server information (0 when absent).
int GetGdtmdFlags();

// Opens the document (a path, or an http/https address downloaded first)
// in the program's window and runs until it closes. Answers the exit code.
int RunHostDocument(const HostCommandLine& cmd);
// The same, without the message loop: the window and document stay for the
// caller (tests) until CloseHostDocument.
bool OpenHostDocument(const std::string& fileOrUrl, std::unique_ptr<CZerivoFrame>& frame);
void CloseHostDocument(std::unique_ptr<CZerivoFrame>& frame);
