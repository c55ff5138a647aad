/*
 * Turns a key or character message into a command number, the first matching entry in table order
 * winning, and sends it to a window.
 */
#include "platform/ui/accelerator.h"

namespace qrx {

int AcceleratorTable::Lookup(unsigned vk, bool shift, bool ctrl, bool alt) const {
    for (const AccelEntry& e : entries_) {
        if (!(e.flags & FVIRTKEY) || e.key != vk) continue;
        if (bool(e.flags & FSHIFT) != shift || bool(e.flags & FCONTROL) != ctrl || bool(e.flags & FALT) != alt)
            continue;
        return e.cmd;
    }
    return 0;
}

int AcceleratorTable::LookupChar(unsigned ch, bool alt) const {
    for (const AccelEntry& e : entries_) {
        if ((e.flags & FVIRTKEY) || e.key != ch) continue;
        // Only Alt is compared; FSHIFT or FCONTROL on a character entry has no effect.
        if (bool(e.flags & FALT) != alt) continue;
        return e.cmd;
    }
    return 0;
}

int AcceleratorTable::CommandFor(const Msg& m) const {
    // Alt counts as down when either the message's context bit (29) or the present key state says
    // so.
    bool alt = (m.lParam & (1L << 29)) != 0 || (GetKeyState(VK_MENU) & 0x8000);
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return Lookup(unsigned(m.wParam), (GetKeyState(VK_SHIFT) & 0x8000) != 0,
                          (GetKeyState(VK_CONTROL) & 0x8000) != 0, alt);
        case WM_CHAR:
        case WM_SYSCHAR:
            return LookupChar(unsigned(m.wParam), alt);
        default:
            return 0;
    }
}

bool TranslateAccelerator(Hwnd target, const AcceleratorTable& table, const Msg& m) {
    int cmd = table.CommandFor(m);
    // 0 means no match, so an entry whose cmd is 0 never sends anything, and it hides later
    // entries for the same key.
    if (!cmd || !IsWindow(target) || !IsWindowEnabled(target)) return false;
    SendCommand(target, cmd, 1, 0);
    return true;
}

}  // namespace qrx
