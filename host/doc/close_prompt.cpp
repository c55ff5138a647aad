#include "host/doc/close_prompt.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/doc/host_window.h"
#include "host/doc/zerivo_doc.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

std::optional<std::string>& SavedState() {
    static std::optional<std::string> state;
    return state;
}

// The document as the engine would write its working state now; none when
// it writes none (a document the user may not edit).
std::optional<std::string> CurrentState() {
    if (!Qelto().SaveMem) return std::nullopt;
    char buf[256] = {};
    if (Qelto().SaveMem(buf) != 0) return std::nullopt;
    buf[255] = '\0';
    std::ifstream in(qrx::ToLinuxPath(buf), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

void MarkDocumentSaved() { SavedState() = CurrentState(); }

void ForgetDocumentState() { SavedState().reset(); }

bool DocumentHasUnsavedEdits() {
    std::optional<std::string> now = CurrentState();
    if (!now) return false;
    // A state that could not be taken at the open cannot vouch for anything.
    return !SavedState() || *SavedState() != *now;
}

CloseAnswer AskBeforeClosing(qrx::Hwnd owner, bool inPlace) {
    // The page is being left after an update or an end of the edit.
    if (LeavingPage || !CurrentHostDocument() || !DocumentHasUnsavedEdits()) return CloseAnswer::Close;
    const char* text = inPlace ? "編集中の書類は、まだ更新されていません。\n\n"
                                 "「はい」：更新してから閉じます\n"
                                 "「いいえ」：更新しないで閉じます（編集した内容は失われます）\n"
                                 "「キャンセル」：閉じないで編集を続けます"
                               : "編集中の書類は、まだ保存されていません。\n\n"
                                 "「はい」：名前を付けて保存してから閉じます\n"
                                 "「いいえ」：保存しないで閉じます（編集した内容は失われます）\n"
                                 "「キャンセル」：閉じないで編集を続けます";
    const int answer = qrx::ShowMessageBox(owner, qrx::SJ(text), AppTitle(),
                                           qrx::MB_YESNOCANCEL | qrx::MB_ICONQUESTION);
    if (answer == qrx::IDYES) return CloseAnswer::Save;
    if (answer == qrx::IDNO) {
        AppendOpeLog(qrx::SJ("保存しないで閉じる"));
        return CloseAnswer::Discard;
    }
    return CloseAnswer::Stay;
}
