#pragma once
// The attribute records a figure may own: line (GLIN_ATR), fill (GFAS_ATR)
// and text (GTXT_ATR) on drawn figures, the command record (GCMD_ATR) of
// command figures and the picture placement record (GGCMD_ATR) of picture
// frames; their stored forms, built-in defaults, the masked gather/apply
// used when attributes are edited over a selection, the pen and brush work
// of the line and fill records, and the document-wide current defaults.
//
// Plain value records. Coordinates, widths and sizes are page units
// (1/1440 inch; a text size of 200 is 10 point); colours are 0x00BBGGRR.
// The print fields are run-time only (never stored): the attribute-data
// records keep the appearance before a colour change there, so that paper
// shows it while the screen shows the change.
//
// Stored forms (little-endian, fields in order, nothing between them):
//   GLIN_ATR   8 bytes   u32 colour, i16 width, i16 style
//   GFAS_ATR   6 bytes   u32 colour, i16 kind
//   GTXT_ATR   25 + face length: u32 colour, i16 size, u16 flags, i16 line
//              pitch, i16 spacing, i16 left, i16 right, i16 top, i16 bottom,
//              text field face name, i16 count m (written 0) and m i16 values
//              (read and dropped); streams of version 1 have no top and
//              bottom margins (FigureStreamVersion, fig_env.h)
//   GCMD_ATR   11 + string lengths: i16 option word, text fields format
//              code, prefix, suffix
//   GGCMD_ATR  10 bytes  i16 flags, i16 left, i16 right, i16 top, i16 bottom
// 16-bit fields read back sign-extended, the text flags zero-extended.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/gdi/gdi_types.h"

class RecordReader;
class RecordWriter;
namespace qrx {
class Dc;
}

// "None" markers of the print fields.
inline constexpr qrx::ColorRef kNoPrintColor = 0xFFFFFFFF;
inline constexpr int kNoPrintWidth = -1;
inline constexpr int kNoPrintKind = -2;

// Arrow types (high byte of a line style); any other value draws none.
enum : int {
    ARROW_NONE = 0,
    ARROW_OPEN_FIRST = 2,
    ARROW_OPEN_BOTH = 3,
    ARROW_FILLED_FIRST = 4,
    ARROW_FILLED_BOTH = 5,
};

// Fill kinds.
enum : int {
    FILL_NONE = -1,
    FILL_SOLID = 0,         // shown and printed
    FILL_SCREEN_COLOR = 1,  // shown only with the coloured display on, never printed
    FILL_SCREEN_ONLY = 2,   // the whole figure is screen-only; fills like FILL_SOLID
};

// Text flags.
enum : int {
    TXT_CHAR_ALIGN = 0x7,    // 0 start, 1 centre, 2 end, 3 justified, 4 like 0
    TXT_LINE_ALIGN = 0x18,   // 0 top, 8 centre, 16 bottom, 24 spread
    TXT_PITCH_PLACE = 0x60,  // 0/0x20 top, 0x40 centre, 0x60 bottom of the pitch
    TXT_VERTICAL = 0x80,
    TXT_BOLD = 0x100,
    TXT_ITALIC = 0x200,
    TXT_UNDERLINE = 0x400,
    TXT_SPARE = 0x800,  // gathered and applied with 0x400; draws nothing
    TXT_REVERSE_LINES = 0x1000,
    TXT_NO_SHRINK = 0x2000,
};

// Option word of the command record.
enum : int {
    CMD_ARRAY_CONVERT = 0x3,  // 1 line breaks to blanks, 2 blanks to line breaks
    CMD_NO_NARROWING = 0x4,
};

// Flags of the picture placement record.
enum : int {
    GCX_FIT = 0x3,        // 0 keep aspect, 1 stretch, 2/3 natural size
    GCX_HORZ = 0xC,       // 0 centre, 4 left, 8 right
    GCX_VERT = 0x30,      // 0 centre, 0x10 top, 0x20 bottom
    GCX_PASTE2 = 0x1000,  // placeholder "BMP_PASTE2"
    GCX_VIEWER_FRAME = 0x2000,
    GCX_STAMP_FRAME = 0x4000,
    GCX_PLACEHOLDER = 0x8000,
};

// Full masks of GatherCommon.
inline constexpr int kLineAttrFullMask = 15;
inline constexpr int kFillAttrFullMask = 3;
inline constexpr int kTextAttrFullMask = 0x3FFFF;
inline constexpr int kCommandAttrFullMask = 0x1F;
inline constexpr int kPlacementAttrFullMask = 0xF007;

// Built-in defaults, as opposed to a copy of the current default.
enum class AttrInit { BuiltIn };

// ---- line -----------------------------------------------------------------
// Width 0 is no line, 1 the thinnest line (one device pixel), any other
// value page units. Style: low byte dash type (0 solid, 1-4 patterns, see
// dashes.h), high byte arrow type.
class GLIN_ATR {
public:
    qrx::ColorRef color = 0;
    int width = 1;
    int style = 0;
    qrx::ColorRef printColor = kNoPrintColor;
    int printWidth = kNoPrintWidth;

    // A copy of the current default when there is one, else built-in.
    GLIN_ATR();
    explicit GLIN_ATR(AttrInit) {}
    // Reads the stored form; the print fields are none.
    explicit GLIN_ATR(RecordReader& in);

    int DashType() const { return style & 0xFF; }
    int ArrowType() const { return (style >> 8) & 0xFF; }
    // The print width while printing when one is kept, else the width.
    int EffectiveWidth() const;

    size_t GetStoredSize() const { return 8; }
    int Write(RecordWriter& out) const;

    // Selects a pen of the effective width, the dash type as its style and
    // the colour: while printing the print colour when kept, else the
    // colour; on screen flag 1 the selected entry-item text colour, flag 2
    // the entry-item text colour, else the colour. Answers the pen it
    // replaced; the caller puts it back.
    qrx::Pen SelectPen(qrx::Dc& dc, int flags) const;
    // The outline of r with that pen and the dash pattern; nothing with
    // flags 0 and an effective width of 0. Leaves the pen as it found it.
    void DrawFrame(qrx::Dc& dc, const qrx::Rect& r, int flags) const;

    // mask < 0: acc := src and mask := full; otherwise clears the bits of
    // the fields in which src and acc differ.
    static void GatherCommon(const GLIN_ATR& src, GLIN_ATR& acc, int* mask);
    // Copies the masked fields; bit 1 (colour) also drops both print fields.
    static void ApplyMasked(GLIN_ATR& target, const GLIN_ATR& src, int mask);
};

// ---- fill -----------------------------------------------------------------
class GFAS_ATR {
public:
    qrx::ColorRef color = 0xFFFFFF;
    int kind = FILL_SOLID;
    qrx::ColorRef printColor = kNoPrintColor;
    int printKind = kNoPrintKind;

    GFAS_ATR();
    explicit GFAS_ATR(AttrInit) {}
    explicit GFAS_ATR(RecordReader& in);

    // The print kind while printing when one is kept, else the kind.
    int EffectiveKind() const;

    size_t GetStoredSize() const { return 6; }
    int Write(RecordWriter& out) const;

    // The brush of a closed outline: hollow for no fill and for kind 1 on
    // paper or with the coloured display off; else solid in the print
    // colour (printing, when kept), the selected face colour (selected) or
    // the colour. Answers the brush it replaced.
    qrx::Brush SelectBrush(qrx::Dc& dc, bool selected) const;
    // Fills a frame before a picture or text goes into it. With no fill a
    // state tint shows through (flags 8, 0x10, 4, 2 in that order; never on
    // paper); otherwise flag 1 fills with the selected face colour. Leaves
    // the device context's objects and mix mode as it found them.
    void FillFrame(qrx::Dc& dc, const qrx::Rect& r, unsigned flags) const;

    static void GatherCommon(const GFAS_ATR& src, GFAS_ATR& acc, int* mask);
    // Bit 1 (colour) also drops both print fields.
    static void ApplyMasked(GFAS_ATR& target, const GFAS_ATR& src, int mask);
};

// ---- text -----------------------------------------------------------------
// A negative line pitch or spacing -p means p per cent of the character
// height. An empty face name means "ＭＳ 明朝".
class GTXT_ATR {
public:
    qrx::ColorRef color = 0;
    int size = 200;
    int flags = 0x40;
    int linePitch = -125;
    int charSpacing = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;
    qrx::ColorRef printColor = kNoPrintColor;
    std::string faceName;

    // A copy of the current default (print colour none) or built-in.
    GTXT_ATR();
    explicit GTXT_ATR(AttrInit) {}
    // Reads the form of FigureStreamVersion.
    explicit GTXT_ATR(RecordReader& in);
    // Copies take every field but the print colour: a new copy has none,
    // an assigned one keeps its own.
    GTXT_ATR(const GTXT_ATR& other);
    GTXT_ATR& operator=(const GTXT_ATR& other);

    size_t GetStoredSize() const { return 25 + faceName.size(); }
    int Write(RecordWriter& out) const;

    // Text layout (defined with the text layout of figures). Flags: 1 drawn
    // selected, 2 an entry item, 4 never shrink.
    void DrawText(qrx::Dc& dc, int left, int top, int right, int bottom, const char* text, int flags) const;
    void DrawVerticalText(qrx::Dc& dc, int left, int top, int right, int bottom, const char* text, int flags) const;
    int MeasureLine(qrx::Dc& dc, int available, const char* text, int* position, int spacing, int* charCount,
                    int* spaceCount) const;

    static void GatherCommon(const GTXT_ATR& src, GTXT_ATR& acc, int* mask);
    // Bit 1 (colour) also drops the print colour.
    static void ApplyMasked(GTXT_ATR& target, const GTXT_ATR& src, int mask);
};

// ---- command --------------------------------------------------------------
class GCMD_ATR {
public:
    int option = 0;          // CMD_*
    std::string formatCode;  // handed to the field formatter; empty: none
    std::string prefix;      // put before the value
    std::string suffix;      // put after the value

    GCMD_ATR();
    explicit GCMD_ATR(AttrInit) {}
    explicit GCMD_ATR(RecordReader& in);

    size_t GetStoredSize() const { return 11 + formatCode.size() + prefix.size() + suffix.size(); }
    int Write(RecordWriter& out) const;

    static void GatherCommon(const GCMD_ATR& src, GCMD_ATR& acc, int* mask);
    static void ApplyMasked(GCMD_ATR& target, const GCMD_ATR& src, int mask);
};

// ---- picture placement ----------------------------------------------------
class GGCMD_ATR {
public:
    int flags = 0;  // GCX_*
    int leftMargin = 0;
    int rightMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;

    GGCMD_ATR();
    explicit GGCMD_ATR(AttrInit) {}
    explicit GGCMD_ATR(RecordReader& in);

    size_t GetStoredSize() const { return 10; }
    int Write(RecordWriter& out) const;

    static void GatherCommon(const GGCMD_ATR& src, GGCMD_ATR& acc, int* mask);
    // Bit 0x4000 (top margin): a top margin above 30000 is the setup
    // dialog's way of asking for a viewer frame: the flag is set and the
    // margin becomes 0; otherwise the flag is cleared.
    static void ApplyMasked(GGCMD_ATR& target, const GGCMD_ATR& src, int mask);
};

// ---- the document-wide current defaults -------------------------------------
// New figures copy these; the attribute commands edit them when nothing is
// selected. Each may be absent.
struct FigureAttrDefaults {
    std::unique_ptr<GLIN_ATR> line;
    std::unique_ptr<GFAS_ATR> fill;
    std::unique_ptr<GTXT_ATR> text;
    std::unique_ptr<GCMD_ATR> command;
    std::unique_ptr<GGCMD_ATR> placement;
};
FigureAttrDefaults& CurrentAttrDefaults();

// Creates the absent ones with the built-in values.
void CreateMissingAttrDefaults();
// Loads the line, fill and text defaults that exist from the viewer
// settings ("LineInfo", "FaceInfo", "TextInfo1".."TextInfo3" of "RvWin");
// missing keys give black lines of width 1 and no fill, and keep the text
// values that have no key.
void LoadAttrDefaultsFromSettings();
// Writes the line, fill and text defaults that exist back to the settings.
bool SaveAttrDefaultsToSettings();
// Frees all five.
void FreeAttrDefaults();
