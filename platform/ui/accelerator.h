#pragma once
// Accelerator tables: key combinations that become commands.
#include <vector>

#include "platform/ui/window.h"

namespace qrx {

enum : unsigned char { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

struct AccelEntry {
    unsigned char flags = FVIRTKEY;
    unsigned short key = 0;  // virtual key (FVIRTKEY) or character code
    unsigned short cmd = 0;
};

class AcceleratorTable {
public:
    AcceleratorTable() = default;
    explicit AcceleratorTable(std::vector<AccelEntry> entries) : entries_(std::move(entries)) {}
    void Add(const AccelEntry& e) { entries_.push_back(e); }
    const std::vector<AccelEntry>& Entries() const { return entries_; }

    // Command of a virtual key pressed with exactly these modifiers; 0 when none.
    int Lookup(unsigned vk, bool shift, bool ctrl, bool alt) const;
    // Command of a character entry; 0 when none.
    int LookupChar(unsigned ch, bool alt) const;
    // Command of a key or character message, with the key state of now.
    int CommandFor(const Msg& m) const;

private:
    std::vector<AccelEntry> entries_;
};

// Sends WM_COMMAND (high word 1) to the target when the message is one of
// the table's keys; true when it did.
bool TranslateAccelerator(Hwnd target, const AcceleratorTable& table, const Msg& m);

}  // namespace qrx
