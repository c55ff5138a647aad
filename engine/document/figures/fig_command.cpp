/*
 * Keeps the naming shared by figures that show a data item, and composes, draws and stores the
 * command figure itself. Draw first decides whether the figure belongs to the current pass, then
 * paints bevel, fill, line and selection frame, and last the text from ComposeText. That text is
 * the linked item's value, evaluated and formatted between prefix and suffix, or a placeholder
 * while no item is linked. Drawing also depends on shared state: the printing flag, the coloured
 * display and the installed box types query. The reading constructor, Write and GetStoredSize
 * describe the same stored form and must be changed together.
 */
#include "engine/document/figures/fig_command.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/common/text/date_text.h"
#include "engine/common/text/field_format.h"
#include "engine/common/formula/formula.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "engine/document/figures/fig_text.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// Number and flag share one stored 16-bit word: the number takes the low 15 bits, the flag the top
// one.
constexpr int kNumberMask = 0x7FFF;
constexpr unsigned kNumberFlagBit = 0x8000;

// Fill flags of the state tints (fig_attr.h).
constexpr unsigned kTintEntry = 2;
constexpr unsigned kTintLocked = 4;
constexpr unsigned kTintRowReference = 8;
constexpr unsigned kTintReference = 0x10;

BoxTypesQuery& BoxQuery() {
    static BoxTypesQuery query;
    return query;
}

}  // namespace

void SetBoxTypesQuery(BoxTypesQuery query) { BoxQuery() = std::move(query); }

// Without an installed query the answer is a value-initialised BoxTypeValues, so callers need no
// test of their own.
BoxTypeValues CurrentBoxTypes() { return BoxQuery() ? BoxQuery()() : BoxTypeValues{}; }

// "%n" becomes the byte 0x1F, and "%" before another character gives that character, so "10%%%nA%"
// yields "10%", 0x1F and "A", the lone last "%" being dropped. Steps go by whole characters, so
// that a two-byte one is not split, not even after "%".
void AppendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            const size_t n = qrx::CharLenAt(text, i);
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone "%" at the end
        if (text[i + 1] == 'n') {
            out += '\x1F';
            i += 2;
            continue;
        }
        const size_t n = qrx::CharLenAt(text, i + 1);
        out.append(text.substr(i + 1, n));
        i += 1 + n;
    }
}

// The answer is the length of the whole buffer text, kept part included, not of what was added.
// The result is built in a string of its own before buffer is written, so text may point into
// buffer.
int AppendEscapedText(char* buffer, size_t size, std::string_view text, bool append) {
    if (!buffer || size == 0) return 0;
    std::string s;
    if (append) s.assign(buffer, strnlen(buffer, size - 1));
    AppendEscaped(s, text);
    const size_t n = qrx::SafeCutLength(s, size - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return int(n);
}

std::string DataFigurePlaceholder(std::string_view prefix, const GCMD_NAME_ATR& naming, std::string_view suffix) {
    const std::string& mark = qrx::SJ("■");
    std::string s(prefix);
    s += mark;
    s += naming.name;
    if (!naming.parameter.empty()) {
        // The number is shown counted from 1 and negated when the flag is set: 4 gives (5), or
        // (-5) with the flag. Adding 1 first lets number 0 carry the sign too, as (-1).
        const int shown = naming.flag ? -(naming.number + 1) : naming.number + 1;
        s += ':';
        s += naming.parameter;
        s += '(' + std::to_string(shown) + ')';
    }
    s += mark;
    s.append(suffix);
    return s;
}

// ---- GCMD_ROOT ---------------------------------------------------------------

GCMD_ROOT::GCMD_ROOT(int kind) : GGG_RECT(kind), name_("Command") {}

GCMD_ROOT::GCMD_ROOT(const GCMD_ROOT& src) : GGG_RECT(src) { CopyNaming(src); }

void GCMD_ROOT::SetNaming(const GCMD_NAME_ATR& n) {
    name_ = n.name;
    parameter_ = n.parameter;
    SetNumber(n.number);
    flag_ = n.flag ? 1 : 0;
}

// Clamping keeps the number out of the flag's bit in the stored word: 40000 becomes 32767 and -5
// becomes 0.
void GCMD_ROOT::SetNumber(int number) { number_ = std::clamp(number, 0, kNumberMask); }

// acc keeps the first figure's values, and later figures only clear bits. If a second figure
// differs in its parameter alone, the mask goes from 7 to 5. Number and flag share bit 4, so a
// difference in either clears it.
void GCMD_ROOT::GatherName(GCMD_NAME_ATR& acc, int* mask) const {
    if (*mask < 0) {
        acc = Naming();
        *mask = 7;
        return;
    }
    if (acc.name != name_) *mask &= ~1;
    if (acc.parameter != parameter_) *mask &= ~2;
    if (acc.number != number_ || (acc.flag != 0) != (flag_ != 0)) *mask &= ~4;
}

void GCMD_ROOT::ApplyName(const GCMD_NAME_ATR& src, int mask) {
    if (mask & 1) name_ = src.name;
    if (mask & 2) parameter_ = src.parameter;
    if (mask & 4) {
        SetNumber(src.number);
        flag_ = src.flag ? 1 : 0;
    }
}

void GCMD_ROOT::ReadNaming(RecordReader& in) {
    ReadFigureText(in, name_);
    ReadFigureText(in, parameter_);
    const unsigned word = in.U16();
    // A word of 0x8005 reads as number 5 with the flag set; WriteNaming puts the same two parts
    // together again.
    number_ = int(word & kNumberMask);
    flag_ = (word & kNumberFlagBit) ? 1 : 0;
}

void GCMD_ROOT::WriteNaming(RecordWriter& out) const {
    WriteFigureText(out, name_);
    WriteFigureText(out, parameter_);
    out.U16(uint16_t((unsigned(number_) & kNumberMask) | (flag_ ? kNumberFlagBit : 0)));
}

size_t GCMD_ROOT::NamingStoredSize() const { return FigureTextFieldSize(name_) + FigureTextFieldSize(parameter_) + 2; }

void GCMD_ROOT::CopyNaming(const GCMD_ROOT& src) {
    name_ = src.name_;
    parameter_ = src.parameter_;
    number_ = src.number_;
    flag_ = src.flag_;
}

// ---- GCMD_DATA ---------------------------------------------------------------

GCMD_DATA::GCMD_DATA() : GCMD_ROOT(FIG_COMMAND), cmd_(std::make_unique<GCMD_ATR>()) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL | FIG_HAS_TEXT);
}

GCMD_DATA::GCMD_DATA(qrx::Point p) : GCMD_DATA() { frame_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

GCMD_DATA::GCMD_DATA(RecordReader& in) : GCMD_ROOT(FIG_COMMAND, in) {
    frame_ = ReadStoredRect(in);
    cmd_ = std::make_unique<GCMD_ATR>(in);
    ReadNaming(in);
    CalcBounds();
}

// The command record is copied, not shared, so editing one figure leaves its copy as it was.
GCMD_DATA::GCMD_DATA(const GCMD_DATA& src) : GCMD_ROOT(src), cmd_(std::make_unique<GCMD_ATR>(*src.cmd_)) {}

void GCMD_DATA::Assign(const GCMD_DATA& src) {
    AssignKeepLink(src);
    // Without a link ComposeText gives the placeholder. The link is dropped even when a figure is
    // assigned to itself, since the early return is in AssignKeepLink only.
    link_ = nullptr;
}

void GCMD_DATA::AssignKeepLink(const GCMD_DATA& src) {
    if (&src == this) return;
    Copy(src);
    frame_ = src.frame_;
    *cmd_ = *src.cmd_;
    CopyNaming(src);
}

void GCMD_DATA::GetKindName(std::string& name) const { name = qrx::SJ("コマンド"); }

std::string GCMD_DATA::ComposeText() const {
    // The placeholder takes prefix and suffix as they are typed; their "%" escapes are resolved
    // only for a linked item.
    if (!link_) return DataFigurePlaceholder(cmd_->prefix, Naming(), cmd_->suffix);
    std::string s;
    AppendEscaped(s, cmd_->prefix);
    const std::string& v = link_->value;
    const std::string& code = cmd_->formatCode;
    const unsigned option = unsigned(cmd_->option);
    std::string shown;
    // An empty value with a format code beginning with '3' shows the template of that date format
    // in place of a value.
    if (v.empty() && !code.empty() && code[0] == '3') {
        GetDateFormatTemplate(shown, code);
    } else if (!v.empty() && v[0] == '=') {
        std::string result;
        EvaluateFormula(std::string_view(v).substr(1), result);
        FormatFieldValue(result, shown, code, option);
    } else if (!v.empty() && v[0] == '\'') {
        // A leading apostrophe marks plain text and is taken off: '=1+2 reaches the formatter as
        // the text =1+2 and is not evaluated.
        FormatFieldValue(std::string_view(v).substr(1), shown, code, option);
    } else {
        FormatFieldValue(v, shown, code, option);
    }
    s += shown;
    AppendEscaped(s, cmd_->suffix);
    return s;
}

void GCMD_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    const bool selectionPass = (flags & FIG_DRAW_SELECTED_PASS) != 0;
    const bool colored = ColoredDisplayOn();
    // A screen-only figure never reaches paper, and with the coloured display off it appears only
    // while selected.
    if (FillKind() == FILL_SCREEN_ONLY && (PrintingFlag || (!selectionPass && !colored))) return;
    // Each figure is drawn in just one of the two passes, the one that matches its selection
    // state.
    if (selectionPass != IsSelected()) return;
    const int sel = selectionPass ? 1 : 0;

    // References of the bound item show as a bevel and a tint, on screen only.
    unsigned tint = 0;
    bool bevelled = false;
    if (link_ && !PrintingFlag && colored && !link_->reference.empty()) {
        const BoxTypeValues boxes = CurrentBoxTypes();
        // References beginning with "RR" depend on rbType alone, all others on tbType; a value of
        // 1 turns the mark off.
        if (link_->reference.rfind("RR", 0) == 0) {
            if (boxes.rbType != 1) {
                tint = kTintRowReference;
                DrawBevel(dc, 1);
                bevelled = true;
            }
        } else if (boxes.tbType != 1) {
            tint = kTintReference;
            DrawBevel(dc, 2);
            bevelled = true;
        }
    }

    // Printed onto a preprinted sheet, only the value lands on the paper.
    if (!(flags & FIG_DRAW_DATA_ONLY)) {
        const GFAS_ATR* fill = FillAttr();
        // A selected figure whose fill keeps a print kind is not filled here; an unselected one is
        // filled either way.
        if (fill && (sel == 0 || fill->printKind == kNoPrintKind)) {
            unsigned fillFlags = unsigned(sel);
            if (colored) {
                // One tint at most is added: locked before reference before entry. The flags are
                // separate bits, so a selected figure with a locked item gets 1 + 4 = 5.
                if (link_ && (link_->flags & CMD_OBJ_LOCKED))
                    fillFlags += kTintLocked;
                else if (tint)
                    fillFlags += tint;
                else
                    fillFlags += kTintEntry;
            }
            fill->FillFrame(dc, frame_, fillFlags);
        }
        if (const GLIN_ATR* line = LineAttr()) {
            // DrawFrame leaves out a line of width 0 only when its flags are 0, so this test is
            // what keeps a selected figure without a line from getting one.
            if (line->width != 0) line->DrawFrame(dc, frame_, sel);
        }
        if (sel) DrawSelectionFrame(dc, frame_);
    }

    if (const GTXT_ATR* text = TextAttr()) {
        int textFlags = sel;
        // A linked value is laid out as an entry item when the display is coloured; an unlinked
        // placeholder is kept from shrinking on screen but not on paper.
        if (link_)
            textFlags += colored ? 2 : 0;
        else
            textFlags += PrintingFlag ? 0 : 4;
        const char* shown = PutFigureText(ComposeText());
        // Laid out from the frame's edge, the value would lie on the bevel
        // and be lost in it: it goes inside, with a little room.
        constexpr int kInset = kBevelDepth + 15;
        qrx::Rect area = frame_;
        // A frame too small to hold the inset on both sides keeps its full area, since insetting
        // it would leave an empty or inverted rectangle.
        if (bevelled && frame_.right - frame_.left > 2 * kInset && frame_.bottom - frame_.top > 2 * kInset)
            area = InsetRect(frame_, kInset);
        text->DrawText(dc, area.left, area.top, area.right, area.bottom, shown, textFlags);
    }
}

int GCMD_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // Handles count only on a selected figure, and they go before the body, which they overlap.
    if (IsSelected()) {
        if (int h = HitHandle(p, tolerance, handle)) return h;
    }
    return FIG_HIT_BODY;
}

bool GCMD_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

void GCMD_DATA::CalcBounds() { SetBounds(frame_); }

size_t GCMD_DATA::GetStoredSize() const {
    // The 8 bytes are the stored frame; the other terms follow the parts in the order Write puts
    // them out.
    return GGG_DATA::GetStoredSize() + 8 + cmd_->GetStoredSize() + NamingStoredSize();
}

int GCMD_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    cmd_->Write(out);
    WriteNaming(out);
    return 0;
}
