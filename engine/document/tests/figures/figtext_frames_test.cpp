// Text frames and macro buttons: stored records, bounds, hit tests, the
// composed text and what each draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/formula/formula.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

using figtest::Bytes;
using figtest::Hex;

// The built-in records as stored: line (black, width 1, solid), fill
// (white, solid), text (black, 200, flags 0x40, pitch -125, empty face).
const char* const kLine = "00 00 00 00 01 00 00 00";
const char* const kFill = "FF FF FF 00 00 00";
const char* const kText = "00 00 00 00 C8 00 40 00 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00";

class FigTextFramesTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // Several tests compare stored bytes or colours with the built-in attributes, which new
        // figures get as long as no current defaults are set. NewFigures sets some, so TearDown
        // clears them again.
        FreeAttrDefaults();
        FigureStreamVersion = kFigureStreamVersionCurrent;
    }
    void TearDown() override {
        FreeAttrDefaults();
        QrxTest::TearDown();
    }
    // Writes the bare record, without the kind code of a list stream. Being a template, it takes
    // the figure classes directly as well as the common base.
    template <class F>
    static std::string Stored(F& f) {
        std::string out;
        RecordWriter w(out);
        f.Write(w);
        return out;
    }
    // What a figure drew, in short: fills, texts (glyphs joined), outlines,
    // bevel and selection frame.
    static std::vector<std::string> Summary(const qrx::RecordingDc& dc) {
        std::vector<std::string> s;
        // True while the last line was a text call, so that glyphs written in several calls become
        // one entry. Any other line resets it, including those that are not reported.
        bool inText = false;
        for (const std::string& l : dc.Lines()) {
            if (l.rfind("ExtTextOut", 0) == 0) {
                const size_t q = l.find('"');
                // Skips the opening quote and leaves out the closing one at the end of the line.
                std::string g = l.substr(q + 1, l.size() - q - 2);
                if (inText)
                    s.back() += g;
                else
                    s.push_back("text " + g);
                inText = true;
                continue;
            }
            inText = false;
            if (l.rfind("FillRect", 0) == 0 || l.rfind("Rectangle", 0) == 0 || l.rfind("Polyline", 0) == 0)
                s.push_back(l);
            else if (l == "SelectPen 0,30,0xC0C0C0")
                s.push_back("bevel");
            else if (l == "SaveDC")
                s.push_back("selection frame");
            else if (l.rfind("SetTextColor", 0) == 0)
                s.push_back(l);
        }
        return s;
    }
};

TEST_F(FigTextFramesTest, StoredRecords) {
    GTXT_DATA text;
    // The numbers are chosen to be found easily in the bytes: 300 is 2C 01 and 400 is 90 01.
    text.SetFrame(qrx::Rect{10, 20, 300, 400});
    text.SetText("AB");
    GMCR_DATA macro;
    // A negative edge shows that frames are stored as signed words: -5 becomes FB FF.
    macro.SetFrame(qrx::Rect{-5, 0, 100, 50});
    // The caption is left at its built-in text of three double-byte characters, stored with the
    // count 7: six bytes and the closing zero. It comes before the macro text.
    macro.SetMacroText("MSG");
    struct Case {
        const char* name;
        GGG_DATA* figure;
        std::string expect;
    } cases[] = {
        {"text frame", &text,
         Bytes("07 00 " + std::string(kLine) + " " + kFill + " " + kText + " 0A 00 14 00 2C 01 90 01 03 00 'AB' 00")},
        {"macro button", &macro,
         Bytes("07 00 " + std::string(kLine) +
               " C0 C0 C0 00 00 00"
               " 00 00 00 00 C8 00 49 01 83 FF 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"
               " FB FF 00 00 64 00 32 00 07 00 83 7D 83 4E 83 8D 00 04 00 'MSG' 00")},
    };
    for (const Case& c : cases) {
        const std::string bytes = Stored(*c.figure);
        EXPECT_EQ(Hex(bytes), Hex(c.expect)) << c.name;
        // The size must match what was written, because it is calculated separately.
        EXPECT_EQ(c.figure->GetStoredSize(), bytes.size()) << c.name;
    }
}

TEST_F(FigTextFramesTest, RecordsReadBackByteForByte) {
    // The head is 0x8104. Bit 2 announces a text record, and the two other bits announce no
    // attributes but must be kept. The text count 6 covers A, the line break, B, the two bytes of
    // one character and the closing zero.
    const std::string textRecord =
        Bytes("04 81 " + std::string(kText) + " 9C FF 00 00 E8 03 D0 07 06 00 'A' 1F 'B' 82 A0 00");
    RecordReader in(textRecord);
    GTXT_DATA t(in);
    ASSERT_TRUE(in.ok());
    // The reader has to stop exactly behind the record, where the next figure of a list would
    // begin.
    EXPECT_EQ(in.Position(), textRecord.size());
    EXPECT_EQ(t.Frame(), (qrx::Rect{-100, 0, 1000, 2000}));
    // Reading sets the bounds as well, without a call of CalcBounds.
    EXPECT_EQ(t.Bounds(), t.Frame());
    // The literal is split because B is a hex digit and would otherwise become part of the \x1F
    // escape.
    EXPECT_EQ(t.Text(),
              "A\x1F"
              "B\x82\xA0");
    // Attributes that the head does not announce stay null. Code that uses them has to expect that
    // for any figure read from a stream.
    EXPECT_EQ(t.LineAttr(), nullptr);
    EXPECT_EQ(t.FillAttr(), nullptr);
    EXPECT_EQ(Hex(Stored(t)), Hex(textRecord));  // bit 15 and 0x100 kept

    // Head 0 leaves out all attributes. The empty caption is stored as 01 00 00, a count of 1 for
    // its closing zero, and the macro text 'X' has the count 2.
    const std::string macroRecord = Bytes("00 00 00 00 00 00 10 00 10 00 01 00 00 02 00 'X' 00");
    RecordReader in2(macroRecord);
    GMCR_DATA m(in2);
    ASSERT_TRUE(in2.ok());
    EXPECT_EQ(m.Caption(), "");
    EXPECT_EQ(m.MacroText(), "X");
    EXPECT_EQ(m.TextAttr(), nullptr);
    EXPECT_EQ(Hex(Stored(m)), Hex(macroRecord));
}

TEST_F(FigTextFramesTest, DamagedRecordsFailTheReader) {
    // Two bytes of head, eight of frame, two of count and three of text: 15 in all. The cut to 6
    // ends inside the frame, and the cut by one byte loses the closing zero.
    const std::string whole = Bytes("00 00 00 00 00 00 10 00 10 00 03 00 'AB' 00");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside the frame", whole.substr(0, 6)},
        {"cut inside the text", whole.substr(0, whole.size() - 1)},
        {"text count beyond what remains", Bytes("00 00 00 00 00 00 10 00 10 00 00 7F 'AB' 00")},
        {"negative text count", Bytes("00 00 00 00 00 00 10 00 10 00 FF FF 'AB' 00")},
    };
    for (const Case& c : cases) {
        RecordReader in(c.bytes);
        GTXT_DATA t(in);
        EXPECT_FALSE(in.ok()) << c.name;
        // Whatever the count claims, 32512 or -1 in the last two cases, the figure must not hold
        // more text than the two letters that are really there.
        EXPECT_LE(t.Text().size(), 2u) << c.name;
    }
}

TEST_F(FigTextFramesTest, NewFigures) {
    GTXT_DATA t(qrx::Point{50, 60});
    EXPECT_EQ(t.StoredFlags(), 7u);
    EXPECT_EQ(t.Frame(), (qrx::Rect{50, 60, 50, 60}));
    // The frame already stands at the clicked point, but with no size the bounds stay empty until
    // the figure is pulled open.
    EXPECT_EQ(t.Bounds(), qrx::Rect{});
    EXPECT_EQ(t.Text(), "");
    // The creation handle moves the right and bottom edges: 50 + 100 and 60 + 40 give 150,100.
    EXPECT_TRUE(t.ApplyMove(qrx::Point{100, 40}, FIG_HANDLE_CREATE, false));
    EXPECT_EQ(t.Bounds(), (qrx::Rect{50, 60, 150, 100}));

    GMCR_DATA m(qrx::Point{1, 2});
    EXPECT_EQ(m.StoredFlags(), 7u);
    EXPECT_EQ(m.Caption(), qrx::SJ("マクロ"));
    EXPECT_EQ(m.MacroText(), "");
    // A button has its own grey fill and text flags instead of the plain white fill of a text
    // frame.
    EXPECT_EQ(m.FillAttr()->color, 0xC0C0C0u);
    EXPECT_EQ(m.FillAttr()->kind, FILL_SOLID);
    EXPECT_EQ(m.TextAttr()->flags, 0x149);

    std::string name;
    t.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("文字列"));
    m.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("マクロ"));

    // The current defaults are what a new figure copies.
    CreateMissingAttrDefaults();
    CurrentAttrDefaults().text->size = 320;
    CurrentAttrDefaults().fill->color = 0x123456;
    EXPECT_EQ(GTXT_DATA().TextAttr()->size, 320);
    EXPECT_EQ(GTXT_DATA().FillAttr()->color, 0x123456u);
    // The button keeps its grey although the default fill has changed, while its text size below
    // does follow the default of 320.
    EXPECT_EQ(GMCR_DATA().FillAttr()->color, 0xC0C0C0u);
    EXPECT_EQ(GMCR_DATA().TextAttr()->size, 320);
}

TEST_F(FigTextFramesTest, HitTestsAndBands) {
    GTXT_DATA t;
    t.SetFrame(qrx::Rect{100, 100, 300, 200});
    t.CalcBounds();
    GMCR_DATA m;
    m.SetFrame(qrx::Rect{100, 100, 300, 200});
    m.CalcBounds();
    struct Case {
        const char* name;
        bool selected;
        qrx::Point p;
        int tolerance;
        int expect;
        // Used in the handle cases only: the exact corner that HitTest must hand back in place of
        // the point tested.
        qrx::Point handle;
    } cases[] = {
        {"outside", false, {400, 150}, 5, 0, {}},
        {"inside the tolerance", false, {96, 150}, 5, 1, {}},
        {"right edge is outside with tolerance 0", false, {300, 150}, 0, 0, {}},
        {"the whole frame is the body", false, {200, 150}, 5, 1, {}},
        {"corner of an unselected frame is body", false, {100, 100}, 5, 1, {}},
        {"top-left handle", true, {102, 98}, 5, 2, {100, 100}},
        {"top-right handle", true, {298, 101}, 5, 3, {300, 100}},
        {"bottom-right handle", true, {300, 200}, 5, 4, {300, 200}},
        {"bottom-left handle", true, {100, 203}, 5, 5, {100, 200}},
        {"inside when selected", true, {200, 150}, 5, 1, {}},
    };
    // Both kinds share the same frame behaviour, so one table serves for them. A result of 0 is a
    // miss, 1 the body and 2 to 5 the corners, clockwise from the top left.
    for (GGG_DATA* f : std::initializer_list<GGG_DATA*>{&t, &m}) {
        for (const Case& c : cases) {
            f->SetState(c.selected ? unsigned(FIG_STATE_SELECTED) : 0u);
            // Starts at a point that is no corner of the frame, so a handle that is not filled in
            // is noticed.
            qrx::Point h{-1, -1};
            EXPECT_EQ(f->HitTest(c.p, c.tolerance, &h), c.expect) << c.name << " kind " << f->Kind();
            // For a miss or a body hit the table says nothing about the handle, so it is not
            // compared.
            if (c.expect >= 2) {
                EXPECT_EQ(h, c.handle) << c.name;
            }
        }
        // A rectangle equal to the frame still counts as enclosing it. Moving its left edge in by
        // one unit ends that, unless the last argument allows figures that are only partly
        // covered.
        EXPECT_TRUE(f->MeetsSelectRect(qrx::Rect{100, 100, 300, 200}, false));
        EXPECT_FALSE(f->MeetsSelectRect(qrx::Rect{101, 100, 300, 200}, false));
        EXPECT_TRUE(f->MeetsSelectRect(qrx::Rect{101, 100, 300, 200}, true));
    }
}

TEST_F(FigTextFramesTest, ComposedText) {
    std::string err;
    // The error text is fetched from the formula code itself, so the cases below hold whatever its
    // wording is. The result 0 confirms that the formula did fail.
    ASSERT_EQ(EvaluateFormula("1/0", err), 0);
    std::string incomplete;
    EvaluateFormula("1+", incomplete);
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"A<%1+2%>B", "A3B"},
        {"A<%1/0%>B", "A" + err + "B"},
        {"A<%1+%>B", "A" + incomplete + "B"},
        {"A<%1+2", "A"},
        {"A<%1%>B<%2", "A1B"},
        {"<%1%><%2%>", "12"},
        {"%>A<%3%>", "%>A3"},
        {"", ""},
    };
    // Each closed field is replaced by its result or by the error text, and the text around it
    // stays. An opening mark without an end drops the rest: "A<%1%>B<%2" gives "A1B". A closing
    // mark outside a field is plain text.
    for (const Case& c : cases) EXPECT_EQ(ComposeFrameText(c.text), c.shown) << c.text;
}

TEST_F(FigTextFramesTest, LongTextIsCutToTheBuffer) {
    // Single bytes up to one short of the last place, then a double-byte
    // character that would straddle the end.
    std::string text(kFigureTextBufferSize - 2, 'x');
    text += qrx::SJ("漢字");
    const char* shown = PutFigureText(text);
    // The result is one shared buffer that the next call overwrites, so it is checked before the
    // text is put again.
    EXPECT_EQ(shown, FigureTextBuffer);
    EXPECT_EQ(std::string(shown), std::string(kFigureTextBufferSize - 2, 'x'));
    // One letter less leaves two places: the first character now fits exactly and the second is
    // dropped.
    text.assign(kFigureTextBufferSize - 3, 'x');
    text += qrx::SJ("漢字");
    EXPECT_EQ(std::string(PutFigureText(text)), text.substr(0, kFigureTextBufferSize - 1));
    // A short text after a long one must end at its own length, with nothing of the old contents
    // behind it.
    EXPECT_EQ(std::string(PutFigureText("AB")), "AB");
}

TEST_F(FigTextFramesTest, TextFrameDrawing) {
    figtest::DrawEnv env;
    GTXT_DATA t;
    t.SetFrame(qrx::Rect{0, 0, 1000, 300});
    t.TextAttr()->size = 100;
    t.SetText("A<%1+2%>");
    const qrx::Rect paint{0, 0, 5000, 5000};
    struct Case {
        const char* name;
        bool selected;
        int flags;
        int fillKind;
        int lineWidth;
        bool colored, printing;
        std::vector<std::string> expect;
    } cases[] = {
        {"normal pass",
         false,
         0,
         FILL_SOLID,
         1,
         false,
         false,
         {"FillRect 0,0,1000,300 solid,0xFFFFFF", "SetTextColor 0x000000", "text A3",
          "Polyline 0,0 1000,0 1000,300 0,300 0,0"}},
        {"no outline of width 0", false, 0, FILL_NONE, 0, false, false, {"SetTextColor 0x000000", "text A3"}},
        {"selected figure skips the normal pass", true, 0, FILL_SOLID, 1, false, false, {}},
        {"unselected figure skips the selection pass", false, 1, FILL_SOLID, 1, false, false, {}},
        {"selection pass",
         true,
         1,
         FILL_SOLID,
         1,
         false,
         false,
         {"FillRect 0,0,1000,300 solid,0xDD00DD", "SetTextColor 0xCC0000", "text A3",
          "Polyline 0,0 1000,0 1000,300 0,300 0,0", "selection frame", "Polyline 1,1 999,1 999,299 1,299 1,1"}},
        {"selection pass without outline",
         true,
         1,
         FILL_SOLID,
         0,
         false,
         false,
         {"FillRect 0,0,1000,300 solid,0xDD00DD", "SetTextColor 0xCC0000", "text A3", "selection frame",
          "Polyline 1,1 999,1 999,299 1,299 1,1"}},
        {"data-only pass draws nothing", false, 2, FILL_SOLID, 1, false, false, {}},
        {"screen-only figure on paper", false, 0, FILL_SCREEN_ONLY, 1, true, true, {}},
        {"screen-only figure, coloured display off", false, 0, FILL_SCREEN_ONLY, 1, false, false, {}},
        {"screen-only figure, coloured display on",
         false,
         0,
         FILL_SCREEN_ONLY,
         1,
         true,
         false,
         {"FillRect 0,0,1000,300 solid,0xFFFFFF", "SetTextColor 0x000000", "text A3",
          "Polyline 0,0 1000,0 1000,300 0,300 0,0"}},
    };
    // Text frames draw fill, text and outline in this order, so the outline lies on top. A
    // selected figure is skipped in the normal pass and an unselected one in the selection pass;
    // running both passes draws each figure once.
    for (const Case& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        // The same figure serves for all cases, so the state, the fill kind and the line width are
        // set anew in each round.
        t.SetState(c.selected ? unsigned(FIG_STATE_SELECTED) : 0u);
        t.FillAttr()->kind = c.fillKind;
        t.LineAttr()->width = c.lineWidth;
        qrx::RecordingDc dc;
        const qrx::Pen pen = dc.GetPen();
        const qrx::Brush brush = dc.GetBrush();
        // The font is checked as well as pen and brush, since a frame selects its own for the
        // text. All three must be restored, also in the passes that draw nothing.
        const qrx::LogFont font = dc.GetFont();
        t.Draw(dc, c.flags, paint);
        EXPECT_EQ(Summary(dc), c.expect) << c.name;
        EXPECT_EQ(dc.GetPen(), pen) << c.name;
        EXPECT_EQ(dc.GetBrush(), brush) << c.name;
        EXPECT_EQ(dc.GetFont(), font) << c.name;
    }
}

TEST_F(FigTextFramesTest, EmptyTextDrawsFillAndOutlineOnly) {
    figtest::DrawEnv env;
    GTXT_DATA t;
    t.SetFrame(qrx::Rect{0, 0, 100, 100});
    qrx::RecordingDc dc;
    t.Draw(dc, 0, qrx::Rect{0, 0, 500, 500});
    // There is not even a text colour line: with an empty text the whole text step is left out.
    EXPECT_EQ(Summary(dc), (std::vector<std::string>{"FillRect 0,0,100,100 solid,0xFFFFFF",
                                                     "Polyline 0,0 100,0 100,100 0,100 0,0"}));
}

TEST_F(FigTextFramesTest, MacroButtonDrawing) {
    figtest::DrawEnv env;
    GMCR_DATA m;
    m.SetFrame(qrx::Rect{0, 0, 1000, 300});
    m.TextAttr()->size = 100;
    m.SetCaption("GO");
    const qrx::Rect paint{0, 0, 5000, 5000};
    // Shared by the two cases in which a button appears unselected. The bevel comes last, over the
    // outline.
    const std::vector<std::string> normal = {"FillRect 0,0,1000,300 solid,0xC0C0C0", "SetTextColor 0x000000", "text GO",
                                             "Polyline 0,0 1000,0 1000,300 0,300 0,0", "bevel"};
    struct Case {
        const char* name;
        bool selected;
        int flags;
        int fillKind;
        bool colored, printing;
        std::vector<std::string> expect;
    } cases[] = {
        {"on screen, coloured display on", false, 0, FILL_SOLID, true, false, normal},
        {"coloured display off", false, 0, FILL_SOLID, false, false, {}},
        {"coloured display off, selected pass", true, 1, FILL_SOLID, false, false, {}},
        {"on paper", false, 0, FILL_SOLID, true, true, {}},
        {"data-only pass", false, 2, FILL_SOLID, true, false, {}},
        {"screen-only fill with the coloured display on", false, 0, FILL_SCREEN_ONLY, true, false, normal},
        {"selected: selected colours, no bevel, selection frame",
         true,
         1,
         FILL_SOLID,
         true,
         false,
         {"FillRect 0,0,1000,300 solid,0xDD00DD", "SetTextColor 0xCC0000", "text GO",
          "Polyline 0,0 1000,0 1000,300 0,300 0,0", "selection frame", "Polyline 1,1 999,1 999,299 1,299 1,1"}},
        {"selected figure skips the normal pass", true, 0, FILL_SOLID, true, false, {}},
    };
    // A button is drawn only on screen and only with the coloured display on, whatever its fill
    // kind says. That rule comes before the selection, so a selected button also disappears when
    // the coloured display is off.
    for (const Case& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        m.SetState(c.selected ? unsigned(FIG_STATE_SELECTED) : 0u);
        m.FillAttr()->kind = c.fillKind;
        qrx::RecordingDc dc;
        const qrx::Pen pen = dc.GetPen();
        m.Draw(dc, c.flags, paint);
        EXPECT_EQ(Summary(dc), c.expect) << c.name;
        EXPECT_EQ(dc.GetPen(), pen) << c.name;
    }
}

TEST_F(FigTextFramesTest, GatherAndApplyTexts) {
    GMCR_DATA a, b;
    a.SetCaption("Run");
    a.SetMacroText("ONE");
    b.SetCaption("Run");
    b.SetMacroText("TWO");
    std::string caption, macro;
    // The value -1 marks the start of gathering. The first button sets both bits, 1 for the
    // caption and 2 for the macro text.
    int mask = -1;
    a.GatherTexts(caption, macro, &mask);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(caption, "Run");
    EXPECT_EQ(macro, "ONE");
    // The captions agree and the macro texts differ, so bit 2 is cleared and 3 becomes 1.
    b.GatherTexts(caption, macro, &mask);
    EXPECT_EQ(mask, 1);

    // The mask picks what is written: 1 changes the caption alone, and 2 below the macro text
    // alone, although both texts are passed each time.
    b.ApplyTexts("New", "NEW", 1);
    EXPECT_EQ(b.Caption(), "New");
    EXPECT_EQ(b.MacroText(), "TWO");
    b.ApplyTexts("Newer", "NEW", 2);
    EXPECT_EQ(b.Caption(), "New");
    EXPECT_EQ(b.MacroText(), "NEW");
}

TEST_F(FigTextFramesTest, CopiesTakeEverything) {
    GMCR_DATA m;
    m.SetFrame(qrx::Rect{1, 2, 3, 4});
    m.CalcBounds();
    m.SetCaption("C");
    m.SetMacroText("M");
    m.SetState(FIG_STATE_SELECTED);
    std::unique_ptr<GGG_DATA> copy = m.Clone();
    // Clone returns the base type, so the cast also proves that the copy is a real macro button
    // and not a cut-down base figure.
    auto* c = dynamic_cast<GMCR_DATA*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Caption(), "C");
    EXPECT_EQ(c->MacroText(), "M");
    EXPECT_EQ(c->Frame(), m.Frame());
    // The selection is copied with the figure, although the figure stream does not store it.
    EXPECT_TRUE(c->IsSelected());
    // The copy needs attribute records of its own. With shared ones a change of colour in one
    // figure would show in the other.
    EXPECT_NE(c->FillAttr(), m.FillAttr());
    EXPECT_EQ(Hex(Stored(*c)), Hex(Stored(m)));
}

TEST_F(FigTextFramesTest, MacrosRunThroughTheInstalledRunner) {
    // Needs a program without a runner, which is why the test removes its own at the end.
    EXPECT_EQ(RunMacro(7, "BEEP"), -1);  // no interpreter: nothing runs
    std::vector<std::string> ran;
    MacroRunner old = SetMacroRunner([&](qrx::Hwnd w, const char* text) {
        ran.push_back(std::to_string(w) + ":" + text);
        return 5;
    });
    // Installing returns the runner that was there before, and an empty one tests as false.
    EXPECT_FALSE(old);
    EXPECT_EQ(RunMacro(7, "BEEP"), 5);
    // A null text reaches the runner as an empty string. The runner above relies on that, because
    // it appends the text to a string.
    EXPECT_EQ(RunMacro(8, nullptr), 5);
    EXPECT_EQ(ran, (std::vector<std::string>{"7:BEEP", "8:"}));
    // Removing returns the runner installed above. It refers to the local list of runs, so it must
    // not stay installed after the test.
    EXPECT_TRUE(SetMacroRunner(nullptr));
    EXPECT_EQ(RunMacro(7, "BEEP"), -1);
}

}  // namespace
