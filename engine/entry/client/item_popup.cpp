/*
 * Builds the item context menu from a set of flags and tracks it at a screen point. The flags
 * choose the wording, the greyed entries and the ids of the insert commands; the other ids are
 * fixed.
 */
#include "engine/entry/client/item_popup.h"

#include "platform/cp932.h"
#include "platform/ui/menu.h"

using qrx::SJ;

std::unique_ptr<qrx::Menu> BuildItemPopupMenu(int flags) {
    auto menu = std::make_unique<qrx::Menu>();
    const bool element = flags & POPUP_ELEMENT;
    // enabled is a bool, so a masked flag such as 0x100 arrives as true whichever bit it is.
    auto add = [&](int id, const std::string& text, bool enabled) {
        menu->AppendItem(id, text, enabled ? 0u : unsigned(qrx::MF_GRAYED));
    };
    add(2460, element ? SJ("要素属性の変更") : SJ("項目属性の変更"), flags & POPUP_ATTRIBUTES);
    menu->AppendSeparator();
    // POPUP_ELEMENT takes precedence over POPUP_COMMON_GROUP here, while the insert entry below
    // looks at the group flag alone.
    if (element)
        add(2500, SJ("要素の挿入"), true);
    else if (!(flags & POPUP_COMMON_GROUP))
        add(2500, SJ("個別項目の挿入"), true);
    else
        add(2520, SJ("項目の挿入"), true);
    if (flags & POPUP_COMMON_GROUP)
        add(2510, SJ("共通ｸﾞﾙｰﾌﾟの挿入"), flags & POPUP_INSERT_COMMON);
    else
        add(2530, SJ("共通項目の挿入"), flags & POPUP_INSERT_COMMON);
    menu->AppendSeparator();
    add(2480, element ? SJ("要素の削除") : SJ("項目の削除"), flags & POPUP_DELETE);
    menu->AppendSeparator();
    add(2420, SJ("選択の変更(&S)..."), flags & POPUP_CHOICE_AND_DB);
    add(2430, SJ("外部ＤＢの変更(&D)..."), flags & POPUP_CHOICE_AND_DB);
    menu->AppendSeparator();
    const bool horizontal = flags & POPUP_HORIZONTAL;
    add(2450, horizontal ? SJ("左移動(&B)") : SJ("上移動(&B)"), flags & POPUP_MOVE_UP);
    add(2440, horizontal ? SJ("右移動(&A)") : SJ("下移動(&A)"), flags & POPUP_MOVE_DOWN);
    return menu;
}

void ShowItemPopupMenu(qrx::Hwnd window, int flags, qrx::Point screen) {
    // The menu is owned here and must outlive the tracking call.
    std::unique_ptr<qrx::Menu> menu = BuildItemPopupMenu(flags);
    qrx::TrackPopupMenu(*menu, qrx::TPM_RIGHTBUTTON, screen.x, screen.y, window);
}
