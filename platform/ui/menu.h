#pragma once
// Menus: a menu bar or a pop-up menu is a list of items (commands,
// separators, pop-ups). The owner window hears of a pop-up opening
// (WM_INITMENUPOPUP), of the item under the pointer (WM_MENUSELECT), and
// gets the chosen command as WM_COMMAND; the command enablers of the owner
// (OnCommandEnable) set each item's state before it shows.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace qrx {

enum : unsigned {
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_HILITE = 0x0080,
    MF_RADIOCHECK = 0x0200,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};

enum : unsigned {
    TPM_LEFTALIGN = 0x0000,
    TPM_LEFTBUTTON = 0x0000,
    TPM_TOPALIGN = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
};

class Menu {
public:
    Menu();
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // A menu from a template or a module's menu resource; nullptr when missing.
    static std::unique_ptr<Menu> FromTemplate(const MenuTemplateItem& popup);
    static std::unique_ptr<Menu> Load(std::string_view module, const ResId& id);

    void AppendItem(int id, std::string_view text, unsigned flags = 0);
    void AppendSeparator();
    // Appends a pop-up; answers it (a new empty one when sub is null).
    Menu* AppendPopup(std::string_view text, std::unique_ptr<Menu> sub = nullptr);
    bool InsertItem(int pos, int id, std::string_view text, unsigned flags = 0);
    bool RemoveItem(int idOrPos, unsigned flags = MF_BYCOMMAND);
    void Clear();

    int ItemCount() const;
    // Command id of the item at a position: 0 a separator, -1 a pop-up.
    int ItemId(int pos) const;
    Menu* SubMenu(int pos) const;
    // By command look-ups search the pop-ups too.
    std::string ItemText(int idOrPos, unsigned flags = MF_BYCOMMAND) const;  // CP932
    bool SetItemText(int idOrPos, std::string_view text, unsigned flags = MF_BYCOMMAND);
    // Answer the previous state (MF_CHECKED / MF_GRAYED), or -1 when there is no such item.
    int CheckItem(int idOrPos, bool check, unsigned flags = MF_BYCOMMAND);
    int EnableItem(int idOrPos, bool enable, unsigned flags = MF_BYCOMMAND);
    bool CheckRadioItem(int first, int last, int check);
    // MF_CHECKED | MF_GRAYED | MF_POPUP | MF_SEPARATOR of the item; -1 when none.
    int ItemState(int idOrPos, unsigned flags = MF_BYCOMMAND) const;

    // Runs the command enablers of a window over the items (pop-ups too).
    void UpdateStates(Hwnd owner);

    struct Item {
        int id = 0;
        std::string text;
        unsigned flags = 0;
        std::unique_ptr<Menu> sub;
    };
    const std::vector<Item>& Items() const { return items_; }

private:
    Item* Find(int idOrPos, unsigned flags);
    const Item* Find(int idOrPos, unsigned flags) const;
    std::vector<Item> items_;
};

// Shows a pop-up menu at a screen point for the owner and answers the
// chosen command (0 for none). Unless TPM_RETURNCMD is given, the command
// is also posted to the owner as WM_COMMAND.
int TrackPopupMenu(Menu& menu, unsigned flags, int x, int y, Hwnd owner);

// While set, pop-up menus are not shown: the responder answers the
// command (tests).
using PopupMenuResponder = std::function<int(const Menu& menu, Point screen, Hwnd owner)>;
void SetPopupMenuResponder(PopupMenuResponder responder);

// Menu text as the toolkit shows it: "\t" and "\b" (0x08) start the key text.
std::string MenuTextForDisplay(std::string_view cp932);

}  // namespace qrx
