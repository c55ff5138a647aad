/*
 * Exercises the behaviour that figure kinds share through GGG_DATA: the record head, copying,
 * defaults, bounds tests, selection and the choice of draw pass. TestFigure is a minimal subclass
 * that feeds a box to the bounds and notes which pass it was asked to draw in. Head writes the
 * base part alone, so bytes compare without shape data. Where pixels matter, PageMapping sets 15
 * units to the pixel. The closing tests cover the free functions for mapping and handles.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/figure.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/gdi/recording_dc.h"

namespace {

using figtest::Bytes;
using figtest::DrawEnv;
using figtest::Hex;

// The least a kind must be, to look at what the base does.
class TestFigure : public GGG_DATA {
public:
    // The base needs a kind, so FIG_RECT is borrowed; the copy test expects the clone to report it
    // too.
    TestFigure() : GGG_DATA(FIG_RECT) {}
    explicit TestFigure(RecordReader& in) : GGG_DATA(FIG_RECT, in) {}
    // Leaves pass out, so a copy starts with the empty string again. Clone depends on this
    // constructor.
    TestFigure(const TestFigure& o) : GGG_DATA(o), box(o.box) {}

    // Becomes the bounds only when CalcBounds runs; until then a changed box has no effect.
    qrx::Rect box;
    // Stays empty until Draw is called, which keeps a missing call apart from the answer "none".
    const char* pass = "";

    void GetKindName(std::string& n) const override { n = "test"; }
    // Records the answer of DrawPassOf instead of drawing. The context and the rectangle go
    // unused, so tests can pass an empty one.
    void Draw(qrx::Dc&, int flags, const qrx::Rect&) override {
        switch (DrawPassOf(flags)) {
            case Pass::None:
                pass = "none";
                break;
            case Pass::Normal:
                pass = "normal";
                break;
            case Pass::Selected:
                pass = "selected";
                break;
        }
    }
    // Reports a hit as 1 and never a handle number, and leaves the handle point unwritten.
    int HitTest(qrx::Point p, int t, qrx::Point*) const override { return HitBounds(p, t) ? 1 : 0; }
    int EdgeMaskAt(qrx::Point) const override { return 0; }
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override { return IsInRect(r, touch); }
    void GetRefPoint(qrx::Point&) const override {}
    bool GetOutlineRect(qrx::Rect&) const override { return false; }
    void DrawMoveBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyMove(qrx::Point, int, bool) override { return true; }
    void DrawResizeBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyResize(qrx::Point, int, bool) override { return true; }
    void DrawMapBand(qrx::Dc&, const qrx::Rect&, const qrx::Rect&) override {}
    bool ApplyMap(const qrx::Rect&, const qrx::Rect&) override { return true; }
    // The base reaches this as well: SetSelected invalidates an area derived from box, though the
    // test never calls CalcBounds itself.
    void CalcBounds() override { SetBounds(box); }
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<TestFigure>(*this); }

    // Lets a test pick the records to take by their FIG_HAS_ bits, since the default constructor
    // takes none of them.
    void Take(unsigned which) { TakeDefaultAttrs(which); }
};

// The qualified calls bypass virtual dispatch, so a kind that adds shape data still yields only
// its head here. The size is checked against the bytes on the way.
std::string Head(GGG_DATA& f) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(f.GGG_DATA::Write(w), 0);
    EXPECT_EQ(f.GGG_DATA::GetStoredSize(), out.size());
    return out;
}

// A device context at 96 pixels per inch over page units of 1/1440 inch.
void PageMapping(qrx::Dc& dc) {
    // The mode comes first, because GDI ignores extents set under its fixed mapping modes.
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
}

// Each head is read, checked in memory and written back. The two flag bytes are little-endian and
// widen with their sign, so 00 80 becomes 0xFFFF8000. Bits 1, 2 and 4 announce a line record of 8
// bytes, a fill record of 6 and a text record of 25, which gives the sizes 10, 16 and 27.
TEST(FigureRecord, HeadsByTable) {
    const struct {
        const char* in;
        const char* out;  // written back
        unsigned flags;   // in memory after reading
        size_t size;      // stored size
    } cases[] = {
        {"00 00", "00 00", 0, 2},
        {"00 80", "00 80", 0xFFFF8000u, 2},  // bit 15 survives
        {"10 01", "10 01", 0x110, 2},        // other bits survive
        {"01 00 FF 00 00 00 05 00 00 02", "01 00 FF 00 00 00 05 00 00 02", 1, 10},
        {"03 00 00 00 00 00 01 00 00 00 FF FF FF 00 FF FF", "03 00 00 00 00 00 01 00 00 00 FF FF FF 00 FF FF", 3, 16},
        {"04 00 00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00",
         "04 00 00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00", 4, 27},
        // 0x0400 in memory is stored as 0x0200.
        {"00 04", "00 02", 0x400, 2},
    };
    for (const auto& c : cases) {
        std::string bytes = Bytes(c.in);
        RecordReader in(bytes);
        TestFigure f(in);
        EXPECT_TRUE(in.ok()) << c.in;
        // Nothing may be left over: a head that reads too little would shift whatever a kind reads
        // after it.
        EXPECT_EQ(in.Remaining(), 0u) << c.in;
        EXPECT_EQ(f.StoredFlags(), c.flags) << c.in;
        // The state is not part of the record, so a figure just read is neither selected nor
        // hidden.
        EXPECT_EQ(f.State(), 0u) << c.in;
        EXPECT_EQ(Hex(Head(f)), c.out) << c.in;
        EXPECT_EQ(f.GGG_DATA::GetStoredSize(), c.size) << c.in;
    }
}

// The record bits in the written flags come from the records the figure holds, not from what was
// set. A reader relies on those bits to know which records follow, so a stale one would make it
// misread the rest.
TEST(FigureRecord, RecordBitsFollowTheRecordsOwned) {
    const std::string bytes = Bytes("00 01");
    RecordReader in(bytes);
    TestFigure f(in);
    EXPECT_EQ(f.StoredFlags(), 0x100u);
    f.SetLineAttr(std::make_unique<GLIN_ATR>(AttrInit::BuiltIn));
    f.SetFillAttr(std::make_unique<GFAS_ATR>(AttrInit::BuiltIn));
    EXPECT_EQ(Hex(Head(f)), "03 01 00 00 00 00 01 00 00 00 FF FF FF 00 00 00");
    EXPECT_EQ(f.StoredFlags(), 0x103u);
    f.SetFillAttr(nullptr);
    // 0x0406 claims fill and text, which the figure lacks, and omits the line it has. The outcome
    // is 0x401 in memory; on disk 0x400 moves to 0x200, giving 01 02.
    f.SetStoredFlags(0x0406);
    EXPECT_EQ(Hex(Head(f)), "01 02 00 00 00 00 01 00 00 00");
    EXPECT_EQ(f.StoredFlags(), 0x401u);
}

// Flags 3 promise 14 bytes of records, but only 5 follow, so the data ends inside the line record.
// Both records are still created, and only the reader tells that the input was bad.
TEST(FigureRecord, ShortRecordFailsTheReader) {
    const std::string bytes = Bytes("03 00 01 02 03 04 05");
    RecordReader in(bytes);
    TestFigure f(in);
    EXPECT_FALSE(in.ok());
    // ASSERT stops the test here, since the next line follows the pointer.
    ASSERT_TRUE(f.LineAttr() && f.FillAttr());
    EXPECT_EQ(f.FillAttr()->color, 0u);  // what was missing reads as zeros
}

// Source and target own different records on purpose of coverage: the line has to be created, the
// fill dropped and the text overwritten. The print colour stays with the target, as 0x222 survives
// the source's 0x111.
TEST(Figure, CopyTakesExactlyTheSourceRecords) {
    TestFigure src;
    src.SetLineAttr(std::make_unique<GLIN_ATR>(AttrInit::BuiltIn));
    src.LineAttr()->width = 44;
    src.SetTextAttr(std::make_unique<GTXT_ATR>(AttrInit::BuiltIn));
    src.TextAttr()->size = 99;
    src.TextAttr()->printColor = 0x111;
    src.SetStoredFlags(0x105);
    src.SetState(FIG_STATE_SELECTED | 3);
    src.box = {1, 2, 3, 4};
    src.CalcBounds();

    TestFigure dst;
    dst.SetFillAttr(std::make_unique<GFAS_ATR>(AttrInit::BuiltIn));
    dst.SetTextAttr(std::make_unique<GTXT_ATR>(AttrInit::BuiltIn));
    dst.TextAttr()->printColor = 0x222;
    // Kept to show that the text record is the same object after the copy, so pointers to it stay
    // valid.
    GTXT_ATR* keptText = dst.TextAttr();
    dst.Copy(src);
    EXPECT_EQ(dst.StoredFlags(), 0x105u);
    EXPECT_EQ(dst.State(), FIG_STATE_SELECTED | 3);
    EXPECT_EQ(dst.Bounds(), (qrx::Rect{1, 2, 3, 4}));
    ASSERT_TRUE(dst.LineAttr());
    // The two figures must not share a record, or editing one would change the other.
    EXPECT_NE(dst.LineAttr(), src.LineAttr());
    EXPECT_EQ(dst.LineAttr()->width, 44);
    EXPECT_FALSE(dst.FillAttr());
    EXPECT_EQ(dst.TextAttr(), keptText);  // assigned in place
    EXPECT_EQ(dst.TextAttr()->size, 99);
    EXPECT_EQ(dst.TextAttr()->printColor, 0x222u);

    std::unique_ptr<GGG_DATA> clone = src.Clone();
    EXPECT_EQ(clone->Kind(), FIG_RECT);
    EXPECT_TRUE(clone->IsSelected());
    EXPECT_EQ(clone->TextAttr()->printColor, kNoPrintColor);  // a new copy has none
}

// The figure gets its own copies of the defaults, so later edits to it leave them alone.
// FIG_HAS_LINE and FIG_HAS_TEXT make flags 5, and without a fill record FillKind answers
// FILL_NONE.
TEST(Figure, NewFiguresTakeTheCurrentDefaults) {
    FreeAttrDefaults();
    CreateMissingAttrDefaults();
    CurrentAttrDefaults().line->width = 25;
    TestFigure f;
    f.Take(FIG_HAS_LINE | FIG_HAS_TEXT);
    EXPECT_EQ(f.StoredFlags(), 5u);
    EXPECT_EQ(f.LineAttr()->width, 25);
    EXPECT_NE(f.LineAttr(), CurrentAttrDefaults().line.get());
    EXPECT_FALSE(f.FillAttr());
    EXPECT_EQ(f.LineWidth(), 25);
    EXPECT_EQ(f.FillKind(), FILL_NONE);
    // The defaults are shared by the whole process, and the width 25 would otherwise reach later
    // tests.
    FreeAttrDefaults();
}

// Plain needs the bounds wholly inside the rectangle, with equal edges allowed; touch needs a
// shared area, so meeting along x = 200 is not enough. For points the left and top edges count and
// the right and bottom do not. A tolerance of 5 moves the accepted x range from 100..199 to
// 95..204.
TEST(Figure, InRectAndHitBounds) {
    TestFigure f;
    f.box = {100, 100, 200, 150};
    f.CalcBounds();
    const struct {
        qrx::Rect r;
        bool plain, touch;
    } rects[] = {
        {{100, 100, 200, 150}, true, true},  {{0, 0, 300, 300}, true, true},
        {{101, 100, 200, 150}, false, true},                                        // one unit short
        {{100, 100, 200, 149}, false, true}, {{200, 100, 300, 150}, false, false},  // touching edges only
        {{150, 120, 160, 130}, false, true},
    };
    for (const auto& c : rects) {
        EXPECT_EQ(f.IsInRect(c.r, false), c.plain) << c.r.left << "," << c.r.top << "," << c.r.right;
        EXPECT_EQ(f.IsInRect(c.r, true), c.touch) << c.r.left << "," << c.r.top << "," << c.r.right;
    }
    const struct {
        qrx::Point p;
        int t;
        bool hit;
    } points[] = {
        {{100, 120}, 0, true}, {{200, 120}, 0, false}, {{199, 149}, 0, true}, {{150, 150}, 0, false},
        {{95, 120}, 5, true},  {{94, 120}, 5, false},  {{204, 120}, 5, true}, {{205, 120}, 5, false},
    };
    for (const auto& c : points) EXPECT_EQ(f.HitBounds(c.p, c.t), c.hit) << c.p.x << "," << c.p.y << "/" << c.t;
}

// A call that changes nothing returns before it computes or invalidates. On a change the bounds
// are recomputed and turned into pixels: 1440 / 15 = 96 and 720 / 15 = 48, widened by 1 on each
// side.
TEST(Figure, SelectingInvalidatesOnlyOnChange) {
    figtest::InvalidationRecorder rec;
    qrx::RecordingDc dc;
    PageMapping(dc);
    TestFigure f;
    f.box = {0, 0, 1440, 720};
    f.SetSelected(7, dc, false);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(f.Bounds(), qrx::Rect{});  // nothing recomputed either
    f.SetSelected(7, dc, true);
    EXPECT_TRUE(f.IsSelected());
    // ASSERT, because the lines below index into calls.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].window, 7u);
    EXPECT_EQ(rec.calls[0].rect, (qrx::Rect{-1, -1, 97, 49}));
    EXPECT_TRUE(rec.calls[0].erase);
    f.SetSelected(7, dc, true);
    EXPECT_EQ(rec.calls.size(), 1u);
    f.SetSelected(0, dc, false);  // no window: the bit alone
    EXPECT_FALSE(f.IsSelected());
    EXPECT_EQ(rec.calls.size(), 1u);

    // Hiding works the same way but widens the area by 5 pixels: 96 + 5 = 101 and 48 + 5 = 53.
    f.SetHidden(7, dc, true);
    EXPECT_TRUE(f.IsHidden());
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].rect, (qrx::Rect{-5, -5, 101, 53}));
    f.SetHidden(7, dc, true);
    EXPECT_EQ(rec.calls.size(), 2u);
}

// Flags 0 serve unselected figures and flags 1 selected ones; 2 and 3 draw nothing here. Fill kind
// 2 adds a condition: it needs the coloured display and no printing, except that a selected figure
// shows without the coloured display.
TEST(Figure, DrawingRulesByPass) {
    DrawEnv env;
    const struct {
        bool selected;
        int fillKind;  // -9: no fill record
        bool colored, printing;
        int flags;
        const char* pass;
    } cases[] = {
        {false, 0, false, false, 0, "normal"},
        {true, 0, false, false, 0, "none"},
        {true, 0, false, false, 1, "selected"},
        {false, 0, false, false, 1, "none"},
        {false, 0, false, false, 2, "none"},
        {true, 0, false, false, 3, "none"},
        {false, -9, false, false, 0, "normal"},
        {false, 2, false, false, 0, "none"},  // screen-only, coloured display off
        {false, 2, true, false, 0, "normal"},
        {true, 2, false, false, 1, "selected"},
        {false, 2, true, true, 0, "none"},  // never on paper
        {true, 2, true, true, 1, "none"},
        {false, 1, false, true, 0, "normal"},
    };
    for (const auto& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        // A new figure for each row, so that neither pass nor the selection carries over.
        TestFigure f;
        if (c.fillKind != -9) {
            f.SetFillAttr(std::make_unique<GFAS_ATR>(AttrInit::BuiltIn));
            f.FillAttr()->kind = c.fillKind;
        }
        if (c.selected) f.SetState(FIG_STATE_SELECTED);
        qrx::RecordingDc dc;
        f.Draw(dc, c.flags, qrx::Rect{});
        EXPECT_STREQ(f.pass, c.pass) << c.selected << c.fillKind << c.colored << c.printing << c.flags;
    }
}

// A point keeps its relative place: x = 200 of 400 lands at 100 + 200 * 800 / 400 = 500. Widths
// and heights are scaled without the offset. Division drops the fraction toward zero, so -3 at
// half size gives -1.
TEST(FigureGeometry, Mapping) {
    const qrx::Rect o{0, 0, 400, 200}, n{100, 100, 900, 300};
    const struct {
        qrx::Point p, mapped;
    } points[] = {
        {{0, 0}, {100, 100}},    {{400, 200}, {900, 300}},
        {{200, 50}, {500, 150}}, {{-3, -3}, {94, 97}},  // -6 and -3: toward zero
        {{1, 1}, {102, 101}},
    };
    for (const auto& c : points) EXPECT_EQ(MapPoint(c.p, o, n), c.mapped) << c.p.x << "," << c.p.y;
    EXPECT_EQ(MapWidth(100, o, n), 200);
    EXPECT_EQ(MapHeight(100, o, n), 100);
    EXPECT_EQ(MapWidth(-3, o, qrx::Rect{0, 0, 200, 200}), -1);
    // An old rectangle with no width or height leaves that axis alone.
    const qrx::Rect flat{10, 10, 10, 50};
    // The old width is 0, so x stays 10 and is not even shifted, while y maps to 100 + 20 * 200 /
    // 40 = 200.
    EXPECT_EQ(MapPoint(qrx::Point{10, 30}, flat, n), (qrx::Point{10, 200}));
    EXPECT_EQ(MapWidth(7, flat, n), 7);
    EXPECT_EQ(MapHeight(7, qrx::Rect{0, 5, 10, 5}, n), 7);
    // Products past 32 bits do not wrap.
    EXPECT_EQ(MapPoint(qrx::Point{60000, 0}, qrx::Rect{0, 0, 60000, 1}, qrx::Rect{0, 0, 65000, 1}).x, 65000);
}

// With half size 5 the box takes offsets from -5 up to 4, so 95 and 104 hit while 94 and 105 miss.
// Neighbouring boxes therefore never share a point, and half size 0 leaves an empty box that
// misses its own centre.
TEST(FigureGeometry, HandleBoxAndSize) {
    const struct {
        qrx::Point h;
        bool under;
    } cases[] = {
        {{95, 100}, true},   {{94, 100}, false}, {{104, 100}, true},
        {{105, 100}, false}, {{100, 95}, true},  {{100, 105}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(HandleUnder(c.h, qrx::Point{100, 100}, 5), c.under) << c.h.x << "," << c.h.y;
    EXPECT_FALSE(HandleUnder(qrx::Point{100, 100}, qrx::Point{100, 100}, 0));
    qrx::RecordingDc dc;
    PageMapping(dc);
    // Half of 75 is cut down to 37.
    EXPECT_EQ(HandleHalfSize(dc), (qrx::Size{37, 37}));  // 5 px = 75 units
}

}  // namespace
