#pragma once
// Scripted dialogs for tests: when dialog N opens, set these controls,
// press that button, and keep what it showed. Every step acts as a person
// would (typing, clicking), so notifications, limits and validators run.
// A modal dialog that no script answers is recorded and cancelled; one
// still open when its script has run out is recorded as left open and
// ended with kLeftOpen, so a test never waits forever. A step that cannot
// be done is kept in Errors(); a strict driver also fails the test there.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

namespace qrx::testing {

// A control without an id of its own (a label, a group box, a picture):
// they all share id -1, so they are kept apart in the order they were made.
struct StaticRecord {
    std::string className;
    std::string text;
    Rect rect;  // in the dialog's client area, pixels
    bool enabled = true;
    bool visible = true;
};

// What a dialog showed: each control's text, check state, items, and
// whether it was enabled and visible. Controls without an id are in
// statics only.
struct DialogRecord {
    int templateId = -1;
    std::string caption;
    std::vector<StaticRecord> statics;
    DialogBaseUnits units;
    // The Nth control without an id (from 0), or null.
    const StaticRecord* Static(size_t n) const { return n < statics.size() ? &statics[n] : nullptr; }
    // The control without an id that covers a point given in dialog units,
    // as the template places it (the last made when they overlap), or null.
    const StaticRecord* StaticAt(int x, int y) const;
    // The first control without an id showing the text, or null.
    const StaticRecord* StaticWithText(std::string_view cp932) const;
    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selections;
    std::map<int, bool> enabled;
    std::map<int, bool> visible;
    bool scripted = false;
    bool leftOpen = false;
};

class DialogScript {
public:
    DialogScript& Type(int id, std::string_view cp932);   // replaces the text
    DialogScript& Check(int id, int state);               // clicks until it has the state
    DialogScript& Pick(int id, int index);                // list or combo box item
    DialogScript& Press(int id);                          // a button click
    DialogScript& Key(unsigned vk, unsigned mods = 0);    // at the focused control
    DialogScript& Do(std::function<void(Dialog&)> step);  // anything else
    DialogScript& Snapshot();                             // records the dialog again

private:
    friend class DialogDriver;
    std::vector<std::function<void(Dialog&)>> steps_;
    size_t next_ = 0;  // the first step not run yet
};

class DialogDriver {
public:
    static constexpr int kLeftOpen = -2;
    enum class Mode { Lenient, Strict };
    // Strict: a step that cannot be done fails the running test at once,
    // besides being kept in Errors(); so do steps left when their dialog
    // closed, and, when the driver goes, scripts of dialogs that never
    // opened and answers that were never asked for.
    explicit DialogDriver(Mode mode = Mode::Lenient);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // The script for the next opening of a dialog (scripts of one dialog
    // are used in the order given).
    DialogScript& When(int templateId);
    const std::vector<DialogRecord>& Records() const { return records_; }
    // Steps that could not be done ("press 1: disabled", ...).
    const std::vector<std::string>& Errors() const { return errors_; }
    static DialogRecord Record(Dialog& d);

    // Answers of the common dialogs, in the order they open; a dialog with
    // no answer left is cancelled. Each call is kept.
    void AnswerFile(std::string winPath, int filterIndex = 1);                // open or save
    void AnswerFiles(std::string winFolder, std::vector<std::string> names);  // several files
    void AnswerFolder(std::string winPath);
    void AnswerColor(ColorRef color);
    void AnswerFont(FontChoice font);
    void CancelNext();
    // From now on the common dialogs are the real ones on the screen (a
    // test acts on them itself, see ModalHand); none is answered here.
    void LeaveCommonDialogsToTheScreen();
    struct CommonCall {
        CommonDialogCall::Kind kind;
        std::string title;
        std::string filter;
        unsigned flags = 0;
    };
    const std::vector<CommonCall>& CommonCalls() const { return commonCalls_; }

    // Pop-up menus: the command chosen at the next one (0: none), and the
    // states of its items as they were shown.
    void ChooseFromMenu(int cmd);
    struct MenuCall {
        std::vector<int> ids;
        std::vector<int> states;
    };
    const std::vector<MenuCall>& MenuCalls() const { return menuCalls_; }

private:
    void Opened(Dialog& d);
    void RunStep(Hwnd dialog, std::shared_ptr<DialogScript> script, size_t index);
    std::map<int, std::deque<std::shared_ptr<DialogScript>>> scripts_;
    std::vector<std::pair<int, std::shared_ptr<DialogScript>>> started_;
    std::vector<DialogRecord> records_;
    std::vector<std::string> errors_;
    Mode mode_;
    std::deque<std::function<bool(CommonDialogCall&)>> commonAnswers_;
    std::vector<CommonCall> commonCalls_;
    std::deque<int> menuAnswers_;
    std::vector<MenuCall> menuCalls_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrx::testing
