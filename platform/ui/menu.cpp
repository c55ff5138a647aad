/*
 * Keeps menus as trees of plain items and builds toolkit menus from them on demand. Look-ups by
 * command or position go through Find, so the text, check and enable calls share its matching
 * rules. When a pop-up is tracked, the owner hears of it first, UpdateStates lets the owner's
 * enablers set the flags, and FillQMenu copies the result into a QMenu. The handlers connected
 * there keep raw pointers to the model, so a Menu must outlive the QMenu filled from it.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "platform/ui/frame.h"
#include "platform/ui/menu_p.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {
PopupMenuResponder& Responder() {
    static PopupMenuResponder r;
    return r;
}
}  // namespace

Menu::Menu() = default;
Menu::~Menu() = default;

// Works by recursion: a nested pop-up becomes its own Menu, which AppendPopup takes over together
// with its text. The text of the outermost node is dropped.
std::unique_ptr<Menu> Menu::FromTemplate(const MenuTemplateItem& popup) {
    auto m = std::make_unique<Menu>();
    for (const MenuTemplateItem& it : popup.items) {
        switch (it.kind) {
            case MenuTemplateItem::kSeparator: m->AppendSeparator(); break;
            case MenuTemplateItem::kPopup: m->AppendPopup(it.text, FromTemplate(it)); break;
            case MenuTemplateItem::kItem: m->AppendItem(it.id, it.text, it.flags); break;
        }
    }
    return m;
}

std::unique_ptr<Menu> Menu::Load(std::string_view module, const ResId& id) {
    const MenuTemplateItem* t = ModuleResources(module).Menu(id);
    return t ? FromTemplate(*t) : nullptr;
}

void Menu::AppendItem(int id, std::string_view text, unsigned flags) {
    Item it;
    it.id = id;
    it.text = std::string(text);
    // Look-ups by command pass over pop-ups and separators, so an item carrying either bit could
    // not be found by its id. MF_BYPOSITION tells how to read an argument and is no state.
    it.flags = flags & ~unsigned(MF_POPUP | MF_SEPARATOR | MF_BYPOSITION);
    items_.push_back(std::move(it));
}

void Menu::AppendSeparator() {
    Item it;
    it.flags = MF_SEPARATOR;
    items_.push_back(std::move(it));
}

// A pop-up item gets a Menu even when none is given, so MF_POPUP implies that sub is set. The item
// owns the answered Menu; the pointer stays valid while items_ grows, because only the unique_ptr
// moves.
Menu* Menu::AppendPopup(std::string_view text, std::unique_ptr<Menu> sub) {
    Item it;
    it.id = -1;
    it.text = std::string(text);
    it.flags = MF_POPUP;
    it.sub = sub ? std::move(sub) : std::make_unique<Menu>();
    Menu* raw = it.sub.get();
    items_.push_back(std::move(it));
    return raw;
}

bool Menu::InsertItem(int pos, int id, std::string_view text, unsigned flags) {
    // A position outside the list means the end: with three items, -1 and 9 both become 3.
    if (pos < 0 || pos > int(items_.size())) pos = int(items_.size());
    Item it;
    it.id = (flags & MF_SEPARATOR) ? 0 : id;
    it.text = std::string(text);
    // Unlike in AppendItem, MF_SEPARATOR may stay, so separators can be inserted; MF_POPUP goes
    // because no sub-menu comes with it.
    it.flags = flags & ~unsigned(MF_POPUP | MF_BYPOSITION);
    items_.insert(items_.begin() + pos, std::move(it));
    return true;
}

// By position this erases whatever is there at this level, a pop-up with its whole subtree. By
// command it erases the first match, depth first, but not a pop-up or separator.
bool Menu::RemoveItem(int idOrPos, unsigned flags) {
    if (flags & MF_BYPOSITION) {
        if (idOrPos < 0 || idOrPos >= int(items_.size())) return false;
        items_.erase(items_.begin() + idOrPos);
        return true;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == idOrPos && !(items_[i].flags & (MF_POPUP | MF_SEPARATOR))) {
            items_.erase(items_.begin() + long(i));
            return true;
        }
        if (items_[i].sub && items_[i].sub->RemoveItem(idOrPos, flags)) return true;
    }
    return false;
}

void Menu::Clear() { items_.clear(); }
int Menu::ItemCount() const { return int(items_.size()); }

int Menu::ItemId(int pos) const {
    if (pos < 0 || pos >= int(items_.size())) return 0;
    const Item& it = items_[size_t(pos)];
    if (it.flags & MF_POPUP) return -1;
    if (it.flags & MF_SEPARATOR) return 0;
    return it.id;
}

Menu* Menu::SubMenu(int pos) const {
    if (pos < 0 || pos >= int(items_.size())) return nullptr;
    return items_[size_t(pos)].sub.get();
}

Menu::Item* Menu::Find(int idOrPos, unsigned flags) {
    return const_cast<Item*>(static_cast<const Menu*>(this)->Find(idOrPos, flags));
}

// By position only this level is searched. By command the walk is depth first and the first match
// wins, so a duplicate id inside an earlier pop-up hides a later one at this level. Adding or
// removing items can invalidate the pointer.
const Menu::Item* Menu::Find(int idOrPos, unsigned flags) const {
    if (flags & MF_BYPOSITION)
        return (idOrPos >= 0 && idOrPos < int(items_.size())) ? &items_[size_t(idOrPos)] : nullptr;
    for (const Item& it : items_) {
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == idOrPos) return &it;
        if (it.sub)
            if (const Item* f = it.sub->Find(idOrPos, flags)) return f;
    }
    return nullptr;
}

std::string Menu::ItemText(int idOrPos, unsigned flags) const {
    const Item* it = Find(idOrPos, flags);
    return it ? it->text : std::string();
}

bool Menu::SetItemText(int idOrPos, std::string_view text, unsigned flags) {
    Item* it = Find(idOrPos, flags);
    if (!it) return false;
    it->text = std::string(text);
    return true;
}

int Menu::CheckItem(int idOrPos, bool check, unsigned flags) {
    Item* it = Find(idOrPos, flags);
    if (!it) return -1;
    int prev = int(it->flags & MF_CHECKED);
    it->flags = check ? (it->flags | MF_CHECKED) : (it->flags & ~unsigned(MF_CHECKED));
    return prev;
}

int Menu::EnableItem(int idOrPos, bool enable, unsigned flags) {
    Item* it = Find(idOrPos, flags);
    if (!it) return -1;
    int prev = int(it->flags & (MF_GRAYED | MF_DISABLED));
    // Disabling adds MF_GRAYED alone, while enabling clears both bits. Disabling an item that
    // holds only MF_DISABLED (2) answers 2 and leaves 3.
    it->flags = enable ? (it->flags & ~unsigned(MF_GRAYED | MF_DISABLED)) : (it->flags | MF_GRAYED);
    return prev;
}

// Covers this level only, not sub-menus. With first 100, last 102 and check 101, it marks 101,
// clears the check of 100 and 102 and leaves 103 alone. If check is not found in the range,
// nothing there stays checked.
bool Menu::CheckRadioItem(int first, int last, int check) {
    bool found = false;
    for (Item& it : items_) {
        if (it.flags & (MF_POPUP | MF_SEPARATOR)) continue;
        if (it.id < first || it.id > last) continue;
        if (it.id == check) {
            it.flags |= MF_CHECKED | MF_RADIOCHECK;
            found = true;
        } else {
            it.flags &= ~unsigned(MF_CHECKED);
        }
    }
    return found;
}

int Menu::ItemState(int idOrPos, unsigned flags) const {
    const Item* it = Find(idOrPos, flags);
    if (!it) return -1;
    return int(it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR));
}

void Menu::UpdateStates(Hwnd owner) {
    Window* w = WindowFromHandle(owner);
    if (!w) return;
    for (Item& it : items_) {
        if (it.sub) {
            it.sub->UpdateStates(owner);
            continue;
        }
        if ((it.flags & MF_SEPARATOR) || it.id <= 0) continue;
        CommandEnabler ce(it.id);
        w->RouteCommandEnable(ce);
        if (!IsWindow(owner)) return;
        // An item that no enabler handled keeps the state it had.
        if (!ce.Handled()) continue;
        it.flags = ce.Enabled() ? (it.flags & ~unsigned(MF_GRAYED | MF_DISABLED)) : (it.flags | MF_GRAYED);
        if (ce.HasCheck())
            it.flags = ce.Check() != BST_UNCHECKED ? (it.flags | MF_CHECKED) : (it.flags & ~unsigned(MF_CHECKED));
        if (ce.HasText()) it.text = ce.Text();
    }
}

// Going byte by byte does not split double-byte characters, since a CP932 trail byte is never
// below 0x40. "Open\bCtrl+O" becomes "Open\tCtrl+O", and QMenu shows what follows the tab as the
// shortcut.
std::string MenuTextForDisplay(std::string_view cp932) {
    std::string s(cp932);
    for (char& c : s)
        if (c == '\b') c = '\t';
    return s;
}

void FillQMenu(QMenu* qm, Menu& menu, Hwnd owner, bool postCommands) {
    qm->clear();
    const auto& items = menu.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const Menu::Item& it = items[i];
        if (it.flags & MF_SEPARATOR) {
            qm->addSeparator();
            continue;
        }
        QString text = ToQ(MenuTextForDisplay(it.text));
        if (it.sub) {
            QMenu* sub = qm->addMenu(text);
            Menu* subModel = it.sub.get();
            int index = int(i);
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subModel, owner, index, postCommands] {
                if (IsWindow(owner)) {
                    SendMessage(owner, WM_MENUSELECT, MakeWParam(unsigned(index), MF_POPUP), LParam(subModel));
                    SendMessage(owner, WM_INITMENUPOPUP, WParam(subModel), MakeLParam(index, 0));
                    subModel->UpdateStates(owner);
                }
                FillQMenu(sub, *subModel, owner, postCommands);
            });
            // Filled once now, so the sub-menu has its items before it first opens; the handler
            // above replaces them at each opening.
            FillQMenu(sub, *subModel, owner, postCommands);
            continue;
        }
        QAction* a = qm->addAction(text);
        a->setData(it.id);
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        // The handlers take copies, as the item may move or vanish when the menu changes.
        // WM_MENUSELECT therefore reports the flags as they were at filling.
        int id = it.id;
        unsigned flags = it.flags;
        Menu* model = &menu;
        QObject::connect(a, &QAction::hovered, a, [owner, id, flags, model] {
            if (IsWindow(owner)) SendMessage(owner, WM_MENUSELECT, MakeWParam(unsigned(id), flags), LParam(model));
        });
        if (postCommands)
            QObject::connect(a, &QAction::triggered, a, [owner, id, model] {
                // The state may have changed since the menu was filled.
                int st = model->ItemState(id);
                if (st < 0 || (st & (MF_GRAYED | MF_DISABLED)) || !IsWindow(owner)) return;
                PostCommand(owner, id, 0, 0);
            });
    }
}

int TrackPopupMenu(Menu& menu, unsigned flags, int x, int y, Hwnd owner) {
    if (IsWindow(owner)) {
        // The owner may change the menu on this message, so the states are updated after it, to
        // cover items it added.
        SendMessage(owner, WM_INITMENUPOPUP, WParam(&menu), 0);
        menu.UpdateStates(owner);
    }
    // The owner's bars stay in sight behind the menu, whose loop runs no idle work.
    if (auto* f = IsWindow(owner) ? dynamic_cast<FrameWindow*>(WindowFromHandle(GetTopLevel(owner))) : nullptr)
        f->UpdateCommandStates();
    int id = 0;
    if (Responder()) {
        id = Responder()(menu, Point{x, y}, owner);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMenu qm(WidgetOf(GetTopLevel(owner)));
        FillQMenu(&qm, menu, owner);
        // The point is the menu's left, right or middle and its top, bottom
        // or middle, as the flags say.
        const QSize size = qm.sizeHint();
        // With x 300 and a menu 120 wide, right alignment puts the left edge at 180 and centring
        // at 240; right wins if both are set.
        QPoint at(x, y);
        if (flags & TPM_RIGHTALIGN)
            at.rx() -= size.width();
        else if (flags & TPM_CENTERALIGN)
            at.rx() -= size.width() / 2;
        if (flags & TPM_BOTTOMALIGN)
            at.ry() -= size.height();
        else if (flags & TPM_VCENTERALIGN)
            at.ry() -= size.height() / 2;
        QAction* a = qm.exec(at);
        id = a ? a->data().toInt() : 0;
    }
    // A command that is not on the menu or is greyed cannot be chosen.
    int st = id > 0 ? menu.ItemState(id) : -1;
    if (st < 0 || (st & (MF_GRAYED | MF_DISABLED))) id = 0;
    // The owner may have gone while the menu was open, hence another IsWindow. The command is
    // answered even when posted, so a caller acting on the answer should pass TPM_RETURNCMD, or
    // the command is carried out twice.
    if (id && !(flags & TPM_RETURNCMD) && IsWindow(owner)) PostCommand(owner, id, 0, 0);
    return id;
}

void SetPopupMenuResponder(PopupMenuResponder responder) { Responder() = std::move(responder); }

}  // namespace qrx
