// Reading and changing the attributes of a selection (or of the current
// defaults when nothing that has them is selected).
#include <functional>
#include <map>

#include "engine/document/tests/figures/select_fixture.h"
#include "platform/cp932.h"

namespace {

using namespace seltest;

// Checks that gathering attributes from a selection and setting them back agree on which figures
// count and which fields are touched. A gather call fills a record from the first figure that has
// one, returns how many selected figures have it, and sets a mask bit for each field group on
// which they all agree. A set call takes that count and a mask of the fields to change; count 0
// goes to the current defaults instead, or nowhere for command names and macro texts. The
// placement records live in a map here, which the figure code reaches through a callback.
class SelectAttr : public SelectTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SelectTest::SetUp());
        // This must follow the base SetUp, which clears the access function. The lambda holds this
        // fixture's address, and the base TearDown takes it out again before the map is destroyed.
        // A figure without an entry yields null, so a frame has a record only once a test has
        // written to placements[frame].
        SetPlacementRecordAccess([this](GGG_DATA& f) -> GGCMD_ATR* {
            auto it = placements.find(&f);
            return it == placements.end() ? nullptr : &it->second;
        });
    }

    // L R T C M F selected (line, filled rectangle, text frame, command
    // figure, macro button, picture frame) and an unselected line.
    void BuildMixed() {
        line = AddLine(list, {0, 0}, {100, 0}, 1, 0x0000FF);
        rect = AddRect(list, {0, 100, 100, 200}, FILL_SOLID, 3);
        text = AddFrame<GTXT_DATA>(list, {200, 0, 300, 100});
        command = AddFrame<GCMD_DATA>(list, {400, 0, 500, 100});
        macro = AddFrame<GMCR_DATA>(list, {600, 0, 700, 100});
        // With equal flags, the size is the only text field that differs between the three figures
        // that have text: 300 here against 200 in the others. The gather test relies on this when
        // it expects only bit 2 to be missing.
        macro->TextAttr()->flags = text->TextAttr()->flags;
        macro->TextAttr()->size = 300;
        frame = AddPictureFrame(list, {800, 0, 900, 100});
        placements[frame].leftMargin = 15;
        // The loop runs before the last line is added, so that line stays unselected at index 6
        // while indices 0 to 5 are selected.
        for (int i = 0; i < list.Count(); ++i) Select(list.At(i));
        AddLine(list, {0, 500}, {100, 500}, 9, 0x00FF00);
    }

    std::map<GGG_DATA*, GGCMD_ATR> placements;
    GLIN_DATA* line = nullptr;
    GRCT_DATA* rect = nullptr;
    GTXT_DATA* text = nullptr;
    GCMD_DATA* command = nullptr;
    GMCR_DATA* macro = nullptr;
    StoredPictureFrame* frame = nullptr;
};

TEST_F(SelectAttr, GatherOverAMixedSelection) {
    BuildMixed();
    int mask = 0;
    GLIN_ATR lineOut(AttrInit::BuiltIn);
    // A bit stays set only where all counted figures agree. Bit 1 is the colour and bit 2 the
    // width, so of the mask only 4 and 8 are left.
    EXPECT_EQ(list.GatherLineAttr(lineOut, &mask), 6);
    EXPECT_EQ(mask, 4 | 8);               // colours and widths differ
    EXPECT_EQ(lineOut.color, 0x0000FFu);  // the first one's record

    GFAS_ATR fillOut(AttrInit::BuiltIn);
    GLIN_ATR fillLines(AttrInit::BuiltIn);
    int lineMask = 0;
    // The line has no fill, so five of the six count and the first record comes from the
    // rectangle. The outlines of those five are compared separately: the colours now agree, and
    // the rectangle's width 3 clears bit 2 of lineMask.
    EXPECT_EQ(list.GatherFillAttr(fillOut, &mask, fillLines, &lineMask), 5);
    EXPECT_EQ(mask, 2);              // the macro button's face colour differs
    EXPECT_EQ(lineMask, 1 | 4 | 8);  // the rectangle's width differs; the line is not among them
    EXPECT_EQ(fillLines.width, 3);

    GTXT_ATR textOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherTextAttr(textOut, &mask), 3);
    EXPECT_EQ(mask, kTextAttrFullMask & ~2);

    GCMD_ATR cmdOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherCommandAttr(cmdOut, &mask), 1);
    EXPECT_EQ(mask, kCommandAttrFullMask);

    GGCMD_ATR placeOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherPictureFrameAttr(placeOut, &mask), 1);
    EXPECT_EQ(mask, kPlacementAttrFullMask);
    EXPECT_EQ(placeOut.leftMargin, 15);

    GCMD_NAME_ATR naming;
    // The command figure and the picture frame both carry a command name. Once the frame's
    // placement is flagged as a placeholder it drops out, which leaves one.
    EXPECT_EQ(list.GatherCommandName(naming, &mask), 2);
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(naming.name, "Command");
    placements[frame].flags = GCX_PLACEHOLDER;
    EXPECT_EQ(list.GatherCommandName(naming, &mask), 1);

    // The text starts as "x" so that the empty result below shows it was really overwritten.
    std::string caption, macroText = "x";
    EXPECT_EQ(list.GatherMacroTexts(caption, macroText, &mask), 1);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(caption, qrx::SJ("マクロ"));
    EXPECT_EQ(macroText, "");
}

TEST_F(SelectAttr, TwoLinesDifferingOnlyInColour) {
    Select(AddLine(list, {0, 0}, {100, 0}, 5, 0x0000FF));
    Select(AddLine(list, {0, 50}, {100, 50}, 5, 0x00FF00));
    GLIN_ATR out(AttrInit::BuiltIn);
    int mask = 0;
    EXPECT_EQ(list.GatherLineAttr(out, &mask), 2);
    // 14 is 2 | 4 | 8: everything agrees except the colour, bit 1.
    EXPECT_EQ(mask, 14);
}

TEST_F(SelectAttr, FixedFiguresCountOnlyWhenSelected) {
    GGG_DATA* fixed = AddLine(list, {0, 0}, {100, 0}, 5);
    fixed->SetStoredFlags(fixed->StoredFlags() | FIG_FIXED);
    GLIN_ATR out(AttrInit::BuiltIn);
    int mask = 0;
    // A fixed figure is no special case for gathering: unselected it is ignored like any other,
    // and selected it counts.
    EXPECT_EQ(list.GatherLineAttr(out, &mask), 0);
    Select(fixed);
    EXPECT_EQ(list.GatherLineAttr(out, &mask), 1);
    EXPECT_EQ(out.width, 5);
}

TEST_F(SelectAttr, NothingSelectedGivesTheDefaults) {
    AddLine(list, {0, 0}, {100, 0}, 9);  // not selected
    // The base SetUp frees the defaults, so the pointers in d may not be followed until this call
    // has created the records.
    CreateMissingAttrDefaults();
    FigureAttrDefaults& d = CurrentAttrDefaults();
    d.line->color = 0x00FF00;
    d.line->width = 7;
    d.fill->kind = FILL_SCREEN_COLOR;
    d.text->size = 321;
    d.command->prefix = "pre";
    // The result is expected to be exactly 4 further down, so this also requires that GCX_HORZ
    // contains that bit.
    d.placement->flags = GCX_HORZ & 4;
    int mask = 0;

    GLIN_ATR lineOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherLineAttr(lineOut, &mask), 0);
    EXPECT_EQ(mask, kLineAttrFullMask);
    EXPECT_EQ(lineOut.width, 7);
    EXPECT_EQ(lineOut.color, 0x00FF00u);

    GFAS_ATR fillOut(AttrInit::BuiltIn);
    GLIN_ATR untouched(AttrInit::BuiltIn);
    // 99 is a marker value. Without a selection the fill default is returned, but the outline
    // record must stay untouched and its mask becomes -1, which is distinct from a full mask.
    untouched.width = 99;
    int lineMask = 0;
    EXPECT_EQ(list.GatherFillAttr(fillOut, &mask, untouched, &lineMask), 0);
    EXPECT_EQ(mask, kFillAttrFullMask);
    EXPECT_EQ(fillOut.kind, FILL_SCREEN_COLOR);
    EXPECT_EQ(lineMask, -1);
    EXPECT_EQ(untouched.width, 99);

    GTXT_ATR textOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherTextAttr(textOut, &mask), 0);
    EXPECT_EQ(mask, kTextAttrFullMask);
    EXPECT_EQ(textOut.size, 321);

    GCMD_ATR cmdOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherCommandAttr(cmdOut, &mask), 0);
    EXPECT_EQ(mask, kCommandAttrFullMask);
    EXPECT_EQ(cmdOut.prefix, "pre");

    GGCMD_ATR placeOut(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherPictureFrameAttr(placeOut, &mask), 0);
    EXPECT_EQ(mask, kPlacementAttrFullMask);
    EXPECT_EQ(placeOut.flags, 4);

    // No default for these: the outputs stay as they were.
    GCMD_NAME_ATR naming{"keep", "p", 3, 1};
    EXPECT_EQ(list.GatherCommandName(naming, &mask), 0);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(naming.name, "keep");
    std::string caption = "c", macroText = "m";
    EXPECT_EQ(list.GatherMacroTexts(caption, macroText, &mask), 0);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(caption, "c");
}

// Asks for width 0 on one figure of each sort. A line or an unfilled rectangle would vanish
// without its outline, so it ends up with width 1, while the others really get 0. The colour is
// set to a different value first, to show that mask 2 leaves it alone.
TEST_F(SelectAttr, SetLineWidthZeroKeepsOutlinesVisible) {
    struct Case {
        const char* name;
        std::function<GGG_DATA*(GGG_LIST&)> build;
        int width;
    } cases[] = {
        {"line",
         [](GGG_LIST& l) {
             return AddLine(l, {0, 0}, {100, 0}, 5);
         },
         1},
        {"hollow rectangle",
         [](GGG_LIST& l) {
             return AddRect(l, {0, 0, 100, 100}, FILL_NONE, 5);
         },
         1},
        {"filled rectangle",
         [](GGG_LIST& l) {
             return AddRect(l, {0, 0, 100, 100}, FILL_SOLID, 5);
         },
         0},
        {"ellipse",
         [](GGG_LIST& l) {
             return AddEllipse(l, {50, 50}, 40, 40);
         },
         0},
        {"text frame",
         [](GGG_LIST& l) {
             return AddFrame<GTXT_DATA>(l, {0, 0, 100, 100});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own list, so the count of 1 passed to SetLineAttr matches the single
        // figure in it.
        GGG_LIST l(&doc);
        GGG_DATA* f = c.build(l);
        f->LineAttr()->color = 0x00AA00;
        Select(f);
        GLIN_ATR rec(AttrInit::BuiltIn);
        rec.width = 0;
        rec.color = 0x0000FF;
        l.SetLineAttr(1, rec, 2, kWindow, dc, false);
        EXPECT_EQ(f->LineWidth(), c.width);
        EXPECT_EQ(f->LineAttr()->color, 0x00AA00u);  // not in the mask
    }
}

TEST_F(SelectAttr, SetAppliesToTheSelectionAndRedraws) {
    figtest::InvalidationRecorder inv;
    BuildMixed();
    GLIN_ATR rec(AttrInit::BuiltIn);
    rec.color = 0x112233;
    rec.width = 40;
    // The counter is cleared so that only the mark made by the set call is seen.
    doc.marks = 0;
    // Mask 6 in the first argument would be wrong to read here: 6 is the count from gathering, and
    // the mask is the 1 after the record. Only the colour is applied, so the width 40 in rec must
    // not reach the rectangle.
    list.SetLineAttr(6, rec, 1, kWindow, dc, false);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.At(i)->LineAttr()->color, 0x112233u) << i;
    }
    EXPECT_EQ(rect->LineWidth(), 3);
    EXPECT_EQ(list.At(6)->LineAttr()->color, 0x00FF00u);  // not selected
    EXPECT_EQ(doc.marks, 1);
    EXPECT_EQ(inv.calls.size(), 12u);  // before and after, each figure

    // Wider lines take more room: the bounds follow.
    list.SetLineAttr(6, rec, 2, kWindow, dc, true);
    // Half of width 40 is 20, and one more unit is added on each side: the line from 0 to 100 at
    // height 0 gets -21 to 121 across and -21 to 21 down.
    EXPECT_EQ(line->Bounds(), (qrx::Rect{-21, -21, 121, 21}));
    EXPECT_EQ(doc.marks, 1);  // no mark asked for

    GTXT_ATR textRec(AttrInit::BuiltIn);
    textRec.size = 500;
    list.SetTextAttr(3, textRec, 2, kWindow, dc, false);
    EXPECT_EQ(text->TextAttr()->size, 500);
    EXPECT_EQ(command->TextAttr()->size, 500);
    EXPECT_EQ(macro->TextAttr()->size, 500);

    GFAS_ATR fill(AttrInit::BuiltIn);
    fill.color = 0x0000AA;
    list.SetFillAttr(5, fill, 1, kWindow, dc, false);
    EXPECT_EQ(rect->FillAttr()->color, 0x0000AAu);
    EXPECT_EQ(macro->FillAttr()->color, 0x0000AAu);

    inv.calls.clear();
    GCMD_ATR cmd(AttrInit::BuiltIn);
    cmd.suffix = "yen";
    list.SetCommandAttr(1, cmd, 8, kWindow, dc, false);
    EXPECT_EQ(command->CommandAttr().suffix, "yen");
    // One call, not the two per figure that the line attributes caused.
    EXPECT_EQ(inv.calls.size(), 1u);

    GGCMD_ATR place(AttrInit::BuiltIn);
    place.topMargin = 30001;  // the dialog's way of asking for a viewer frame
    // Bit 0x4000 selects the top margin. The value 30001 is turned into the viewer frame flag and
    // the margin itself ends as 0, so it is never stored as a distance.
    list.SetPictureFrameAttr(1, place, 0x4000, kWindow, dc, false);
    EXPECT_EQ(placements[frame].flags & GCX_VIEWER_FRAME, GCX_VIEWER_FRAME);
    EXPECT_EQ(placements[frame].topMargin, 0);
}

TEST_F(SelectAttr, GatherChangeAndSetRoundTrip) {
    BuildMixed();
    GLIN_ATR rec(AttrInit::BuiltIn);
    int mask = 0;
    const int n = list.GatherLineAttr(rec, &mask);
    rec.style = ARROW_OPEN_BOTH << 8;  // what the dialog changed
    // rec still holds the first figure's colour and width. Mask 8 keeps them from spreading to the
    // others, which is why the rectangle must still have width 3 afterwards. The arrow type sits
    // in the high byte of the style.
    list.SetLineAttr(n, rec, 8, kWindow, dc, false);
    GLIN_ATR again(AttrInit::BuiltIn);
    EXPECT_EQ(list.GatherLineAttr(again, &mask), n);
    EXPECT_EQ(mask, 4 | 8);
    EXPECT_EQ(again.ArrowType(), ARROW_OPEN_BOTH);
    EXPECT_EQ(rect->LineWidth(), 3);
    EXPECT_EQ(line->LineAttr()->color, 0x0000FFu);
}

TEST_F(SelectAttr, CountZeroChangesTheDefault) {
    figtest::InvalidationRecorder inv;
    GGG_DATA* unselected = AddFrame<GTXT_DATA>(list, {0, 0, 100, 100});
    GTXT_ATR rec(AttrInit::BuiltIn);
    rec.size = 400;
    rec.color = 0x0000FF;
    doc.marks = 0;
    // The default does not exist yet; the set call has to create it before it changes the one
    // field in the mask.
    ASSERT_EQ(CurrentAttrDefaults().text, nullptr);
    list.SetTextAttr(0, rec, 2, kWindow, dc, false);
    ASSERT_NE(CurrentAttrDefaults().text, nullptr);
    EXPECT_EQ(CurrentAttrDefaults().text->size, 400);
    EXPECT_EQ(CurrentAttrDefaults().text->color, 0u);  // not in the mask
    EXPECT_EQ(unselected->TextAttr()->size, 200);
    EXPECT_TRUE(inv.calls.empty());
    EXPECT_EQ(doc.marks, 0);
    // The next text frame takes it.
    GTXT_DATA fresh;
    // A new figure copies the default when it is constructed, whereas the frame added earlier kept
    // its size 200.
    EXPECT_EQ(fresh.TextAttr()->size, 400);

    GLIN_ATR lineRec(AttrInit::BuiltIn);
    lineRec.width = 12;
    // The other kinds follow the same route, and each record is read straight afterwards, so the
    // call must have created it. Neither a redraw nor a changed mark is expected, as no figure is
    // altered.
    list.SetLineAttr(0, lineRec, 2, kWindow, dc, false);
    EXPECT_EQ(CurrentAttrDefaults().line->width, 12);
    GFAS_ATR fillRec(AttrInit::BuiltIn);
    fillRec.kind = FILL_NONE;
    list.SetFillAttr(0, fillRec, 2, kWindow, dc, false);
    EXPECT_EQ(CurrentAttrDefaults().fill->kind, FILL_NONE);
    GCMD_ATR cmdRec(AttrInit::BuiltIn);
    cmdRec.prefix = "$";
    list.SetCommandAttr(0, cmdRec, 4, kWindow, dc, false);
    EXPECT_EQ(CurrentAttrDefaults().command->prefix, "$");
    GGCMD_ATR placeRec(AttrInit::BuiltIn);
    placeRec.leftMargin = 33;
    list.SetPictureFrameAttr(0, placeRec, 0x1000, kWindow, dc, false);
    EXPECT_EQ(CurrentAttrDefaults().placement->leftMargin, 33);
    EXPECT_TRUE(inv.calls.empty());
}

TEST_F(SelectAttr, CommandNamesAndMacroTexts) {
    BuildMixed();
    StoredPictureFrame* placeholder = AddPictureFrame(list, {0, 700, 100, 800});
    placements[placeholder].flags = GCX_PLACEHOLDER;
    Select(placeholder);
    GCMD_NAME_ATR naming{qrx::SJ("工事名"), qrx::SJ("列"), 4, 1};
    doc.marks = 0;
    // Names have no default record, so count 0 changes nothing, even with a full mask.
    list.SetCommandName(0, naming, 7, kWindow, dc);
    EXPECT_EQ(command->CommandName(), "Command");
    EXPECT_EQ(doc.marks, 0);
    // Bit 4 covers the number and the flag together. Bit 2, the parameter, is left out, so the
    // parameter stays empty although naming has one. Two figures change but the document is marked
    // once.
    list.SetCommandName(2, naming, 1 | 4, kWindow, dc);
    EXPECT_EQ(command->CommandName(), qrx::SJ("工事名"));
    EXPECT_EQ(command->Parameter(), "");
    EXPECT_EQ(command->Number(), 4);
    EXPECT_EQ(command->Flag(), 1);
    EXPECT_EQ(frame->CommandName(), qrx::SJ("工事名"));
    EXPECT_EQ(placeholder->CommandName(), "Command");
    EXPECT_EQ(doc.marks, 1);

    list.SetMacroTexts(0, "a", "b", 3, kWindow, dc);
    EXPECT_EQ(macro->MacroText(), "");
    // Mask 2 is the macro text alone; the caption passed along must be ignored.
    list.SetMacroTexts(1, qrx::SJ("ボタン"), "RUN", 2, kWindow, dc);
    EXPECT_EQ(macro->Caption(), qrx::SJ("マクロ"));
    EXPECT_EQ(macro->MacroText(), "RUN");
}

}  // namespace
