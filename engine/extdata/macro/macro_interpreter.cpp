/*
 * Runs a document's macro text line by line. InterpretMacro cleans each line, replaces a formula
 * line with its result and hands it to Run::Command, which splits it with MacroWords and calls the
 * calculation, target or viewer functions; a false from Command stops the run. Function-local
 * statics hold the running flag, the event flag and the last error text, so only one run can be in
 * progress. RunEventMacro starts a run for a named item and judges it afterwards by the error text
 * and the calculation's return state.
 */
#include "engine/extdata/macro/macro_interpreter.h"

#include <cstdio>

#include "engine/document/package/edit_lock.h"
#include "engine/common/env/applog.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/formula/formula.h"
#include "engine/common/items/items.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"

namespace {

bool& Running() {
    static bool running = false;
    return running;
}

// An update's or a print's own macro, not one the user started.
bool& InEvent() {
    static bool event = false;
    return event;
}

std::string& ErrorText() {
    static std::string text;
    return text;
}

const std::string& ParamError() { return qrx::SJ("パラメタの形式が異常です"); }
const std::string& BadCommand() { return qrx::SJ("不正なコマンドがあります"); }

// One run's state.
struct Run {
    qrx::Hwnd window;
    bool focus = true;
    bool toldLock = false;

    // Whether the document refuses the values a command would write; the
    // user hears of it once a run, and not at all in an update's or a
    // print's own macro, which then sends or prints the document as it is.
    bool ValuesRefused() {
        // Without a viewer or an open document nothing is refused here. A refusal makes Command
        // skip the line and return true, so the lines after it still run.
        const MacroViewerOps& v = GetMacroViewerOps();
        const Tkdats* items = v.items ? v.items() : nullptr;
        if (!items || ValuesWritable(*items)) return false;
        if (!toldLock && !InEvent()) TellEditLock(window, ValuesLock());
        toldLock = true;
        return true;
    }

    void TakeFocus() const {
        if (focus && window) qrx::SetFocus(window);
    }
    // Carries out one command line; false ends the run (the box is shown).
    bool Command(int lineNumber, std::string_view line);
};

bool Run::Command(int lineNumber, std::string_view line) {
    const MacroWords w(line);
    const std::string cmd = qrx::UpperAscii(w.Word(0));
    // Comes before the command is looked at, so a FOCUSOFF line still takes the focus once and
    // only the lines after it leave it alone.
    TakeFocus();
    qrx::SetCursor(qrx::IDC_WAIT);
    const auto fail = [&](const std::string& message) {
        ShowMacroError(window, lineNumber, message, std::string(line));
        return false;
    };
    const MacroViewerOps& v = GetMacroViewerOps();
    // Accepted as lines that do nothing; without this they would reach BadCommand and stop the
    // run.
    if (cmd == "SAVE" || cmd == "RELOAD") return true;
    if (cmd == "CALC" || cmd == "CALCE") {
        if (w.Count() < 2) return fail(ParamError());
        if (ValuesRefused()) return true;
        // With no parameter given, RestFrom(2) falls back to the last word, so "CALC calc1" passes
        // "calc1" as the parameter too.
        RunCalcProgram(window, w.Word(1), w.RestFrom(2), 0, cmd == "CALCE");
        return true;
    }
    if (cmd == "DLFILE") {
        if (w.Count() < 2) return fail(ParamError());
        PrepareCalcProgram(w.Word(1));
        return true;
    }
    if (cmd == "EXEC") {
        ExecuteTarget(w.RestFrom(1));
        return true;
    }
    if (cmd == "IEXEC") {
        DownloadAndOpen(window, w.RestFrom(1));
        return true;
    }
    if (cmd == "CALLINET") {
        if (w.Count() < 2) return fail(ParamError());
        // The browser is steered only to a web address; the frame is one word.
        std::string address;
        const std::string_view rest = w.RestFrom(2);
        // CheckedAddress also lets mailto through, hence the separate test for "http". A refusal
        // shows a box but returns true, so the run goes on.
        if (rest.size() < 5 || !qrx::EqualsNoCase(rest.substr(0, 4), "http") || !CheckedAddress(rest, address)) {
            WriteDbgLog("CALLINET: address refused");
            ShowOpenFailed();
            return true;
        }
        HostCallInet(std::string(w.Word(1)).c_str(), address.c_str());
        return true;
    }
    if (cmd == "FOCUSOFF") {
        focus = false;
        return true;
    }
    if (cmd == "FOCUSON") {
        focus = true;
        return true;
    }
    if (cmd == "DBSEL" || cmd == "TXSEL") {
        // The item name is one word, so "DBSEL A B" is an error. The count is tested before the
        // lock, so a malformed line stops the run in a locked document too.
        if (w.Count() != 2) return fail(ParamError());
        const int mode = cmd == "DBSEL" ? 0 : 1;
        if (ValuesRefused()) return true;
        if (v.selectItemByName) v.selectItemByName(window, std::string(w.Word(1)), mode);
        if (mode == 0 && v.openTableForSelection) v.openTableForSelection(window);
        if (mode == 1 && v.chooseItemValue) v.chooseItemValue(window);
        return true;
    }
    if (cmd == "MSG") {
        AppMessageBox(window, std::string(w.RestFrom(1)).c_str(), nullptr, qrx::MB_OK);
        return true;
    }
    return fail(BadCommand());
}

}  // namespace

// Words are kept as offsets into the caller's text, which must outlive this object. For "CALC
// calc1 p1  x" starts is 0, 5, 11, 15 and ends is 4, 10, 13, 16; RestFrom(2) gives "p1  x" with
// both blanks.
MacroWords::MacroWords(std::string_view text) : line(text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        starts.push_back(i);
        while (i < text.size() && text[i] != ' ') ++i;
        ends.push_back(i);
    }
}

std::string_view MacroWords::Word(int n) const {
    if (starts.empty()) return {};
    const size_t k = n < Count() ? size_t(n) : starts.size() - 1;
    return line.substr(starts[k], ends[k] - starts[k]);
}

std::string_view MacroWords::RestFrom(int n) const {
    if (starts.empty()) return {};
    const size_t k = n < Count() ? size_t(n) : starts.size() - 1;
    return line.substr(starts[k]);
}

void ShowMacroError(qrx::Hwnd window, int lineNumber, const std::string& message, const std::string& lineText) {
    char text[256];
    std::snprintf(text, sizeof text, "Line %d : %s\n<%s>", lineNumber, message.c_str(), lineText.c_str());
    std::string shown(text);
    // The box holds 255 bytes; never half a character.
    shown.resize(qrx::SafeCutLength(shown, 255));
    ErrorText() = shown;
    AppMessageBox(window, shown.c_str(), qrx::SJ("マクロの実行エラー").c_str(), qrx::MB_OK);
}

const std::string& MacroErrorText() { return ErrorText(); }

bool MacroRunning() { return Running(); }

int InterpretMacro(qrx::Hwnd window, const char* text) {
    // A calculation's wait handles window messages, which can start another macro. The refusal
    // comes before ErrorText is cleared, so the outer run's state stays.
    if (Running()) return 1;
    Running() = true;
    ErrorText().clear();
    // Commands can change the document's items, perhaps the very one this text came from, so the
    // run reads its own copy.
    const std::string copy = text ? text : "";
    Run run{window};
    int result = 0;
    int lineNumber = 0;
    size_t at = 0;
    while (at < copy.size()) {
        size_t end = copy.find('\n', at);
        if (end == std::string::npos) end = copy.size();
        std::string line;
        for (size_t i = at; i < end; ++i)
            if (copy[i] != '\r') line += copy[i];
        at = end + 1;
        line.resize(qrx::SafeCutLength(line, kMacroLineMax));

        // The comment mark counts only at the first byte. A formula's result is not tested again:
        // one beginning with "//" or "=" reaches Command and fails as an unknown command.
        if (!line.empty() && line.compare(0, 2, "//") != 0) {
            if (line[0] == '=') {
                std::string value;
                if (EvaluateFormula(std::string_view(line).substr(1), value) != 1) {
                    result = -1;
                    break;
                }
                line = value;
                line.resize(qrx::SafeCutLength(line, kMacroLineMax));
            }
            if (!line.empty() && !run.Command(lineNumber, line)) {
                result = -1;
                break;
            }
        }
        ++lineNumber;
    }
    // The error paths leave the loop with break, not return, so that this part runs for them too;
    // otherwise Running() would stay true and later macros would be refused.
    run.TakeFocus();
    qrx::SetCursor(qrx::IDC_ARROW);
    Running() = false;
    GetMacroButtonRect() = MacroButtonRect{};
    return result;
}

void InstallMacroInterpreter() { SetMacroRunner(&InterpretMacro); }

bool RunEventMacro(qrx::Hwnd window, Tkdats* items, const char* itemName, const char* opeLogLine) {
    if (!items) return true;
    for (const Tkdat& k : items->items) {
        if ((k.flags & ITEM_NOT_ENTRY) || k.name != itemName) continue;
        const std::string macro = k.content;
        // The verdict below reads these three, so what an earlier run left must be gone before
        // this one starts.
        CalcReturnWord().clear();
        CalcRunFailed() = false;
        ErrorText().clear();
        WriteOpeLog(opeLogLine);
        InEvent() = true;
        RunMacro(window, macro.c_str());
        InEvent() = false;
        // A check that gave no answer (failed or cancelled) lets nothing through.
        return CalcReturnWord().empty() && ErrorText().empty() && !CalcRunFailed();
    }
    return true;
}
