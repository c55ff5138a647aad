/*
 * Takes files dropped on the view or chosen in a dialog and attaches them, puts one on the page as
 * a picture, hands the list to the host or runs the transfer macro over it. The display mode picks
 * between panel and page handling, and on the panel DropMode picks the receiver. Attached files
 * are announced to the host by posted messages, which do not wait for it to act.
 */
#include "engine/viewer/drop/drop_files.h"

#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/viewer/drop/drop_fields.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/frame/file_open.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/gdi/image_dc.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

// One list for the whole process, created at first use; RunTransferMacro fills and empties it.
std::vector<std::string>& ArgumentsStore() {
    static std::vector<std::string> args;
    return args;
}

const char* kNorvel = "NORVEL";

void Refuse(qrx::Hwnd owner, const char* utf8Text, const char* caption = kNorvel) {
    qrx::ShowMessageBox(owner, qrx::SJ(utf8Text), caption, qrx::MB_OK);
}

// A path that cannot be taken: the specified text where it is too long;
// one that is not there or cannot be reached is said by that cause, with
// the file, as the attaching itself says it.
void LongPathMessage(qrx::Hwnd owner, const std::string& path) {
    // The length is judged first: an overlong path gets an empty failure, which selects the fixed
    // text below, and the file system is not asked about it.
    const qrx::Failure f = path.size() > kDropPathMax ? qrx::Failure() : qrx::FailureFor(path);
    if (!f) {
        Refuse(owner, "指定ファイルに異常があります\n　(ファイルパスが長すぎます)");
        return;
    }
    qrx::ShowMessageBox(owner, qrx::FailureText(qrx::SJ("指定ファイルを添付できません。"), f), kNorvel, qrx::MB_OK);
}

// A dropped path the engine can take: within the drop buffer and there.
bool Reachable(const std::string& path) { return path.size() <= kDropPathMax && qrx::FileExists(path); }

void PostToHost(unsigned msg) {
    if (const qrx::Hwnd host = HostViewWindow()) qrx::PostMessage(host, msg, 0, 0);
}

// Attaches each path in turn; -2 (the list is full) stops. The number attached.
int AttachAll(qrx::Hwnd window, const std::vector<std::string>& paths) {
    int attached = 0;
    for (const std::string& p : paths) {
        const int r = AttachFile(window, p.c_str(), nullptr);
        // Results other than 0 and -2 leave out that file and go on with the next.
        if (r == 0) ++attached;
        if (r == -2) break;
    }
    return attached;
}

}  // namespace

const std::vector<std::string>& TransferMacroArguments() { return ArgumentsStore(); }

int RunTransferMacro(qrx::Hwnd viewer, const std::vector<std::string>& paths) {
    // The destructor empties the list on every way out, so the paths can be read only while
    // RunCalcCommand runs and do not reach a later run.
    struct Scope {
        explicit Scope(const std::vector<std::string>& p) { ArgumentsStore() = p; }
        ~Scope() { ArgumentsStore().clear(); }
    } scope(paths);
    // Calculation drop mode: "CALC " + the transfer macro, the paths going
    // into the exchange file.
    RunCalcCommand(viewer, TransMacroText, paths);
    return 0;
}

std::string MultiUpList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& p : paths) {
        list += p;
        // Added as a single char, since a string literal holding just a NUL would append nothing.
        // The paths A and B give A NUL B NUL NUL, five bytes, and an empty list gives one NUL.
        list += '\0';
    }
    list += '\0';
    return list;
}

// Refuses a locked document first, then splits by display mode. In mode 1 the files go to the
// host, the macro or the attachments; in the remaining modes that get past the early return, a
// single file is tried as a picture on the page and, where that does not work, attached.
void TGWinMain::EvDropFiles(const std::vector<std::string>& paths, qrx::Point clientPoint) {
    const qrx::Hwnd self = Handle();
    if (!Package().EditingAllowed || GetStampLockState() < 0) {
        Refuse(self, "このファイルでは編集はできません", qrx::SJ("ポルナビューア").c_str());
        return;
    }
    const int mode = GetEngineState().displayMode;
    // Past this line there is a host window and at least one path, so paths[0] may be read.
    if (!HostViewWindow() || mode == 2 || paths.empty()) return;
    const size_t n = paths.size();

    if (mode == 1) {
        if (DropMode == 0 && n > 1) {
            AppMessageBox(self, qrx::SJ("同時に複数ファイルは取り扱えません").c_str(), nullptr, qrx::MB_OK);
            return;
        }
        // DropMode 2 and 3 pass the paths on as they were dropped, ahead of the folder test, the
        // question and the reachability test.
        if (DropMode == 2) {
            HostMultiUp(MultiUpList(paths).c_str());
            return;
        }
        if (DropMode == 3) {
            RunTransferMacro(self, paths);
            return;
        }
        // All paths are looked at before the question, so one folder among them stops the whole
        // drop with nothing attached.
        for (const std::string& p : paths) {
            if (IsDirectory(p.c_str()) == 1) {
                Refuse(self, "フォルダをサーバへ転送することはできません");
                return;
            }
        }
        // The path's length has not been tested at this point; snprintf cuts the text to the
        // buffer.
        char question[800];
        if (n == 1)
            std::snprintf(question, sizeof question, qrx::SJ("ファイル:%s をサーバへ転送します").c_str(),
                          paths[0].c_str());
        else
            std::snprintf(question, sizeof question, qrx::SJ("%dファイルをサーバへ転送します").c_str(), int(n));
        if (qrx::ShowMessageBox(self, question, kNorvel, qrx::MB_OKCANCEL | qrx::MB_SYSTEMMODAL) != qrx::IDOK) return;
        int attached = 0;
        for (const std::string& p : paths) {
            if (!Reachable(p)) {
                LongPathMessage(self, p);
                return;
            }
            const int r = AttachFile(self, p.c_str(), nullptr);
            if (r == 0) ++attached;
            // A full list ends the loop but not the transfer: files attached before it are still
            // announced below.
            if (r == -2) break;
        }
        if (attached > 0)
            PostToHost(WM_QRX_UPLOAD_ATTACHED);
        else
            Refuse(self, "正しくファイルを指定してください");
        return;
    }

    // Editing and remote view: one file, on the page as a picture or
    // beside it as an attachment.
    if (n > 1) {
        AppMessageBox(self, qrx::SJ("同時に複数ファイルは取り扱えません").c_str(), nullptr, qrx::MB_OK);
        return;
    }
    const std::string& path = paths[0];
    if (IsDirectory(path.c_str()) == 1) {
        Refuse(self, "フォルダを帳票に添付することはできません");
        return;
    }
    // The one-pixel image is not drawn on. It carries the view's mapping, which turns the drop
    // point into page units here and the picture's bounds back into device units for the repaint.
    qrx::ImageDc map(1, 1);
    PrepareDC(map);
    const qrx::Point pagePoint = map.DPtoLP(clientPoint);
    bool pasted = false;
    // Page settings 3 and 4 serve as the right and bottom limits, both included. A drop outside
    // the page or a path out of reach skips the picture and goes on to the attachment part.
    if (FormDoc && ActiveDoc && clientPoint.x >= 0 && clientPoint.y >= 0 && pagePoint.x >= 0 && pagePoint.y >= 0 &&
        pagePoint.x <= FormDoc->PageSetting(3) && pagePoint.y <= FormDoc->PageSetting(4) && Reachable(path)) {
        if (GGG_LIST* list = ActiveDoc->List1()) {
            // A null result means the file did not become a picture; it is then attached instead.
            if (GGG_DATA* picture = list->PasteJPEG(pagePoint, path.c_str())) {
                pasted = true;
                // The picture goes into the active document's list, while a frame to hold it is
                // looked for in the form's. It is fitted only if the drop point hits the frame's
                // placeholder.
                GGG_LIST* formList = FormDoc->List1();
                GGG_DATA* under = formList ? formList->FigureAtPoint(map, pagePoint, nullptr) : nullptr;
                if (under && under->Kind() == FIG_PICTURE_FRAME && picture->Kind() == FIG_OLE) {
                    const auto* frame = static_cast<GGCX_DATA*>(under);
                    if (frame->HitPlaceholder(pagePoint)) frame->FitFigure(*static_cast<GOLE_DATA*>(picture));
                }
                // The bounds are read after the fitting, so the repainted area is where the
                // picture ended up.
                if (IsCreated()) InvalidateRect(map.LPtoDP(picture->Bounds()).Normalized(), true);
            }
        }
    }
    if (pasted) return;
    // The test at the start refuses only a negative lock. Attaching is stricter: a positive lock
    // refuses it too, although a picture could still be pasted above.
    if (GetStampLockState() != 0) {
        // The same refusal as above (the stray letter of the old text dropped).
        Refuse(self, "このファイルでは編集はできません", qrx::SJ("ポルナビューア").c_str());
        return;
    }
    if (!Reachable(path)) {
        LongPathMessage(self, path);
        return;
    }
    if (AttachFile(self, path.c_str(), nullptr) == 0) {
        PostToHost(WM_QRX_ATTACHMENT_ADDED);
        // The tab counts the new attachment.
        if (TTxWin* bar = Frame ? Frame->TextBar : nullptr) {
            bar->EndEdit();
            if (bar->IsCreated()) bar->Invalidate(true);
        }
    }
}

void TGWinMain::PanelClick() {
    const qrx::Hwnd self = Handle();
    // Handing files to the host or to the transfer macro attaches nothing here.
    if (DropMode != 2 && DropMode != 3 && TellEditLock(self, ValuesLock())) return;
    // The file dialog is modal: its own raise, whatever becomes of the press.
    LockBlock block;
    // DropMode 0 lets the user choose one file; the other values open the multiple choice.
    // Cancelling either dialog ends the click without a message.
    if (DropMode == 0) {
        std::string chosen;
        if (!RunFileOpenDialog(self, "", chosen, false)) return;
        if (!Reachable(chosen)) {
            LongPathMessage(self, chosen);
            return;
        }
        if (AttachFile(self, chosen.c_str(), nullptr) == 0)
            PostToHost(WM_QRX_UPLOAD_ATTACHED);
        else
            Refuse(self, "ファイル取り込みに失敗しました");
        return;
    }
    std::vector<std::string> chosen;
    if (!RunMultiFileOpenDialog(self, "", chosen) || chosen.empty()) return;
    if (DropMode == 2) {
        HostMultiUp(MultiUpList(chosen).c_str());
        return;
    }
    if (DropMode == 3) {
        RunTransferMacro(self, chosen);
        return;
    }
    // Every path is tested before the first is attached, so an unreachable one leaves the
    // attachments as they were.
    for (const std::string& p : chosen) {
        if (!Reachable(p)) {
            LongPathMessage(self, p);
            return;
        }
    }
    AttachAll(self, chosen);
    PostToHost(WM_QRX_UPLOAD_ATTACHED);
}

bool DropPanelLeftButtonDown(TGWinMain& view) {
    const int mode = GetEngineState().displayMode;
    if (mode == 1) {
        view.PanelClick();
        return true;
    }
    if (mode == 4) {
        // Page view, engine frame, host view, host frame.
        qrx::Hwnd target = view.IsCreated() ? view.Handle() : 0;
        // A missing parent on the way makes the target 0, which ends the climb, and nothing is
        // posted. The press counts as taken all the same.
        for (int i = 0; i < 3 && target; ++i) target = qrx::GetParent(target);
        if (target) qrx::PostMessage(target, qrx::WM_COMMAND, CM_REMOTE_VIEW_CLICKED, 0);
        return true;
    }
    return mode == 2;
}

void TGWinMain::OnDropFiles(const qrx::DroppedFiles& files) { EvDropFiles(files.paths, files.point); }
