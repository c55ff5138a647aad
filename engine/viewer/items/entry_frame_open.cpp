// Opening the item entry frame from the page and jumping to an item,
// element and row in it; the page takes the values back when it closes.
#include "engine/viewer/items/entry_frame_open.h"

#include "engine/common/env/engine_state.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/entry/client/sw_win.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/entry/element/element_editor.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/items/item_editing_p.h"
#include "engine/viewer/links/field_links.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/message_loop.h"

namespace {

// Holds the one frame the process may have open. The frame is handed the address of note, so note
// sits in this static slot rather than on the stack of the call that opens it. A null frame means
// that another may be opened.
struct EntrySlot {
    TZuFrame* frame = nullptr;
    TGWinMain* view = nullptr;
    qrx::Hwnd hostTop = 0;  // the host window disabled while the frame is open
    EntryNote note;
};

// Falls back to the view window itself when no top-level window is found for it, and gives 0 when
// the host has no view.
qrx::Hwnd HostTopWindow() {
    const qrx::Hwnd view = HostViewWindow();
    if (!view) return 0;
    const qrx::Hwnd top = qrx::GetTopLevel(view);
    return top ? top : view;
}

EntrySlot& Slot() {
    static EntrySlot slot;
    return slot;
}

// What the screen shows of the open document's library note; a package
// the server lets no one edit is read-only there as well.
void FillNote(EntryNote& note) {
    const PackageState& p = Package();
    const MNote& n = CurrentLibraryNote();
    // The slot's note is reused from one opening to the next, so it is reset before it is filled.
    note = EntryNote{};
    note.flags = n.state;
    if (!p.EditingAllowed) note.flags |= NOTE_READ_ONLY;
    note.name = n.GetName();
    // A note without a name shows the document's title, and a document without a title its name.
    if (note.name.empty()) note.name = p.CurrentDocTitle.empty() ? p.CurrentDocName : p.CurrentDocTitle;
    note.year = n.updateYear;
    note.month = n.updateMonth;
    note.day = n.updateDay;
    note.recordIndex = n.recordIndex;
    note.memo = n.memo;
}

}  // namespace

TZuFrame* OpenEntryFrameWindow() { return Slot().frame; }

// Does nothing when another view opened the frame, so a view that goes away can't close a frame it
// doesn't own.
void CloseEntryFrameOf(TGWinMain& view) {
    EntrySlot& s = Slot();
    if (s.view != &view || !s.frame) return;
    TZuFrame* f = s.frame;
    // The slot is emptied and the opener cleared before WM_CLOSE is sent. SendMessage returns only
    // after the message is handled, and an EntryFrameClosed arriving meanwhile finds no matching
    // view and leaves the page alone.
    s.frame = nullptr;
    s.view = nullptr;
    f->opener = 0;
    // Without a window there is nothing to send WM_CLOSE to, so the object is deleted directly.
    if (f->IsCreated())
        f->SendMessage(qrx::WM_CLOSE);
    else
        delete f;
    // The engine may already have let go of the host's view.
    if (s.hostTop && qrx::IsWindow(s.hostTop)) qrx::EnableWindow(s.hostTop, true);
    s.hostTop = 0;
}

// Gives an untouched target when the selection is null or no item figure. The row counts from 0
// and includes the link's offset: Number 2 with a rowOffset of 10 gives row 12.
TGWinMain::EntryTarget TGWinMain::EntryTargetOfSelection() const {
    EntryTarget t;
    CMD_OBJ* link = LinkOf(EditedFigure);
    const auto* root = dynamic_cast<const GCMD_ROOT*>(EditedFigure);
    if (!IsItemFigure(EditedFigure) || !root) return t;
    t.dataName = root->CommandName();
    t.elementName = root->Parameter();
    t.elementGiven = !t.elementName.empty();
    t.row = root->Number() + (link ? link->rowOffset : 0);
    return t;
}

// Mode 0 shows the frame for entry. Any other mode keeps it hidden, runs the database import in it
// and asks it to close afterwards. The result is 0 on each path, so it tells a caller nothing
// about success.
int TGWinMain::OpenEntryFrame(const EntryTarget& target, int mode) {
    // The database import writes the values it takes.
    if (mode != 0 && TellEditLock(Handle(), ValuesLock())) return 0;
    EntrySlot& s = Slot();
    if (s.frame) {
        // At most one frame: the open one comes to the front.
        if (s.frame->IsCreated() && s.frame->IsVisible()) s.frame->SetFocus();
        return 0;
    }
    // From here on the selection is gone, so a caller that takes its target from EditedFigure has
    // to build it before the call.
    EditedFigure = nullptr;
    if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
    UpdateCursor();

    FillNote(s.note);
    auto* frame = new TZuFrame(Handle(), &s.note, DocumentItems());
    // The slot is filled before Create, so a second request coming in while the window is being
    // made is turned away by the check above.
    s.frame = frame;
    s.view = this;
    // Kept so that CloseEntryFrameOf can enable this very window even when the host's view can no
    // longer be asked for.
    s.hostTop = HostTopWindow();
    EnableHostWindow(false);
    frame->opener = Handle();
    // The style has to change before Create, which makes the window from it.
    if (mode != 0) frame->Attr().style &= ~qrx::WS_VISIBLE;
    if (!frame->Create()) {
        s.frame = nullptr;
        s.view = nullptr;
        delete frame;
        EnableHostWindow(true);
        return 0;
    }
    TSWin* client = frame->Client();
    // With an element two passes may be needed. The first may only open the item's editor; the
    // second then finds that editor on the item and moves to the row and column.
    FocusEntryItem(*client, target);
    if (!target.elementName.empty()) FocusEntryItem(*client, target);
    if (mode != 0) {
        // Set before the import starts, so that the flag already stands when the import ends.
        client->closeAfterImport = true;
        client->CmDbImport();
    } else {
        frame->Show(qrx::SW_SHOW);
        client->SetFocus();
    }
    return 0;
}

// Looks the item up by name among the entry items, where the first match wins. An unknown item or
// column leaves the client as it is.
void TGWinMain::FocusEntryItem(TSWin& client, const EntryTarget& target) {
    Tkdats& items = client.Items();
    int index = -1;
    for (int i = 0; i < items.Count(); ++i) {
        const Tkdat& k = items.items[size_t(i)];
        if (!(k.flags & ITEM_NOT_ENTRY) && k.name == target.dataName) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    Tkdat& item = items.items[size_t(index)];
    TSWinMain* list = client.ItemList();
    // The list may have fewer rows than there are items. An item beyond its last row isn't
    // selected there, but its editor can still open.
    const bool inList = index < list->RowCount;
    if (!target.elementName.empty() && (item.flags & ITEM_TABLE)) {
        const int column = FindColumnByName(item.table, target.elementName);
        if (column < 0) return;
        // The hold is a counter, so each raise needs its own lowering; the return for an unknown
        // column therefore comes before it.
        ++client.focusHold;
        TBWinMain* element = client.ElementEditor();
        // An editor already on this item is only moved. Otherwise the client goes back to the list
        // first and opens the editor from there.
        if (client.Mode() == 2 && element->Item == &item) {
            element->MoveToElement(target.row, column);
        } else {
            if (client.Mode() != 0) client.ShowItemList();
            if (inList) list->MoveToRow(index);
            client.OpenItemEditor(item);
        }
        --client.focusHold;
        return;
    }
    // An element of an item that isn't a table, or a table without an element, has no place to
    // jump to.
    if (!target.elementName.empty() || (item.flags & ITEM_TABLE)) return;
    ++client.focusHold;
    if (client.Mode() != 0) client.ShowItemList();
    if (inList) list->MoveToRow(index);
    --client.focusHold;
}

void TGWinMain::EntryFrameClosed() {
    EntrySlot& s = Slot();
    // A frame that this view didn't open, or one already dropped by CloseEntryFrameOf, is ignored.
    if (s.view != this) return;
    // The frame's object goes by itself once its window is gone.
    s.frame = nullptr;
    s.view = nullptr;
    // The page's links are built again and the view repainted, so that it shows the values entered
    // in the frame.
    if (DataDoc) BuildFieldLinks(DataDoc->GetCurrentPage());
    if (IsCreated()) Invalidate(true);
}
