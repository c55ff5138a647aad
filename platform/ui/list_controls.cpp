// List boxes and combo boxes. Each item keeps its CP932 bytes beside the
// text shown, so a text comes back byte for byte, and its item data.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <cmath>
#include <cstring>

#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

// Gives Qt item widgets a Win32-style message and method interface for list and combo boxes. The
// Qt widget is the store: an item's shown text, bytes and integer data sit under separate roles,
// and ListControlBase reaches them through helpers that pick the widget kind from the handle.
// Messages enter at DefWindowProc(), where combo codes become list codes before the shared methods
// run. User actions go the other way, from Qt signals to commands sent to the parent, while item
// and selection changes made by program block the widget's signals. MakeWidget() has to run before
// items can be added.
constexpr int kDataRole = Qt::UserRole;
constexpr int kBytesRole = Qt::UserRole + 1;
// Set in the state when the closed combo box is painted and left out for rows of a list, so the
// parent's draw handler can tell the two apart.
constexpr unsigned kComboEditState = 0x1000;

// Owner-drawn items: the parent draws each through its WM_DRAWITEM handler.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    // Keeps the control's handle and not its parent: the parent is looked up at each paint.
    OwnerDrawDelegate(QObject* parent, Hwnd control, unsigned ctlType)
        : QStyledItemDelegate(parent), control_(control), type_(ctlType) {}
    // Zero or less leaves the height to the style. For plain and owner-drawn rows a positive value
    // replaces the style's height; for wrapped rows it is a minimum.
    int itemHeight = 0;
    // Takes precedence over tab stops and wrapping, in painting as in measuring.
    bool ownerDraw = false;
    std::vector<int> tabStops;  // from the box's left edge

    // Picks one of four ways to draw: columns when the text holds a tab and stops are set, then
    // wrapped lines, then the parent's handler, and the plain Qt row for the rest. The tab test
    // comes before the wrap test, so a tabbed row is drawn in columns even in a wrapping box.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        PaintDcRunner run = GetPaintDcFactory();
        Window* parent = WindowFromHandle(GetParent(control_));
        QWidget* w = const_cast<QWidget*>(option.widget);
        if (!ownerDraw && !tabStops.empty() && index.data(Qt::DisplayRole).toString().contains('\t')) {
            PaintColumns(painter, option, index);
            return;
        }
        if (!ownerDraw && wrapRows) {
            PaintWrapped(painter, option, index);
            return;
        }
        // An owner-drawn row falls back to Qt's own drawing when there is no paint factory, parent
        // window or widget, so it still shows its text.
        if (!ownerDraw || !run || !parent || !w) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        DrawItem item;
        item.ctlType = type_;
        item.ctlId = GetDlgCtrlID(control_);
        item.itemId = index.row();
        item.hwndItem = control_;
        QRect r = option.rect;
        // QRect::right() is the last pixel inside, while Rect here takes the edge after it: a row
        // from x 0 with width 100 has right() 99 and gives 100.
        item.rect = Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        item.itemData = std::intptr_t(index.data(kDataRole).toLongLong());
        // The handler gets the stored bytes, not the display text converted back.
        item.text = index.data(kBytesRole).toByteArray().toStdString();
        if (option.state & QStyle::State_Selected) item.state |= DrawItem::kSelected;
        if (option.state & QStyle::State_HasFocus) item.state |= DrawItem::kHasFocus;
        if (!(option.state & QStyle::State_Enabled)) item.state |= DrawItem::kDisabled;
        Hwnd ctl = control_;
        run(*painter, *w, [&](Dc& dc) {
            // The parent is looked up again by its handle when the callback runs, and the item is
            // skipped if that finds no window.
            if (Window* p = WindowFromHandle(GetParent(ctl))) WindowAccess::DrawOwnerItem(p, item, dc);
        });
    }
    // Has to agree with paint(): wrapped rows are measured with the same text width and line
    // layout that PaintWrapped() draws with, or lines would be cut or leave gaps.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (wrapRows && !ownerDraw) {
            // One line as the style has it, and the further lines the text
            // needs at the rows' width.
            const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
            // The viewport's width is what the rows really get, and it changes as a scroll bar
            // comes or goes. The lower bound of 1 covers a view not yet given a size.
            const int width = std::max(1, view && view->viewport() ? view->viewport()->width() : option.rect.width());
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            QTextLayout layout(opt.text, opt.font);
            const qreal high = LayOutWrapped(layout, TextWidth(opt, width));
            const qreal first = layout.lineCount() > 0 ? layout.lineAt(0).height() : high;
            QStyleOptionViewItem one(option);
            // Without this the base class could count the wrapped lines itself, and they would be
            // added a second time below.
            one.features &= ~QStyleOptionViewItem::WrapText;
            QSize s = QStyledItemDelegate::sizeHint(one, index);
            // Capped so that a long text does not make the row wider than the view.
            s.setWidth(std::min(s.width(), width));
            // The style's hint already holds one line, so the first line's height is taken off.
            // With three lines of 15 and a hint of 17 the row becomes 17 + (45 - 15) = 47.
            // Rounding up keeps a fractional height from cutting the last line.
            s.setHeight(std::max(s.height() + int(std::ceil(high - first)), itemHeight));
            return s;
        }
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (itemHeight > 0) s.setHeight(itemHeight);
        return s;
    }
    // Turned on by ListBoxControl::WrapRows(), which also changes the view settings that wrapped
    // rows depend on.
    bool wrapRows = false;

private:
    // The gap Qt's common style leaves beside an item's text, so text drawn here lines up with
    // rows the style draws itself.
    static int TextMargin(const QStyleOptionViewItem& opt) {
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    }
    // Shared by sizeHint() and PaintWrapped() so both break lines at the same places. A row of 200
    // with a margin of 3 leaves 194; a row too narrow for its margins still gets 1.
    static qreal TextWidth(const QStyleOptionViewItem& opt, int rowWidth) {
        return std::max(1, rowWidth - 2 * TextMargin(opt));
    }
    // Lines break where the text's language lets a line break; a run with
    // none (a long code, double-byte letters) breaks between characters
    // where the room ends. The style's own wrapping would let such a run
    // go on past the edge, cut there. Answers the text's height.
    static qreal LayOutWrapped(QTextLayout& layout, qreal width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the height
            // is read and before the next createLine(), which turns invalid once the text is used
            // up.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    // The row as the style draws it without its text, then the text in
    // lines, in the middle of the row's height.
    void PaintWrapped(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The text is saved before it is cleared from the option; the style then paints just the
        // background, selection and focus.
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        const int margin = TextMargin(opt);
        const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextLayout layout(text, opt.font);
        const qreal high = LayOutWrapped(layout, TextWidth(opt, opt.rect.width()));
        const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        // Text taller than its row is cut at the row's edges and does not spill onto its
        // neighbours. Intersecting keeps the clip the view has already set.
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        painter->setPen(opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        // Centres the block: a text of 30 in a row of 40 starts 5 down. The bound of 0 makes a
        // text taller than the row start at the top, so its first line stays visible.
        layout.draw(painter, QPointF(r.left(), r.top() + std::max(0.0, (r.height() - high) / 2)));
        painter->restore();
    }

    // The row as the style draws it without its text, then each tab-parted
    // piece of the text from its stop.
    void PaintColumns(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Empty pieces are kept, so two tabs in a row leave a blank column and piece i still
        // belongs to stop i - 1.
        const QStringList parts = opt.text.split('\t');
        opt.text.clear();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        // The rows lie inside the box's frame: stops count from its edge.
        const auto* view = qobject_cast<const QAbstractScrollArea*>(w);
        // The viewport's offset inside the box, which equals the frame's width. It is taken off
        // each stop because painting is in viewport coordinates.
        const int inset = view && view->viewport() ? view->viewport()->x() : 0;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QRect r = opt.rect;
        const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics fm(opt.font);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const size_t n = size_t(i);
            // N stops make room for N + 1 pieces, the first being at the row's start; pieces
            // beyond that are not drawn.
            if (i > 0 && n > tabStops.size()) break;
            const int left = i == 0 ? r.left() + margin : r.left() + tabStops[n - 1] - inset;
            // A column ends one margin before the next stop, the last one at the row's end. With
            // stops 80 and 150, inset 1, margin 3 and a row from 0 to 199, the pieces span 3 to
            // 76, 79 to 146 and 149 to 196.
            const int right = n < tabStops.size() ? r.left() + tabStops[n] - inset - margin : r.right() - margin;
            // Stops that do not rise, or that lie past the row's end, leave no room; that piece is
            // skipped and the later ones are still tried.
            if (right <= left) continue;
            const QRect cell(left, r.top(), right - left, r.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              fm.elidedText(parts[i], Qt::ElideRight, cell.width()));
        }
        painter->restore();
    }

    Hwnd control_;
    unsigned type_;
};

class ListWidget : public RoutedScrollArea<QListWidget> {
public:
    using RoutedScrollArea<QListWidget>::RoutedScrollArea;
    // Owned by the widget as its QObject parent. Null until MakeWidget() sets it, hence the checks
    // where it is used.
    OwnerDrawDelegate* delegate = nullptr;
};

// Rows of the open list: the height a template or a move gives a combo box
// is that of the box with its list open; the closed box keeps its own.
int OpenListRows(const QComboBox& c, int givenHeight) {
    const int closed = c.height();
    const int item = c.fontMetrics().height() + 2;
    // With a given height of 200, a closed box of 24 and rows of 18 this is 176 / 18 = 9 rows. A
    // height no larger than the closed box says nothing about the list, so 12 rows are used
    // instead.
    return givenHeight > closed ? std::max(1, (givenHeight - closed) / item) : 12;
}

// The combo box widget. It reports the opening and closing of its list, fits the list to the
// height given, and lets the parent draw the closed box as well as the rows.
class ComboWidget : public RoutedWidget<QComboBox> {
public:
    using RoutedWidget<QComboBox>::RoutedWidget;
    OwnerDrawDelegate* delegate = nullptr;
    // QLineEdit::insert() replaces the selection and passes the result through the validator, so
    // the byte limit holds here too. A box without an edit line ignores the call.
    void InsertTyped(const QString& s) override {
        if (lineEdit()) lineEdit()->insert(s);
    }
    void showPopup() override {
        // Sent before the list opens, so a parent that fills the box in its handler has the items
        // in place when the rows are laid out.
        Notify(CBN_DROPDOWN);
        // A move since the creation may have given the list another height.
        Window* w = WindowFromHandle(routeHwnd);
        // Zero when the window is not found, which makes OpenListRows() answer its default and
        // leaves the popup's own size alone further down.
        const int given = w ? w->Attr().h : 0;
        setMaxVisibleItems(OpenListRows(*this, given));
        QComboBox::showPopup();
        // Styles that open the list as a menu over the box show every row
        // whatever the count: such a list opens below the box (above it at
        // the foot of the screen) in the height given, and scrolls.
        QWidget* popup = view() ? view()->window() : nullptr;
        const int room = given - height();
        // Nothing is changed when the view has no popup window of its own, when no list height was
        // given, or when the popup already fits.
        if (!popup || popup == window() || given <= height() || popup->height() <= room) return;
        const QRect screenArea = popup->screen() ? popup->screen()->availableGeometry() : QRect();
        int top = mapToGlobal(QPoint(0, height())).y();
        // Say the box's top is at 900, its height is 24, the room is 200 and the screen ends at
        // 1079: 924 + 200 passes the end, so the list starts at 900 - 200 = 700.
        if (screenArea.isValid() && top + room > screenArea.bottom()) top = mapToGlobal(QPoint(0, 0)).y() - room;
        popup->setGeometry(popup->x(), top, popup->width(), room);
        view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Shrinking the popup can leave the current row outside it, so it is brought back into
        // view.
        view()->scrollTo(view()->currentIndex());
    }
    // The parent hears of the closing after the list has gone. ShowList() reaches this override
    // and showPopup() through QComboBox's virtual functions, so opening and closing by program is
    // notified as well.
    void hidePopup() override {
        QComboBox::hidePopup();
        Notify(CBN_CLOSEUP);
    }

protected:
    // The owner draws the closed box only if it is not editable; an edit line shows its own text,
    // so Qt paints that kind.
    void paintEvent(QPaintEvent* e) override {
        PaintDcRunner run = GetPaintDcFactory();
        if (!delegate || !delegate->ownerDraw || !run || isEditable()) {
            QComboBox::paintEvent(e);
            return;
        }
        // The closed box: the frame by the style, the item by the owner.
        QStylePainter sp(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        sp.drawComplexControl(QStyle::CC_ComboBox, opt);
        int cur = currentIndex();
        Hwnd h = routeHwnd;
        // With nothing selected, or the parent gone, the frame just drawn is the whole picture.
        if (cur < 0 || !IsWindow(GetParent(h))) return;
        QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        DrawItem item;
        // The same type number MakeWidget() gives the delegate, so the handler sees one control
        // type for the closed box and for its rows.
        item.ctlType = 3 + 2;
        item.ctlId = GetDlgCtrlID(h);
        item.itemId = cur;
        item.hwndItem = h;
        item.rect = Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        item.itemData = std::intptr_t(itemData(cur, kDataRole).toLongLong());
        item.text = itemData(cur, kBytesRole).toByteArray().toStdString();
        // Focus and selection go together here: the closed box is drawn as selected exactly while
        // it has the focus.
        item.state = kComboEditState | (hasFocus() ? unsigned(DrawItem::kHasFocus | DrawItem::kSelected) : 0u);
        run(sp, *this, [&](Dc& dc) {
            if (Window* p = WindowFromHandle(GetParent(h))) WindowAccess::DrawOwnerItem(p, item, dc);
        });
    }

private:
    // Does nothing once the handle no longer names a window.
    void Notify(unsigned code) {
        Hwnd h = routeHwnd;
        if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), code, h);
    }
};

// LW() and CB() also serve as the test for the control's kind. Null means the other kind or no
// widget, so code that tries both runs at most one branch.
QListWidget* LW(Hwnd h) { return qobject_cast<QListWidget*>(WidgetOf(h)); }
QComboBox* CB(Hwnd h) { return qobject_cast<QComboBox*>(WidgetOf(h)); }

// An index out of range gives an empty string, just as an empty item does. Callers that must tell
// them apart ask ValidIndex() first.
std::string BytesAt(Hwnd h, int i) {
    if (QListWidget* l = LW(h)) {
        QListWidgetItem* it = l->item(i);
        return it ? it->data(kBytesRole).toByteArray().toStdString() : std::string();
    }
    if (QComboBox* c = CB(h)) return c->itemData(i, kBytesRole).toByteArray().toStdString();
    return std::string();
}

// Expects an index from 0 to the count; InsertString() sees to that. New items start with item
// data 0.
void InsertAt(Hwnd h, int i, std::string_view bytes) {
    QByteArray raw(bytes.data(), int(bytes.size()));
    if (QListWidget* l = LW(h)) {
        // Blocks the widget's signals and not its model's: the view still follows the change, but
        // the parent gets no selection command for it.
        QSignalBlocker block(l);
        auto* it = new QListWidgetItem(ToQ(bytes));
        it->setData(kBytesRole, raw);
        it->setData(kDataRole, qlonglong(0));
        l->insertItem(i, it);
    } else if (QComboBox* c = CB(h)) {
        QSignalBlocker block(c);
        int cur = c->currentIndex();
        // Saved because changing the current index, by Qt or by the reset below, overwrites what
        // the user has typed.
        QString editText = c->isEditable() ? c->currentText() : QString();
        c->insertItem(i, ToQ(bytes), qlonglong(0));
        c->setItemData(i, raw, kBytesRole);
        // Adding items never changes what the box shows.
        if (cur < 0) c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText(editText);
    }
}

// False for every index while the control has no widget, so methods that ask it first also cover
// use before creation.
bool ValidIndex(Hwnd h, int i) {
    if (QListWidget* l = LW(h)) return i >= 0 && i < l->count();
    if (QComboBox* c = CB(h)) return i >= 0 && i < c->count();
    return false;
}

}  // namespace

// ---- shared items ----

bool ListControlBase::Sorted() const {
    // List and combo boxes mark sorting with different style bits, so the kind of widget decides
    // which one is tested.
    if (LW(Handle())) return (Style() & LBS_SORT) != 0;
    return (Style() & CBS_SORT) != 0;
}

// In a sorted box the text goes after those that compare equal, which keeps equal texts in the
// order they were added: "b" added to a, b, b, d lands at 3. The scan stops at the first greater
// item, so it relies on the items being in order already.
int ListControlBase::AddString(std::string_view text) {
    int n = GetCount();
    int pos = n;
    if (Sorted()) {
        pos = 0;
        while (pos < n && CompareNoCase(BytesAt(Handle(), pos), text) <= 0) ++pos;
    }
    return InsertString(text, pos);
}

// An index below 0 or past the end appends. The sort style is not looked at here, so the caller's
// place is kept even in a sorted box. The answer is the index really used, or LB_ERR before
// creation.
int ListControlBase::InsertString(std::string_view text, int index) {
    if (!IsCreated()) return LB_ERR;
    int n = GetCount();
    if (index < 0 || index > n) index = n;
    InsertAt(Handle(), index, text);
    return index;
}

// Answers the number of items left, not the index removed.
int ListControlBase::DeleteString(int index) {
    Hwnd h = Handle();
    if (!ValidIndex(h, index)) return LB_ERR;
    if (QListWidget* l = LW(h)) {
        QSignalBlocker block(l);
        // takeItem() hands the item over to the caller, which must free it.
        delete l->takeItem(index);
    } else if (QComboBox* c = CB(h)) {
        QSignalBlocker block(c);
        c->removeItem(index);
    }
    return GetCount();
}

// For an editable combo box the typed text goes too, not just the list.
void ListControlBase::ClearList() {
    if (QListWidget* l = LW(Handle())) {
        QSignalBlocker block(l);
        l->clear();
    } else if (QComboBox* c = CB(Handle())) {
        QSignalBlocker block(c);
        c->clear();
        if (c->isEditable()) c->setEditText(QString());
    }
}

int ListControlBase::GetCount() const {
    if (QListWidget* l = LW(Handle())) return l->count();
    if (QComboBox* c = CB(Handle())) return c->count();
    return 0;
}

std::string ListControlBase::GetString(int index) const {
    return ValidIndex(Handle(), index) ? BytesAt(Handle(), index) : std::string();
}

// The size counts the terminator, so at most size - 1 bytes are copied. The answer is the number
// copied, which is less than GetStringLen() when the text was cut.
int ListControlBase::GetString(int index, char* buf, int size) const {
    if (!ValidIndex(Handle(), index) || !buf || size <= 0) return LB_ERR;
    std::string s = BytesAt(Handle(), index);
    size_t n = SafeCutLength(s, size_t(size) - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return int(n);
}

// Counted in stored CP932 bytes without the terminator, so a double-byte character counts as 2 and
// a buffer for the whole text needs one more.
int ListControlBase::GetStringLen(int index) const {
    return ValidIndex(Handle(), index) ? int(BytesAt(Handle(), index).size()) : LB_ERR;
}

bool ListControlBase::SetItemData(int index, std::intptr_t data) {
    Hwnd h = Handle();
    if (!ValidIndex(h, index)) return false;
    if (QListWidget* l = LW(h)) l->item(index)->setData(kDataRole, qlonglong(data));
    if (QComboBox* c = CB(h)) c->setItemData(index, qlonglong(data), kDataRole);
    return true;
}

// Starts from the widget's own font and changes the family alone, so size and weight stay. The
// font is stored with the item under Qt's font role, which the delegate's initStyleOption() reads.
bool ListControlBase::SetItemFace(int index, std::string_view faceCp932) {
    Hwnd h = Handle();
    if (!ValidIndex(h, index)) return false;
    const QString family = QString::fromStdString(LinuxFontFamily(faceCp932));
    if (QListWidget* l = LW(h)) {
        QFont f = l->font();
        f.setFamily(family);
        l->item(index)->setData(Qt::FontRole, f);
    }
    if (QComboBox* c = CB(h)) {
        QFont f = c->font();
        f.setFamily(family);
        c->setItemData(index, f, Qt::FontRole);
    }
    return true;
}

// Empty for an item that SetItemFace() has not touched: the widget's font is not reported in its
// place.
std::string ListControlBase::ItemFontFamily(int index) const {
    Hwnd h = Handle();
    if (!ValidIndex(h, index)) return {};
    QVariant v;
    if (QListWidget* l = LW(h)) v = l->item(index)->data(Qt::FontRole);
    if (QComboBox* c = CB(h)) v = c->itemData(index, Qt::FontRole);
    return v.isValid() ? v.value<QFont>().family().toStdString() : std::string();
}

// LB_ERR stands for a bad index, yet an item may hold that value as its data. Where that can
// happen, the index has to be checked beforehand.
std::intptr_t ListControlBase::GetItemData(int index) const {
    Hwnd h = Handle();
    if (!ValidIndex(h, index)) return LB_ERR;
    if (QListWidget* l = LW(h)) return std::intptr_t(l->item(index)->data(kDataRole).toLongLong());
    if (QComboBox* c = CB(h)) return std::intptr_t(c->itemData(index, kDataRole).toLongLong());
    return LB_ERR;
}

// Searches from the item after the given one, wraps round, and tries the given one last: with 4
// items and after = 2 the order is 3, 0, 1, 2. With -1 it runs from the first item to the last. An
// empty prefix matches the first item tried.
int ListControlBase::FindString(std::string_view prefix, int after) const {
    int n = GetCount();
    for (int k = 1; k <= n; ++k) {
        int i = (after + k) % n;
        // The remainder of a negative number is negative or zero in C++: after = -5 with 3 items
        // gives -4 % 3 = -1, which becomes 2. An empty list never gets here, so there is no
        // division by zero.
        if (i < 0) i += n;
        std::string s = BytesAt(Handle(), i);
        if (s.size() >= prefix.size() && CompareNoCase(std::string_view(s).substr(0, prefix.size()), prefix) == 0)
            return i;
    }
    return LB_ERR;
}

// Goes round in the same order as FindString() but compares the whole text.
int ListControlBase::FindStringExact(std::string_view text, int after) const {
    int n = GetCount();
    for (int k = 1; k <= n; ++k) {
        int i = (after + k) % n;
        if (i < 0) i += n;
        if (CompareNoCase(BytesAt(Handle(), i), text) == 0) return i;
    }
    return LB_ERR;
}

int ListControlBase::GetSelIndex() const {
    if (QListWidget* l = LW(Handle())) {
        // A single-selection list can have a current row with nothing selected, so the selection
        // itself is asked. In the multiple modes the answer is the current row, selected or not.
        if (l->selectionMode() == QAbstractItemView::SingleSelection) {
            auto sel = l->selectedItems();
            return sel.isEmpty() ? LB_ERR : l->row(sel.front());
        }
        return l->currentRow();
    }
    if (QComboBox* c = CB(Handle())) return c->currentIndex();
    return LB_ERR;
}

// An index out of range, such as -1, clears the selection and answers an error. Since signals are
// blocked, the parent gets no LBN_SELCHANGE for a choice made by program.
int ListControlBase::SetSelIndex(int index) {
    Hwnd h = Handle();
    bool valid = ValidIndex(h, index);
    if (QListWidget* l = LW(h)) {
        QSignalBlocker block(l);
        if (!valid) {
            l->clearSelection();
            // The current row is cleared along with the selection because GetSelIndex() reads it
            // in the multiple modes.
            l->setCurrentRow(-1);
            return LB_ERR;
        }
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        l->scrollToItem(l->item(index));
        return index;
    }
    if (QComboBox* c = CB(h)) {
        QSignalBlocker block(c);
        c->setCurrentIndex(valid ? index : -1);
        if (!valid && c->isEditable()) c->setEditText(QString());
        return valid ? index : CB_ERR;
    }
    return LB_ERR;
}

// When nothing matches, the selection stays as it was.
int ListControlBase::SelectString(std::string_view prefix, int after) {
    int i = FindString(prefix, after);
    if (i < 0) return LB_ERR;
    return SetSelIndex(i);
}

void ListControlBase::SetItemHeight(int pixels) {
    if (auto* l = dynamic_cast<ListWidget*>(WidgetOf(Handle()))) {
        if (l->delegate) l->delegate->itemHeight = pixels;
        // Row heights come from the delegate's sizeHint(), so the list must be laid out again to
        // take up the new value.
        l->doItemsLayout();
    } else if (auto* c = dynamic_cast<ComboWidget*>(WidgetOf(Handle()))) {
        if (c->delegate) c->delegate->itemHeight = pixels;
    }
}

LResult ListControlBase::DefWindowProc(Msg& m) {
    // This is text for some messages only; for LB_SETITEMDATA the same parameter is the item's
    // data. The pointer is therefore read just in the text cases, where null counts as "".
    const char* text = reinterpret_cast<const char*>(m.lParam);
    bool list = LW(Handle()) != nullptr;
    unsigned msg = m.message;
    // Combo box messages answer as their list box counterparts.
    if (!list) {
        switch (msg) {
            case CB_ADDSTRING: msg = LB_ADDSTRING; break;
            case CB_INSERTSTRING: msg = LB_INSERTSTRING; break;
            case CB_DELETESTRING: msg = LB_DELETESTRING; break;
            case CB_RESETCONTENT: msg = LB_RESETCONTENT; break;
            case CB_GETCOUNT: msg = LB_GETCOUNT; break;
            case CB_GETCURSEL: msg = LB_GETCURSEL; break;
            case CB_SETCURSEL: msg = LB_SETCURSEL; break;
            case CB_GETLBTEXTLEN: msg = LB_GETTEXTLEN; break;
            case CB_GETITEMDATA: msg = LB_GETITEMDATA; break;
            case CB_SETITEMDATA: msg = LB_SETITEMDATA; break;
            case CB_FINDSTRING: msg = LB_FINDSTRING; break;
            case CB_FINDSTRINGEXACT: msg = LB_FINDSTRINGEXACT; break;
            case CB_SELECTSTRING: msg = LB_SELECTSTRING; break;
            // Zero sends the message to the default branch, so a list box code sent to a combo box
            // is not acted on as a list message.
            default: msg = 0; break;
        }
    }
    switch (msg) {
        case LB_ADDSTRING: return AddString(text ? text : "");
        // Going through intptr_t keeps the sign, so an index of -1 arrives as -1 and appends.
        case LB_INSERTSTRING: return InsertString(text ? text : "", int(std::intptr_t(m.wParam)));
        case LB_DELETESTRING: return DeleteString(int(m.wParam));
        case LB_RESETCONTENT: ClearList(); return 0;
        case LB_GETCOUNT: return GetCount();
        case LB_GETCURSEL: return GetSelIndex();
        case LB_SETCURSEL: return SetSelIndex(int(std::intptr_t(m.wParam)));
        case LB_GETTEXTLEN: return GetStringLen(int(m.wParam));
        case LB_GETITEMDATA: return GetItemData(int(m.wParam));
        case LB_SETITEMDATA: return SetItemData(int(m.wParam), std::intptr_t(m.lParam)) ? 0 : LB_ERR;
        case LB_FINDSTRING: return FindString(text ? text : "", int(std::intptr_t(m.wParam)));
        case LB_FINDSTRINGEXACT: return FindStringExact(text ? text : "", int(std::intptr_t(m.wParam)));
        case LB_SELECTSTRING: return SelectString(text ? text : "", int(std::intptr_t(m.wParam)));
        default:
            // LB_GETTEXT and CB_GETLBTEXT name no buffer size: GetString() with
            // a size is the bounded way, so the messages are refused.
            if (m.message == LB_GETTEXT || m.message == CB_GETLBTEXT) return LB_ERR;
            // Passes on the message as it came, with its own code and not the translated one.
            return Control::DefWindowProc(m);
    }
}

// ---- ListBoxControl ----

ListBoxControl::ListBoxControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t lbStyle)
    : ListControlBase(parent, id, "", x, y, w, h) {
    SetClassName("ListBox");
    Attr().style |= lbStyle | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
}

ListBoxControl::ListBoxControl(Window* parent, int resourceId) : ListControlBase(parent, resourceId) {
    SetClassName("ListBox");
}

QWidget* ListBoxControl::MakeWidget(QWidget* parent) {
    std::uint32_t st = Style();
    auto* l = new ListWidget(parent);
    l->isControl = true;
    l->notifySetFocus = (st & LBS_NOTIFY) ? unsigned(LBN_SETFOCUS) : 0u;
    l->notifyKillFocus = (st & LBS_NOTIFY) ? unsigned(LBN_KILLFOCUS) : 0u;
    // The extended style wins when both multiple-selection styles are set.
    l->setSelectionMode((st & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                        : (st & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                 : QAbstractItemView::SingleSelection);
    l->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    l->setHorizontalScrollBarPolicy((st & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!(st & WS_BORDER) && !(Attr().exStyle & WS_EX_CLIENTEDGE)) l->setFrameShape(QFrame::NoFrame);
    // Lets Qt measure one row and use its height for the rest. WrapRows() has to turn this off.
    l->setUniformItemSizes(true);
    const WindowAttributes& a = Attr();
    if (a.w > 0 || a.h > 0) l->setGeometry(a.x, a.y, std::max(0, a.w), std::max(0, a.h));
    RegisterWindow(this, l, l, l);
    // Read after RegisterWindow(), since the delegate and the handlers below keep this value.
    Hwnd h = Handle();
    l->delegate = new OwnerDrawDelegate(l, h, 3);
    l->delegate->ownerDraw = (st & LBS_OWNERDRAWFIXED) != 0;
    l->setItemDelegate(l->delegate);
    if (st & LBS_NOTIFY) {
        // The handler keeps the handle and not this object, and tests it before each use. The same
        // holds for the double click.
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h] {
            if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), LBN_SELCHANGE, h);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h](QListWidgetItem*) {
            if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), LBN_DBLCLK, h);
        });
    }
    return l;
}

// Has no effect before the widget exists. An empty vector goes back to plain rows. Stops do not
// affect row heights, so a repaint is enough.
void ListBoxControl::SetTabStops(std::vector<int> stops) {
    auto* l = dynamic_cast<ListWidget*>(LW(Handle()));
    if (!l || !l->delegate) return;
    l->delegate->tabStops = std::move(stops);
    l->viewport()->update();
}

// Needs the widget to exist, and stays on once set. The delegate's flag and the view's settings
// belong together: rows of differing height need the uniform sizes off and a new layout.
void ListBoxControl::WrapRows() {
    auto* l = dynamic_cast<ListWidget*>(LW(Handle()));
    if (!l || !l->delegate) return;
    l->delegate->wrapRows = true;
    l->setUniformItemSizes(false);
    l->setWordWrap(true);
    l->setTextElideMode(Qt::ElideNone);
    // A scroll bar that comes or goes changes the rows' width.
    l->setResizeMode(QListView::Adjust);
    l->doItemsLayout();
}

// Answers a stop, counted from the box's left edge as SetTabStops() takes it. Room for a scroll
// bar is set aside whether one shows or not. With width 200, frame 1, bar 16, margin 3 and a text
// of 50 it is 183 - 3 - 50 = 130. A text wider than the box makes it negative.
int ListBoxControl::LastColumnStop(std::string_view widest) const {
    const QListWidget* l = LW(Handle());
    if (!l) return 0;
    // From the widget's own size: its inner parts are laid out only once it shows.
    const QStyle* style = l->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1;
    const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, l);
    const int rowsRight = l->width() - l->frameWidth() - bar;
    return rowsRight - margin - l->fontMetrics().horizontalAdvance(ToQ(widest));
}

bool ListBoxControl::IsMultiSelect() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

int ListBoxControl::GetSelCount() const {
    QListWidget* l = LW(Handle());
    if (!l || !IsMultiSelect()) return LB_ERR;
    return int(l->selectedItems().size());
}

// In ascending order. Works for a single-selection list too, which gives at most one index.
std::vector<int> ListBoxControl::GetSelIndexes() const {
    std::vector<int> v;
    QListWidget* l = LW(Handle());
    if (!l) return v;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) v.push_back(i);
    return v;
}

// Index -1 stands for every item. A single-selection list is refused; SetSelIndex() serves that
// kind.
bool ListBoxControl::SetSel(int index, bool select) {
    QListWidget* l = LW(Handle());
    if (!l || !IsMultiSelect()) return false;
    QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
        return true;
    }
    if (!ValidIndex(Handle(), index)) return false;
    l->item(index)->setSelected(select);
    return true;
}

bool ListBoxControl::GetSel(int index) const {
    QListWidget* l = LW(Handle());
    return l && ValidIndex(Handle(), index) && l->item(index)->isSelected();
}

int ListBoxControl::GetTopIndex() const {
    QListWidget* l = LW(Handle());
    if (!l || l->count() == 0) return 0;
    // Looks up the row under a point just inside the viewport's top left corner, which is the
    // first row in sight.
    QListWidgetItem* it = l->itemAt(2, 2);
    return it ? l->row(it) : 0;
}

// Near the end of the list the view cannot scroll that far, so the given item may stay lower than
// the top.
void ListBoxControl::SetTopIndex(int index) {
    QListWidget* l = LW(Handle());
    if (l && ValidIndex(Handle(), index)) l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
}

void ListBoxControl::GetData(ListBoxData& d) const {
    d.strings.clear();
    d.itemData.clear();
    for (int i = 0; i < GetCount(); ++i) {
        d.strings.push_back(GetString(i));
        d.itemData.push_back(GetItemData(i));
    }
    d.selected = GetSelIndexes();
}

void ListBoxControl::SetData(const ListBoxData& d) {
    ClearList();
    for (size_t i = 0; i < d.strings.size(); ++i) {
        // In a sorted box the item may land elsewhere than i, so its data goes to the index
        // AddString() answers. Items without an entry in itemData keep 0.
        int at = AddString(d.strings[i]);
        if (i < d.itemData.size()) SetItemData(at, d.itemData[i]);
    }
    if (IsMultiSelect()) {
        // The indexes mean places in the finished list, so selecting waits until all the strings
        // are in.
        for (int i : d.selected) SetSel(i, true);
    } else {
        SetSelIndex(d.selected.empty() ? -1 : d.selected.front());
    }
}

LResult ListBoxControl::DefWindowProc(Msg& m) {
    switch (m.message) {
        case LB_GETSELCOUNT: return GetSelCount();
        // For this message lParam is the index and wParam the flag, the reverse of what the
        // neighbouring messages suggest.
        case LB_SETSEL: return SetSel(int(std::intptr_t(m.lParam)), m.wParam != 0) ? 0 : LB_ERR;
        case LB_GETSEL: return GetSel(int(m.wParam)) ? 1 : 0;
        case LB_GETTOPINDEX: return GetTopIndex();
        case LB_SETTOPINDEX: SetTopIndex(int(m.wParam)); return 0;
        case LB_GETSELITEMS: {
            auto* out = reinterpret_cast<int*>(m.lParam);
            std::vector<int> sel = GetSelIndexes();
            // wParam is the room in the caller's array. With 5 rows selected and room for 3, the
            // first 3 are written and 3 is answered; a null array gets nothing written but the
            // same count.
            size_t n = std::min(sel.size(), size_t(m.wParam));
            for (size_t i = 0; out && i < n; ++i) out[i] = sel[i];
            return LResult(n);
        }
        default: return ListControlBase::DefWindowProc(m);
    }
}

// ---- ComboBoxControl ----

ComboBoxControl::ComboBoxControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t cbStyle,
                                 int textLimit)
    : ListControlBase(parent, id, "", x, y, w, h), textLimit_(std::max(0, textLimit)) {
    SetClassName("ComboBox");
    Attr().style |= cbStyle | WS_VSCROLL | WS_TABSTOP;
}

ComboBoxControl::ComboBoxControl(Window* parent, int resourceId, int textLimit)
    : ListControlBase(parent, resourceId), textLimit_(std::max(0, textLimit)) {
    SetClassName("ComboBox");
}

QWidget* ComboBoxControl::MakeWidget(QWidget* parent) {
    std::uint32_t st = Style();
    auto* c = new ComboWidget(parent);
    c->isControl = true;
    c->notifySetFocus = CBN_SETFOCUS;
    c->notifyKillFocus = CBN_KILLFOCUS;
    // Every type but the drop-down list has an edit line.
    bool editable = (st & CBS_TYPEMASK) != CBS_DROPDOWNLIST;
    c->setEditable(editable);
    // Keeps Qt from adding the typed text to the list when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->charInsertsText = editable;
    const WindowAttributes& a = Attr();
    // The closed box keeps its own height, whatever moves it later.
    int closed = std::max(c->sizeHint().height(), c->fontMetrics().height() + 6);
    c->setFixedHeight(closed);
    // Must follow setFixedHeight(), because OpenListRows() compares the given height with the
    // box's own. showPopup() works it out again at each opening.
    c->setMaxVisibleItems(OpenListRows(*c, a.h));
    if (a.w > 0) c->setGeometry(a.x, a.y, a.w, closed);
    RegisterWindow(this, c, c, c);
    Hwnd h = Handle();
    c->delegate = new OwnerDrawDelegate(c, h, 3 + 2);
    c->delegate->ownerDraw = (st & CBS_OWNERDRAWFIXED) != 0;
    c->setItemDelegate(c->delegate);
    if (editable) {
        c->lineEdit()->setText(ToQ(a.text));
        // Holds the edit line's latest text for the validator. It is shared because both lambdas
        // go on using it after this method has returned.
        auto last = std::make_shared<QString>(c->lineEdit()->text());
        // A pointer to the member, so SetTextLimit() takes effect without a new validator. This
        // object must therefore stay alive as long as the validator can run.
        int* limit = &textLimit_;
        c->lineEdit()->setValidator(NewByteLimitValidator(c, [limit] { return *limit; }, [last] { return *last; }));
        QObject::connect(c->lineEdit(), &QLineEdit::textChanged, c, [last](const QString& t) { *last = t; });
        // Qt emits textEdited for the user's editing and not for setText(), so text set by program
        // sends no CBN_EDITCHANGE.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h](const QString&) {
            if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), CBN_EDITCHANGE, h);
        });
    }
    c->setCurrentIndex(-1);
    // Qt emits activated when the user picks an item, even the one already current, and not for
    // setCurrentIndex().
    QObject::connect(c, &QComboBox::activated, c, [h](int) {
        if (IsWindow(h)) SendCommand(GetParent(h), GetDlgCtrlID(h), CBN_SELCHANGE, h);
    });
    return c;
}

// A negative limit becomes 0. Text already in the box is not cut here; the new limit is read the
// next time the validator runs.
void ComboBoxControl::SetTextLimit(int bytes) { textLimit_ = std::max(0, bytes); }

void ComboBoxControl::ShowList(bool show) {
    QComboBox* c = CB(Handle());
    if (!c) return;
    if (show)
        c->showPopup();
    else
        c->hidePopup();
}

bool ComboBoxControl::IsListShown() const {
    QComboBox* c = CB(Handle());
    return c && c->view() && c->view()->isVisible();
}

void ComboBoxControl::GetData(ComboBoxData& d) const {
    d.strings.clear();
    d.itemData.clear();
    for (int i = 0; i < GetCount(); ++i) {
        d.strings.push_back(GetString(i));
        d.itemData.push_back(GetItemData(i));
    }
    d.selIndex = GetSelIndex();
    // Kept beside the index because the text in an editable box need not match an item.
    d.selection = GetText();
}

void ComboBoxControl::SetData(const ComboBoxData& d) {
    ClearList();
    for (size_t i = 0; i < d.strings.size(); ++i) {
        int at = AddString(d.strings[i]);
        if (i < d.itemData.size()) SetItemData(at, d.itemData[i]);
    }
    SetSelIndex(d.selIndex);
    QComboBox* c = CB(Handle());
    // Must follow SetSelIndex(), which overwrites the edit line. With a valid index and an empty
    // saved text, the item's own text stays; with no index the saved text is set even if empty.
    if (c && c->isEditable() && (d.selIndex < 0 || !d.selection.empty())) SetText(d.selection);
}

LResult ComboBoxControl::DefWindowProc(Msg& m) {
    QComboBox* c = CB(Handle());
    switch (m.message) {
        case CB_LIMITTEXT: SetTextLimit(int(m.wParam)); return 1;
        case CB_SHOWDROPDOWN: ShowList(m.wParam != 0); return 1;
        case CB_GETDROPPEDSTATE: return IsListShown() ? 1 : 0;
        case WM_SETTEXT: {
            const char* t = reinterpret_cast<const char*>(m.lParam);
            if (c && c->isEditable()) {
                // Blocks the combo box and not its edit line, so the line's textChanged still
                // updates the text that the validator's lambda reads.
                QSignalBlocker block(c);
                c->setEditText(ToQ(t ? t : ""));
                return 1;
            }
            return CB_ERR;
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            std::string t;
            // An editable box answers what its line shows, converted back to bytes; the other kind
            // answers the chosen item's stored bytes, or nothing without a choice.
            if (c && c->isEditable())
                t = FromQ(c->currentText());
            else if (c && c->currentIndex() >= 0)
                t = GetString(c->currentIndex());
            if (m.message == WM_GETTEXTLENGTH) return LResult(t.size());
            char* buf = reinterpret_cast<char*>(m.lParam);
            size_t cap = size_t(m.wParam);
            if (!buf || cap == 0) return 0;
            // One byte of the caller's room is kept for the terminator, and the answer leaves it
            // out.
            size_t n = SafeCutLength(t, cap - 1);
            std::memcpy(buf, t.data(), n);
            buf[n] = '\0';
            return LResult(n);
        }
        default: return ListControlBase::DefWindowProc(m);
    }
}

// The same font height plus 2 that OpenListRows() takes for a row, so a font 14 high gives 16. A
// control without a widget gets 16 as well.
int DefaultItemHeight(Hwnd control) {
    QWidget* w = WidgetOf(control);
    return w ? w->fontMetrics().height() + 2 : 16;
}

}  // namespace qrx
