/*
 * Hosts the item entry screen in a top-level window and passes commands on to its client. The
 * constructor prepares the attributes, creates the client and enters the frame in a process-wide
 * list; SetupWindow then builds the bars and attaches the client. The long text, database and
 * description windows answer through command ids, which OnCommand turns into client calls. A close
 * goes through OnClose, where the client may refuse it; a forced close marks the client first and
 * then posts the same close.
 */
#include "engine/entry/frame/zu_frame.h"

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/element/element_editor.h"
#include "engine/entry/entry_commands.h"
#include "engine/entry/list/item_list.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/engine/lock_block.h"
#include "platform/cp932.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/write_operation.h"

using qrx::SJ;

namespace {

// 0 means not registered yet. The first frame writes the id through this reference and later
// frames find it set.
unsigned& RowsFormat() {
    static unsigned id = 0;
    return id;
}

// Frames open in this process, found by object.
std::vector<TZuFrame*>& OpenFrames() {
    static std::vector<TZuFrame*> frames;
    return frames;
}

// FindToolBar takes these ids, while SetBarDirection and the frame settings take the index: index
// 0 is id 1, index 1 is id 2.
constexpr int kBar0 = 1;
constexpr int kBar1 = 2;
constexpr int kStatusBar = 59393;

}  // namespace

unsigned EntryRowsClipboardFormat() { return RowsFormat(); }

TZuFrame::TZuFrame(qrx::Hwnd parent, EntryNote* note, Tkdats* items) : qrx::FrameWindow(parent, "Talvex") {
    SetClassName("TZuFrame");
    // The host may not lock operations (its auto-save) while the frame lives.
    BlockOpeLock(0);
    if (RowsFormat() == 0) RowsFormat() = qrx::RegisterClipboardFormat("Rendak_ArryData");
    SetHintModule(kEngineResModule);
    int x = -1, y = -1, w = 640, h = 480;
    ReadWindowRect(kEntryWindowKind, x, y, w, h);
    qrx::WindowAttributes& a = Attr();
    a.style =
        qrx::WS_POPUP | qrx::WS_VISIBLE | qrx::WS_CAPTION | qrx::WS_SYSMENU | qrx::WS_THICKFRAME | qrx::WS_MAXIMIZEBOX;
    // A negative coordinate becomes 0: a remembered x of -8 opens the frame at the left edge.
    a.x = x < 0 ? 0 : x;
    a.y = y < 0 ? 0 : y;
    a.w = w;
    a.h = h;
    a.text = "Talvex";
    SetAcceleratorTable(qrx::ModuleResources(kEngineResModule).Accelerators(1000));
    QueryFrameOption(*this, 0);
    client_ = new TSWin(this, note, items, false);
    OpenFrames().push_back(this);
}

TZuFrame::~TZuFrame() {
    // The list drops the frame before the client is deleted, so it holds no half-destroyed frame.
    std::erase(OpenFrames(), this);
    delete client_;
    client_ = nullptr;
    BlockOpeLock(1);
}

// BuildBars captures the window handle, so the base class has to set the window up first.
void TZuFrame::SetupWindow() {
    qrx::FrameWindow::SetupWindow();
    BuildBars();
    SetClientWindow(client_);
    SetIcon(kEngineResModule, qrx::ResId("ABOUTICON"));
    if (client_) client_->SetupFrameBars(0);
}

void TZuFrame::CleanupWindow() {
    // Status texts are cut off before the window goes, and the rectangle is read before the base
    // class cleans up, while the window still has one.
    SetStatusTextSink(nullptr);
    // The placement is remembered for the next opening; a settings file
    // another program keeps costs one wait, and is said.
    qrx::WriteOperation op(0, AppMessageCaption(nullptr));
    qrx::Rect r = GetWindowRect();
    WriteWindowRect(kEntryWindowKind, r.left, r.top, r.Width(), r.Height());
    qrx::FrameWindow::CleanupWindow();
}

void TZuFrame::BuildBars() {
    if (FrameHasStatusBar(kEntryWindowKind)) {
        qrx::StatusBar* s = CreateStatusBar(kStatusBar);
        const int widths[] = {1, 1, 1, 2, 2};
        for (int i = 0; i < 5; ++i) s->AddPane(i + 1, widths[i]);
        // The engine's status texts go to this bar while the frame lives.
        const qrx::Hwnd self = Handle();
        // The sink keeps the handle and not the object: each text looks the frame up again, and if
        // the handle no longer leads to one the text is dropped.
        SetStatusTextSink([self](std::string_view text) {
            auto* f = dynamic_cast<TZuFrame*>(qrx::WindowFromHandle(self));
            if (f && f->GetStatusBar()) f->GetStatusBar()->SetText(text);
        });
    }
    if (FrameHasControlBars(kEntryWindowKind)) {
        if (FrameControlBarShown(kEntryWindowKind, 0, 0)) {
            AddToolBar(kBar0, qrx::BarEdge::Top);
            bar0Vertical = FrameControlBarOption(kEntryWindowKind, 0);
            SetBarDirection(0, bar0Vertical);
        }
        // Bar 1 is never shown on this frame.
    }
}

void TZuFrame::SetBarDirection(int bar, int vertical) {
    const int id = bar == 0 ? kBar0 : kBar1;
    if (!FindToolBar(id)) return;
    MoveToolBar(id, vertical ? qrx::BarEdge::Left : qrx::BarEdge::Top);
}

// A listed id returns true even if the client or the bar is absent, so the base class sees just
// the ids not listed here.
bool TZuFrame::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    // Each command is one operation for the settings it writes.
    qrx::WriteOperation op(Handle(), AppMessageCaption(nullptr));
    switch (id) {
        case CM_ENTRY_LONG_TEXT_STORED:
            if (client_) client_->TakeLongEditText();
            return true;
        case CM_ENTRY_LONG_TEXT_CLOSED:
            if (client_) client_->LongEditClosed();
            return true;
        case CM_ENTRY_DB_RESULT:
            if (client_) client_->TakeDbResult();
            return true;
        case CM_ENTRY_DB_CLOSED:
            if (client_) client_->DbWindowClosed();
            return true;
        case CM_ENTRY_DESCRIPTION_SAVED:
            if (client_) client_->SaveDescription();
            return true;
        case CM_ENTRY_DESCRIPTION_CLOSED:
            if (client_) client_->DescriptionClosed();
            return true;
        case CM_ENTRY_HELP_CONTENTS:
        case CM_ENTRY_HELP_SEARCH:
        case CM_ENTRY_HELP_ON_HELP: {
            const unsigned how = id == CM_ENTRY_HELP_CONTENTS ? HELP_CONTENTS
                                 : id == CM_ENTRY_HELP_SEARCH ? HELP_PARTIALKEY
                                                              : HELP_HELPONHELP;
            if (!HelpCommand(Handle(), how))
                AppMessageBox(Handle(), SJ("ヘルプファイルを開けませんでした").c_str(), SJ("項目記入画面").c_str(),
                              qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            return true;
        }
        case CM_ENTRY_HOST_TOGGLE:
            EnableHostWindow(false);
            EnableHostWindow(true);
            return true;
        case CM_ENTRY_BAR0_DIRECTION:
            if (FindToolBar(kBar0)) {
                // 1 - v turns 0 into 1 and 1 into 0, so the field has to hold one of these two
                // values.
                bar0Vertical = 1 - bar0Vertical;
                SetBarDirection(0, bar0Vertical);
                SaveFrameBarState(kEntryWindowKind, 0, bar0Vertical);
            }
            return true;
        case CM_ENTRY_BAR1_DIRECTION:
            if (FindToolBar(kBar1)) {
                bar1Vertical = 1 - bar1Vertical;
                SetBarDirection(1, bar1Vertical);
                SaveFrameBarState(kEntryWindowKind, 1, bar1Vertical);
            }
            return true;
        default:
            return qrx::FrameWindow::OnCommand(id, notify, ctl);
    }
}

void TZuFrame::OnSetFocus(qrx::Hwnd lost) {
    qrx::FrameWindow::OnSetFocus(lost);
    if (!client_) return;
    // Shift and Ctrl may have been let go elsewhere.
    client_->ItemList()->ClearKeyFlags();
    client_->ElementEditor()->ClearKeyFlags();
    if (client_->IsCreated()) client_->SetFocus();
}

void TZuFrame::OnMenuSelect(int id, unsigned flags, qrx::Menu* menu) {
    qrx::FrameWindow::OnMenuSelect(id, flags, menu);
    // 0xFFFF comes when a menu closes and has the MF_POPUP bit set as well, so it needs its own
    // test.
    if (!(flags & qrx::MF_POPUP) || flags == 0xFFFF || !client_ || !GetMenu()) return;
    const char* key = client_->Mode() == 0 ? "Alt+F4" : "Esc";
    GetMenu()->SetItemText(CM_ENTRY_CLOSE, SJ("閉じる(&Q)") + "\b" + key);
}

qrx::LResult TZuFrame::WindowProc(qrx::Msg& m) {
    if (m.message == WM_ENTRY_FORCE_CLOSE) {
        if (client_) {
            // The mark is set before the close is posted, so OnClose finds it in place when it
            // asks the client.
            client_->SetForcedClose();
            PostMessage(qrx::WM_CLOSE);
        }
        return 0;
    }
    return qrx::FrameWindow::WindowProc(m);
}

void TZuFrame::OnClose() {
    EnableHostWindow(true);
    if (client_ && !client_->AllowClose(0)) return;
    // Destroy may delete this object, so opener is copied first and no member is touched
    // afterwards.
    const qrx::Hwnd told = opener;
    // The opener forgets the frame on 8110; the object goes once its window is.
    SetDeleteOnDestroy(true);
    Destroy();
    if (told) qrx::SendCommand(told, CM_ENTRY_FRAME_CLOSED);
}

void DeleteControlBarGadgets(TZuFrame& frame) {
    for (int id : {kBar0, kBar1})
        if (qrx::ToolBar* b = frame.FindToolBar(id)) b->RemoveAll();
}

int QueryFrameOption(TZuFrame&, int) { return 0; }

void CloseAllEntryFrames() {
    // The loop runs over a copy, so a change to the list cannot upset it. The close is posted, so
    // frames may still be open when this returns.
    for (TZuFrame* f : std::vector<TZuFrame*>(OpenFrames()))
        if (f->IsCreated()) f->PostMessage(WM_ENTRY_FORCE_CLOSE, 0, 0);
}
