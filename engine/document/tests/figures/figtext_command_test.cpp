// Command figures: stored records, naming, the shown text bound and
// unbound, fill and tint choice, bevels, copies and hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/text/date_text.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

using figtest::Bytes;
using figtest::Hex;

const char* const kLine = "00 00 00 00 01 00 00 00";
const char* const kFill = "FF FF FF 00 00 00";
// The fields that are easy to find again: the size 200 is C8 00, the flags 0x40 are 40 00 and the
// pitch -125 is 83 FF.
const char* const kText = "00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00";

class FigCommandTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        FreeAttrDefaults();
        FigureStreamVersion = kFigureStreamVersionCurrent;
        // The box types come from a callback shared by the whole program. Without one in place the
        // tests start from the same state whatever ran before.
        SetBoxTypesQuery(nullptr);
    }
    void TearDown() override {
        FreeAttrDefaults();
        // The Drawing test leaves a callback installed that refers to its local variables. It has
        // to go before another test draws a command figure.
        SetBoxTypesQuery(nullptr);
        QrxTest::TearDown();
    }
    // Gives the record alone, without the kind code that a list writes in front of it.
    static std::string Stored(GGG_DATA& f) {
        std::string out;
        RecordWriter w(out);
        f.Write(w);
        return out;
    }
};

TEST_F(FigCommandTest, StoredRecord) {
    GCMD_DATA c;
    c.SetFrame(qrx::Rect{0, 0, 1440, 720});
    // Head 7 announces line, fill and text. Behind the frame come the option word, then format
    // code, prefix and suffix, each empty and stored as 01 00 00: a count of 1 for the closing
    // zero. 'Command' has the count 8, and the empty parameter and the number word 0 end the
    // record.
    const std::string expect = Bytes("07 00 " + std::string(kLine) + " " + kFill + " " + kText +
                                     " 00 00 00 00 A0 05 D0 02"
                                     " 00 00 01 00 00 01 00 00 01 00 00"
                                     " 08 00 'Command' 00 01 00 00 00 00");
    const std::string bytes = Stored(c);
    EXPECT_EQ(Hex(bytes), Hex(expect));
    EXPECT_EQ(c.GetStoredSize(), bytes.size());
}

TEST_F(FigCommandTest, NumberWordAndFieldsReadBack) {
    struct Case {
        const char* name;
        std::string word;
        int number, flag;
    } cases[] = {
        {"number with the flag", "05 80", 5, 1},
        {"largest number", "FF 7F", 32767, 0},
        {"zero", "00 00", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string record = Bytes(
            "00 00 10 00 20 00 30 00 40 00 03 00 02 00 '1' 00 03 00 'P:' 00 01 00 00 04 00 'Amt' 00 02 00 'B' 00 " +
            c.word);
        RecordReader in(record);
        GCMD_DATA f(in);
        ASSERT_TRUE(in.ok()) << c.name;
        // The record has no length field of its own, so nothing but an exact read keeps the next
        // figure of a list in place.
        EXPECT_EQ(in.Remaining(), 0u) << c.name;
        EXPECT_EQ(f.Number(), c.number) << c.name;
        EXPECT_EQ(f.Flag(), c.flag) << c.name;
        EXPECT_EQ(f.CommandName(), "Amt");
        EXPECT_EQ(f.Parameter(), "B");
        EXPECT_EQ(f.CommandAttr().option, 3);
        EXPECT_EQ(f.CommandAttr().formatCode, "1");
        EXPECT_EQ(f.CommandAttr().prefix, "P:");
        EXPECT_EQ(f.CommandAttr().suffix, "");
        EXPECT_EQ(f.Bounds(), (qrx::Rect{16, 32, 48, 64}));
        // Link, entry order and column order are not part of the record. A figure just read starts
        // unbound, with null and -1.
        EXPECT_EQ(f.Link(), nullptr);
        EXPECT_EQ(f.EntryOrder(), -1);
        EXPECT_EQ(f.ColumnOrder(), -1);
        EXPECT_EQ(Hex(Stored(f)), Hex(record)) << c.name;
        EXPECT_EQ(f.GetStoredSize(), record.size());
    }
}

TEST_F(FigCommandTest, DamagedRecordFailsTheReader) {
    const std::string whole =
        Bytes("00 00 10 00 20 00 30 00 40 00 00 00 01 00 00 01 00 00 01 00 00 02 00 'A' 00 01 00 00 00 00");
    // The cuts fall into different fields: 5 is inside the frame, 13 is one byte into the count of
    // the format code (2 head, 8 frame and 2 option bytes come before it), and the last one halves
    // the number word.
    for (size_t cut : {size_t(5), size_t(13), whole.size() - 1}) {
        RecordReader in(std::string_view(whole).substr(0, cut));
        GCMD_DATA f(in);
        EXPECT_FALSE(in.ok()) << cut;
    }
    // The uncut record must pass, otherwise the failures above could come from a mistake in the
    // bytes.
    RecordReader whole_in(whole);
    GCMD_DATA f(whole_in);
    EXPECT_TRUE(whole_in.ok());
}

TEST_F(FigCommandTest, UnboundPlaceholder) {
    struct Case {
        const char* name;
        std::string prefix, parameter, suffix;
        int number, flag;
        std::string shown;
    } cases[] = {
        {"name only", "", "", "", 0, 0, qrx::SJ("■Command■")},
        {"row shown from 1", "", "B", "", 4, 0, qrx::SJ("■Command:B(5)■")},
        {"absolute row negative", "", "B", "", 4, 1, qrx::SJ("■Command:B(-5)■")},
        {"prefix and suffix as they stand", "%n<", "", "%", 0, 0, qrx::SJ("%n<■Command■%")},
    };
    // Unbound figures show a placeholder built from their naming. The stored number counts from 0
    // and is shown from 1, so 4 gives 5, and with the flag -5. With an empty parameter no row is
    // shown. Percent signs in prefix and suffix are left as they are here, unlike in bound text.
    for (const Case& c : cases) {
        GCMD_DATA f;
        f.CommandAttr().prefix = c.prefix;
        f.CommandAttr().suffix = c.suffix;
        f.SetNaming(GCMD_NAME_ATR{"Command", c.parameter, c.number, c.flag});
        EXPECT_EQ(f.ComposeText(), c.shown) << c.name;
    }
}

TEST_F(FigCommandTest, BoundText) {
    std::string eraTemplate;
    // The expected text is taken from the same template function the date code refers to, so the
    // case does not depend on the wording of the template.
    GetDateFormatTemplate(eraTemplate, "31");
    // An empty template would make the blank date case compare two empty strings and prove
    // nothing.
    ASSERT_FALSE(eraTemplate.empty());
    struct Case {
        const char* name;
        std::string value, code, prefix, suffix;
        std::string shown;
    } cases[] = {
        {"plain value", "abc", "", "[", "]", "[abc]"},
        {"empty date shows the blank template", "", "31", "", "", eraTemplate},
        {"empty value without a date code", "", "", "<", ">", "<>"},
        {"formula value", "=1+2", "", "", "", "3"},
        {"quoted value", "'=x", "", "", "", "=x"},
        {"%n puts the value on the next line", "v", "", "No.%n", "",
         "No.\x1F"
         "v"},
        {"a trailing % is dropped", "v", "", "No.%", "", "No.v"},
        {"%% is one %", "v", "", "", "%%", "v%"},
    };
    // The figures keep a pointer to this object, so it is declared outside the loop and outlives
    // each of them.
    CMD_OBJ link;
    // Bound text is prefix, value and suffix. A value starting with "=" is calculated, and a
    // leading quote turns that off and is not shown. In the prefix and suffix "%n" becomes the
    // line break 0x1F and "%%" a single percent sign.
    for (const Case& c : cases) {
        GCMD_DATA f;
        f.CommandAttr().formatCode = c.code;
        f.CommandAttr().prefix = c.prefix;
        f.CommandAttr().suffix = c.suffix;
        link.value = c.value;
        f.SetLink(&link);
        EXPECT_EQ(f.ComposeText(), c.shown) << c.name;
    }
}

TEST_F(FigCommandTest, EscapedTextIsBounded) {
    // Eight bytes hold at most seven of text and the closing zero.
    char buf[8];
    // The result is the length of the whole text in the buffer. The last argument says whether to
    // append to what is there: false starts afresh, true goes on behind it, so the next call
    // returns 4 + 2 = 6.
    EXPECT_EQ(AppendEscapedText(buf, sizeof buf, "ab%nc", false), 4);
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \x
    // escape.
    EXPECT_EQ(std::string(buf),
              "ab\x1F"
              "c");
    EXPECT_EQ(AppendEscapedText(buf, sizeof buf, "%%d", true), 6);
    EXPECT_EQ(std::string(buf),
              "ab\x1F"
              "c%d");
    // Cut to 7 bytes, not through a double-byte character.
    EXPECT_EQ(AppendEscapedText(buf, sizeof buf, qrx::SJ("漢"), true), 6);
    EXPECT_EQ(AppendEscapedText(buf, sizeof buf, std::string(100, 'x'), false), 7);
    EXPECT_EQ(std::string(buf), "xxxxxxx");
    // A "%" before a double-byte character keeps the whole character.
    EXPECT_EQ(AppendEscapedText(buf, sizeof buf, "%" + qrx::SJ("漢"), false), 2);
    EXPECT_EQ(std::string(buf), qrx::SJ("漢"));
}

// What a command figure drew, in short.
std::vector<std::string> Summary(const qrx::RecordingDc& dc) {
    std::vector<std::string> s;
    bool inText = false;
    // A Rectangle line does not name its brush, so the last solid brush selected is remembered and
    // reported as the tint.
    std::string brush;
    for (const std::string& l : dc.Lines()) {
        if (l.rfind("ExtTextOut", 0) == 0) {
            const size_t q = l.find('"');
            // Takes the glyphs between the first quote and the quote that ends the line. For "v"
            // that is one character: the rest of the line less its two quotes.
            const std::string g = l.substr(q + 1, l.size() - q - 2);
            // Text may come out in several calls. Calls that follow each other directly are joined
            // into one entry, and any other recorded line ends the run, even one that is not
            // reported.
            if (inText)
                s.back() += g;
            else
                s.push_back("text " + g);
            inText = true;
            continue;
        }
        inText = false;
        if (l.rfind("FillRect", 0) == 0 || l.rfind("Polyline", 0) == 0 || l.rfind("SetTextColor", 0) == 0)
            s.push_back(l);
        else if (l.rfind("SelectBrush solid,", 0) == 0)
            brush = l.substr(18);
        else if (l.rfind("Rectangle", 0) == 0)
            s.push_back("tint " + brush);
        else if (l == "SelectPen 0,30,0xFF8080")
            s.push_back("bevel 1");
        else if (l == "SelectPen 0,30,0x00FF00")
            s.push_back("bevel 2");
        else if (l == "SelectPen 0,30,0xFFFFFF")
            s.push_back("bevel 0");
        else if (l == "SaveDC")
            s.push_back("selection frame");
    }
    return s;
}

TEST_F(FigCommandTest, Drawing) {
    figtest::DrawEnv env;
    using V = std::vector<std::string>;
    // The outline is a closed polyline, so its first point is repeated at the end.
    const std::string box = "Polyline 0,0 1000,0 1000,300 0,300 0,0";
    struct Case {
        const char* name;
        bool bound;
        unsigned linkFlags;
        std::string reference;
        BoxTypeValues boxes;
        int fillKind;
        bool colored, printing, selected;
        int flags;
        V expect;
    } cases[] = {
        {"unbound hollow, coloured: entry tint",
         false,
         0,
         "",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"tint 0x00BB00", box, "SetTextColor 0x000000", "text " + qrx::Cp932ToUtf8(qrx::SJ("■Command■"))}},
        {"bound hollow, coloured: entry tint, entry colour",
         true,
         0,
         "",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"tint 0x00BB00", box, "SetTextColor 0x0000AA", "text v"}},
        {"locked value: grey tint",
         true,
         CMD_OBJ_LOCKED,
         "",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"tint 0xE8E8E8", box, "SetTextColor 0x0000AA", "text v"}},
        {"locked value with a solid fill: its own colour",
         true,
         CMD_OBJ_LOCKED,
         "",
         {},
         FILL_SOLID,
         true,
         false,
         false,
         0,
         {"FillRect 0,0,1000,300 solid,0xFFFFFF", box, "SetTextColor 0x0000AA", "text v"}},
        {"row reference: bevel 1 and its tint",
         true,
         0,
         "RRx",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"bevel 1", "tint 0xFFFF80", box, "SetTextColor 0x0000AA", "text v"}},
        {"reference: bevel 2 and its tint",
         true,
         0,
         "Rx",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"bevel 2", "tint 0x80FF80", box, "SetTextColor 0x0000AA", "text v"}},
        {"locked beats the reference tint",
         true,
         CMD_OBJ_LOCKED,
         "Rx",
         {},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"bevel 2", "tint 0xE8E8E8", box, "SetTextColor 0x0000AA", "text v"}},
        {"row references off by RB_TYPE 1",
         true,
         0,
         "RRx",
         {0, 1},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"tint 0x00BB00", box, "SetTextColor 0x0000AA", "text v"}},
        {"references off by TB_TYPE 1",
         true,
         0,
         "Rx",
         {1, 0},
         FILL_NONE,
         true,
         false,
         false,
         0,
         {"tint 0x00BB00", box, "SetTextColor 0x0000AA", "text v"}},
        {"coloured display off: no tint, own colour",
         true,
         0,
         "RRx",
         {},
         FILL_NONE,
         false,
         false,
         false,
         0,
         {box, "SetTextColor 0x000000", "text v"}},
        {"printing: no bevel, no tint",
         true,
         0,
         "RRx",
         {},
         FILL_NONE,
         true,
         true,
         false,
         0,
         {box, "SetTextColor 0x000000", "text v"}},
        {"data only: the text alone",
         true,
         0,
         "",
         {},
         FILL_SOLID,
         false,
         true,
         false,
         FIG_DRAW_DATA_ONLY,
         {"SetTextColor 0x000000", "text v"}},
        {"selected in the normal pass: nothing", true, 0, "", {}, FILL_SOLID, true, false, true, 0, {}},
        {"selection pass",
         true,
         0,
         "",
         {},
         FILL_SOLID,
         true,
         false,
         true,
         FIG_DRAW_SELECTED_PASS,
         {"FillRect 0,0,1000,300 solid,0xDD00DD", box, "selection frame", "Polyline 1,1 999,1 999,299 1,299 1,1",
          "SetTextColor 0xCC0000", "text v"}},
        {"screen-only figure on paper", true, 0, "", {}, FILL_SCREEN_ONLY, true, true, false, 0, {}},
        {"screen-only figure, coloured display off", true, 0, "", {}, FILL_SCREEN_ONLY, false, false, false, 0, {}},
    };
    CMD_OBJ link;
    link.value = "v";
    // The expected lists fix the order as well: bevel, fill or tint, outline, text colour, text. A
    // solid fill wins over all tints. For a hollow figure the lock tint comes before the reference
    // tint, and the entry tint is what remains. The bevel follows the reference alone, so a locked
    // figure with "Rx" keeps bevel 2 above the grey tint.
    for (const Case& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        // The callback refers to the case of this round, so it is installed again for each one.
        SetBoxTypesQuery([&] { return c.boxes; });
        // Each case draws a new figure, while the link is shared and has its flags and reference
        // set again below. Nothing carries over from the case before.
        GCMD_DATA f;
        f.SetFrame(qrx::Rect{0, 0, 1000, 300});
        f.TextAttr()->size = 100;
        f.FillAttr()->kind = c.fillKind;
        f.SetState(c.selected ? unsigned(FIG_STATE_SELECTED) : 0u);
        link.flags = c.linkFlags;
        link.reference = c.reference;
        if (c.bound) f.SetLink(&link);
        qrx::RecordingDc dc;
        // Taken before drawing, because Draw selects pens and brushes of its own and must put the
        // old ones back even when it draws nothing.
        const qrx::Pen pen = dc.GetPen();
        const qrx::Brush brush = dc.GetBrush();
        f.Draw(dc, c.flags, qrx::Rect{0, 0, 5000, 5000});
        EXPECT_EQ(Summary(dc), c.expect) << c.name;
        EXPECT_EQ(dc.GetPen(), pen) << c.name;
        EXPECT_EQ(dc.GetBrush(), brush) << c.name;
    }
}

TEST_F(FigCommandTest, UnboundTextNeverShrinksOnScreen) {
    figtest::DrawEnv env;
    GCMD_DATA f;
    // The text keeps its default size of 200, twice the height of the frame, so fitting would have
    // to shrink it.
    f.SetFrame(qrx::Rect{0, 0, 300, 100});  // far too small for size 200
    for (bool printing : {false, true}) {
        env.Printing(printing);
        qrx::RecordingDc dc;
        f.Draw(dc, 0, qrx::Rect{0, 0, 5000, 5000});
        int fonts = 0;
        // Adds 1 for each line that selects a font by its face name; the comparison is made before
        // the addition.
        for (const std::string& l : dc.Lines()) fonts += l.rfind("SelectFont \"", 0) == 0;
        // One size on screen, five tried on paper; then the old font back.
        EXPECT_EQ(fonts, printing ? 6 : 2) << printing;
    }
}

TEST_F(FigCommandTest, CopiesAndNaming) {
    CMD_OBJ link, other;
    GCMD_DATA a;
    a.SetFrame(qrx::Rect{1, 2, 3, 4});
    a.SetNaming(GCMD_NAME_ATR{"Item", "Col", 7, 1});
    a.CommandAttr().prefix = "p";
    a.SetLink(&link);
    a.SetEntryOrder(3);

    GCMD_DATA copy(a);
    // A copy takes the contents but not the binding: the link and the entry order belong to the
    // place of the original. Because neither is stored, both figures still write the same bytes.
    EXPECT_EQ(copy.Link(), nullptr);
    EXPECT_EQ(copy.EntryOrder(), -1);
    EXPECT_EQ(copy.Number(), 7);
    EXPECT_EQ(copy.Flag(), 1);
    EXPECT_EQ(copy.CommandAttr().prefix, "p");
    EXPECT_EQ(Hex(Stored(copy)), Hex(Stored(a)));

    GCMD_DATA b;
    b.SetLink(&other);
    // Here the contents are replaced and the figure stays bound to its own object. Plain Assign
    // below drops the link instead.
    b.AssignKeepLink(a);
    EXPECT_EQ(b.Link(), &other);
    EXPECT_EQ(b.Frame(), a.Frame());
    EXPECT_EQ(b.CommandName(), "Item");
    b.Assign(a);
    EXPECT_EQ(b.Link(), nullptr);

    GCMD_NAME_ATR acc;
    // A mask of -1 means that nothing has been gathered yet: the first figure fills acc and sets
    // all three bits. Later figures clear the bits of the fields in which they differ.
    int mask = -1;
    a.GatherName(acc, &mask);
    EXPECT_EQ(mask, 7);
    GCMD_DATA c;
    c.SetNaming(GCMD_NAME_ATR{"Item", "Other", 7, 0});
    // The names agree, so bit 0 stays. The parameters differ, and number and flag share bit 2, so
    // the different flag clears it although both numbers are 7.
    c.GatherName(acc, &mask);
    EXPECT_EQ(mask, 1);  // parameter and number/flag differ

    // Mask 5 is bits 0 and 2: name and number with flag are taken over, the parameter is left
    // alone.
    c.ApplyName(GCMD_NAME_ATR{"New", "P", 40000, 1}, 5);
    EXPECT_EQ(c.CommandName(), "New");
    EXPECT_EQ(c.Parameter(), "Other");
    EXPECT_EQ(c.Number(), 32767);  // the number word holds no more
    EXPECT_EQ(c.Flag(), 1);

    std::string name;
    c.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("コマンド"));
}

TEST_F(FigCommandTest, NewFigureAndHits) {
    GCMD_DATA f(qrx::Point{100, 100});
    EXPECT_EQ(f.StoredFlags(), 7u);
    EXPECT_EQ(f.CommandName(), "Command");
    // A figure placed by a click has no size yet and its bounds are empty until the first move.
    EXPECT_EQ(f.Bounds(), qrx::Rect{});
    // The creation handle drags the bottom-right corner: 100 + 200 and 100 + 100 give 300,200.
    EXPECT_TRUE(f.ApplyMove(qrx::Point{200, 100}, FIG_HANDLE_CREATE, false));
    EXPECT_EQ(f.Bounds(), (qrx::Rect{100, 100, 300, 200}));
    EXPECT_EQ(f.HitTest(qrx::Point{50, 50}, 5, nullptr), 0);
    // Handles exist only while the figure is selected, so the corner counts as body here. Once
    // selected, a point within the tolerance gives handle 4 and the exact corner, not the point
    // that was hit.
    EXPECT_EQ(f.HitTest(qrx::Point{100, 100}, 5, nullptr), 1);
    f.SetState(FIG_STATE_SELECTED);
    qrx::Point h;
    EXPECT_EQ(f.HitTest(qrx::Point{298, 202}, 5, &h), 4);
    EXPECT_EQ(h, (qrx::Point{300, 200}));
    EXPECT_TRUE(f.MeetsSelectRect(qrx::Rect{0, 0, 400, 400}, false));
    // With false the figure must lie wholly inside the rectangle. This one ends at 200 while the
    // figure reaches 300.
    EXPECT_FALSE(f.MeetsSelectRect(qrx::Rect{0, 0, 200, 400}, false));

    CreateMissingAttrDefaults();
    // SetUp has freed the defaults, so they are created before this line changes one. TearDown
    // frees them again, which keeps the changed code out of other tests.
    CurrentAttrDefaults().command->formatCode = "2";
    EXPECT_EQ(GCMD_DATA().CommandAttr().formatCode, "2");
}

}  // namespace
