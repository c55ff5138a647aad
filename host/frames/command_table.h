#pragma once
// The frames' commands as data: which button code each one runs in the
// engine, which log line the in-place frame writes before it, and how its
// enabler reads the engine's state. Both frames dispatch through it.
#include <string>
#include <vector>

namespace qrx {
class CommandEnabler;
}

// Command numbers the frames and their bars use.
enum HostCommandId : int {
    kCmdPrint = 1000,
    kCmdDocCombo = 1001,
    kCmdPageUp = 1003,
    kCmdPageDown = 1004,
    kCmdColOn = 1009,
    kCmdAttachDoc = 1011,
    kCmdStamp = 1013,
    kCmdBoxIn = 1014,
    kCmdBoxProg = 1015,
    kCmdAck = 1016,
    kCmdProductPopup = 1018,
    kCmdRelayUpdate = 2000,
    kCmdCheckVersion = 2001,
    kCmdInetUp = 32778,
    kCmdTempSave = 32804,
    kCmdTempLoad = 32806,
    kCmdPagePopup = 32815,
    kCmdEditModePopup = 32820,
    kCmdAutoSaveOff = 32822,
    kCmdAutoSave10 = 32823,
    kCmdAutoSave30 = 32824,
    kCmdAutoSave60 = 32825,
    kCmdInetRet = 32827,
    kCmdDbSelect = 32828,
    kCmdEnvSet = 32829,
    kCmdNoHandler = 32832,
};

enum class CommandAction {
    RunBtn,          // QeltoRunBtn with the code
    ColOn,           // the highlight of input fields and the second tool bar
    ProductPopup,    // pop-up 1018
    PagePopup,       // pop-up 32815
    AttachDoc,       // QeltoGetDocList and the document names
    ChangeDoc,       // selection of combo 1001
    Stamp,           // RunBtn 27 and the stamp picture
    InetUp,          // update to the server
    InetRet,         // end without saving
    TempSave,        // the temporary-save store
    TempLoad,
    AutoSaveInterval,  // `minutes` below
    EnvSet,          // the settings dialog
    RelayUpdate,     // 2000
    CheckVersion,    // 2001
};

enum class EnablerKind {
    Code,       // bit 0 disables, bit 1 checks, bit 2 unchecks
    Bit0,       // only bit 0 of `enablerCode`: disables, never a check mark
    Sibling,    // in place: enabled while SiblingButtonsShown; stand-alone: none
    Upload,     // disabled while UploadBusy, then code 33
    Always,     // always enabled
    DocList,    // enabled with two document names or more
    Stamp,      // code 27, and the dialog bar's stamp button
    LocalLoad,  // bit 0 of `enablerCode` (the local saves) and of code 32: a fill that can write no value greys
    None,       // no enabler (stays enabled)
};

enum FrameMask : unsigned { kInPlaceFrame = 1, kStandAloneFrame = 2, kBothFrames = 3 };

struct HostCommand {
    int id;
    const char* handler;  // the handler's name
    const char* logText;  // in-place log line (UTF-8 source; CommandLogText gives CP932); "" none
    CommandAction action;
    int code;             // button code for RunBtn
    EnablerKind enabler;
    int enablerCode;
    unsigned frames;      // the frames that handle it
    int minutes = 0;      // AutoSaveInterval
};

const std::vector<HostCommand>& HostCommandTable();
// The command, when the table has it.
const HostCommand* FindHostCommand(int id);
// The log line as CP932.
std::string CommandLogText(const HostCommand& cmd);

// Runs the enabler of the command for a frame; answers the engine's bits
// it read (0 when it read none).
int ApplyCommandEnabler(const HostCommand& cmd, bool inPlace, qrx::CommandEnabler& ce);

// The engine's bits for a button code; 1 (disabled) without an engine.
int EngineButtonState(int code);
// QeltoRunBtn; nothing without an engine.
void RunEngineButton(int code);
