// Figure list operations: making, deleting and copying figures with their
// log lines and the document's changed mark, pasting a stream, the two
// drawing passes, data figure look-ups and the entry and column orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/figures/fig_stored.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

using figtest::Bytes;

// Counts only the calls that pass true, so marks tells how often the list reported a change; a
// call with false leaves the count as it was. Tests set it back to 0 before the step they measure.
struct FakeDocument : FigureListDocument {
    int marks = 0;
    void SetChanged(bool changed) override { marks += changed ? 1 : 0; }
};

// The deletion logging switch is static in GGG_LIST, so it outlives any single list. Both ends of
// a test put it back to off and free the attribute defaults, so a test that leaves the switch on,
// or stops halfway, does not change the next one.
class FigListOpsTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal assertion leaves only the function it stands in, so the wrapper is needed to
        // stop here when the base set-up has failed.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        FreeAttrDefaults();
        GGG_LIST::SetDeleteLogging(false);
    }
    void TearDown() override {
        GGG_LIST::SetDeleteLogging(false);
        FreeAttrDefaults();
        QrxTest::TearDown();
    }
    // Switches the operation log on and answers its lines so far.
    void StartOpeLog() {
        // The settings and the log folder have to be there before InitOpeLog runs. The closing
        // assertion ends this helper alone, which is why tests call it through
        // ASSERT_NO_FATAL_FAILURE.
        WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=D:\\LOG\\\r\n");
        qrx::testing::MakeFolders("D:\\LOG\\");
        InitOpeLog();
        ASSERT_TRUE(IsOpeLogOn());
    }
    // Cuts the log at its CRLF line ends and keeps what follows the last tab of each line. The
    // text is turned from code page 932 into UTF-8 so that it compares equal to the literals in
    // the tests.
    std::vector<std::string> OpeLogTexts() {
        std::vector<std::string> texts;
        const std::string log = ReadFile(OpeLogFileName());
        size_t pos = 0;
        while (pos < log.size()) {
            size_t end = log.find("\r\n", pos);
            // A last line without CRLF runs to the end of the log; pos then lands past the size
            // and the loop ends.
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(pos, end - pos);
            // In a line without a tab rfind gives npos, and adding 1 wraps it to 0, so the whole
            // line is kept.
            texts.push_back(qrx::Cp932ToUtf8(line.substr(line.rfind('\t') + 1)));
            pos = end + 2;
        }
        return texts;
    }
};

// Runs one list through the whole table, so list positions, change marks and log lines add up over
// the calls. The refused kinds must add neither a figure nor a log line.
TEST_F(FigListOpsTest, CreateFigureByKind) {
    ASSERT_NO_FATAL_FAILURE(StartOpeLog());
    FakeDocument doc;
    GGG_LIST list(&doc);
    struct Case {
        int kind;
        bool made;
        const char* log;
    } cases[] = {
        {FIG_LINE, true, "線入力"},
        {FIG_RECT, true, "矩形入力"},
        {FIG_ELLIPSE, true, "円入力"},
        {FIG_TEXT, true, "テキスト枠入力"},
        {FIG_COMMAND, true, "CMDコマンド？入力"},
        {FIG_MACRO, true, "MCRマクロ？入力"},
        {FIG_OLE, false, nullptr},
        {FIG_PICTURE_FRAME, true, "GCX入力"},
        {FIG_GROUP_START, true, "GRPS入力"},
        {FIG_GROUP_END, true, "GRPE入力"},
        {12345, false, nullptr},
    };
    std::vector<std::string> logs;
    int made = 0;
    for (const Case& c : cases) {
        GGG_DATA* f = list.CreateFigure(c.kind, qrx::Point{40, 50});
        EXPECT_EQ(f != nullptr, c.made) << c.kind;
        if (f) {
            ++made;
            EXPECT_EQ(f->Kind(), c.kind);
            EXPECT_EQ(list.At(list.Count() - 1), f) << "on top";
            // Has to stay inside the check for a made figure: the refused kinds carry a null log
            // text, from which no string may be built.
            logs.push_back(c.log);
        }
    }
    // Nine of the eleven kinds give a figure; FIG_OLE and 12345 do not.
    EXPECT_EQ(list.Count(), made);
    EXPECT_EQ(doc.marks, 11);  // every call marks, made or not
    EXPECT_EQ(OpeLogTexts(), logs);

    // A new picture frame: default records, name "Command", frame at the point.
    auto* frame = static_cast<GGCX_DATA*>(list.At(6));
    // The picture frame is the eighth entry of the table but sits at index 6, because FIG_OLE
    // before it added nothing.
    ASSERT_EQ(frame->Kind(), FIG_PICTURE_FRAME);
    EXPECT_EQ(frame->CommandName(), "Command");
    // Left equals right and top equals bottom: a new frame starts with no extent at the point
    // given to CreateFigure.
    EXPECT_EQ(frame->Frame(), (qrx::Rect{40, 50, 40, 50}));
    EXPECT_EQ(frame->StoredFlags(), 3u);
    std::string out;
    RecordWriter w(out);
    frame->Write(w);
    // The size a figure announces must match the bytes it really writes.
    EXPECT_EQ(out.size(), frame->GetStoredSize());
}

// The two effects of a deletion are controlled apart: the static switch decides about the log
// line, the second argument of DeleteFigure about the change mark.
TEST_F(FigListOpsTest, DeleteFigureLogsOnlyWhileSwitchedOn) {
    ASSERT_NO_FATAL_FAILURE(StartOpeLog());
    FakeDocument doc;
    GGG_LIST list(&doc);
    GGG_DATA* a = list.CreateFigure(FIG_RECT, qrx::Point{});
    GGG_DATA* b = list.CreateFigure(FIG_COMMAND, qrx::Point{});
    GGG_DATA* c = list.CreateFigure(FIG_TEXT, qrx::Point{});
    const std::string bytes = Bytes("01 00 03 10 00 00 08 00 00 00 00 00 10 00 10 00 00 00 00 00");
    RecordReader in(bytes);
    // This figure enters through Append and leaves no log line of its own, so the log holds
    // exactly three lines before the deletions.
    GGG_DATA* pic = list.Append(std::make_unique<StoredPicture>(in));
    // Drops the marks made while the list was filled, so the counts below come from deletions
    // alone.
    doc.marks = 0;

    list.DeleteFigure(a, false);  // switch off: no line; not marked
    EXPECT_EQ(doc.marks, 0);
    GGG_LIST::SetDeleteLogging(true);
    list.DeleteFigure(b, true);
    list.DeleteFigure(pic, true);
    GGG_LIST::SetDeleteLogging(false);
    EXPECT_EQ(doc.marks, 2);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), c);
    list.DeleteFigure(a, true);  // no longer in the list: nothing happens
    EXPECT_EQ(doc.marks, 2);

    std::vector<std::string> logs = OpeLogTexts();
    // Skips the three lines written by the CreateFigure calls. What remains is one line each for b
    // and pic; the deletion of a fell in the time when the switch was off.
    EXPECT_EQ(std::vector<std::string>(logs.begin() + 3, logs.end()),
              (std::vector<std::string>{"CMD コマンド？削除", "OLE 貼り付け図形削除"}));
}

// Loading a list and destroying it are not edits: although the list knows its document, neither
// may mark it as changed or write deletion lines.
TEST_F(FigListOpsTest, ReadAndDestroyLeaveTheDocumentAlone) {
    ASSERT_NO_FATAL_FAILURE(StartOpeLog());
    FakeDocument doc;
    std::string bytes;
    {
        GGG_LIST src(nullptr);
        src.CreateFigure(FIG_RECT, qrx::Point{});
        RecordWriter w(bytes);
        src.Write(w, false);
    }
    // Counted after the source list is gone, so whatever building it logged is not held against
    // the list read below.
    const size_t linesBefore = OpeLogTexts().size();
    {
        RecordReader in(bytes);
        std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(&doc, in);
        EXPECT_EQ(list->Count(), 1);
        // Switched on as the last step before the scope ends, so the list's destructor runs with
        // deletion logging active and would show any line it wrote.
        GGG_LIST::SetDeleteLogging(true);
    }
    EXPECT_EQ(doc.marks, 0);
    EXPECT_EQ(OpeLogTexts().size(), linesBefore);  // no deletion lines from the destructor
}

TEST_F(FigListOpsTest, AppendFromStreamSelectsExactlyThePasted) {
    FakeDocument doc;
    GGG_LIST list(&doc);
    // Selected beforehand so that the test can see the paste take the old selection away.
    list.CreateFigure(FIG_RECT, qrx::Point{})->SetState(FIG_STATE_SELECTED);
    list.CreateFigure(FIG_LINE, qrx::Point{});
    std::string bytes;
    {
        GGG_LIST src(nullptr);
        src.CreateFigure(FIG_ELLIPSE, qrx::Point{});
        src.CreateFigure(FIG_TEXT, qrx::Point{});
        RecordWriter w(bytes);
        src.Write(w, false);
    }
    doc.marks = 0;
    RecordReader in(bytes);
    EXPECT_EQ(list.AppendFromStream(in), FIGLIST_OK);
    // One mark for the whole paste, although it brings in two figures.
    EXPECT_EQ(doc.marks, 1);
    ASSERT_EQ(list.Count(), 4);
    const bool selected[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.At(i)->IsSelected(), selected[i]) << i;

    // A damaged paste keeps what came whole and says so.
    const std::string cut = bytes.substr(0, bytes.size() - 3);
    RecordReader in2(cut);
    EXPECT_EQ(list.AppendFromStream(in2), FIGLIST_DAMAGED);
    // The cut takes three bytes off the end, so the ellipse is still whole and the text figure is
    // not: 4 + 1 = 5.
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(FigListOpsTest, CopiesAndRenumbering) {
    const std::string frameBytes =
        Bytes("00 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00 00 00 00 00 06 00 'Photo' 00 03 00 'ID' 00 04 00");
    const std::string bareFrameBytes =
        Bytes("00 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00 00 00 00 00 06 00 'Photo' 00 01 00 00 04 00");
    // Every source has number 4, so 5 means the copy was renumbered. A command figure moves on
    // only if it has a parameter and renumbering is asked for. A picture frame with a parameter
    // moves on even when it is not asked for. Without a parameter both kinds keep 4.
    struct Case {
        const char* name;
        int kind;
        std::string parameter;
        bool renumber;
        int expect;
    } cases[] = {
        {"command, parameter, renumber", FIG_COMMAND, "B", true, 5},
        {"command, parameter, no renumber", FIG_COMMAND, "B", false, 4},
        {"command without parameter keeps its number", FIG_COMMAND, "", true, 4},
        {"picture frame, parameter, renumber", FIG_PICTURE_FRAME, "ID", true, 5},
        {"picture frame, parameter, no renumber", FIG_PICTURE_FRAME, "ID", false, 5},
        {"picture frame without parameter", FIG_PICTURE_FRAME, "", true, 4},
    };
    for (const Case& c : cases) {
        FakeDocument doc;
        GGG_LIST list(&doc);
        GCMD_ROOT* src;
        if (c.kind == FIG_COMMAND) {
            auto* cmd = static_cast<GCMD_DATA*>(list.CreateFigure(FIG_COMMAND, qrx::Point{}));
            cmd->SetNaming(GCMD_NAME_ATR{"Item", c.parameter, 4, 0});
            src = cmd;
        } else {
            RecordReader in(c.parameter.empty() ? bareFrameBytes : frameBytes);
            src = static_cast<GCMD_ROOT*>(list.Append(std::make_unique<StoredPictureFrame>(in)));
        }
        // Gives the source a link so that the null link of the copy proves that AddCopy does not
        // take it over.
        CMD_OBJ link;
        src->SetLink(&link);
        src->SetState(FIG_STATE_SELECTED);
        doc.marks = 0;
        auto* copy = static_cast<GCMD_ROOT*>(list.AddCopy(src, c.renumber));
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(doc.marks, 1) << c.name;
        EXPECT_EQ(copy->Number(), c.expect) << c.name;
        EXPECT_EQ(src->Number(), 4) << c.name;
        EXPECT_EQ(copy->Link(), nullptr) << c.name;
        EXPECT_TRUE(copy->IsSelected()) << c.name;  // a copy takes the state over
        EXPECT_EQ(list.At(list.Count() - 1), copy) << c.name;
    }
}

// Copies go on top in list order and take over the selection from their originals. The count of 5
// also shows that the new copies, selected themselves, are not copied again in the same run.
TEST_F(FigListOpsTest, CopySelectedToDuplicatesTheSelection) {
    GGG_LIST list(nullptr);
    GGG_DATA* a = list.CreateFigure(FIG_RECT, qrx::Point{1, 1});
    GGG_DATA* b = list.CreateFigure(FIG_LINE, qrx::Point{2, 2});
    GGG_DATA* c = list.CreateFigure(FIG_ELLIPSE, qrx::Point{3, 3});
    a->SetState(FIG_STATE_SELECTED);
    c->SetState(FIG_STATE_SELECTED);
    list.CopySelectedTo(false);
    ASSERT_EQ(list.Count(), 5);
    const int kinds[] = {FIG_RECT, FIG_LINE, FIG_ELLIPSE, FIG_RECT, FIG_ELLIPSE};
    const bool selected[] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.At(i)->Kind(), kinds[i]) << i;
        EXPECT_EQ(list.At(i)->IsSelected(), selected[i]) << i;
    }
    EXPECT_EQ(list.At(1), b);
}

// A rectangle that notes each drawing call.
class Probe : public GRCT_DATA {
public:
    // The frame is set first so that CalcBounds works from it and not from the default one.
    Probe(std::vector<std::string>* log, std::string name, qrx::Rect frame) : log_(log), name_(std::move(name)) {
        SetFrame(frame);
        CalcBounds();
    }
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect&) override {
        // Notes the pen as it is at the moment of the call, which shows what the list selected
        // before drawing the figure. Nothing is drawn on the device.
        log_->push_back(name_ + ":" + std::to_string(flags) + (dc.GetPen().style == qrx::PS_NULL ? " null pen" : ""));
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Stands for a group end in the drawing test. It notes its flags but not the pen, so its log entry
// has no pen suffix.
class GroupEndProbe : public GRPE_DATA {
public:
    explicit GroupEndProbe(std::vector<std::string>* log) : GRPE_DATA(qrx::Point{0, 0}), log_(log) {}
    void Draw(qrx::Dc&, int flags, const qrx::Rect&) override { log_->push_back("group end:" + std::to_string(flags)); }

private:
    std::vector<std::string>* log_;
};

// Unselected figures come first with the caller's flags, then the selected ones with a null pen
// and the lowest flag bit added: 2 becomes 3. So sel-bottom is drawn after plain although it lies
// below it. Hidden figures are left out of both passes, even when selected, and a group end
// appears only when selected.
TEST_F(FigListOpsTest, DrawPassesAndCulling) {
    std::vector<std::string> log;
    GGG_LIST list(nullptr);
    list.Append(std::make_unique<Probe>(&log, "sel-bottom", qrx::Rect{0, 0, 10, 10}))->SetState(FIG_STATE_SELECTED);
    list.Append(std::make_unique<Probe>(&log, "plain", qrx::Rect{0, 0, 10, 10}));
    list.Append(std::make_unique<Probe>(&log, "hidden", qrx::Rect{0, 0, 10, 10}))->SetState(FIG_STATE_HIDDEN);
    list.Append(std::make_unique<Probe>(&log, "near", qrx::Rect{104, 0, 110, 10}));  // within 5 pixels
    // The drawn area ends at 100, and 5 pixels of margin reach 105: a left edge of 104 is still
    // drawn, one of 106 is not.
    list.Append(std::make_unique<Probe>(&log, "far", qrx::Rect{106, 0, 110, 10}));
    list.Append(std::make_unique<GroupEndProbe>(&log));
    list.Append(std::make_unique<GroupEndProbe>(&log))->SetState(FIG_STATE_SELECTED);
    list.Append(std::make_unique<Probe>(&log, "sel-top", qrx::Rect{0, 0, 10, 10}))
        ->SetState(FIG_STATE_SELECTED | FIG_STATE_HIDDEN);

    qrx::RecordingDc dc;
    const qrx::Pen pen = qrx::Pen::Solid(0x123456, 3);
    const qrx::Brush brush = qrx::Brush::Hatched(qrx::HS_CROSS, 0x00FF00);
    dc.SelectPen(pen);
    dc.SelectBrush(brush);
    list.Draw(dc, qrx::Rect{0, 0, 100, 100}, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:2", "near:2", "sel-bottom:3 null pen", "group end:3"}));
    // The second pass selects a null pen, so the caller's pen and brush have to be put back before
    // Draw returns.
    EXPECT_EQ(dc.GetPen(), pen);
    EXPECT_EQ(dc.GetBrush(), brush);
}

// NthPictureFrame counts picture frames alone, so f0 has index 0 although two other figures lie
// below it; an index out of range, negative ones included, gives null. FindDataFigure needs name,
// parameter and number to agree, and an empty parameter matches only an empty one.
TEST_F(FigListOpsTest, DataFigureLookups) {
    GGG_LIST list(nullptr);
    auto* c1 = static_cast<GCMD_DATA*>(list.CreateFigure(FIG_COMMAND, qrx::Point{}));
    c1->SetNaming(GCMD_NAME_ATR{"A", "x", 1, 1});
    list.CreateFigure(FIG_RECT, qrx::Point{});
    GGG_DATA* f0 = list.CreateFigure(FIG_PICTURE_FRAME, qrx::Point{});
    auto* f1 = static_cast<GCMD_ROOT*>(list.CreateFigure(FIG_PICTURE_FRAME, qrx::Point{}));
    f1->SetNaming(GCMD_NAME_ATR{"P", "", 2, 0});

    EXPECT_EQ(list.NthPictureFrame(0), f0);
    EXPECT_EQ(list.NthPictureFrame(1), f1);
    EXPECT_EQ(list.NthPictureFrame(2), nullptr);
    EXPECT_EQ(list.NthPictureFrame(-1), nullptr);

    EXPECT_EQ(list.FindDataFigure(GCMD_NAME_ATR{"A", "x", 1, 0}), c1);  // the flag is not compared
    EXPECT_EQ(list.FindDataFigure(GCMD_NAME_ATR{"P", "", 2, 1}), f1);
    EXPECT_EQ(list.FindDataFigure(GCMD_NAME_ATR{"A", "x", 2, 1}), nullptr);
    EXPECT_EQ(list.FindDataFigure(GCMD_NAME_ATR{"A", "", 1, 1}), nullptr);
}

// A rectangle, given as left, top, right and bottom, with a name by which the expected orders
// refer to it.
struct Placed {
    const char* name;
    qrx::Rect r;
};

// Entry and column orders of command figures placed in list order.
void Orders(const std::vector<Placed>& placed, std::vector<std::string>* entry, std::vector<std::string>* column) {
    GGG_LIST list(nullptr);
    std::vector<GCMD_DATA*> cmds;
    for (const Placed& p : placed) {
        list.CreateFigure(FIG_RECT, qrx::Point{});  // other figures are not numbered
        auto* c = static_cast<GCMD_DATA*>(list.CreateFigure(FIG_COMMAND, qrx::Point{}));
        c->SetFrame(p.r);
        cmds.push_back(c);
    }
    // Runs after all frames are set, since the orders are worked out from the positions.
    list.OrderCommandFigures();
    // Turns the numbering round: slot n receives the name of the figure with order n. If two
    // figures got the same order, one name would overwrite the other and a slot would stay empty,
    // so the comparison in the test would fail.
    entry->assign(placed.size(), "");
    column->assign(placed.size(), "");
    for (size_t i = 0; i < placed.size(); ++i) {
        // The entry order is used as an index below, so it must lie within the number of placed
        // figures. A failure here returns from this helper only; the caller has to check for it.
        ASSERT_GE(cmds[i]->EntryOrder(), 0);
        ASSERT_LT(size_t(cmds[i]->EntryOrder()), placed.size());
        (*entry)[size_t(cmds[i]->EntryOrder())] = placed[i].name;
        (*column)[size_t(cmds[i]->ColumnOrder())] = placed[i].name;
    }
}

// The 210 and 222 noted in the second case equal top plus left / 128: 180 + 30 for m and 199 + 23
// for b. The third case moves only b's left edge: 2 units from a's right edge still chains, 10
// units does not, and m then comes before b.
TEST_F(FigListOpsTest, CommandFigureOrders) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<Placed> placed;
        // The column order sorts by left / 128 and then by top. In the last case p (100) and n
        // (-100) both fall into column 0 and q (130) into column 1, giving p, n, q. Rounding down
        // would put n into column -1 and ahead of p.
        V entry, column;
    } cases[] = {
        {"rows from the top, left to right",
         {{"b", {500, 100, 900, 300}}, {"a", {100, 100, 400, 300}}, {"c", {100, 500, 400, 700}}},
         {"a", "b", "c"},
         {"a", "c", "b"}},
        {"touching figures chain before the next row",
         // m comes before b in reading order (210 against 222) but b touches a.
         {{"m", {3840, 180, 3900, 195}}, {"b", {3002, 199, 3300, 401}}, {"a", {0, 200, 3000, 400}}},
         {"a", "b", "m"},
         {"a", "b", "m"}},
        {"without touching, reading order",
         {{"m", {3840, 180, 3900, 195}}, {"b", {3010, 199, 3300, 401}}, {"a", {0, 200, 3000, 400}}},
         {"a", "m", "b"},
         {"a", "b", "m"}},
        {"a chain is followed from the previous figure",
         {{"x", {0, 1000, 300, 1200}}, {"a", {100, 200, 400, 400}}, {"b", {401, 200, 700, 400}}},
         {"a", "b", "x"},
         {"a", "x", "b"}},
        {"one unit high is still numbered",
         {{"thin", {100, 100, 400, 101}}, {"other", {100, 500, 400, 700}}},
         {"thin", "other"},
         {"thin", "other"}},
        {"ties go to the first in list order",
         {{"first", {0, 0, 100, 100}}, {"second", {0, 0, 100, 100}}},
         {"first", "second"},
         {"first", "second"}},
        {"columns of 128 units, negative values toward zero",
         {{"p", {100, 0, 200, 50}}, {"n", {-100, 300, 0, 350}}, {"q", {130, 10, 230, 60}}},
         {"p", "q", "n"},
         {"p", "n", "q"}},
    };
    for (const Case& c : cases) {
        V entry, column;
        ASSERT_NO_FATAL_FAILURE(Orders(c.placed, &entry, &column));
        EXPECT_EQ(entry, c.entry) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
    }
}

// Old orders must not survive or shift the new ones: 7 and 9 lie far outside a list with one
// command figure, and both have to become 0.
TEST_F(FigListOpsTest, OrdersAreRenumberedFromScratch) {
    GGG_LIST list(nullptr);
    auto* c = static_cast<GCMD_DATA*>(list.CreateFigure(FIG_COMMAND, qrx::Point{}));
    c->SetFrame(qrx::Rect{0, 0, 10, 10});
    c->SetEntryOrder(7);
    c->SetColumnOrder(9);
    list.OrderCommandFigures();
    EXPECT_EQ(c->EntryOrder(), 0);
    EXPECT_EQ(c->ColumnOrder(), 0);
    GGG_LIST empty(nullptr);
    empty.OrderCommandFigures();  // nothing to number
}

}  // namespace
