#pragma once
// The host's button codes 1-55: which host command each stands for, how its
// state is answered and whether the engine can run it yet. The state rules
// work on a snapshot of the view, so they can be checked without windows.
#include <optional>
#include <span>

// State bits answered to the host.
enum : int {
    BCDX_ENABLE = 0,
    BCDX_DISABLE = 1,
    BCDX_CHECKED = 2,
    BCDX_UNCHECKED = 4,
};

// Everything the state rules read.
struct ButtonStateInputs {
    // Package and server information.
    bool serverInfoEmpty = true;
    bool rurlNoUp = false;  // "RURL=" is exactly "NOUP"
    bool editingAllowed = false;
    bool confirmationDocument = false;
    bool mailHeaderPresent = false;
    bool confirmationReturned = false;
    bool editingSealListHasSeal = false;  // the seals the viewer places
    bool anySealListHasSeal = false;
    bool sealOptionX = false;
    bool printForbidden = false;
    int stampLock = 0;  // GetStampLockState: negative locks all editing

    // The view.
    int shownKind = -1;
    int toolMode = 0;
    bool hasFormDoc = false;
    bool hasDataDoc = false;
    int dataPage = 0;  // current page of the data document
    bool dataHasNextPage = false;
    int formPage = 0;
    int formPageCount = 0;
    bool listForm = false;
    int listPageCount = 0;
    bool coloredDisplay = false;  // bit 0 of the view settings

    // Answers of other facilities (asked only for the codes that need them).
    bool canPaste = false;
    bool canCut = false;
    bool canCopy = false;
    int canEnterDate = 1;  // 0: a date may be entered
    bool currentItemHasDbLink = false;
    bool updateMacroRefuses = false;
    bool entryCheckRefuses = false;
};

// How a code's state is answered.
enum class ButtonRule {
    LocalSaves,  // 11: temporary save, load and settings of the host
    Update,      // 33: the upload button
    Print,
    PrevPage,
    NextPage,
    Enabled,
    Emphasis,
    Paste,
    Cut,
    Copy,
    Tool,         // checked when ToolMode is the row's mode
    DrawingTool,  // a tool that makes figures: as Tool, and only where the page takes edits
    SealLockOnly,
    PageEdit,     // changes the page's figures: the package allows editing and no seal locks it
    Mail,
    Seal,
    DeleteSeals,
    Disabled,
    Confirmation,
    PageJump,
    DateInput,
    ValuesEdit,  // writes values (the entry screen, a fill): the package allows editing and no seal locks them
    DatabaseSelection,
    UploadCheck,
};

struct ButtonCode {
    int code;
    int hostCommand;  // 0: the host sends it without a command of its own
    ButtonRule rule;
    int toolMode;  // for ButtonRule::Tool
    // The engine has the command (and whatever its state asks) today;
    // a code without it answers disabled and runs nothing.
    bool available;
};

// Every code the table knows, in code order.
std::span<const ButtonCode> ButtonCodes();
const ButtonCode* FindButtonCode(int code);

// The answer of the rules: the two codes the host asks about without a
// shown document (11, 33), then the shown-kind gate, then the code's rule.
// Codes not in the table and codes not available answer disabled.
int ButtonStateFor(int code, const ButtonStateInputs& in);
// The same without the availability gate: what the full rules answer.
int ButtonRuleState(int code, const ButtonStateInputs& in);
