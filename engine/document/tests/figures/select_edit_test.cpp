// Edit commands over the selection: delete, group and ungroup, drawing
// order, fix and unfix, and the outline conversions.
#include <functional>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/document/tests/figures/select_fixture.h"
#include "platform/cp932.h"

namespace {

using namespace seltest;

// Runs the edit commands on small lists and compares the result with the list written out as text.
// Build turns a layout string into figures, a command works on the selected ones, and Layout turns
// the list back into a string, so a case is mostly a pair of strings. Group words, pointers and
// the document's changed marks are checked beside that where the string cannot show them. Commands
// that need exact geometry get their figures from the fixture's builders instead.
class SelectEdit : public SelectTest {
protected:
    // Returns the last tab-separated column of each log line, in file order. The searches work on
    // the CP932 bytes before conversion, which is sound because a tab, CR or LF never occurs as
    // the second byte of a CP932 character.
    std::vector<std::string> OpeLogTexts() {
        std::vector<std::string> texts;
        const std::string log = ReadFile(OpeLogFileName());
        size_t pos = 0;
        while (pos < log.size()) {
            size_t end = log.find("\r\n", pos);
            // A last line without a line end is still read: pos then moves past the size and the
            // loop stops. A final line end adds no empty entry.
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(pos, end - pos);
            // Without a tab, rfind gives npos, and npos + 1 wraps to 0, so the whole line is
            // taken.
            texts.push_back(qrx::Cp932ToUtf8(line.substr(line.rfind('\t') + 1)));
            pos = end + 2;
        }
        return texts;
    }
};

// Builds a list from letters (R rectangle, L line, C command figure, T text
// frame, "(" and ")" a group; "*" selects the figure before it), each
// figure 100 units to the right of the one before.
void Build(GGG_LIST& l, const std::string& layout) {
    // Group markers use up a step as well: in "(R)L" the rectangle starts at 100 and the line at
    // 300. Figures are 50 wide, so neighbours never overlap.
    int x = 0;
    for (char c : layout) {
        const qrx::Rect r{x, 0, x + 50, 50};
        switch (c) {
            case 'R':
                AddRect(l, r);
                break;
            case 'L':
                AddLine(l, {x, 0}, {x + 50, 50});
                break;
            case 'C':
                AddFrame<GCMD_DATA>(l, r);
                break;
            case 'T':
                AddFrame<GTXT_DATA>(l, r);
                break;
            case '(':
                StartGroup(l);
                break;
            case ')':
                // Every group gets word 1 here, nested ones too. Tests that need 0 on an inner
                // group call EndGroup themselves.
                EndGroup(l, 1);
                break;
            case '*':
                // Selects the figure appended last, so a "*" must not open the string. After ")"
                // it marks only the end marker, not the group.
                Select(l.At(l.Count() - 1));
                break;
            default:
                // Goes on with the next character of the loop, so blanks do not move x.
                continue;
        }
        if (c != '*') x += 100;
    }
}

TEST_F(SelectEdit, DeleteSelectedLogsEachDeletion) {
    // The settings file and the folder have to exist before InitOpeLog, which the assertion below
    // relies on.
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=D:\\LOG\\\r\n");
    qrx::testing::MakeFolders("D:\\LOG\\");
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    figtest::InvalidationRecorder inv;
    Build(list, "R* L (* C* )* T*");
    list.DeleteSelected(kWindow, dc);
    EXPECT_EQ(Layout(list), "L");
    EXPECT_EQ(OpeLogTexts(),
              (std::vector<std::string>{"テキスト枠削除", "GRPE 削除", "CMD コマンド？削除", "GRPS 削除", "矩形削除"}));
    // Logging is switched on only for the length of the command, which is why the direct
    // DeleteFigure call below leaves the log at five entries.
    EXPECT_FALSE(GGG_LIST::DeleteLogging());
    EXPECT_EQ(inv.calls.size(), 5u);
    EXPECT_GT(doc.marks, 0);
    // Deletions of other kinds stay out of the log.
    list.DeleteFigure(list.At(0), true);
    EXPECT_EQ(OpeLogTexts().size(), 5u);
}

// At least two units must be selected, where a whole group counts as one. The members move behind
// the unselected figures in their old order and get markers around them, and the selection is
// dropped. In "R* R R*" the middle rectangle comes first, followed by the new group. With fewer
// than two units the list and the selection stay as they are.
TEST_F(SelectEdit, GroupSelected) {
    struct Case {
        const char* before;
        const char* after;
        std::vector<unsigned> words;  // group words of the ends, in list order
    } cases[] = {
        {"R* R", "R* R", {}},                        // one figure
        {"(* R* R* )* L", "(* R* R* )* L", {1}},     // one group
        {"R* R R*", "R ( R R )", {1}},               // two figures
        {"(* R* )* L* R", "R ( ( R ) L )", {0, 1}},  // a group and a line
        {"C R* (* T* (* L* )* )* R*", "C ( R ( T ( L ) ) R )", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        GGG_LIST l(&doc);
        Build(l, c.before);
        l.GroupSelected(kWindow, dc);
        EXPECT_EQ(Layout(l), c.after);
        std::vector<unsigned> words;
        // An inner end marker comes before the outer one, so {0, 0, 1} means two nested groups
        // inside one outermost group. Build gave them all 1, so grouping has to clear the word of
        // a group that becomes nested.
        for (int i = 0; i < l.Count(); ++i)
            if (l.At(i)->Kind() == FIG_GROUP_END) words.push_back(static_cast<GRPE_DATA*>(l.At(i))->GroupWord());
        EXPECT_EQ(words, c.words);
    }
    // A fixed figure does not count towards the two.
    GGG_LIST l(&doc);
    Build(l, "R* L*");
    l.At(1)->SetStoredFlags(FIG_FIXED);
    l.GroupSelected(kWindow, dc);
    EXPECT_EQ(Layout(l), "R* L*");
}

TEST_F(SelectEdit, NewGroupTakesTheUnionOfItsMembers) {
    AddRect(list, {0, 0, 100, 100});
    AddRect(list, {500, 500, 600, 600});
    AddRect(list, {200, 50, 300, 300});
    Select(list.At(0));
    Select(list.At(2));
    list.GroupSelected(kWindow, dc);
    ASSERT_EQ(Layout(list), "R ( R R )");
    auto* end = static_cast<GRPE_DATA*>(list.At(4));
    // The members (0, 0, 100, 100) and (200, 50, 300, 300) give (0, 0, 300, 300). The unselected
    // rectangle at 500 adds nothing.
    EXPECT_EQ(end->GroupRect(), (qrx::Rect{0, 0, 300, 300}));
    EXPECT_EQ(end->Bounds(), (qrx::Rect{0, 0, 300, 300}));
    EXPECT_EQ(end->StoredFlags(), 0u);
    EXPECT_EQ(list.At(1)->LineAttr(), nullptr);
    EXPECT_GT(doc.marks, 0);
    // The new group is hit and selected as a whole.
    list.SelectWithGroup(kWindow, dc, list.HandleAtPoint(dc, {200, 100}, false), true);
    EXPECT_EQ(Layout(list), "R (* R* R* )*");
}

TEST_F(SelectEdit, UngroupSelectedRemovesTheOuterMarkersOnly) {
    GGG_LIST l(&doc);
    AddRect(l, {0, 0, 50, 50});
    StartGroup(l);
    AddRect(l, {100, 0, 150, 50});
    StartGroup(l);
    AddRect(l, {200, 0, 250, 50});
    AddRect(l, {300, 0, 350, 50});
    // The inner group is closed first, with word 0, and the outer one with 1. Build could not make
    // this, since it gives each group 1.
    EndGroup(l, 0);
    EndGroup(l, 1);
    // Index 4 is a rectangle in the inner group; the selection spreads to the outermost group
    // around it.
    l.SelectWithGroup(kWindow, dc, l.At(4), true);
    doc.marks = 0;
    l.UngroupSelected(kWindow, dc);
    EXPECT_EQ(Layout(l), "R R* (* R* R* )*");
    // The inner group is outermost now, so its word must change from 0 to 1. Its members and
    // markers stay in the list and stay selected.
    EXPECT_EQ(static_cast<GRPE_DATA*>(l.At(5))->GroupWord(), 1u);
    EXPECT_GT(doc.marks, 0);
    // Index 2 is the start marker of the group that remains. It must not keep a delete mark, or a
    // later clean-up could take it away.
    EXPECT_EQ(l.At(2)->State() & FIG_STATE_DELETE_MARK, 0u);
    // A selection without groups: nothing to do, nothing changed.
    GGG_LIST plain(&doc);
    Build(plain, "R* L*");
    doc.marks = 0;
    plain.UngroupSelected(kWindow, dc);
    EXPECT_EQ(Layout(plain), "R* L*");
    EXPECT_EQ(doc.marks, 0);
}

TEST_F(SelectEdit, GroupTwiceThenUngroup) {
    Build(list, "R* L* C");
    // The pointers are kept to show that grouping moves the same figure objects about and does not
    // replace them.
    GGG_DATA* r = list.At(0);
    GGG_DATA* l = list.At(1);
    GGG_DATA* c = list.At(2);
    list.GroupSelected(kWindow, dc);
    ASSERT_EQ(Layout(list), "C ( R L )");
    // The first grouping cleared the selection, so the group is selected again through one of its
    // members, and the third figure is added to it. That makes two units for the second grouping.
    list.SelectWithGroup(kWindow, dc, r, true);
    Select(c);
    list.GroupSelected(kWindow, dc);
    ASSERT_EQ(Layout(list), "( C ( R L ) )");
    EXPECT_EQ(list.At(1), c);
    EXPECT_EQ(list.At(3), r);
    EXPECT_EQ(list.At(4), l);
    // The words are swapped in role: the group that had been outermost goes to 0, the new one gets
    // 1, and ungrouping turns the inner one back to 1.
    EXPECT_EQ(static_cast<GRPE_DATA*>(list.At(5))->GroupWord(), 0u);
    EXPECT_EQ(static_cast<GRPE_DATA*>(list.At(6))->GroupWord(), 1u);
    list.SelectWithGroup(kWindow, dc, l, true);
    list.UngroupSelected(kWindow, dc);
    EXPECT_EQ(Layout(list), "C* (* R* L* )*");
    EXPECT_EQ(static_cast<GRPE_DATA*>(list.At(4))->GroupWord(), 1u);
}

// Front is the end of the list and back its start. Selected figures move together and keep their
// order among themselves, as do the others: with A and C selected, front gives B D A C and back
// gives A C B D. The selection is cleared in each case.
TEST_F(SelectEdit, DrawingOrder) {
    struct Case {
        const char* selected;  // of A B C D
        bool front;
        const char* order;
    } cases[] = {
        {"1010", true, "BDAC"},  {"0101", true, "ACBD"},  {"1111", true, "ABCD"},  {"0000", true, "ABCD"},
        {"1010", false, "ACBD"}, {"0101", false, "BDAC"}, {"0001", false, "DABC"}, {"1000", true, "BCDA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + (c.front ? " front" : " back"));
        GGG_LIST l(&doc);
        std::vector<GGG_DATA*> figures;
        for (int i = 0; i < 4; ++i) {
            figures.push_back(AddRect(l, {i * 100, 0, i * 100 + 50, 50}));
            Select(figures.back(), c.selected[i] == '1');
        }
        if (c.front)
            l.BringSelectedToFront(kWindow, dc);
        else
            l.SendSelectedToBack(kWindow, dc);
        // Names each position by comparing pointers, since the four rectangles would look alike in
        // Layout.
        std::string order;
        for (int i = 0; i < l.Count(); ++i)
            for (int k = 0; k < 4; ++k)
                if (l.At(i) == figures[size_t(k)]) order += char('A' + k);
        EXPECT_EQ(order, c.order);
        EXPECT_FALSE(l.HasSelection());
    }
}

TEST_F(SelectEdit, FixAndUnfix) {
    Build(list, "R* L C*");
    list.FixSelected(kWindow, dc);
    // Fixing also takes the figures out of the selection, and the line, which was not selected, is
    // not fixed.
    EXPECT_EQ(Layout(list), "R L C");
    EXPECT_TRUE(list.At(0)->IsFixed());
    EXPECT_FALSE(list.At(1)->IsFixed());
    EXPECT_TRUE(list.At(2)->IsFixed());
    EXPECT_FALSE(list.HasSelection());
    // Fixed figures are out of reach of the select tool.
    EXPECT_EQ(list.HandleAtPoint(dc, {25, 25}, false), nullptr);
    list.SetAllSelected(kWindow, dc, true);
    EXPECT_EQ(Layout(list), "R L* C");
    list.UnfixAll(kWindow, dc);
    // Unfixing selects exactly the figures it released. The line, selected a moment ago, loses its
    // selection.
    EXPECT_EQ(Layout(list), "R* L C*");
    EXPECT_FALSE(list.HasFixed());
}

// An unfilled rectangle is replaced by four lines. A filled one or a text frame has more to show
// than its outline, so it stays with width 0 and the lines are added behind it. Without an outline
// there is nothing to convert.
TEST_F(SelectEdit, RectanglesToLines) {
    struct Case {
        const char* name;
        std::function<GGG_DATA*(GGG_LIST&)> build;
        bool select;
        const char* after;
        bool converted;
        int width;  // the figure's line width afterwards, when it stays
    } cases[] = {
        {"hollow rectangle",
         [](GGG_LIST& l) {
             return AddRect(l, {100, 100, 300, 200}, FILL_NONE, 20);
         },
         true, "L* L* L* L*", true, 0},
        {"filled rectangle",
         [](GGG_LIST& l) {
             return AddRect(l, {100, 100, 300, 200}, FILL_SOLID, 20);
         },
         true, "R* L* L* L* L*", true, 0},
        {"text frame",
         [](GGG_LIST& l) {
             GGG_DATA* t = AddFrame<GTXT_DATA>(l, {100, 100, 300, 200});
             t->LineAttr()->width = 20;
             return t;
         },
         true, "T* L* L* L* L*", true, 0},
        {"no outline",
         [](GGG_LIST& l) {
             return AddRect(l, {100, 100, 300, 200}, FILL_SOLID, 0);
         },
         true, "R*", false, 0},
        {"not selected",
         [](GGG_LIST& l) {
             return AddRect(l, {100, 100, 300, 200}, FILL_NONE, 20);
         },
         false, "R", false, 20},
        {"a line",
         [](GGG_LIST& l) {
             return AddLine(l, {100, 100}, {300, 200}, 20);
         },
         true, "L*", false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        GGG_DATA* f = c.build(l);
        // Unusual values, so that the lines can be seen to take over the colour and style of the
        // outline.
        f->LineAttr()->color = 0x123456;
        f->LineAttr()->style = 2;
        Select(f, c.select);
        l.RectanglesToLines();
        EXPECT_EQ(Layout(l), c.after);
        if (l.At(0) == f) {
            EXPECT_EQ(f->LineWidth(), c.width);
        }
        if (!c.converted) continue;
        // The new lines are the last four: index 0 when the rectangle has gone, index 1 when it
        // stays in front of them.
        const int first = l.Count() - 4;
        // The first corner is repeated at the end, so line k runs from ends[k] to ends[k + 1] and
        // the fourth closes the outline.
        const qrx::Point ends[5] = {{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}};
        for (int k = 0; k < 4; ++k) {
            auto* line = static_cast<GLIN_DATA*>(l.At(first + k));
            EXPECT_EQ(line->First(), ends[k]);
            EXPECT_EQ(line->Second(), ends[k + 1]);
            EXPECT_EQ(line->LineAttr()->width, 20);
            EXPECT_EQ(line->LineAttr()->color, 0x123456u);
            EXPECT_EQ(line->LineAttr()->style, 2);
            EXPECT_FALSE(line->Bounds().IsEmpty());
        }
    }
    // Every selected rectangle is converted, also after one has gone.
    GGG_LIST l(&doc);
    Select(AddRect(l, {0, 0, 100, 100}, FILL_NONE, 10));
    Select(AddRect(l, {200, 0, 300, 100}, FILL_NONE, 10));
    l.RectanglesToLines();
    EXPECT_EQ(Layout(l), "L* L* L* L* L* L* L* L*");
}

// A selected upright or level line merges with another that covers its whole range, if colour and
// style are equal and it is not the thinner of the two. The range 10 to 50 lies inside 0 to 100
// and merges; 50 to 120 reaches past 100 and does not. Oblique lines are left alone even when
// identical.
TEST_F(SelectEdit, MergeLines) {
    struct Case {
        const char* name;
        qrx::Point a, b;
        int width;
        qrx::ColorRef color;
        int style;
        bool merged;
    } cases[] = {
        {"vertical inside", {0, 10}, {0, 50}, 1, 0, 0, true},
        {"vertical, same range", {0, 0}, {0, 100}, 1, 0, 0, true},
        {"vertical, reaching out", {0, 50}, {0, 120}, 1, 0, 0, false},
        {"vertical, other colour", {0, 10}, {0, 50}, 1, 0x0000FF, 0, false},
        {"vertical, other style", {0, 10}, {0, 50}, 1, 0, 1, false},
        {"vertical, thinner than the other", {0, 10}, {0, 50}, 0, 0, 0, false},
        {"vertical, wider than the other", {0, 10}, {0, 50}, 3, 0, 0, true},
        {"horizontal inside", {20, 200}, {80, 200}, 1, 0, 0, true},
        {"horizontal, reversed", {80, 200}, {20, 200}, 1, 0, 0, true},
        {"horizontal, other row", {20, 201}, {80, 201}, 1, 0, 0, false},
        {"oblique, the same", {0, 300}, {100, 400}, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        // Drawn from 100 to 0, so the comparison cannot depend on the direction of a line.
        AddLine(l, {0, 100}, {0, 0});      // vertical, drawn upwards
        AddLine(l, {0, 200}, {100, 200});  // horizontal
        AddLine(l, {0, 300}, {100, 400});  // oblique
        GLIN_DATA* line = AddLine(l, c.a, c.b, c.width, c.color);
        line->LineAttr()->style = c.style;
        Select(line);
        l.MergeLines();
        EXPECT_EQ(l.Count(), c.merged ? 3 : 4);
    }
    // Of two equal selected lines one stays; a fixed one is left alone.
    GGG_LIST l(&doc);
    Select(AddLine(l, {0, 0}, {0, 100}));
    Select(AddLine(l, {0, 0}, {0, 100}));
    GGG_DATA* fixed = AddLine(l, {0, 20}, {0, 30});
    fixed->SetStoredFlags(fixed->StoredFlags() | FIG_FIXED);
    Select(fixed);
    l.MergeLines();
    // The two left are one of the equal pair and the fixed line, which stays although its range 20
    // to 30 lies inside the other.
    EXPECT_EQ(Layout(l), "L* L*");
}

TEST_F(SelectEdit, DeleteBoundPictures) {
    AddPicture(list, {0, 0, 10, 10}, FIG_PICTURE_IN_FRAME);
    AddRect(list, {0, 0, 10, 10});
    AddPicture(list, {0, 0, 10, 10}, FIG_BOUND_PICTURE);
    AddPicture(list, {0, 0, 10, 10}, FIG_PICTURE_IN_FRAME | FIG_FIXED);
    AddPicture(list, {0, 0, 10, 10});
    // Only pictures flagged FIG_PICTURE_IN_FRAME go, and being fixed does not protect them. Those
    // flagged FIG_BOUND_PICTURE and plain ones stay. The result tells whether anything was
    // deleted, so the second call gives false.
    EXPECT_TRUE(list.DeleteBoundPictures());
    EXPECT_EQ(Layout(list), "R P P");
    EXPECT_EQ(list.At(1)->StoredFlags() & 0xFF00u, unsigned(FIG_BOUND_PICTURE));
    EXPECT_FALSE(list.DeleteBoundPictures());
    EXPECT_GT(doc.marks, 0);
}

}  // namespace
