// Selection queries, selecting (all, data figures, rubber band, whole
// groups) and the hit tests of a figure list.
#include <functional>
#include <map>

#include "engine/document/tests/figures/select_fixture.h"
#include "platform/cp932.h"

namespace {

using namespace seltest;

// HitTolerance turns five pixels into page units on each axis as 5 * window extent / viewport
// extent, rounds each result, and averages the two with a leftover half dropped. In the 192 by 96
// row, x gives 37.5 and rounds to 38, y gives 75, and 113 / 2 ends as 56.
TEST(SelectTolerance, FivePixelsInPageUnits) {
    struct Case {
        int winX, winY, viewX, viewY, orgX;
        int expected;
    } cases[] = {
        {1, 1, 1, 1, 0, 5},               // device units
        {1440, 1440, 96, 96, 0, 75},      // the page at 96 dpi
        {1440, 1440, 96, 288, 0, 50},     // (75 + 25) / 2
        {1440, 1440, 192, 96, -300, 56},  // (37.5 rounded + 75) / 2, the scroll origin not counted
        {1440, 1440, 960, 960, 0, 8},     // ten times magnified: 7.5 rounded on both axes
    };
    for (const Case& c : cases) {
        qrx::RecordingDc dc;
        // As in GDI, the extents count only in a scalable mapping mode, so the mode has to be set
        // before them.
        dc.SetMapMode(qrx::MM_ANISOTROPIC);
        dc.SetWindowExt(c.winX, c.winY);
        dc.SetViewportExt(c.viewX, c.viewY);
        // The origin shifts positions but not distances, and a tolerance is a distance. The row
        // with -300 would come out differently if the tolerance were converted as a point.
        dc.SetViewportOrg(c.orgX, 0);
        EXPECT_EQ(HitTolerance(dc), c.expected) << c.viewX << "x" << c.viewY;
    }
}

// Adds nothing to the SelectTest fixture; a class of its own gives these tests their suite name.
class SelectQueries : public SelectTest {};

// Fixed figures do not count as selected here, even with their selection flag set: HasSelection,
// HasDataSelection and the two single-figure queries pass over them. HasEditable and HasFixed look
// at the whole list whether or not anything is selected, and AllSelectedBound is false for an
// empty selection instead of true for want of a counterexample.
TEST_F(SelectQueries, QueriesOverTheSelection) {
    std::map<GGG_DATA*, GGCMD_ATR> placements;
    // Stands in for the lookup of a frame's placement record; a figure without an entry gets
    // nullptr. The map's elements keep their address when others are added, so the returned
    // pointer stays good while rows fill in more records.
    SetPlacementRecordAccess([&](GGG_DATA& f) -> GGCMD_ATR* {
        auto it = placements.find(&f);
        return it == placements.end() ? nullptr : &it->second;
    });
    // The flags are listed in the order in which the loop below checks them, so a row reads as
    // selection, editable, fixed, data, bound, then the single picture.
    struct Case {
        const char* name;
        std::function<void(GGG_LIST&)> build;
        bool selection, editable, fixed, data, bound;
        bool singlePicture;
        const char* kindName;  // nullptr: no single figure
    } cases[] = {
        {"empty", [](GGG_LIST&) {}, false, false, false, false, false, false, nullptr},
        {"one rectangle",
         [](GGG_LIST& l) {
             Select(AddRect(l, {0, 0, 10, 10}));
         },
         true, true, false, false, false, false, "四角"},
        {"only a fixed one selected",
         [](GGG_LIST& l) {
             GGG_DATA* r = AddRect(l, {0, 0, 10, 10});
             r->SetStoredFlags(FIG_FIXED);
             Select(r);
         },
         false, false, true, false, false, false, nullptr},
        {"fixed and free, nothing selected",
         [](GGG_LIST& l) {
             AddRect(l, {0, 0, 10, 10})->SetStoredFlags(FIG_FIXED);
             AddLine(l, {0, 0}, {10, 0});
         },
         false, true, true, false, false, false, nullptr},
        {"command figure",
         [](GGG_LIST& l) {
             Select(AddFrame<GCMD_DATA>(l, {0, 0, 10, 10}));
         },
         true, true, false, true, false, false, "コマンド"},
        {"picture frame showing a value",
         [&](GGG_LIST& l) {
             GGG_DATA* f = AddPictureFrame(l, {0, 0, 10, 10});
             // The record's flags decide whether a picture frame counts as data: with this flag
             // HasDataSelection is true, while the placeholder row differs in the flag alone and
             // gets false. The kind name is the same for both.
             placements[f].flags = GCX_VIEWER_FRAME;
             Select(f);
         },
         true, true, false, true, false, false, "コマンド図形"},
        {"placeholder frame",
         [&](GGG_LIST& l) {
             GGG_DATA* f = AddPictureFrame(l, {0, 0, 10, 10});
             placements[f].flags = GCX_PLACEHOLDER;
             Select(f);
         },
         true, true, false, false, false, false, "コマンド図形"},
        {"a fixed command figure selected",
         [](GGG_LIST& l) {
             GGG_DATA* c = AddFrame<GCMD_DATA>(l, {0, 0, 10, 10});
             // The bit is added to the flags already stored, so whatever the command figure
             // carries from its creation is kept.
             c->SetStoredFlags(c->StoredFlags() | FIG_FIXED);
             Select(c);
             // Two figures carry the selection flag, but the command one is fixed. That leaves the
             // rectangle as the single figure, which is why its name is expected and the data
             // query is false.
             Select(AddRect(l, {0, 0, 5, 5}));
         },
         true, true, true, false, false, false, "四角"},
        {"one bound picture",
         [](GGG_LIST& l) {
             // Left unselected on purpose: AllSelectedBound asks about the selected figures, so a
             // plain rectangle beside them must not spoil the answer.
             AddRect(l, {0, 0, 10, 10});
             Select(AddPicture(l, {0, 0, 50, 50}, FIG_BOUND_PICTURE));
         },
         true, true, false, false, true, true, "ＯＬＥ図形"},
        {"bound picture and a rectangle",
         [](GGG_LIST& l) {
             Select(AddRect(l, {0, 0, 10, 10}));
             Select(AddPicture(l, {0, 0, 50, 50}, FIG_BOUND_PICTURE));
         },
         true, true, false, false, false, false, nullptr},
        {"picture without bound data",
         [](GGG_LIST& l) {
             // Still the single picture, since GetSinglePicture goes by the kind of figure; the
             // bound query needs FIG_BOUND_PICTURE as well.
             Select(AddPicture(l, {0, 0, 50, 50}, FIG_PICTURE_IN_FRAME));
         },
         true, true, false, false, false, true, "ＯＬＥ図形"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        c.build(l);
        EXPECT_EQ(l.HasSelection(), c.selection);
        EXPECT_EQ(l.HasEditable(), c.editable);
        EXPECT_EQ(l.HasFixed(), c.fixed);
        EXPECT_EQ(l.HasDataSelection(), c.data);
        EXPECT_EQ(l.AllSelectedBound(), c.bound);
        GGG_DATA* picture = l.GetSinglePicture();
        EXPECT_EQ(picture != nullptr, c.singlePicture);
        if (picture) {
            EXPECT_EQ(picture->Kind(), FIG_OLE);
        }
        // A marker value: when there is no single figure, GetSingleKindName must return false and
        // leave the caller's string as it was.
        std::string name = "unchanged";
        EXPECT_EQ(l.GetSingleKindName(name), c.kindName != nullptr);
        // The kind names come back as qrx::SJ encodes them, so the literals of the table have to
        // pass through it before they can be compared.
        EXPECT_EQ(name, c.kindName ? qrx::SJ(c.kindName) : std::string("unchanged"));
    }
}

TEST_F(SelectQueries, SelectionBoundsLeaveOutEmptyBounds) {
    EXPECT_TRUE(list.GetSelectionBounds().IsEmpty());
    StartGroup(list);
    AddRect(list, {100, 200, 300, 400});
    AddRect(list, {500, 150, 600, 250});
    EndGroup(list);
    AddRect(list, {0, 0, 50, 50});  // not selected
    // Indices 0 to 3 are the group start, its two rectangles and the group end. The rectangle at
    // index 4 stays out, otherwise the left and top edges would come out as 0 instead of 100 and
    // 150.
    for (int i = 0; i < 4; ++i) Select(list.At(i));
    // The group start's bounds (all 0) would pull the corner to the origin,
    // and the pasted figures would land in the wrong place.
    EXPECT_EQ(list.GetSelectionBounds(), (qrx::Rect{100, 150, 600, 400}));
}

TEST_F(SelectQueries, SetAllSelectedRedrawsOnlyChangedFigures) {
    // Recording begins before the figures are added, so the count of one further down also shows
    // that AddRect and Select invalidate nothing themselves.
    figtest::InvalidationRecorder inv;
    GGG_DATA* a = AddRect(list, {0, 0, 10, 10});
    AddRect(list, {20, 0, 30, 10});
    GGG_DATA* fixed = AddRect(list, {40, 0, 50, 10});
    fixed->SetStoredFlags(FIG_FIXED);
    Select(a);
    list.SetAllSelected(kWindow, dc, true);
    EXPECT_EQ(Layout(list), "R* R* R");
    ASSERT_EQ(inv.calls.size(), 1u);  // b alone changed
    // The bounds {20, 0, 30, 10} grown by one unit on every side.
    EXPECT_EQ(inv.calls[0].rect, (qrx::Rect{19, -1, 31, 11}));
    list.SetAllSelected(kWindow, dc, false);
    EXPECT_EQ(Layout(list), "R R R");
    // One call from selecting and two from deselecting the first two rectangles. The fixed one is
    // passed over both times.
    EXPECT_EQ(inv.calls.size(), 3u);
}

// With no figure given the call is a toggle: if every data figure that is not fixed is selected
// already, these are deselected and the rest is left alone; otherwise they become the selection
// and other figures that are not fixed lose theirs. With a figure given, that one alone ends up
// selected, provided it is a data figure.
TEST_F(SelectQueries, SelectDataFigures) {
    struct Case {
        const char* before;  // selected figures of C F R C(fixed): "1" selected
        int figure;          // index given, -1 none
        const char* after;
    } cases[] = {
        {"0000", -1, "C* F* R C"},   // select the data figures
        {"0010", -1, "C* F* R C"},   // ... and deselect the others
        {"1100", -1, "C F R C"},     // all selected already: deselect them
        {"1110", -1, "C F R* C"},    // ... leaving the others alone
        {"0001", -1, "C* F* R C*"},  // a fixed figure is not touched
        {"1010", 1, "C F* R C"},     // only the given one
        {"0000", 2, "C F R C"},      // a figure that is no data figure: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.figure));
        GGG_LIST l(&doc);
        AddFrame<GCMD_DATA>(l, {0, 0, 10, 10});
        AddPictureFrame(l, {20, 0, 30, 10});
        AddRect(l, {40, 0, 50, 10});
        AddFrame<GCMD_DATA>(l, {60, 0, 70, 10})->SetStoredFlags(FIG_FIXED);
        // Each digit sets the flag directly, the fixed figure's included. That is how the row
        // "0001" can start with a fixed figure selected and show that it stays so.
        for (int i = 0; i < 4; ++i) Select(l.At(i), c.before[i] == '1');
        l.SelectDataFigures(kWindow, dc, c.figure < 0 ? nullptr : l.At(c.figure));
        EXPECT_EQ(Layout(l), c.after);
    }
    // With no data figure at all, "all selected" holds and nothing else changes.
    GGG_LIST l(&doc);
    Select(AddRect(l, {0, 0, 10, 10}));
    l.SelectDataFigures(kWindow, dc, nullptr);
    EXPECT_EQ(Layout(l), "R*");
}

// A group is judged by its whole rectangle, here 400 to 700 across, and is selected with all its
// members or not at all. The box from 450 to 650 cuts edges of both members but stays within the
// group's border, so it selects nothing even with touch. Fixed figures are never picked up, and a
// negative extent runs left and up from the corner.
TEST_F(SelectQueries, SelectInRect) {
    struct Case {
        const char* name;
        qrx::Point corner;
        qrx::Size extent;
        bool touch;
        const char* after;
    } cases[] = {
        {"encloses the filled rectangle", {-10, -10}, {120, 120}, false, "L ( R R ) R* R"},
        {"the same from the other corner", {110, 110}, {-120, -120}, false, "L ( R R ) R* R"},
        {"cuts it without touch", {50, 50}, {100, 100}, false, "L ( R R ) R R"},
        {"cuts it with touch", {50, 50}, {100, 100}, true, "L ( R R ) R* R"},
        {"encloses the whole group", {390, -10}, {320, 120}, false, "L (* R* R* )* R R"},
        {"encloses one member only", {390, -10}, {120, 120}, false, "L ( R R ) R R"},
        {"touches the group from outside", {390, -10}, {120, 120}, true, "L (* R* R* )* R R"},
        {"lies inside the group", {450, 20}, {200, 60}, true, "L ( R R ) R R"},
        {"encloses the fixed one", {-10, 190}, {120, 120}, true, "L ( R R ) R R"},
        {"encloses the line", {190, -10}, {120, 20}, false, "L* ( R R ) R R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        // Far from the boxes of the table, so its selection can only come from the line below. It
        // shows that SelectInRect adds to the selection and does not replace it.
        AddRect(l, {1000, 1000, 1100, 1100});
        Select(l.At(0));  // already selected: stays so
        AddLine(l, {200, 0}, {300, 0});
        StartGroup(l);
        AddRect(l, {400, 0, 500, 100});
        AddRect(l, {600, 0, 700, 100});
        EndGroup(l);
        AddRect(l, {0, 0, 100, 100}, FILL_SOLID);
        AddRect(l, {0, 200, 100, 300}, FILL_SOLID)->SetStoredFlags(FIG_FIXED);
        l.SelectInRect(kWindow, dc, c.corner, c.extent, c.touch);
        std::string layout = Layout(l);
        EXPECT_EQ(layout.substr(0, 2), "R*");
        // Position 3 skips "R*" and the blank after it, so the rows leave out the first rectangle.
        EXPECT_EQ(layout.substr(3), c.after);
    }
}

TEST_F(SelectQueries, SelectWithGroupTakesTheOutermostGroup) {
    // R ( R ( R R ) ) R ( R )
    auto build = [&](GGG_LIST& l) {
        AddRect(l, {0, 0, 10, 10});
        // The indices used as targets are: 0 rectangle, 1 outer start, 2 rectangle, 3 inner start,
        // 4 and 5 rectangles, 6 inner end, 7 outer end, 8 rectangle, 9 to 11 the second group.
        // Adding a figure here shifts the targets and the layouts of the table.
        StartGroup(l);
        AddRect(l, {20, 0, 30, 10});
        StartGroup(l);
        AddRect(l, {40, 0, 50, 10});
        AddRect(l, {60, 0, 70, 10});
        EndGroup(l, 0);
        EndGroup(l, 1);
        AddRect(l, {80, 0, 90, 10});
        StartGroup(l);
        AddRect(l, {100, 0, 110, 10});
        EndGroup(l, 1);
    };
    struct Case {
        int target;
        bool on;
        const char* after;
    } cases[] = {
        {0, true, "R* ( R ( R R ) ) R ( R )"},
        {4, true, "R (* R* (* R* R* )* )* R ( R )"},  // member of the inner group
        {2, true, "R (* R* (* R* R* )* )* R ( R )"},  // member of the outer group
        {6, true, "R (* R* (* R* R* )* )* R ( R )"},  // the inner group's end
        {7, true, "R (* R* (* R* R* )* )* R ( R )"},  // the outer group's end
        {1, true, "R (* R* (* R* R* )* )* R ( R )"},  // the outer group's start
        {8, true, "R ( R ( R R ) ) R* ( R )"},        // after a group
        {10, true, "R ( R ( R R ) ) R (* R* )*"},
        {4, false, "R* ( R ( R R ) ) R* (* R* )*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        GGG_LIST l(&doc);
        build(l);
        // Deselecting starts from a full selection, so the row shows both that the whole outer
        // group is cleared and that the figures around it keep theirs.
        if (!c.on)
            for (int i = 0; i < l.Count(); ++i) Select(l.At(i));
        l.SelectWithGroup(kWindow, dc, l.At(c.target), c.on);
        EXPECT_EQ(Layout(l), c.after);
    }
    // A fixed member goes with its group: the group moves as one.
    GGG_LIST l(&doc);
    StartGroup(l);
    AddRect(l, {0, 0, 10, 10})->SetStoredFlags(FIG_FIXED);
    // Only this member is handed to SelectWithGroup; the fixed one has to follow through the
    // group.
    GGG_DATA* free = AddRect(l, {20, 0, 30, 10});
    EndGroup(l);
    l.SelectWithGroup(kWindow, dc, free, true);
    EXPECT_EQ(Layout(l), "(* R* R* )*");
    // A figure of another list changes nothing.
    GGG_LIST other(&doc);
    GGG_DATA* stranger = AddRect(other, {0, 0, 10, 10});
    // Deselecting is asked while the whole group is selected, so a wrong match in this list would
    // show up in the layout.
    l.SelectWithGroup(kWindow, dc, stranger, false);
    EXPECT_EQ(Layout(l), "(* R* R* )*");
    EXPECT_FALSE(stranger->IsSelected());
}

TEST_F(SelectQueries, HandleAtPointAtTheEdges) {
    // A hollow rectangle: only a band of the tolerance (5) along its
    // outline is the figure; right and bottom edges lie outside the bounds.
    AddRect(list, {100, 100, 300, 200});
    struct Case {
        qrx::Point p;
        bool hit;
    } cases[] = {
        {{100, 150}, true},  {{95, 150}, true},   {{94, 150}, false}, {{104, 150}, true},  {{105, 150}, false},
        {{150, 150}, false}, {{294, 150}, false}, {{295, 150}, true}, {{304, 150}, true},  {{305, 150}, false},
        {{200, 95}, true},   {{200, 94}, false},  {{200, 204}, true}, {{200, 205}, false},
    };
    // The band around an edge is half open: an edge at e takes e - 5 to e + 4. The left edge at
    // 100 therefore hits from 95 to 104 and misses at 94 and 105, and the right edge at 300 hits
    // from 295 to 304.
    for (const Case& c : cases)
        EXPECT_EQ(list.HandleAtPoint(dc, c.p, false) != nullptr, c.hit) << c.p.x << "," << c.p.y;
}

// Later figures lie on top of earlier ones. The last rectangle covers every point of the table,
// but being fixed it neither answers nor hides what is below it; at {350, 350}, where nothing else
// lies, the result is nullptr. With dataOnly, figures that hold no data are passed over as well,
// so {10, 10} finds nothing.
TEST_F(SelectQueries, HandleAtPointTakesTheTopmostEditableFigure) {
    GGG_DATA* filled = AddRect(list, {0, 0, 100, 100}, FILL_SOLID);
    GGG_DATA* command = AddFrame<GCMD_DATA>(list, {50, 50, 150, 150});
    GGG_DATA* macro = AddFrame<GMCR_DATA>(list, {200, 0, 300, 100});
    GGG_DATA* frame = AddPictureFrame(list, {200, 200, 300, 300});
    AddRect(list, {0, 0, 400, 400}, FILL_SOLID)->SetStoredFlags(FIG_FIXED);  // on top, fixed
    struct Case {
        qrx::Point p;
        bool dataOnly;
        GGG_DATA* expected;
    } cases[] = {
        {{60, 60}, false, command}, {{10, 10}, false, filled}, {{10, 10}, true, nullptr},    {{60, 60}, true, command},
        {{250, 50}, true, macro},   {{250, 250}, true, frame}, {{350, 350}, false, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(list.HandleAtPoint(dc, c.p, c.dataOnly), c.expected) << c.p.x;
}

// Both rectangles contain {60, 60}. Without a selection the upper one answers; once the lower one
// is selected it wins in spite of the order. The part is written on a miss too, as -1, so a caller
// never sees the value of an earlier hit.
TEST_F(SelectQueries, FigureAtPointPrefersSelectedFigures) {
    GGG_DATA* below = AddRect(list, {0, 0, 100, 100}, FILL_SOLID);
    GGG_DATA* above = AddRect(list, {50, 50, 150, 150}, FILL_SOLID);
    int part = 0;
    EXPECT_EQ(list.FigureAtPoint(dc, {60, 60}, &part), above);
    EXPECT_EQ(part, FIG_HIT_BODY);
    Select(below);
    EXPECT_EQ(list.FigureAtPoint(dc, {60, 60}, &part), below);
    EXPECT_EQ(list.FigureAtPoint(dc, {0, 0}, &part), below);
    EXPECT_EQ(part, 2);  // its top-left handle
    EXPECT_EQ(list.FigureAtPoint(dc, {500, 500}, &part), nullptr);
    EXPECT_EQ(part, -1);
}

}  // namespace
