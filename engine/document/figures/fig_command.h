#pragma once
// Data figures: frames on a form that stand for a data value of the open
// document, named by a command name, a parameter, a 15-bit number and a
// flag. GCMD_ROOT holds the naming fields and the viewer's field link; the
// command figure GCMD_DATA (kind 2311), an input item, shows the linked
// value formatted with a prefix and a suffix (its command record), or a
// placeholder made of its naming fields while it is unbound. The picture
// frame (kind 6403) is the other data figure.
//
// Command figure record payload (behind the head): i16 left, top, right,
// bottom; the command record (fig_attr.h); text field command name; text
// field parameter; u16 number word (bits 0-14 the number, bit 15 the flag).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/document/figures/fig_frame.h"

// One field link of the shown page. The viewer builds one per data figure,
// owns it and stores its address in the figure, which never frees it.
struct CMD_OBJ {
    GGG_DATA* figure = nullptr;  // the bound figure
    unsigned flags = 0;          // CMD_OBJ_LOCKED: the value may not be edited
    int rowOffset = 0;           // added to the figure's number for a table row
    std::string value;           // the current value text
    std::string reference;       // the rest of the item's "R" entry; empty when none
    std::string format;          // the item's or column's "I" entry (input options); empty when none
};
inline constexpr unsigned CMD_OBJ_LOCKED = 2;

// The naming fields of a data figure, also a search key of the figure list.
struct GCMD_NAME_ATR {
    std::string name;
    std::string parameter;
    int number = 0;
    int flag = 0;
};

// The two box types of the open package ("TB_TYPE", "RB_TYPE"); the package
// layer installs where they come from. Without a source both are 0.
struct BoxTypeValues {
    int tbType = 0;
    int rbType = 0;
};
using BoxTypesQuery = std::function<BoxTypeValues()>;
void SetBoxTypesQuery(BoxTypesQuery query);
BoxTypeValues CurrentBoxTypes();

// Copies text into buffer (of `size` bytes, size >= 1), at its start or
// behind what it holds: "%n" becomes the line break 0x1F, "%" and any other
// character gives that character, a "%" at the very end is dropped. The
// result is cut on a character boundary to what the buffer holds and
// zero-terminated; answers its length.
int AppendEscapedText(char* buffer, size_t size, std::string_view text, bool append);
// The same onto a string, unbounded.
void AppendEscaped(std::string& out, std::string_view text);

// The text of an unbound data figure: "prefix■name:parameter(n)■suffix"
// with n = number + 1 (negative with the flag), or "prefix■name■suffix"
// without a parameter.
std::string DataFigurePlaceholder(std::string_view prefix, const GCMD_NAME_ATR& naming, std::string_view suffix);

class GCMD_ROOT : public GGG_RECT {
public:
    const std::string& CommandName() const { return name_; }
    const std::string& Parameter() const { return parameter_; }
    int Number() const { return number_; }
    int Flag() const { return flag_; }
    GCMD_NAME_ATR Naming() const { return GCMD_NAME_ATR{name_, parameter_, number_, flag_}; }
    // The number is kept to 0..32767, the flag to 0 or 1, as the record holds them.
    void SetNaming(const GCMD_NAME_ATR& n);
    void SetNumber(int number);

    CMD_OBJ* Link() const { return link_; }
    void SetLink(CMD_OBJ* link) { link_ = link; }

    // Editing over a selection: with a negative mask the record takes this
    // figure's fields and the mask becomes 7; otherwise bit value 1 is
    // cleared when the name differs, 2 the parameter, 4 the number or flag.
    void GatherName(GCMD_NAME_ATR& acc, int* mask) const;
    // Bit value 1 sets the name, 2 the parameter, 4 the number and flag.
    void ApplyName(const GCMD_NAME_ATR& src, int mask);

protected:
    explicit GCMD_ROOT(int kind);
    GCMD_ROOT(int kind, RecordReader& in) : GGG_RECT(kind, in) {}
    // Everything but the link, which a copy never shares.
    GCMD_ROOT(const GCMD_ROOT& src);

    // The naming fields as stored: two text fields and the number word.
    void ReadNaming(RecordReader& in);
    void WriteNaming(RecordWriter& out) const;
    size_t NamingStoredSize() const;
    void CopyNaming(const GCMD_ROOT& src);

    std::string name_;
    std::string parameter_;
    int number_ = 0;
    int flag_ = 0;
    CMD_OBJ* link_ = nullptr;
};

class GCMD_DATA : public GCMD_ROOT {
public:
    // Copies of the current line, fill, text and command defaults, command
    // name "Command", no parameter, number 0, unbound, orders -1.
    GCMD_DATA();
    explicit GCMD_DATA(qrx::Point p);
    explicit GCMD_DATA(RecordReader& in);
    GCMD_DATA(const GCMD_DATA& src);

    // Everything of the source (kind, flags, state, bounds, records, frame,
    // command record, naming); the link becomes none, or stays this
    // figure's own with AssignKeepLink.
    void Assign(const GCMD_DATA& src);
    void AssignKeepLink(const GCMD_DATA& src);

    const GCMD_ATR& CommandAttr() const { return *cmd_; }
    GCMD_ATR& CommandAttr() { return *cmd_; }

    // Place in the entry and the column order of the page; -1 unnumbered.
    int EntryOrder() const { return entryOrder_; }
    int ColumnOrder() const { return columnOrder_; }
    void SetEntryOrder(int n) { entryOrder_ = n; }
    void SetColumnOrder(int n) { columnOrder_ = n; }

    // The text the figure shows now (bound value or placeholder).
    std::string ComposeText() const;

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GCMD_DATA>(*this); }

private:
    std::unique_ptr<GCMD_ATR> cmd_;
    int entryOrder_ = -1;
    int columnOrder_ = -1;
};
