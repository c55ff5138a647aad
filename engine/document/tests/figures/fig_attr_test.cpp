/*
 * Checks the line, fill, text, command and placement attribute records of figures: their stored
 * bytes, their default values, the masks that compare and copy single fields, and what they draw.
 * Storage tests compare records with hand-written hex and read them back through a RecordReader,
 * while drawing tests compare the text log of a recording device context. The default objects
 * behind CurrentAttrDefaults and the global FigureStreamVersion are shared between tests, so the
 * fixtures free or restore them around each one. The last group uses a fixture with its own
 * folders, because there the defaults travel through an INI file. CreateMissingAttrDefaults has to
 * run before defaults are changed or loaded, since loading fills only objects that already exist.
 */
#include "engine/document/figures/fig_attr.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/items/record_io.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

using figtest::Bytes;
using figtest::DrawEnv;
using figtest::Hex;

// Returns the bytes a record writes, expecting a zero result from Write and a writer still in
// order. The checks are EXPECTs, so a failed write is reported here and the caller still goes on
// with whatever bytes were produced.
template <class R>
std::string Stored(const R& r) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(r.Write(w), 0);
    EXPECT_TRUE(w.ok());
    return out;
}

// Writes, compares with the hand-made bytes, reads back and writes again.
template <class R>
void CheckStored(const R& r, const char* hex, const char* what) {
    std::string bytes = Stored(r);
    EXPECT_EQ(Hex(bytes), hex) << what;
    // The size a record announces must equal the bytes it really writes, terminators and length
    // words included.
    EXPECT_EQ(r.GetStoredSize(), bytes.size()) << what;
    RecordReader in(bytes);
    // Reading must consume exactly what was written. A leftover byte would mean that reader and
    // writer disagree on the layout, and a following record would then start at the wrong place.
    R back(in);
    EXPECT_TRUE(in.ok()) << what;
    EXPECT_EQ(in.Remaining(), 0u) << what;
    // Comparing bytes instead of fields also covers values that change sign on reading. Placement
    // flags 0x8015 come back as -32747, for instance, yet are stored as 15 80 again.
    EXPECT_EQ(Hex(Stored(back)), hex) << what;
}

// Clean current defaults around each test.
class AttrTest : public ::testing::Test {
protected:
    // Default constructors copy the current defaults when these exist, so leftovers from another
    // test would change the starting values here.
    void SetUp() override { FreeAttrDefaults(); }
    void TearDown() override {
        FreeAttrDefaults();
        // The version-1 test lowers this global and does not put it back itself. Without this line
        // later tests would read text records in the old layout.
        FigureStreamVersion = kFigureStreamVersionCurrent;
    }
};

// Numbers are stored low byte first: a four-byte colour, then 16-bit fields. For the line,
// 0x112233 gives 33 22 11 00, width 20 gives 14 00 and style 0x0301 gives 01 03.
TEST_F(AttrTest, StoredFormsByHand) {
    GLIN_ATR line(AttrInit::BuiltIn);
    line.color = 0x112233;
    line.width = 20;
    line.style = 0x0301;
    CheckStored(line, "33 22 11 00 14 00 01 03", "line");

    GFAS_ATR fill(AttrInit::BuiltIn);
    fill.color = 0xFFFFFF;
    // FILL_NONE is -1, which is why the kind is stored as FF FF.
    fill.kind = FILL_NONE;
    CheckStored(fill, "FF FF FF 00 FF FF", "fill");

    GTXT_ATR text(AttrInit::BuiltIn);
    text.color = 0x0000FF;
    text.size = 200;
    text.flags = 0x8149;
    text.linePitch = -125;
    text.charSpacing = -10;
    text.leftMargin = 1;
    text.rightMargin = 2;
    text.topMargin = 3;
    text.bottomMargin = 4;
    // A text is stored as a 16-bit length that counts the closing zero byte, then its bytes: "AB"
    // becomes 03 00 41 42 00. The last 00 00 of the record is the count of extra values, zero
    // here.
    text.faceName = "AB";
    CheckStored(text, "FF 00 00 00 C8 00 49 81 83 FF F6 FF 01 00 02 00 03 00 04 00 03 00 41 42 00 00 00", "text");

    // An empty face name still takes three bytes, length 1 and the zero byte. The record is
    // therefore 25 bytes long, against 27 with "AB".
    GTXT_ATR plain(AttrInit::BuiltIn);
    CheckStored(plain, "00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00",
                "text, empty face");

    GCMD_ATR command(AttrInit::BuiltIn);
    command.option = 5;
    command.formatCode = "1";
    // The length counts bytes, not characters: this one character is 89 7E in Shift-JIS, so with
    // the zero byte its length is 3. The empty prefix is stored between format code and suffix as
    // 01 00 00.
    command.suffix = qrx::SJ("円");
    CheckStored(command, "05 00 02 00 31 00 01 00 00 03 00 89 7E 00", "command");

    GGCMD_ATR placement(AttrInit::BuiltIn);
    placement.flags = 0x8015;
    placement.leftMargin = 10;
    placement.rightMargin = -10;
    placement.topMargin = 300;
    placement.bottomMargin = 0;
    CheckStored(placement, "15 80 0A 00 F6 FF 2C 01 00 00", "placement");
}

// Stored 16-bit values are widened to int on reading, so the sign has to survive: 38 FF is 0xFF38
// and must become -200, not 65336.
TEST_F(AttrTest, SixteenBitFieldsExtendBySign) {
    const std::string tbytes = Bytes("00 00 00 00 38 FF 00 80 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00");
    RecordReader tin(tbytes);
    GTXT_ATR text(tin);
    EXPECT_EQ(text.size, -200);
    EXPECT_EQ(text.flags, 0x8000);  // flags alone are taken unsigned
    const std::string pbytes = Bytes("00 80 FF FF 00 00 00 00 00 00");
    RecordReader pin(pbytes);
    GGCMD_ATR placement(pin);
    // Placement flags do extend by sign, unlike the text flags above: the same bytes 00 80 give
    // -32768 here and 0x8000 there. Code testing the top bit must allow for both forms.
    EXPECT_EQ(placement.flags, -32768);
    EXPECT_EQ(placement.leftMargin, -1);
    // Widths past the 16-bit range are stored at its end, not cut.
    GLIN_ATR wide(AttrInit::BuiltIn);
    // 40000 is stored as 32767 (FF 7F). Keeping just the low 16 bits would store 0x9C40, which
    // reads back as -25536.
    wide.width = 40000;
    EXPECT_EQ(Hex(Stored(wide)), "00 00 00 00 FF 7F 00 00");
}

TEST_F(AttrTest, TextRecordOfVersionOneHasNoTopAndBottom) {
    const std::string v1 = Bytes("FF 00 00 00 C8 00 49 01 83 FF 00 00 05 00 06 00 03 00 'AB' 00 00 00 'x'");
    // The layout is picked from this global while the record is being read, so it must be set
    // before the constructor runs.
    FigureStreamVersion = 1;
    RecordReader in(v1);
    GTXT_ATR text(in);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.Position(), v1.size() - 1);  // 4 bytes less than the current form
    EXPECT_EQ(text.leftMargin, 5);
    EXPECT_EQ(text.rightMargin, 6);
    EXPECT_EQ(text.topMargin, 0);
    EXPECT_EQ(text.bottomMargin, 0);
    EXPECT_EQ(text.faceName, "AB");
    EXPECT_EQ(text.printColor, kNoPrintColor);
    // Written back in the current form.
    EXPECT_EQ(Stored(text).size(), v1.size() - 1 + 4);
}

// After the face name comes a signed 16-bit count and then that many 16-bit values, which reading
// skips. A count of 2 skips four bytes and leaves 'z'. A count of 3 needs six bytes where four are
// left, so the reader fails and reports nothing remaining.
TEST_F(AttrTest, TextRecordDropsTheExtraValues) {
    const struct {
        const char* tail;  // after the face name
        bool ok;
        size_t left;  // bytes not consumed
    } cases[] = {
        {"02 00 11 11 22 22 'z'", true, 1},
        {"FE FF 'z'", true, 1},           // a negative count drops nothing
        {"FF 7F 11 11", false, 0},        // more than the record holds: damaged
        {"03 00 11 11 22 22", false, 0},  // short
    };
    for (const auto& c : cases) {
        std::string bytes =
            Bytes("00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 ") + Bytes(c.tail);
        RecordReader in(bytes);
        GTXT_ATR text(in);
        EXPECT_EQ(in.ok(), c.ok) << c.tail;
        EXPECT_EQ(in.Remaining(), c.left) << c.tail;
    }
}

// Each row holds the option word, then format code, prefix and suffix with their lengths. In the
// second row the length is 4, so reading goes on behind 'B' 00 although the text is just "A";
// stopping at the first zero byte would take 'B' 00 as the length of the prefix.
TEST_F(AttrTest, DamagedStringLengths) {
    const struct {
        const char* bytes;
        bool ok;
        const char* format;
        const char* prefix;
    } cases[] = {
        // Length 0 is read as an empty text and the record goes on.
        {"00 00 00 00 02 00 'P' 00 01 00 00", true, "", "P"},
        // The text ends at its first zero byte within its length.
        {"00 00 04 00 'A' 00 'B' 00 01 00 00 01 00 00", true, "A", ""},
        // A length past the end of the bytes: short, nothing over-read.
        {"00 00 10 00 'ABC'", false, "", ""},
        // A length above 32767: damaged.
        {"00 00 00 90 'ABC'", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string bytes = Bytes(c.bytes);
        // In the failing rows both texts stay empty. The last length there is 0x9000, or 36864,
        // which is over the limit of 32767.
        RecordReader in(bytes);
        GCMD_ATR command(in);
        EXPECT_EQ(in.ok(), c.ok) << c.bytes;
        EXPECT_EQ(command.formatCode, c.format) << c.bytes;
        EXPECT_EQ(command.prefix, c.prefix) << c.bytes;
    }
}

TEST_F(AttrTest, BuiltInAndCurrentDefaults) {
    // No current defaults exist yet, so the plain constructors fall back to the built-in values.
    GLIN_ATR line;
    EXPECT_EQ(line.color, 0u);
    EXPECT_EQ(line.width, 1);
    EXPECT_EQ(line.style, 0);
    EXPECT_EQ(line.printColor, kNoPrintColor);
    EXPECT_EQ(line.printWidth, -1);
    GFAS_ATR fill;
    EXPECT_EQ(fill.color, 0xFFFFFFu);
    EXPECT_EQ(fill.kind, 0);
    EXPECT_EQ(fill.printKind, -2);
    GTXT_ATR text;
    EXPECT_EQ(text.size, 200);
    EXPECT_EQ(text.flags, 0x40);
    EXPECT_EQ(text.linePitch, -125);
    EXPECT_EQ(text.faceName, "");
    GCMD_ATR command;
    EXPECT_EQ(command.option, 0);
    GGCMD_ATR placement;
    EXPECT_EQ(placement.flags, 0);

    // The default objects are null until this call, so the assignments below depend on it.
    CreateMissingAttrDefaults();
    FigureAttrDefaults& d = CurrentAttrDefaults();
    d.line->color = 0x123456;
    d.line->printWidth = 7;
    d.fill->kind = FILL_NONE;
    d.text->size = 300;
    d.text->printColor = 0x00FF00;
    d.command->prefix = "P";
    d.placement->flags = GCX_STAMP_FRAME;
    EXPECT_EQ(GLIN_ATR().color, 0x123456u);
    EXPECT_EQ(GLIN_ATR().printWidth, 7);  // the line copy takes every field
    EXPECT_EQ(GFAS_ATR().kind, FILL_NONE);
    EXPECT_EQ(GTXT_ATR().size, 300);
    // The text record is the exception: its print colour is not taken over from the default,
    // though the size set beside it is.
    EXPECT_EQ(GTXT_ATR().printColor, kNoPrintColor);
    EXPECT_EQ(GCMD_ATR().prefix, "P");
    EXPECT_EQ(GGCMD_ATR().flags, GCX_STAMP_FRAME);
    // Asking for the built-in values bypasses the current defaults even while they exist.
    EXPECT_EQ(GLIN_ATR(AttrInit::BuiltIn).color, 0u);
}

// The two ways of copying treat the print colour differently. Copy construction resets it to
// kNoPrintColor, while assignment leaves the value the target already had, here 0x222222.
TEST_F(AttrTest, TextCopiesLeaveThePrintColour) {
    GTXT_ATR a(AttrInit::BuiltIn);
    a.size = 321;
    a.faceName = "F";
    a.printColor = 0x111111;
    GTXT_ATR copy(a);
    EXPECT_EQ(copy.size, 321);
    EXPECT_EQ(copy.faceName, "F");
    EXPECT_EQ(copy.printColor, kNoPrintColor);
    GTXT_ATR target(AttrInit::BuiltIn);
    target.printColor = 0x222222;
    target = a;
    EXPECT_EQ(target.size, 321);
    EXPECT_EQ(target.printColor, 0x222222u);
}

TEST_F(AttrTest, GatherLineMasks) {
    GLIN_ATR a(AttrInit::BuiltIn), b(AttrInit::BuiltIn), acc(AttrInit::BuiltIn);
    a.color = 1;
    a.width = 20;
    a.style = 0x0201;
    // A mask of -1 marks the first record of a gathering: the accumulator takes its values and the
    // mask becomes full. Later records only clear the bits of fields in which they differ from the
    // accumulator.
    int mask = -1;
    GLIN_ATR::GatherCommon(a, acc, &mask);
    EXPECT_EQ(mask, kLineAttrFullMask);
    EXPECT_EQ(acc.width, 20);
    // The bits are 1 for colour, 2 for width, 4 for the low byte of the style and 8 for its high
    // byte. Against style 0x0201, 0x0202 clears bit 4 (15 becomes 11) and 0x0301 clears bit 8 (15
    // becomes 7). The print colour is not compared.
    const struct {
        void (*change)(GLIN_ATR&);
        int mask;
    } cases[] = {
        {[](GLIN_ATR& r) { r.color = 2; }, 14},      {[](GLIN_ATR& r) { r.width = 3; }, 13},
        {[](GLIN_ATR& r) { r.style = 0x0202; }, 11}, {[](GLIN_ATR& r) { r.style = 0x0301; }, 7},
        {[](GLIN_ATR& r) { r.printColor = 9; }, 15},
    };
    for (const auto& c : cases) {
        b = a;
        c.change(b);
        // Starting from the full mask makes the call compare instead of starting over. The
        // accumulator keeps the values of the first record throughout, so the cases do not affect
        // one another.
        int m = kLineAttrFullMask;
        GLIN_ATR::GatherCommon(b, acc, &m);
        EXPECT_EQ(m, c.mask);
    }
}

// The style bytes are copied separately: from 0x0504 onto 0x0201, mask 4 gives 0x0204 and mask 8
// gives 0x0501. Taking the colour also clears both print overrides, whereas taking just the width
// leaves the print width at 9.
TEST_F(AttrTest, ApplyLineByMask) {
    GLIN_ATR src(AttrInit::BuiltIn);
    src.color = 0xABCDEF;
    src.width = 30;
    src.style = 0x0504;
    const struct {
        int mask;
        qrx::ColorRef color;
        int width, style;
        bool printCleared;
    } cases[] = {
        {1, 0xABCDEF, 7, 0x0201, true}, {2, 0x1, 30, 0x0201, false},      {4, 0x1, 7, 0x0204, false},
        {8, 0x1, 7, 0x0501, false},     {15, 0xABCDEF, 30, 0x0504, true}, {0, 0x1, 7, 0x0201, false},
    };
    for (const auto& c : cases) {
        GLIN_ATR t(AttrInit::BuiltIn);
        t.color = 1;
        t.width = 7;
        t.style = 0x0201;
        t.printColor = 0x55;
        t.printWidth = 9;
        GLIN_ATR::ApplyMasked(t, src, c.mask);
        EXPECT_EQ(t.color, c.color) << c.mask;
        EXPECT_EQ(t.width, c.width) << c.mask;
        EXPECT_EQ(t.style, c.style) << c.mask;
        EXPECT_EQ(t.printColor, c.printCleared ? kNoPrintColor : 0x55u) << c.mask;
        EXPECT_EQ(t.printWidth, c.printCleared ? -1 : 9) << c.mask;
    }
}

TEST_F(AttrTest, FillGatherAndApply) {
    GFAS_ATR a(AttrInit::BuiltIn), acc(AttrInit::BuiltIn);
    int mask = -1;
    GFAS_ATR::GatherCommon(a, acc, &mask);
    EXPECT_EQ(mask, 3);
    GFAS_ATR b = a;
    b.kind = FILL_NONE;
    GFAS_ATR::GatherCommon(b, acc, &mask);
    // The kinds differ, so bit 2 leaves the full mask 3 and the colour bit 1 remains.
    EXPECT_EQ(mask, 1);
    GFAS_ATR t(AttrInit::BuiltIn);
    t.printColor = 5;
    t.printKind = 1;
    // Applying the kind alone keeps the print kind. Applying the colour, as done further down,
    // resets print colour and print kind together.
    GFAS_ATR::ApplyMasked(t, b, 2);
    EXPECT_EQ(t.kind, FILL_NONE);
    EXPECT_EQ(t.printKind, 1);
    b.color = 0x0A0B0C;
    GFAS_ATR::ApplyMasked(t, b, 1);
    EXPECT_EQ(t.color, 0x0A0B0Cu);
    EXPECT_EQ(t.printColor, kNoPrintColor);
    EXPECT_EQ(t.printKind, kNoPrintKind);
}

// Each bit is applied alone, and the remaining fields must keep their values. The eight flag
// groups together make up 0x3FFF without overlap, so a flag moved to another group shows up in two
// rows.
TEST_F(AttrTest, TextMaskBitsEachTakeTheirField) {
    GTXT_ATR src(AttrInit::BuiltIn);
    src.color = 0xFF;
    src.size = 400;
    src.flags = 0x3FFF;
    src.linePitch = 300;
    src.charSpacing = 20;
    src.faceName = "G";
    src.leftMargin = 1;
    src.rightMargin = 2;
    src.topMargin = 3;
    src.bottomMargin = 4;
    const struct {
        int bit;
        int flags;  // flags of a zero-flag target afterwards
        const char* field;
    } cases[] = {
        {0x1, 0, "color"},         {0x2, 0, "size"},
        {0x4, 0x300, ""},          {0x8, 0xC00, ""},
        {0x10, 0x80, ""},          {0x20, 0x7, ""},
        {0x40, 0x18, ""},          {0x80, 0x60, ""},
        {0x100, 0, "linePitch"},   {0x200, 0, "charSpacing"},
        {0x400, 0, "faceName"},    {0x800, 0, ""},
        {0x1000, 0, "leftMargin"}, {0x2000, 0, "rightMargin"},
        {0x4000, 0, "topMargin"},  {0x8000, 0, "bottomMargin"},
        {0x10000, 0x1000, ""},     {0x20000, 0x2000, ""},
    };
    for (const auto& c : cases) {
        GTXT_ATR t(AttrInit::BuiltIn);
        // The built-in flags are 0x40, which would otherwise appear in the result of each row.
        t.flags = 0;
        GTXT_ATR before = t;
        GTXT_ATR::ApplyMasked(t, src, c.bit);
        std::string f = c.field;
        EXPECT_EQ(t.flags, c.flags) << c.bit;
        EXPECT_EQ(t.color, f == "color" ? src.color : before.color) << c.bit;
        EXPECT_EQ(t.size, f == "size" ? src.size : before.size) << c.bit;
        EXPECT_EQ(t.linePitch, f == "linePitch" ? src.linePitch : before.linePitch) << c.bit;
        EXPECT_EQ(t.charSpacing, f == "charSpacing" ? src.charSpacing : before.charSpacing) << c.bit;
        EXPECT_EQ(t.faceName, f == "faceName" ? src.faceName : before.faceName) << c.bit;
        EXPECT_EQ(t.leftMargin, f == "leftMargin" ? 1 : 0) << c.bit;
        EXPECT_EQ(t.rightMargin, f == "rightMargin" ? 2 : 0) << c.bit;
        EXPECT_EQ(t.topMargin, f == "topMargin" ? 3 : 0) << c.bit;
        EXPECT_EQ(t.bottomMargin, f == "bottomMargin" ? 4 : 0) << c.bit;

        // Gathering: a record differing only in that field clears that bit.
        if (c.bit == 0x800) continue;
        GTXT_ATR acc(AttrInit::BuiltIn);
        // Matches the target as it was before the bit was applied, so the two differ in that one
        // field only.
        acc.flags = 0;
        int mask = kTextAttrFullMask;
        GTXT_ATR::GatherCommon(t, acc, &mask);
        EXPECT_EQ(mask, kTextAttrFullMask & ~c.bit) << c.bit;
    }
}

TEST_F(AttrTest, CommandGatherAndApply) {
    GCMD_ATR a(AttrInit::BuiltIn), acc(AttrInit::BuiltIn);
    a.option = 6;
    a.formatCode = "31";
    int mask = -1;
    GCMD_ATR::GatherCommon(a, acc, &mask);
    EXPECT_EQ(mask, 0x1F);
    GCMD_ATR b = a;
    // Option 6 is 4+2, so changing it to 2 drops the 4, which mask bit 0x10 stands for. The suffix
    // set next accounts for 0x8.
    b.option = 2;  // bit 2 differs
    b.suffix = "S";
    GCMD_ATR::GatherCommon(b, acc, &mask);
    EXPECT_EQ(mask, 0x1F & ~0x10 & ~0x8);
    GCMD_ATR t(AttrInit::BuiltIn);
    t.option = 4;
    // Bit 0x1 brings over the 2 from the source option, while the target keeps its own 4 because
    // 0x10 is not in the mask: 4 and 2 give 6. The source format code "31" stays behind, as its
    // bit is not given either.
    GCMD_ATR::ApplyMasked(t, b, 0x1 | 0x8);
    EXPECT_EQ(t.option, 6);
    EXPECT_EQ(t.suffix, "S");
    EXPECT_EQ(t.formatCode, "");
}

// A top margin above 30000 is not a distance but a request: applying it sets GCX_VIEWER_FRAME and
// stores 0. From 30000 down the margin is stored as it is and the flag is cleared. The last row
// shows that without mask bit 0x4000 neither the flag nor the margin of 77 is touched.
TEST_F(AttrTest, PlacementTopMarginAsksForTheViewerFrame) {
    const struct {
        int mask, top, flagsBefore;
        int flags, topAfter;
    } cases[] = {
        {0x4000, 30001, 0, GCX_VIEWER_FRAME, 0},
        {0x4000, 30000, GCX_VIEWER_FRAME, 0, 30000},
        {0xF007, 30001, 0, GCX_VIEWER_FRAME | 0x15, 0},  // with the full mask too
        {0x1000, 30001, GCX_VIEWER_FRAME, GCX_VIEWER_FRAME, 77},
    };
    for (const auto& c : cases) {
        GGCMD_ATR src(AttrInit::BuiltIn);
        src.flags = 0x15;
        src.topMargin = c.top;
        GGCMD_ATR t(AttrInit::BuiltIn);
        t.flags = c.flagsBefore;
        t.topMargin = 77;
        GGCMD_ATR::ApplyMasked(t, src, c.mask);
        EXPECT_EQ(t.flags, c.flags) << c.mask << "/" << c.top;
        EXPECT_EQ(t.topMargin, c.topAfter) << c.mask << "/" << c.top;
    }
    GGCMD_ATR acc(AttrInit::BuiltIn), x(AttrInit::BuiltIn);
    int mask = -1;
    GGCMD_ATR::GatherCommon(x, acc, &mask);
    // The changed flag clears mask bit 0x4 and the changed right margin clears 0x2000.
    x.flags = 0x20;
    x.rightMargin = 5;
    GGCMD_ATR::GatherCommon(x, acc, &mask);
    EXPECT_EQ(mask, 0xF007 & ~0x4 & ~0x2000);
}

// ---- drawing --------------------------------------------------------------

TEST_F(AttrTest, PenByPrintingAndFlags) {
    DrawEnv env;
    GLIN_ATR line(AttrInit::BuiltIn);
    line.color = 0x010203;
    line.width = 20;
    line.style = 0x0302;
    const struct {
        bool printing;
        int flags;
        qrx::ColorRef printColor;
        int printWidth;
        const char* pen;
    } cases[] = {
        {false, 0, kNoPrintColor, -1, "SelectPen 2,20,0x010203"},
        {false, 1, kNoPrintColor, -1, "SelectPen 2,20,0xCC0000"},
        {false, 2, kNoPrintColor, -1, "SelectPen 2,20,0x0000AA"},
        {false, 3, kNoPrintColor, -1, "SelectPen 2,20,0xCC0000"},
        {false, 0, 0x999999, 40, "SelectPen 2,20,0x010203"},
        {true, 1, kNoPrintColor, -1, "SelectPen 2,20,0x010203"},
        {true, 2, 0x999999, 40, "SelectPen 2,40,0x999999"},
    };
    for (const auto& c : cases) {
        env.Printing(c.printing);
        line.printColor = c.printColor;
        line.printWidth = c.printWidth;
        qrx::RecordingDc dc;
        line.SelectPen(dc, c.flags);
        EXPECT_EQ(dc.Text(), std::string(c.pen) + "\n");
    }
    env.Printing(false);
    line.style = 7;  // no device style of its own
    qrx::RecordingDc dc;
    line.SelectPen(dc, 0);
    // A style number the device does not know falls back to a solid pen.
    EXPECT_EQ(dc.GetPen().style, qrx::PS_SOLID);
}

TEST_F(AttrTest, FrameOutlinePutsThePenBack) {
    DrawEnv env;
    GLIN_ATR line(AttrInit::BuiltIn);
    line.width = 0;
    qrx::RecordingDc dc;
    line.DrawFrame(dc, qrx::Rect{0, 0, 100, 50}, 0);
    // With width 0 and no flags the device is not touched at all, not even by choosing a pen.
    EXPECT_TRUE(dc.Lines().empty());
    line.DrawFrame(dc, qrx::Rect{0, 0, 100, 50}, 1);  // selected: the pen is chosen, width 0 draws nothing
    EXPECT_EQ(dc.Text(), "SelectPen 0,0,0xCC0000\nSelectPen 0,0,0x000000\n");
    dc.Clear();
    line.width = 40;
    line.color = 0x0000FF;
    line.DrawFrame(dc, qrx::Rect{0, 0, 100, 50}, 0);
    // The outline is one polyline of five points that returns to its start, and the pen that was
    // current before is selected again afterwards.
    EXPECT_EQ(dc.Text(),
              "SelectPen 0,40,0x0000FF\n"
              "Polyline 0,0 100,0 100,50 0,50 0,0\n"
              "SelectPen 0,0,0x000000\n");
}

// On screen the record's own kind and colour count, with a fixed colour when selected. When
// printing, print colour and print kind replace them if set and the selection is ignored.
// FILL_SCREEN_COLOR needs a coloured display and no printing, otherwise the brush is hollow.
TEST_F(AttrTest, BrushByKindDisplayAndPrinting) {
    DrawEnv env;
    const struct {
        int kind;
        bool colored, printing, selected;
        qrx::ColorRef printColor;
        int printKind;
        const char* brush;
    } cases[] = {
        {FILL_NONE, true, false, false, kNoPrintColor, -2, "hollow"},
        {FILL_SOLID, false, false, false, kNoPrintColor, -2, "solid,0x102030"},
        {FILL_SOLID, false, false, true, kNoPrintColor, -2, "solid,0xDD00DD"},
        {FILL_SCREEN_COLOR, true, false, false, kNoPrintColor, -2, "solid,0x102030"},
        {FILL_SCREEN_COLOR, false, false, false, kNoPrintColor, -2, "hollow"},
        {FILL_SCREEN_COLOR, true, true, false, kNoPrintColor, -2, "hollow"},
        {FILL_SCREEN_ONLY, false, false, false, kNoPrintColor, -2, "solid,0x102030"},
        {FILL_SOLID, false, true, true, 0x445566, -2, "solid,0x445566"},
        {FILL_SOLID, false, true, false, kNoPrintColor, FILL_NONE, "hollow"},
        {FILL_NONE, false, true, false, kNoPrintColor, FILL_SOLID, "solid,0x102030"},
        {FILL_NONE, false, false, false, kNoPrintColor, FILL_SOLID, "hollow"},  // print kind only on paper
    };
    for (const auto& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        GFAS_ATR fill(AttrInit::BuiltIn);
        fill.color = 0x102030;
        fill.kind = c.kind;
        fill.printColor = c.printColor;
        fill.printKind = c.printKind;
        qrx::RecordingDc dc;
        fill.SelectBrush(dc, c.selected);
        EXPECT_EQ(dc.Text(), std::string("SelectBrush ") + c.brush + "\n") << c.kind << c.colored << c.printing;
    }
}

TEST_F(AttrTest, FrameFillsAndStateTints) {
    DrawEnv env;
    // Mix mode 9 is R2_MASKPEN, which combines the colour with what is already there by a bitwise
    // AND. Form content therefore stays visible through the tint, and the white pen leaves no
    // border. Mode 13, R2_COPYPEN, is the normal mode; it is restored along with the old pen and
    // brush.
    const char* tint =
        "SelectPen 0,1,0xFFFFFF\nSelectBrush solid,%s\nSetROP2 9\nRectangle 0,0,10,10\n"
        "SetROP2 13\nSelectPen 0,0,0x000000\nSelectBrush solid,0xFFFFFF\n";
    auto tinted = [&](const char* c) {
        char buf[256];
        std::snprintf(buf, sizeof buf, tint, c);
        return std::string(buf);
    };
    // Tints apply to unfilled frames on screen. States 8 and 0x10 win over 2, and 4 wins over 2 as
    // well, so the order of the checks matters. Flag 1 fills a frame of another kind in the
    // selection colour, even FILL_SCREEN_COLOR while printing without a coloured display, but
    // leaves a FILL_NONE frame empty.
    const struct {
        int kind;
        unsigned flags;
        bool colored, printing;
        std::string drawn;
    } cases[] = {
        {FILL_NONE, 8 | 2, false, false, tinted("0xFFFF80")},
        {FILL_NONE, 0x10 | 4 | 2, false, false, tinted("0x80FF80")},
        {FILL_NONE, 4 | 2, false, false, tinted("0xE8E8E8")},
        {FILL_NONE, 2, false, false, tinted("0x00BB00")},
        {FILL_NONE, 1, false, false, ""},
        {FILL_NONE, 8, false, true, ""},
        {FILL_SOLID, 0, false, false, "FillRect 0,0,10,10 solid,0x102030\n"},
        {FILL_SOLID, 1, false, false, "FillRect 0,0,10,10 solid,0xDD00DD\n"},
        {FILL_SOLID, 0, false, true, "FillRect 0,0,10,10 solid,0x102030\n"},
        {FILL_SCREEN_COLOR, 0, true, false, "FillRect 0,0,10,10 solid,0x102030\n"},
        {FILL_SCREEN_COLOR, 0, false, false, ""},
        {FILL_SCREEN_COLOR, 0, true, true, ""},
        {FILL_SCREEN_COLOR, 1, false, true, "FillRect 0,0,10,10 solid,0xDD00DD\n"},
        {FILL_SCREEN_ONLY, 0, false, false, "FillRect 0,0,10,10 solid,0x102030\n"},
    };
    for (const auto& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        GFAS_ATR fill(AttrInit::BuiltIn);
        fill.color = 0x102030;
        fill.kind = c.kind;
        fill.printColor = 0x777777;  // never used by frame filling
        qrx::RecordingDc dc;
        fill.FillFrame(dc, qrx::Rect{0, 0, 10, 10}, c.flags);
        EXPECT_EQ(dc.Text(), c.drawn) << c.kind << "/" << c.flags;
    }
    // A device without mix modes would hide the form under the tint.
    env.Printing(false);
    GFAS_ATR none(AttrInit::BuiltIn);
    none.kind = FILL_NONE;
    qrx::RecordingDc pdf;
    pdf.SetCapabilities(false, true);
    // State 8 gives a tint on an ordinary screen device. Here nothing may be recorded, not even a
    // change of pen or brush.
    none.FillFrame(pdf, qrx::Rect{0, 0, 10, 10}, 8);
    EXPECT_TRUE(pdf.Lines().empty());
}

// ---- settings ---------------------------------------------------------------

class AttrSettingsTest : public qrx::testing::QrxTest {
protected:
    // The base set-up comes first, and a fatal failure in it ends this function before the folders
    // are made. The settings file is later found under C:\JOV.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetUiSettingsForTest();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\WINDOWS");
        FreeAttrDefaults();
    }
    void TearDown() override {
        FreeAttrDefaults();
        ResetUiSettingsForTest();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
};

// With no settings file the fill default ends up as colour 0 and FILL_NONE, unlike the built-in
// record, which has colour 0xFFFFFF and kind 0. The text default equals its built-in form.
TEST_F(AttrSettingsTest, FreshInstallationStartsWithThinBlackLinesAndNoFill) {
    CreateMissingAttrDefaults();
    LoadAttrDefaultsFromSettings();
    const FigureAttrDefaults& d = CurrentAttrDefaults();
    EXPECT_EQ(Hex(Stored(*d.line)), "00 00 00 00 01 00 00 00");
    EXPECT_EQ(d.fill->color, 0u);
    EXPECT_EQ(d.fill->kind, FILL_NONE);
    EXPECT_EQ(Hex(Stored(*d.text)), Hex(Stored(GTXT_ATR(AttrInit::BuiltIn))));
    ASSERT_TRUE(d.command && d.placement);
}

TEST_F(AttrSettingsTest, DefaultsRoundTripThroughTheSettingsFile) {
    CreateMissingAttrDefaults();
    FigureAttrDefaults& d = CurrentAttrDefaults();
    d.line->color = 0x0000FF;
    d.line->width = 15;
    d.line->style = 0x0302;
    d.fill->color = 0xC0C0C0;
    d.fill->kind = FILL_SCREEN_COLOR;
    d.text->color = 0x00FF00;
    d.text->size = 240;
    d.text->flags = 0x149;
    d.text->linePitch = 300;
    d.text->charSpacing = -5;
    d.text->leftMargin = 1;
    d.text->rightMargin = 2;
    d.text->topMargin = 3;
    d.text->bottomMargin = 4;
    d.text->faceName = qrx::SJ("ＭＳ ゴシック");
    // The bytes are captured now because FreeAttrDefaults below destroys these objects.
    const std::string line = Stored(*d.line), fill = Stored(*d.fill), text = Stored(*d.text);
    ASSERT_TRUE(SaveAttrDefaultsToSettings());
    std::string ini = ReadFile("C:\\JOV\\QRXWEB.INI");
    // Values are written in decimal: 0x0000FF is 255 and style 0x0302 is 770. Likewise, fill
    // colour 0xC0C0C0 appears as 12632256 and text flags 0x149 as 329.
    EXPECT_NE(ini.find("LineInfo=255,15,770"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FaceInfo=12632256,1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TextInfo1=65280,240,329,300,-5"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TextInfo2=1,2,3,4"), std::string::npos) << ini;

    // Replacing the changed objects with new ones makes sure that matching bytes come from the
    // file and not from memory. The reference d stays usable, since only the objects held inside
    // it are exchanged.
    FreeAttrDefaults();
    CreateMissingAttrDefaults();
    LoadAttrDefaultsFromSettings();
    EXPECT_EQ(Hex(Stored(*d.line)), Hex(line));
    EXPECT_EQ(Hex(Stored(*d.fill)), Hex(fill));
    EXPECT_EQ(Hex(Stored(*d.text)), Hex(text));
}

TEST_F(AttrSettingsTest, MissingTextKeysKeepTheRest) {
    // Only the first text key is present. Its five numbers are colour, size, flags, line pitch and
    // character spacing; margins and face name are not part of it and must keep the values set
    // below.
    WriteFile("C:\\JOV\\QRXWEB.INI", "[RvWin]\r\nTextInfo1=255,100,1,-150,0\r\n");
    CreateMissingAttrDefaults();
    GTXT_ATR& t = *CurrentAttrDefaults().text;
    t.leftMargin = 9;
    t.faceName = "keep";
    LoadAttrDefaultsFromSettings();
    EXPECT_EQ(t.color, 255u);
    EXPECT_EQ(t.size, 100);
    EXPECT_EQ(t.flags, 1);
    EXPECT_EQ(t.linePitch, -150);
    EXPECT_EQ(t.leftMargin, 9);
    EXPECT_EQ(t.faceName, "keep");
}

TEST_F(AttrSettingsTest, OnlyExistingDefaultsAreLoadedAndSaved) {
    // Creates the line default alone, without CreateMissingAttrDefaults, so the others stay null.
    // Saving must then write no keys for them, and loading must not create them.
    CurrentAttrDefaults().line = std::make_unique<GLIN_ATR>(AttrInit::BuiltIn);
    CurrentAttrDefaults().line->width = 33;
    ASSERT_TRUE(SaveAttrDefaultsToSettings());
    std::string ini = ReadFile("C:\\JOV\\QRXWEB.INI");
    EXPECT_NE(ini.find("LineInfo=0,33,0"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("FaceInfo"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("TextInfo"), std::string::npos) << ini;
    LoadAttrDefaultsFromSettings();
    EXPECT_FALSE(CurrentAttrDefaults().fill);
    FreeAttrDefaults();
    EXPECT_FALSE(CurrentAttrDefaults().line);
}

}  // namespace
