/*
 * Holds the behaviour of five attribute records, for lines, fills, text, commands and picture
 * placement, built on one scheme. An argument-free constructor copies the current default if there
 * is one; another reads a stored record, and Write puts the fields out in the order that
 * constructor expects. GatherCommon folds records one at a time into the first one's values and a
 * mask of the fields they share, and ApplyMasked copies only masked fields into a target. While
 * PrintingFlag is set, line and fill records prefer their print values. The shared defaults must
 * exist before settings can be loaded into them or saved from them.
 */
#include "engine/document/figures/fig_attr.h"

#include <algorithm>

#include "engine/common/items/record_io.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/dashes.h"
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/gdi/dc.h"

namespace {

// A pen style for a dash type: the device knows styles 0-4 only.
int PenStyleOf(int dashType) { return dashType >= 0 && dashType <= 4 ? dashType : qrx::PS_SOLID; }

// Gathering: clears `bit` when the two values differ.
template <class T>
void Compare(int* mask, int bit, const T& a, const T& b) {
    // Bits are only ever cleared here, so a difference found once stays known whatever records
    // follow: mask 0xF with bit 2 becomes 0xD.
    if (!(a == b)) *mask &= ~bit;
}

// Copies the bits `part` of `from` into `to`.
int Merge(int to, int from, int part) { return (to & ~part) | (from & part); }

// Mask bits of the text record that stand for parts of its flags.
struct FlagPart {
    // The bit in a gather or apply mask.
    int bit;
    // The bits of the record's flags that are compared and copied together under that mask bit.
    int flags;
};
// Mask bits and flag bits are numbered independently: mask bit 0x20 covers flags 0x7. Applying it
// with source flags 0x2 to target flags 0x319 gives 0x31A.
constexpr FlagPart kTextFlagParts[] = {
    {0x4, 0x300}, {0x8, 0xC00}, {0x10, 0x80},      {0x20, 0x7},
    {0x40, 0x18}, {0x80, 0x60}, {0x10000, 0x1000}, {0x20000, 0x2000},
};
constexpr FlagPart kPlacementFlagParts[] = {{0x1, 0x3}, {0x2, 0xC}, {0x4, 0x30}};

}  // namespace

// ---- line -----------------------------------------------------------------

GLIN_ATR::GLIN_ATR() {
    // With no default set, the members keep their initial values.
    if (const GLIN_ATR* d = CurrentAttrDefaults().line.get()) *this = *d;
}

// Must read in the order Write uses. The print width and print colour are not part of the record.
GLIN_ATR::GLIN_ATR(RecordReader& in) {
    color = in.U32();
    width = in.I16();
    style = in.I16();
}

// The print width counts only while printing and only when one is set; otherwise the ordinary
// width holds, on paper too.
int GLIN_ATR::EffectiveWidth() const { return PrintingFlag && printWidth != kNoPrintWidth ? printWidth : width; }

int GLIN_ATR::Write(RecordWriter& out) const {
    out.U32(color);
    out.I16(StoredI16(width));
    // Keeps the low 16 bits, so both bytes of the style survive: the dash type in the low one and
    // the part compared under mask bit 8 in the high one.
    out.U16(uint16_t(style));
    return 0;
}

// On paper the flags are ignored and a print colour, if set, wins. On screen bit 1 goes before bit
// 2, so flags 3 gives the selected text colour.
qrx::Pen GLIN_ATR::SelectPen(qrx::Dc& dc, int flags) const {
    qrx::ColorRef c = color;
    if (PrintingFlag) {
        if (printColor != kNoPrintColor) c = printColor;
    } else if (flags & 1) {
        c = SelectedTextColor();
    } else if (flags & 2) {
        c = EntryTextColor();
    }
    return dc.SelectPen(qrx::Pen{PenStyleOf(DashType()), EffectiveWidth(), c});
}

void GLIN_ATR::DrawFrame(qrx::Dc& dc, const qrx::Rect& r, int flags) const {
    int w = EffectiveWidth();
    if (flags == 0 && w == 0) return;
    // Made before SelectPen, so that the caller's pen is noted first and comes back when the
    // function ends.
    DcObjectKeeper keep(dc);
    // DrawDashedRect strokes with whatever pen is selected, so this has to come first.
    SelectPen(dc, flags);
    DrawDashedRect(dc, r, w, style);
}

// A negative mask marks the start: the first record is copied whole and every field counts as
// shared. Later records are compared with that first one, which is enough, since values equal to
// the same value are equal to each other.
void GLIN_ATR::GatherCommon(const GLIN_ATR& src, GLIN_ATR& acc, int* mask) {
    if (*mask < 0) {
        acc = src;
        *mask = kLineAttrFullMask;
        return;
    }
    Compare(mask, 1, src.color, acc.color);
    Compare(mask, 2, src.width, acc.width);
    // The two bytes of the style are separate fields: styles 0x0102 and 0x0302 keep bit 4 and lose
    // bit 8.
    Compare(mask, 4, src.style & 0xFF, acc.style & 0xFF);
    Compare(mask, 8, src.style & 0xFF00, acc.style & 0xFF00);
}

// Fields whose bit is clear stay as they are in the target, so a mask from GatherCommon can be
// used to leave differing fields alone.
void GLIN_ATR::ApplyMasked(GLIN_ATR& target, const GLIN_ATR& src, int mask) {
    if (mask & 1) {
        target.color = src.color;
        // A colour chosen now is what paper shows too.
        target.printColor = kNoPrintColor;
        // The print width is dropped along with the print colour, so after a colour change
        // EffectiveWidth gives the ordinary width on paper as well.
        target.printWidth = kNoPrintWidth;
    }
    if (mask & 2) target.width = src.width;
    // Replaces one byte only: target 0x0102 with source 0x0304 becomes 0x0104.
    if (mask & 4) target.style = Merge(target.style, src.style, 0xFF);
    if (mask & 8) target.style = Merge(target.style, src.style, 0xFF00);
}

// ---- fill -----------------------------------------------------------------

GFAS_ATR::GFAS_ATR() {
    if (const GFAS_ATR* d = CurrentAttrDefaults().fill.get()) *this = *d;
}

GFAS_ATR::GFAS_ATR(RecordReader& in) {
    color = in.U32();
    kind = in.I16();
}

// As for the line width, the print kind replaces the ordinary one only while printing and only
// when set.
int GFAS_ATR::EffectiveKind() const { return PrintingFlag && printKind != kNoPrintKind ? printKind : kind; }

int GFAS_ATR::Write(RecordWriter& out) const {
    out.U32(color);
    out.I16(StoredI16(kind));
    return 0;
}

// Gives a hollow brush for no fill, and for a screen-only colour when printing or when coloured
// display is off. Otherwise a print colour goes before the selection colour, and that before the
// record's own.
qrx::Brush GFAS_ATR::SelectBrush(qrx::Dc& dc, bool selected) const {
    int k = EffectiveKind();
    if (k == FILL_NONE || (k == FILL_SCREEN_COLOR && (PrintingFlag || !ColoredDisplayOn())))
        return dc.SelectBrush(qrx::Brush::Hollow());
    qrx::ColorRef c = color;
    if (PrintingFlag && printColor != kNoPrintColor)
        c = printColor;
    else if (selected)
        c = SelectedFaceColor();
    return dc.SelectBrush(qrx::Brush::Solid(c));
}

// A record without a fill can still get a tint on screen, chosen in the order 8, 0x10, 4, 2, so
// flags 0xC gives the tint of 8. Any other kind is painted opaque, and there bit 1 puts the
// selection colour in place of the record's own, whatever the kind.
void GFAS_ATR::FillFrame(qrx::Dc& dc, const qrx::Rect& r, unsigned flags) const {
    int k = EffectiveKind();
    if (k == FILL_NONE) {
        if (PrintingFlag) return;
        qrx::ColorRef tint;
        if (flags & 8)
            tint = 0xFFFF80;
        else if (flags & 0x10)
            tint = 0x80FF80;
        else if (flags & 4)
            tint = 0xE8E8E8;
        else if (flags & 2)
            tint = EntryAreaColor();
        else
            return;
        // The tint must let what lies beneath show; a device without mix
        // modes would paint it opaque over the form, so it goes without.
        if (!dc.CanRasterOps()) return;
        DcObjectKeeper keep(dc);
        // Under the mask mode a white pen leaves the pixels below it unchanged, so the rectangle
        // gets no visible border.
        dc.SelectPen(qrx::Pen::Solid(0xFFFFFF, 1));
        dc.SelectBrush(qrx::Brush::Solid(tint));
        // Each pixel becomes the AND of brush and background: white paper takes the tint, while
        // black lines and text stay black.
        dc.SetROP2(qrx::R2_MASKPEN);
        dc.Rectangle(r.left, r.top, r.right, r.bottom);
        dc.SetROP2(qrx::R2_COPYPEN);
        return;
    }
    if (flags & 1)
        dc.FillRect(r, qrx::Brush::Solid(SelectedFaceColor()));
    else if (k != FILL_SCREEN_COLOR || (!PrintingFlag && ColoredDisplayOn()))
        dc.FillRect(r, qrx::Brush::Solid(color));
}

// Works as the line record's does: a negative mask takes over the first record, later ones only
// clear bits.
void GFAS_ATR::GatherCommon(const GFAS_ATR& src, GFAS_ATR& acc, int* mask) {
    if (*mask < 0) {
        acc = src;
        *mask = kFillAttrFullMask;
        return;
    }
    Compare(mask, 1, src.color, acc.color);
    Compare(mask, 2, src.kind, acc.kind);
}

void GFAS_ATR::ApplyMasked(GFAS_ATR& target, const GFAS_ATR& src, int mask) {
    if (mask & 1) {
        target.color = src.color;
        // Choosing a colour ends both print overrides, so paper follows the record's own colour
        // and kind again.
        target.printColor = kNoPrintColor;
        target.printKind = kNoPrintKind;
    }
    if (mask & 2) target.kind = src.kind;
}

// ---- text -----------------------------------------------------------------

GTXT_ATR::GTXT_ATR() {
    if (const GTXT_ATR* d = CurrentAttrDefaults().text.get()) *this = *d;
    // The assignment above leaves printColor alone, so a new record's starting value is set here.
    printColor = kNoPrintColor;
}

GTXT_ATR::GTXT_ATR(RecordReader& in) {
    color = in.U32();
    size = in.I16();
    flags = in.U16();
    linePitch = in.I16();
    charSpacing = in.I16();
    leftMargin = in.I16();
    rightMargin = in.I16();
    // Older streams have no top and bottom margins. Reading them regardless would take the bytes
    // of the face name and shift everything after it.
    if (FigureStreamVersion >= 2) {
        topMargin = in.I16();
        bottomMargin = in.I16();
    }
    ReadFigureText(in, faceName);
    // Values of a later extension, always 0 of them as written here.
    size_t dropped = in.Count(2);
    // The values are two bytes each, so a count of 3 skips 6 bytes and leaves the reader at the
    // end of this record.
    in.Skip(dropped * 2);
}

// printColor is missing from the list on purpose of the copy rule: a copy does not take over the
// source's print colour. A new member has to be added here and in the assignment by hand.
GTXT_ATR::GTXT_ATR(const GTXT_ATR& other)
    : color(other.color),
      size(other.size),
      flags(other.flags),
      linePitch(other.linePitch),
      charSpacing(other.charSpacing),
      leftMargin(other.leftMargin),
      rightMargin(other.rightMargin),
      topMargin(other.topMargin),
      bottomMargin(other.bottomMargin),
      faceName(other.faceName) {}

// Copies everything except printColor, which belongs to the target. The `acc = src` in
// GatherCommon and the copying of defaults go through here and follow the same rule.
GTXT_ATR& GTXT_ATR::operator=(const GTXT_ATR& other) {
    qrx::ColorRef keep = printColor;
    color = other.color;
    size = other.size;
    flags = other.flags;
    linePitch = other.linePitch;
    charSpacing = other.charSpacing;
    leftMargin = other.leftMargin;
    rightMargin = other.rightMargin;
    topMargin = other.topMargin;
    bottomMargin = other.bottomMargin;
    faceName = other.faceName;
    printColor = keep;
    return *this;
}

// Both vertical margins are written without a version test, so the result has the layout that is
// read for FigureStreamVersion 2 and up.
int GTXT_ATR::Write(RecordWriter& out) const {
    out.U32(color);
    out.I16(StoredI16(size));
    out.U16(uint16_t(flags));
    out.I16(StoredI16(linePitch));
    out.I16(StoredI16(charSpacing));
    out.I16(StoredI16(leftMargin));
    out.I16(StoredI16(rightMargin));
    out.I16(StoredI16(topMargin));
    out.I16(StoredI16(bottomMargin));
    WriteFigureText(out, faceName);
    // The count of trailing values that the reading constructor expects last; without it the
    // reader would take the next two bytes as the count.
    out.I16(0);
    return 0;
}

void GTXT_ATR::GatherCommon(const GTXT_ATR& src, GTXT_ATR& acc, int* mask) {
    if (*mask < 0) {
        acc = src;
        *mask = kTextAttrFullMask;
        return;
    }
    Compare(mask, 0x1, src.color, acc.color);
    Compare(mask, 0x2, src.size, acc.size);
    // Compares the flags group by group, so records that differ in one group still share the
    // others.
    for (const FlagPart& p : kTextFlagParts) Compare(mask, p.bit, src.flags & p.flags, acc.flags & p.flags);
    Compare(mask, 0x100, src.linePitch, acc.linePitch);
    Compare(mask, 0x200, src.charSpacing, acc.charSpacing);
    Compare(mask, 0x400, src.faceName, acc.faceName);
    Compare(mask, 0x1000, src.leftMargin, acc.leftMargin);
    Compare(mask, 0x2000, src.rightMargin, acc.rightMargin);
    Compare(mask, 0x4000, src.topMargin, acc.topMargin);
    Compare(mask, 0x8000, src.bottomMargin, acc.bottomMargin);
}

// Flag groups are merged one at a time and the other flag bits of the target stay. A new colour
// also ends the print colour, which plain assignment would have kept.
void GTXT_ATR::ApplyMasked(GTXT_ATR& target, const GTXT_ATR& src, int mask) {
    if (mask & 0x1) {
        target.color = src.color;
        target.printColor = kNoPrintColor;
    }
    if (mask & 0x2) target.size = src.size;
    for (const FlagPart& p : kTextFlagParts)
        if (mask & p.bit) target.flags = Merge(target.flags, src.flags, p.flags);
    if (mask & 0x100) target.linePitch = src.linePitch;
    if (mask & 0x200) target.charSpacing = src.charSpacing;
    if (mask & 0x400) target.faceName = src.faceName;
    if (mask & 0x1000) target.leftMargin = src.leftMargin;
    if (mask & 0x2000) target.rightMargin = src.rightMargin;
    if (mask & 0x4000) target.topMargin = src.topMargin;
    if (mask & 0x8000) target.bottomMargin = src.bottomMargin;
}

// ---- command --------------------------------------------------------------

GCMD_ATR::GCMD_ATR() {
    if (const GCMD_ATR* d = CurrentAttrDefaults().command.get()) *this = *d;
}

// The three texts are told apart only by their order, which must match Write.
GCMD_ATR::GCMD_ATR(RecordReader& in) {
    option = in.I16();
    ReadFigureText(in, formatCode);
    ReadFigureText(in, prefix);
    ReadFigureText(in, suffix);
}

int GCMD_ATR::Write(RecordWriter& out) const {
    out.I16(int16_t(option));
    WriteFigureText(out, formatCode);
    WriteFigureText(out, prefix);
    WriteFigureText(out, suffix);
    return 0;
}

void GCMD_ATR::GatherCommon(const GCMD_ATR& src, GCMD_ATR& acc, int* mask) {
    if (*mask < 0) {
        acc = src;
        *mask = kCommandAttrFullMask;
        return;
    }
    // The option holds two fields: its low two bits under mask 0x1 and the next bit under 0x10.
    // Options 5 and 1 agree in the first and differ in the second, so only 0x10 is cleared.
    Compare(mask, 0x1, src.option & 3, acc.option & 3);
    Compare(mask, 0x10, src.option & 4, acc.option & 4);
    Compare(mask, 0x2, src.formatCode, acc.formatCode);
    Compare(mask, 0x4, src.prefix, acc.prefix);
    Compare(mask, 0x8, src.suffix, acc.suffix);
}

void GCMD_ATR::ApplyMasked(GCMD_ATR& target, const GCMD_ATR& src, int mask) {
    // Target option 5 with source option 2 becomes 6: the low two bits change and bit 4 stays.
    if (mask & 0x1) target.option = Merge(target.option, src.option, 3);
    if (mask & 0x10) target.option = Merge(target.option, src.option, 4);
    if (mask & 0x2) target.formatCode = src.formatCode;
    if (mask & 0x4) target.prefix = src.prefix;
    if (mask & 0x8) target.suffix = src.suffix;
}

// ---- picture placement ----------------------------------------------------

GGCMD_ATR::GGCMD_ATR() {
    if (const GGCMD_ATR* d = CurrentAttrDefaults().placement.get()) *this = *d;
}

GGCMD_ATR::GGCMD_ATR(RecordReader& in) {
    flags = in.I16();
    leftMargin = in.I16();
    rightMargin = in.I16();
    topMargin = in.I16();
    bottomMargin = in.I16();
}

int GGCMD_ATR::Write(RecordWriter& out) const {
    out.I16(int16_t(flags));
    out.I16(StoredI16(leftMargin));
    out.I16(StoredI16(rightMargin));
    out.I16(StoredI16(topMargin));
    out.I16(StoredI16(bottomMargin));
    return 0;
}

void GGCMD_ATR::GatherCommon(const GGCMD_ATR& src, GGCMD_ATR& acc, int* mask) {
    if (*mask < 0) {
        acc = src;
        *mask = kPlacementAttrFullMask;
        return;
    }
    // Only the three listed groups are compared; other flag bits have no influence on the mask.
    for (const FlagPart& p : kPlacementFlagParts) Compare(mask, p.bit, src.flags & p.flags, acc.flags & p.flags);
    Compare(mask, 0x1000, src.leftMargin, acc.leftMargin);
    Compare(mask, 0x2000, src.rightMargin, acc.rightMargin);
    Compare(mask, 0x4000, src.topMargin, acc.topMargin);
    Compare(mask, 0x8000, src.bottomMargin, acc.bottomMargin);
}

void GGCMD_ATR::ApplyMasked(GGCMD_ATR& target, const GGCMD_ATR& src, int mask) {
    for (const FlagPart& p : kPlacementFlagParts)
        if (mask & p.bit) target.flags = Merge(target.flags, src.flags, p.flags);
    if (mask & 0x1000) target.leftMargin = src.leftMargin;
    if (mask & 0x2000) target.rightMargin = src.rightMargin;
    if (mask & 0x8000) target.bottomMargin = src.bottomMargin;
    // A top margin above 30000 is a signal and not a distance: 30001 sets GCX_VIEWER_FRAME and
    // stores margin 0, while 30000 is stored as it is and clears the flag. The flag thus changes
    // together with the margin, under the same mask bit.
    if (mask & 0x4000) {
        if (src.topMargin > 30000) {
            target.flags |= GCX_VIEWER_FRAME;
            target.topMargin = 0;
        } else {
            target.flags &= ~GCX_VIEWER_FRAME;
            target.topMargin = src.topMargin;
        }
    }
}

// ---- current defaults -------------------------------------------------------

FigureAttrDefaults& CurrentAttrDefaults() {
    // Made at the first call and shared by all callers; changes through the returned reference
    // affect every record constructed without arguments afterwards.
    static FigureAttrDefaults defaults;
    return defaults;
}

// Fills only the empty places, so it can be called again without losing defaults already set.
void CreateMissingAttrDefaults() {
    FigureAttrDefaults& d = CurrentAttrDefaults();
    // The argument-free constructor would look for a default in the very place that is still empty
    // here, hence the separate built-in form.
    if (!d.line) d.line = std::make_unique<GLIN_ATR>(AttrInit::BuiltIn);
    if (!d.fill) d.fill = std::make_unique<GFAS_ATR>(AttrInit::BuiltIn);
    if (!d.text) d.text = std::make_unique<GTXT_ATR>(AttrInit::BuiltIn);
    if (!d.command) d.command = std::make_unique<GCMD_ATR>(AttrInit::BuiltIn);
    if (!d.placement) d.placement = std::make_unique<GGCMD_ATR>(AttrInit::BuiltIn);
}

namespace {

void ToTextInfo(const GTXT_ATR& t, TextInfoValues& v) {
    // The positions are a fixed agreement with FromTextInfo; a change of order here must be made
    // there too. The print colour is not carried.
    const int values[9] = {int(t.color), t.size,        t.flags,     t.linePitch,   t.charSpacing,
                           t.leftMargin, t.rightMargin, t.topMargin, t.bottomMargin};
    std::copy(values, values + 9, v.values);
    v.faceName = t.faceName;
}

// Reverses ToTextInfo by position, and casts the colour back from the int it travelled as.
void FromTextInfo(const TextInfoValues& v, GTXT_ATR& t) {
    t.color = qrx::ColorRef(v.values[0]);
    t.size = v.values[1];
    t.flags = v.values[2];
    t.linePitch = v.values[3];
    t.charSpacing = v.values[4];
    t.leftMargin = v.values[5];
    t.rightMargin = v.values[6];
    t.topMargin = v.values[7];
    t.bottomMargin = v.values[8];
    t.faceName = v.faceName;
}

}  // namespace

// Works only on defaults that exist, so before CreateMissingAttrDefaults it may do nothing.
// Command and placement defaults are not touched.
void LoadAttrDefaultsFromSettings() {
    FigureAttrDefaults& d = CurrentAttrDefaults();
    if (d.line) ReadLineInfo(d.line->color, d.line->width, d.line->style);
    if (d.fill) ReadFaceInfo(d.fill->color, d.fill->kind);
    if (d.text) {
        TextInfoValues v;
        // Filled with the current values first, so whatever ReadTextInfo leaves unchanged comes
        // back as it was.
        ToTextInfo(*d.text, v);
        ReadTextInfo(v);
        FromTextInfo(v, *d.text);
    }
}

// A missing default is skipped and does not count as a failure.
bool SaveAttrDefaultsToSettings() {
    FigureAttrDefaults& d = CurrentAttrDefaults();
    bool ok = true;
    // The write stands before `&& ok`, so a failed group does not stop the next from being
    // written, yet the answer stays false.
    if (d.line) ok = WriteLineInfo(d.line->color, d.line->width, d.line->style) && ok;
    if (d.fill) ok = WriteFaceInfo(d.fill->color, d.fill->kind) && ok;
    if (d.text) {
        TextInfoValues v;
        ToTextInfo(*d.text, v);
        ok = WriteTextInfo(v) && ok;
    }
    return ok;
}

// Destroys the default records, so pointers taken from them earlier become invalid. The
// argument-free constructors then find nothing to copy until defaults are created again.
void FreeAttrDefaults() { CurrentAttrDefaults() = FigureAttrDefaults{}; }
