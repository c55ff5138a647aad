#include "host/doc/close_prompt.h"

#include <optional>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/doc/host_window.h"
#include "host/doc/zerivo_doc.h"
#include "platform/cp932.h"
#include "platform/digest/digest.h"
#include "platform/msgbox.h"

namespace {

// Only a digest of the saved state is kept, never the state itself: the
// memory a document keeps does not grow with its attached files.
std::optional<qrx::Sha256Digest>& SavedDigest() {
    static std::optional<qrx::Sha256Digest> digest;
    return digest;
}

enum class Taken {
    Digest,
    NoState,  // a document the user may not edit: the engine keeps none
    Failed,   // the state was not read whole
};

// The document's state now, digested as the engine writes its image,
// without the image being written or held. An engine without that digest
// writes its image file, digested as it is read back in blocks; its
// failure to write one cannot be told from a document without a state.
Taken CurrentDigest(qrx::Sha256Digest& out) {
    if (Qelto().DigestMem) {
        const int rc = Qelto().DigestMem(out.data());
        return rc == 0 ? Taken::Digest : rc == -1 ? Taken::NoState : Taken::Failed;
    }
    if (!Qelto().SaveMem) return Taken::NoState;
    char buf[256] = {};
    if (Qelto().SaveMem(buf) != 0) return Taken::NoState;
    buf[255] = '\0';
    return qrx::DigestFile(buf, out) ? Taken::Digest : Taken::Failed;
}

}  // namespace

void MarkDocumentSaved() {
    qrx::Sha256Digest now;
    if (CurrentDigest(now) == Taken::Digest)
        SavedDigest() = now;
    else
        SavedDigest().reset();
}

void ForgetDocumentState() { SavedDigest().reset(); }

bool DocumentHasUnsavedEdits() {
    qrx::Sha256Digest now;
    switch (CurrentDigest(now)) {
        case Taken::NoState:
            return false;
        case Taken::Failed:
            // Unread, the document may hold edits: only the user can say.
            return true;
        case Taken::Digest:
            break;
    }
    // A state that could not be taken at the open cannot vouch for anything.
    return !SavedDigest() || *SavedDigest() != now;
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
