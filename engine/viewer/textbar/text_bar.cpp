/*
 * Runs a bar with two states: a title with captions that change on a click plus an attachment tab,
 * or a label with an inline editor for one value. BeginEdit enters the second state and EndEdit
 * leaves it; CommitEdit copies the text out and must come before EndEdit, since it does nothing
 * outside an edit. Layout turns label, flags and window width into the sizes that Paint draws
 * with. Menu choices and the editor's notices arrive in OnCommand, while keys, wheel and focus are
 * handed on to the page view.
 */
#include "engine/viewer/textbar/text_bar.h"

#include <memory>
#include <vector>

#include "engine/common/text/linebreaks.h"
#include "engine/common/ui/bitmap_items.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/frame/file_open.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image_dc.h"
#include "platform/msgbox.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"

namespace {

// Red sits in the low byte: Rgb(255, 128, 0) gives 0x0080FF. Parts are not masked, so a value
// above 255 would spill into the next colour.
constexpr qrx::ColorRef Rgb(int r, int g, int b) { return qrx::ColorRef(r | (g << 8) | (b << 16)); }
constexpr qrx::ColorRef kLightGrey = Rgb(192, 192, 192);
constexpr qrx::ColorRef kGrey = Rgb(128, 128, 128);
constexpr qrx::ColorRef kWhite = Rgb(255, 255, 255);
constexpr qrx::ColorRef kBlack = 0;
constexpr int kClipBitmapId = 6;

// Measures on a one-pixel image instead of the bar's own device context, so Layout can use it
// before the window exists.
int TextExtent(const qrx::LogFont& font, const std::string& text) {
    qrx::ImageDc dc(1, 1);
    dc.SelectFont(font);
    return dc.GetTextExtent(text).cx;
}

void HLine(qrx::Dc& dc, int y, qrx::ColorRef c) {
    const qrx::Pen old = dc.SelectPen(qrx::Pen::Solid(c));
    dc.MoveTo(0, y);
    dc.LineTo(3000, y);
    dc.SelectPen(old);
}

// The brush lives only for this call. A null text is passed on as null, for cells whose content is
// drawn separately.
void Cell(qrx::Dc& dc, int x, int y, int w, int h, qrx::ColorRef fill, bool sunken, const std::string* text,
          bool centred) {
    const qrx::Brush brush = qrx::Brush::Solid(fill);
    DrawCellButton(dc, x, y, w, h, &brush, sunken, text ? text->c_str() : nullptr, centred);
}

}  // namespace

TTxWin::TTxWin(TGWin* frame) : qrx::Window(frame), Frame(frame) {
    SetClassName("TTxWin");
    Sizes = ComputeTextBarSizes(GetUiLineHeight());
    Label = "SAMPLE";
    Editor = new TEdWin(this, kTextBarEditorLimit, 1);
    // The editor starts hidden; BeginEdit shows it, or sets this style bit again if no window
    // exists yet.
    Editor->Attr().style &= ~qrx::WS_VISIBLE;
    ClipBitmap = LoadBitmapResource(kEngineResModule, kClipBitmapId);
}

// The editor is a child window: the window layer deletes it with the bar.
TTxWin::~TTxWin() = default;

// The font needs a window handle, so it is applied after the base setup and only if the editor was
// created.
void TTxWin::SetupWindow() {
    qrx::Window::SetupWindow();
    if (Editor && Editor->IsCreated()) ApplyUiFont(Editor->Handle());
}

// Must use the same bold font as Paint uses for the title, because the stored width also places
// the caption and decides which clicks count as caption clicks.
void TTxWin::MeasureTitle() { TitleWidth = TextExtent(GetUiBoldFont(), Title) + 2; }

// Null keeps the old title and only measures it again, without a repaint.
void TTxWin::SetTitleText(const char* text) {
    if (text) Title = std::string(" ") + text + " ";
    MeasureTitle();
    if (text && IsCreated()) Invalidate(true);
}

// A slot other than 1 or 2 lands in slot 0, so slot 5 replaces the first caption. Null leaves the
// slot as it was, and nothing is repainted here.
void TTxWin::SetCaptionSlot(const char* text, int slot) {
    if (!text) return;
    Captions[(slot == 1 || slot == 2) ? slot : 0] = std::string(" ") + text + " ";
}

// Asked by both Paint and OnLButtonDown, so the menu does not open by a click when the tab is not
// drawn.
bool TTxWin::AttachAreaShown() const { return (CurrentLibraryNote().state & MNOTE_READ_ONLY) == 0; }

// With fewer than two captions the index is ignored, so an index left from a longer set cannot
// pick another slot.
const std::string& TTxWin::ShownCaption() const {
    if (CaptionCount < 2) return Captions[0];
    return Captions[(CaptionIndex == 1 || CaptionIndex == 2) ? CaptionIndex : 0];
}

// Works with or without a window: before creation the width comes from the attributes. Outside an
// edit only the title is measured.
void TTxWin::Layout() {
    const qrx::Rect c = IsCreated() ? GetClientRect() : qrx::Rect{0, 0, Attr().w, Attr().h};
    if (c.Width() != 0) MeasureTitle();
    if (!Editing()) return;
    const int extent = TextExtent(GetUiFont(), Label);
    const TextBarEditLayout l = ComputeTextBarEditLayout(Sizes, extent, EditFlags, GetStampLockState(), c.Width());
    LabelWidth = l.labelWidth;
    EditorWidth = l.editorWidth;
    // Clamped at zero for a narrow or low bar: an editor width of 0 gives 0 instead of -1, and a
    // bar height of 24 gives 19.
    const int w = EditorWidth - 1 > 0 ? EditorWidth - 1 : 0, h = Sizes.barHeight - 5 > 0 ? Sizes.barHeight - 5 : 0;
    if (Editor->IsCreated())
        Editor->Move(l.editorX + 1, 3, w, h, false);
    else {
        // Without a window there is nothing to move, so the place is stored for the editor's
        // creation.
        Editor->Attr().x = l.editorX + 1;
        Editor->Attr().y = 3;
        Editor->Attr().w = w;
        Editor->Attr().h = h;
    }
}

// A null item name means a page edit (kind 0), otherwise an item value (kind 1); the kind selects
// which lock applies. A call during an edit replaces the text without saving it, so commit first.
void TTxWin::BeginEdit(const char* value, unsigned flags, const char* itemName, const char* elementName, int rowIndex) {
    if (!Editing()) {
        if (Editor->IsCreated())
            Editor->Show(qrx::SW_SHOW);
        else
            Editor->Attr().style |= qrx::WS_VISIBLE;
    }
    EditFlags = flags;
    EditKind = itemName ? 1 : 0;
    Label = TextBarLabel(itemName, elementName, rowIndex);
    Editor->SetText(TextBarEditorText(value ? value : ""));
    // Loaded text must not count as typed, or CommitEdit would write back a value nobody changed.
    Editor->SetModified(false);
    // Keys would be ignored without a word: the bar says why, in the words
    // the open's message used.
    const EditLock lock = EditKind == 1 ? ValuesLock() : PageLock();
    // Either the caller's flag or a lock is enough to make the editor read-only.
    Editor->SetReadOnly((EditFlags & kTextBarReadOnly) != 0 || lock != EditLock::None);
    // The note has to be part of the label before Layout measures it, or the label cell would be
    // too narrow.
    Label += TextBarLockNote(lock);
    Layout();
    if (IsCreated()) Invalidate(true);
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    // Focus moves to the editor only from the page view, so an edit does not pull it away from
    // some other window.
    if (view && view->IsCreated() && qrx::GetFocus() == view->Handle() && Editor->IsCreated()) Editor->SetFocus();
}

// Returns false and leaves the target untouched when no edit is open or the text is unmodified. A
// second call without new typing therefore returns false too.
bool TTxWin::CommitEdit(std::string& target) {
    if (!Editing() || !Editor->IsModified()) return false;
    // The editor's own limit keeps its text within the stored value's room.
    target = PackLineBreaksStr(CutAtCharBoundary(Editor->GetText(), kTextBarEditorLimit - 1), 0);
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    // The kind is tested before the cast, since only a command figure carries the format code used
    // to normalise the value.
    if (view && view->EditedFigure && view->EditedFigure->Kind() == FIG_COMMAND)
        NormalizeDateValue(target, static_cast<const GCMD_DATA*>(view->EditedFigure)->CommandAttr().formatCode);
    Editor->SetModified(false);
    return true;
}

// Saves nothing: modified text that was not committed first is not stored.
void TTxWin::EndEdit() {
    if (!Editing()) return;
    EditKind = -1;
    EditFlags = 0;
    if (Editor->IsCreated())
        Editor->Show(qrx::SW_HIDE);
    else
        Editor->Attr().style &= ~qrx::WS_VISIBLE;
    if (IsCreated()) Invalidate(true);
}

void TTxWin::PaintPageIndicator(qrx::Dc& dc) {
    const int p = Sizes.pageWidth, h = Sizes.barHeight;
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    const bool changed = view && view->FormDoc && view->FormDoc->IsChanged();
    dc.SelectFont(GetUiFont());
    dc.SetTextColor(CaptionTextColor);
    if (changed) {
        // A green ring tells of unsaved changes.
        dc.FillRect(qrx::Rect{3, 1, p + 1, h - 1}, qrx::Brush::Solid(Rgb(80, 192, 80)));
        // The inner rectangle leaves a ring 4 pixels wide. With a page width of 40 the green spans
        // 3 to 41 and the inside 7 to 37. The cell is then drawn without a brush, as a filled one
        // would cover the ring.
        dc.FillRect(qrx::Rect{7, 5, p - 3, h - 5}, qrx::Brush::Solid(CaptionBkColor));
        DrawCellButton(dc, 3, 1, p - 2, h - 2, nullptr, true, PageText.c_str(), true);
    } else {
        Cell(dc, 3, 1, p - 2, h - 2, CaptionBkColor, true, &PageText, true);
    }
}

// The update rectangle is ignored; the bar is drawn whole each time.
void TTxWin::OnPaint(qrx::Dc& dc, bool, const qrx::Rect&) { Paint(dc); }

void TTxWin::Paint(qrx::Dc& dc) {
    const int p = Sizes.pageWidth, bh = Sizes.barHeight;
    const qrx::Rect c = GetClientRect();
    const int w = c.Width(), h = c.Height();
    dc.SetBkMode(qrx::TRANSPARENT);
    if (!Editing()) {
        dc.FillRect(qrx::Rect{0, 0, 3000, bh}, qrx::Brush::Solid(kLightGrey));
        HLine(dc, 0, kWhite);
        HLine(dc, bh, kBlack);
        PaintPageIndicator(dc);
        dc.SelectFont(GetUiBoldFont());
        dc.SetTextColor(TitleTextColor);
        Cell(dc, p + 3, 2, TitleWidth, h - 4, TitleBkColor, false, &Title, false);
        const int x = p + 3 + TitleWidth;
        const int t = AttachTabAreaWidth(h);
        dc.SetTextColor(CaptionTextColor);
        if (!AttachAreaShown()) {
            // With no tab to leave room for, the caption cell is simply made wider than the window
            // and is cut at its edge.
            Cell(dc, x, 2, 30000, h - 4, CaptionBkColor, false, &ShownCaption(), false);
            return;
        }
        // Stops 2 pixels short of the tab. With w 600, x 143 and t 80 the cell is 375 wide and
        // ends at 518, while the tab area starts at 520. If the title reaches the tab area,
        // neither caption nor tab is drawn.
        if (x < w - t) Cell(dc, x, 2, w - x - t - 2, h - 4, CaptionBkColor, false, &ShownCaption(), false);
        if (3 + p + TitleWidth < w - t) {
            if (ClipBitmap)
                dc.StretchDIBits(w - t, 2, ClipBitmap->width, ClipBitmap->height, 0, 0, ClipBitmap->width,
                                 ClipBitmap->height, *ClipBitmap, qrx::SRCCOPY);
            const int entries = int(Package().AttachmentOrder.size());
            const std::string tab = AttachTabText(entries);
            dc.SetTextColor(entries < 2 ? kGrey : kWhite);
            // The first 19 pixels of the area are left to the clip picture. With w 600 and t 80
            // the cell runs from 539 to 598.
            Cell(dc, w - t + 19, 1, t - 21, bh - 2, entries < 2 ? kLightGrey : Rgb(192, 128, 128), false, &tab, true);
        }
        return;
    }

    // Only the page area needs a background here; the cells drawn below cover the rest.
    dc.FillRect(qrx::Rect{0, 0, p + 3, bh}, qrx::Brush::Solid(kLightGrey));
    HLine(dc, 0, kLightGrey);
    HLine(dc, bh - 1, kLightGrey);
    HLine(dc, bh, kBlack);
    PaintPageIndicator(dc);
    int x = p + 3;
    const int seal = GetStampLockState();
    // Each box shown moves x on, so the label follows directly whether none, one or both are
    // drawn. The white letter, one pixel lower and to the right, goes first so that the black one
    // lies on top.
    auto box = [&](unsigned bit, qrx::ColorRef fill, const char* letter) {
        if (!TextBarBoxShown(EditFlags, bit, seal)) return;
        Cell(dc, x, 1, Sizes.boxWidth, bh - 2, fill, true, nullptr, true);
        dc.SelectFont(GetUiBoldFont());
        const std::string s = letter;
        dc.SetTextColor(kWhite);
        DrawCellCaption(dc, x + 1, 2, Sizes.boxWidth, bh - 2, s, true);
        dc.SetTextColor(kBlack);
        DrawCellCaption(dc, x, 1, Sizes.boxWidth, bh - 2, s, true);
        x += Sizes.boxWidth;
    };
    box(kTextBarShowChoiceBox, Rgb(255, 255, 0), "S");
    box(kTextBarShowDatabaseBox, Rgb(0, 255, 0), "D");
    qrx::ColorRef labelFill = kGrey;
    // Page edits keep the grey label and item values get green. With the colour flag set, the
    // label is olive when the current note has a negative record index and teal otherwise.
    if (EditKind == 1)
        labelFill = (EditFlags & kTextBarLabelColour)
                        ? (CurrentLibraryNote().recordIndex < 0 ? Rgb(128, 128, 0) : Rgb(0, 128, 128))
                        : Rgb(0, 128, 0);
    dc.SelectFont(GetUiFont());
    dc.SetTextColor(kWhite);
    Cell(dc, x, 1, LabelWidth, bh - 2, labelFill, true, &Label, false);
    Cell(dc, x + LabelWidth, 1, EditorWidth + 100, bh - 2, kWhite, true, nullptr, false);
}

void TTxWin::OnSize(unsigned sizeType, qrx::Size size) {
    qrx::Window::OnSize(sizeType, size);
    // A minimised window has no useful client size, so the last layout is kept.
    if (sizeType != qrx::SIZE_MINIMIZED) Layout();
}

// Wraps round: three captions run 0, 1, 2, 0. With one or none there is nothing to change.
void TTxWin::AdvanceCaption() {
    if (CaptionCount <= 1) return;
    if (++CaptionIndex >= CaptionCount) CaptionIndex = 0;
    if (IsCreated()) Invalidate(true);
}

void TTxWin::OnLButtonDown(unsigned keys, qrx::Point pt) {
    const int p = Sizes.pageWidth, bw = Sizes.boxWidth;
    if (Editing()) {
        const int seal = GetStampLockState();
        const bool s = TextBarBoxShown(EditFlags, kTextBarShowChoiceBox, seal);
        const bool d = TextBarBoxShown(EditFlags, kTextBarShowDatabaseBox, seal);
        // The second box moves left when the first is hidden. With p 40 and boxes 20 wide it is
        // hit from 60 if both are shown, and from 40 if it stands alone.
        const int dFrom = s ? p + bw : p;
        if (s && pt.x >= p && pt.x < p + bw) {
            if (Frame) Frame->SendMessage(qrx::WM_COMMAND, kCmChooseItemValue, 0);
        } else if (d && pt.x >= dFrom && pt.x < dFrom + bw) {
            if (Frame && Frame->PageView) Frame->PageView->RunButton(40);
        }
    } else if (pt.x >= TitleWidth) {
        // Runs before the tab test, so a click that opens the menu also moves the caption on.
        AdvanceCaption();
        const qrx::Rect c = GetClientRect();
        if (AttachAreaShown() && pt.x > c.Width() - 3 * c.Height() - 19) {
            // Right-aligned under the tab, so it stays over the window.
            ShowAttachMenu(qrx::Point{c.Width(), c.Height()});
            return;
        }
    }
    qrx::Window::OnLButtonDown(keys, pt);
}

// Windows reports the second press of a quick pair as a double click, so the caption must advance
// here too or fast clicking would skip every other step.
void TTxWin::OnLButtonDblClk(unsigned keys, qrx::Point pt) {
    if (!Editing() && pt.x >= TitleWidth) AdvanceCaption();
    qrx::Window::OnLButtonDblClk(keys, pt);
}

// Wheel messages carry screen coordinates, so the point is passed on unconverted.
void TTxWin::OnMouseWheel(unsigned keys, int delta, qrx::Point screen) {
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    if (view && view->IsCreated())
        view->SendMessage(qrx::WM_MOUSEWHEEL, qrx::MakeWParam(keys, unsigned(delta)),
                          qrx::MakeLParam(screen.x, screen.y));
}

// Rebuilds the key message's parameter: repeat count in the low word, flags in the high word.
// Repeat 1 with flags 0x1E gives 0x001E0001.
void TTxWin::ForwardKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags) {
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    if (!view || !view->IsCreated()) return;
    view->SendMessage(msg, key, qrx::LParam((qrx::LParam(flags) << 16) | (repeat & 0xFFFF)));
}

void TTxWin::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    ForwardKey(qrx::WM_KEYDOWN, key, repeat, flags);
}
void TTxWin::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) { ForwardKey(qrx::WM_KEYUP, key, repeat, flags); }
void TTxWin::OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    ForwardKey(qrx::WM_SYSKEYDOWN, key, repeat, flags);
}
void TTxWin::OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    ForwardKey(qrx::WM_SYSKEYUP, key, repeat, flags);
}

// The bar hands the focus straight on, so typing reaches the page.
void TTxWin::OnSetFocus(qrx::Hwnd) {
    TGWinMain* view = Frame ? Frame->PageView : nullptr;
    if (view && view->IsCreated()) view->SetFocus();
}

void TTxWin::SelectAttachment(int n) {
    if (Frame && Frame->PageView) Frame->PageView->ChangeDocument(n);
}

std::vector<AttachMenuItem> TTxWin::AttachMenuModel() const {
    const PackageState& pk = Package();
    std::vector<std::string> titles;
    // An index outside the document array yields an empty title instead of being skipped, so the
    // list keeps its positions in step with AttachmentOrder.
    for (uint16_t index : pk.AttachmentOrder)
        titles.push_back(index < pk.KDocAry.size() ? pk.KDocAry[index].title : std::string());
    const int current = Frame && Frame->PageView ? Frame->PageView->CurrentDocument : 0;
    return BuildAttachMenuItems(titles, pk.EditingAllowed != 0, GetStampLockState(), current);
}

void TTxWin::ShowAttachMenu(qrx::Point clientPoint) {
    const std::vector<AttachMenuItem> items = AttachMenuModel();
    if (items.empty()) return;
    qrx::Menu menu;
    for (const AttachMenuItem& i : items) {
        // Id 0 marks a separator in the model.
        if (i.id == 0)
            menu.AppendSeparator();
        else
            menu.AppendItem(i.id, i.text, (i.greyed ? qrx::MF_GRAYED : 0u) | (i.checked ? qrx::MF_CHECKED : 0u));
    }
    // The popup call expects screen coordinates. The choice comes back to this window as a
    // command, which OnCommand handles.
    const qrx::Point screen = ClientToScreen(clientPoint);
    qrx::TrackPopupMenu(menu, qrx::TPM_RIGHTALIGN | qrx::TPM_RIGHTBUTTON, screen.x, screen.y, Handle());
}

void TTxWin::CmAddAttachment() {
    // The lock is checked first, so the user is not asked for a file that could not be attached.
    if (TellEditLock(Handle(), ValuesLock())) return;
    std::string path;
    if (!RunFileOpenDialog(Handle(), "", path, false)) return;
    // A path the attachment record cannot hold whole is refused, not cut
    // into the name of some other file.
    if (path.size() >= 512) {
        qrx::ShowMessageBox(Handle(), qrx::SJ("ファイル取り込みに失敗しました"), "NORVEL", qrx::MB_OK);
        return;
    }
    std::string title = path;
    const size_t slash = title.find_last_of("\\/");
    if (slash != std::string::npos) title.erase(0, slash + 1);
    if (AttachFile(Handle(), path.c_str(), title.c_str()) != 0) {
        qrx::ShowMessageBox(Handle(), qrx::SJ("ファイル取り込みに失敗しました"), "NORVEL", qrx::MB_OK);
        return;
    }
    // Back to the title state, where the tab shows the new count. EndEdit repaints only if an edit
    // was open, hence the separate repaint.
    EndEdit();
    if (IsCreated()) Invalidate(true);
}

void TTxWin::ReorderAttachments() {
    if (!Package().EditingAllowed || !Frame || !Frame->PageView) return;
    // Repaints only when the list editor reports true.
    if (Frame->PageView->EditAttachmentList(Handle()) && IsCreated()) Invalidate(true);
}

bool TTxWin::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == CM_TEXTBAR_COMMIT) {
        // A press on the "S" box takes the focus away and opens the choice
        // preview, which gives it back before this loss is handled: the
        // preview stays, its choice is committed when it is taken.
        if (Editing() && Editor->InChoice() && Editor->IsCreated() && qrx::GetFocus() == Editor->Handle()) return true;
        // Posted, not sent, so the frame commits after this handler has returned.
        if (Editing() && Editor->IsModified() && Frame) Frame->PostMessage(qrx::WM_COMMAND, CM_TEXTBAR_COMMIT, 0);
        return true;
    }
    if (id == CM_TEXTBAR_EDITOR_MULTILINE) return true;
    if (id == CM_TEXTBAR_ADD_ATTACHMENT) {
        CmAddAttachment();
        return true;
    }
    if (id == CM_TEXTBAR_REORDER) {
        ReorderAttachments();
        return true;
    }
    if (id >= CM_TEXTBAR_SELECT_FIRST && id < CM_TEXTBAR_SELECT_FIRST + kTextBarSelectCount) {
        // Turns the command id into a position counted from zero: the first id selects 0, the
        // third selects 2.
        SelectAttachment(id - CM_TEXTBAR_SELECT_FIRST);
        return true;
    }
    return qrx::Window::OnCommand(id, notify, ctl);
}
