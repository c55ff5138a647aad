// The figure stream of a list: every kind written and read back byte for
// byte (pasted pictures and picture frames carried as they came), stored
// sizes, and damaged streams ending the read cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/figures/fig_stored.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using figtest::Bytes;
using figtest::Hex;

// An attribute record appears only when its bit is set in a figure's head word: bit 0 for this
// 8-byte line record, bit 1 for the 6-byte fill record, bit 2 for a text record. A head of "03 00"
// must therefore be followed by line and fill.
const std::string kLine = "00 00 00 00 01 00 00 00";
const std::string kFill = "FF FF FF 00 00 00";

// Records as the picture kinds store them (behind their kind codes).
const std::string kJpegRecord =
    "03 00 " + kLine + " " + kFill + " 08 00 00 00 00 00 A0 05 A0 05 05 00 00 00 FF D8 FF D9 00";
// Head 0, so no attribute records follow. Then come type 16, the frame -10,10,100,200, four extra
// bytes that the type 8 record above does not have, the data length 2 and the two data bytes.
// Numbers are little-endian, so F6 FF is -10.
const std::string kObjectRecord = "00 00 10 00 F6 FF 0A 00 64 00 C8 00 78 56 34 12 02 00 00 00 AB CD";
// Behind the attributes and the frame 100,100,1000,1000 come five plain words, then two counted
// strings. A string count includes the closing zero: 6 for 'Photo'. The last word 0x8003 holds the
// number 3 with the flag in its top bit.
const std::string kFrameRecord = "03 00 " + kLine + " " + kFill +
                                 " 64 00 64 00 E8 03 E8 03 01 00 0A 00 14 00 1E 00 28 00"
                                 " 06 00 'Photo' 00 03 00 'ID' 00 03 80";

std::string Written(const GGG_LIST& list, bool selectedOnly = false) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(list.Write(w, selectedOnly), 0);
    return out;
}

class FigListStreamTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up only returns from that function, so the wrapper is
        // needed to stop here as well.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // New figures copy the current attribute defaults, which are shared by the whole program.
        // Defaults left by another test would change the stored bytes.
        FreeAttrDefaults();
        FigureStreamVersion = kFigureStreamVersionCurrent;
    }
    void TearDown() override {
        FreeAttrDefaults();
        QrxTest::TearDown();
    }
    // An object the library cannot read is reported when it is read.
    qrx::testing::MessageBoxRecorder boxes_;

    // One figure of every kind, with the fields that take some care.
    std::unique_ptr<GGG_LIST> EveryKind() {
        auto list = std::make_unique<GGG_LIST>(nullptr);
        // The order matters, because SelectedOnly picks figures by index: 2 is the rectangle and 8
        // the object picture. A new kind put in before them shifts those indexes.
        list->CreateFigure(FIG_GROUP_START, qrx::Point{0, 0});
        list->CreateFigure(FIG_LINE, qrx::Point{-100, 50})->ApplyMove(qrx::Point{300, 200}, 0, false);
        GGG_DATA* rect = list->CreateFigure(FIG_RECT, qrx::Point{10, 10});
        rect->ApplyMove(qrx::Point{500, 400}, 0, false);
        // Flag bits that announce no line, fill or text record must survive the round trip too,
        // bit 15 among them.
        rect->SetStoredFlags(rect->StoredFlags() | FIG_FIXED | 0x8000);
        list->CreateFigure(FIG_ELLIPSE, qrx::Point{1000, 1000})->ApplyMove(qrx::Point{200, 100}, 0, false);
        auto* text = static_cast<GTXT_DATA*>(list->CreateFigure(FIG_TEXT, qrx::Point{0, 2000}));
        text->ApplyMove(qrx::Point{1440, 720}, 0, false);
        // The text holds a formula field, the line break byte 0x1F and a double-byte character.
        // The stream has to carry the source text, not the composed one.
        text->SetText("A<%1+2%>" + std::string("\x1F") + qrx::SJ("縦"));
        text->TextAttr()->flags = 0x80 | 0x149;
        text->TextAttr()->faceName = qrx::SJ("ＭＳ ゴシック");
        auto* cmd = static_cast<GCMD_DATA*>(list->CreateFigure(FIG_COMMAND, qrx::Point{0, 3000}));
        cmd->ApplyMove(qrx::Point{2000, 300}, 0, false);
        // Number 9 with flag 1 shares one stored word, 0x8009.
        cmd->SetNaming(GCMD_NAME_ATR{"Amount", "Col", 9, 1});
        cmd->CommandAttr().formatCode = "1";
        auto* macro = static_cast<GMCR_DATA*>(list->CreateFigure(FIG_MACRO, qrx::Point{0, 4000}));
        macro->ApplyMove(qrx::Point{800, 300}, 0, false);
        macro->SetMacroText("MSG Hello");
        for (const std::string& record : {kJpegRecord, kObjectRecord}) {
            const std::string bytes = Bytes(record);
            RecordReader in(bytes);
            list->Append(std::make_unique<StoredPicture>(in));
            EXPECT_TRUE(in.ok());
        }
        const std::string frame = Bytes(kFrameRecord);
        RecordReader in(frame);
        list->Append(std::make_unique<StoredPictureFrame>(in));
        auto* end = static_cast<GRPE_DATA*>(list->CreateFigure(FIG_GROUP_END, qrx::Point{0, 0}));
        end->SetGroupRect(qrx::Rect{-100, 10, 2000, 4300});
        // Both the lowest and the highest bit are set, so a loss of either half of the 32-bit word
        // would show in the bytes.
        end->SetGroupWord(0x80000001u);
        end->CalcBounds();
        return list;
    }
};

TEST_F(FigListStreamTest, EveryKindRoundTripsByteForByte) {
    std::unique_ptr<GGG_LIST> list = EveryKind();
    const std::string first = Written(*list);
    // GetStoredSize is worked out apart from writing, so the two have to be kept in step whenever
    // a record changes.
    EXPECT_EQ(list->GetStoredSize(), first.size());

    RecordReader in(first);
    int result = -2;
    std::unique_ptr<GGG_LIST> again = GGG_LIST::Read(nullptr, in, &result);
    ASSERT_EQ(result, FIGLIST_OK);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(again->Count(), list->Count());
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_EQ(again->At(i)->Kind(), list->At(i)->Kind()) << i;
        EXPECT_EQ(again->At(i)->Bounds(), list->At(i)->Bounds()) << i;
        // Comparing sizes figure by figure names the index that went wrong, which the comparison
        // of the whole stream below cannot do.
        EXPECT_EQ(again->At(i)->GetStoredSize(), list->At(i)->GetStoredSize()) << i;
    }
    EXPECT_EQ(Hex(Written(*again)), Hex(first));
    EXPECT_EQ(again->GetStoredSize(), first.size());

    // The picture records sit in the stream exactly as they came.
    for (const std::string& record : {"03 10 " + kJpegRecord, "03 10 " + kObjectRecord, "03 19 " + kFrameRecord})
        EXPECT_NE(first.find(Bytes(record)), std::string::npos) << record;
}

TEST_F(FigListStreamTest, PictureRecordsKeepTheirFields) {
    // The stream is a 16-bit figure count, here 3, and then for each figure its 16-bit kind code
    // and its record.
    const std::string bytes =
        Bytes("03 00 " + ("03 10 " + kJpegRecord) + " 03 10 " + kObjectRecord + " 03 19 " + kFrameRecord);
    RecordReader in(bytes);
    std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(nullptr, in);
    ASSERT_EQ(list->Count(), 3);
    auto* jpeg = static_cast<GOLE_DATA*>(list->At(0));
    EXPECT_EQ(jpeg->PictureType(), 8);
    EXPECT_EQ(jpeg->DataSize(), 5u);
    EXPECT_EQ(jpeg->Bounds(), (qrx::Rect{0, 0, 1440, 1440}));
    auto* object = static_cast<GOLE_DATA*>(list->At(1));
    EXPECT_EQ(object->PictureType(), 16);
    EXPECT_EQ(object->DataSize(), 2u);
    EXPECT_EQ(object->Bounds(), (qrx::Rect{-10, 10, 100, 200}));
    auto* frame = static_cast<GGCX_DATA*>(list->At(2));
    EXPECT_EQ(frame->CommandName(), "Photo");
    EXPECT_EQ(frame->Parameter(), "ID");
    EXPECT_EQ(frame->Number(), 3);
    EXPECT_EQ(frame->Flag(), 1);
    EXPECT_EQ(frame->Bounds(), (qrx::Rect{100, 100, 1000, 1000}));
    std::string name;
    jpeg->GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("ＯＬＥ図形"));
    frame->GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("コマンド図形"));

    // Moved, the frame goes into the record; the rest stays as it came.
    jpeg->ApplyMove(qrx::Point{10, 20}, FIG_HANDLE_BODY, false);
    // The left edge goes from 100 to 0 and the right edge from 1000 to 900, which is 84 03 in the
    // stream. The first of the five words behind the frame must still be 1.
    frame->ApplyMove(qrx::Point{-100, 0}, FIG_HANDLE_BODY, false);
    const std::string moved = Written(*list);
    // The frame 0,0,1440,1440 moved by 10,20 becomes 10,20,1450,1460, that is 0A 00 14 00 AA 05 B4
    // 05. Type, length and data around it are unchanged.
    EXPECT_NE(moved.find(Bytes("08 00 0A 00 14 00 AA 05 B4 05 05 00 00 00 FF D8 FF D9 00")), std::string::npos);
    EXPECT_NE(moved.find(Bytes("00 00 64 00 84 03 E8 03 01 00 0A 00")), std::string::npos);
    EXPECT_EQ(list->GetStoredSize(), moved.size());
}

TEST_F(FigListStreamTest, CountsAndUnknownKinds) {
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        int figures;
        size_t consumed;
    } cases[] = {
        {"count 0", "00 00 03 02", FIGLIST_OK, 0, 2},
        {"negative count", "FE FF 03 02", FIGLIST_OK, 0, 2},
        {"third figure of unknown kind", "04 00 00 20 00 00 00 20 00 00 FF FF 00 20 00 00", FIGLIST_UNKNOWN_KIND, 2,
         12},
        {"kind code 0", "02 00 00 00 00 00 00 00", FIGLIST_UNKNOWN_KIND, 0, 4},
    };
    // An unknown kind ends the read but is not damage, so the reader stays ok. The position lies
    // just behind the unknown code: 2 bytes of count, two group starts of 4 bytes each and the
    // 2-byte code make 12. A count of zero or below reads as an empty list and leaves the
    // following bytes alone.
    for (const Case& c : cases) {
        const std::string bytes = Bytes(c.bytes);
        RecordReader in(bytes);
        int result = -2;
        std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(nullptr, in, &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(list->Count(), c.figures) << c.name;
        EXPECT_EQ(in.Position(), c.consumed) << c.name;
        EXPECT_TRUE(in.ok()) << c.name;
    }
}

TEST_F(FigListStreamTest, DamagedStreamsFailCleanly) {
    // One complete rectangle of 12 bytes: kind code, head 0 and the frame 0,0,100,100. In the
    // cases it shows whether figures read before the damage are kept.
    const std::string rect = "03 02 00 00 00 00 00 00 64 00 64 00";
    struct Case {
        const char* name;
        std::string bytes;
        int figuresKept;
    } cases[] = {
        {"count beyond what the stream holds", "30 75 " + rect, 0},
        {"last figure cut short", "02 00 " + rect + " 03 02 00 00 00 00 00", 1},
        {"kind code cut short", "02 00 " + rect + " 03", 1},
        {"head announces a line record that is not there", "01 00 03 02 01 00 00 00", 0},
        {"picture length past the end", "01 00 03 10 00 00 08 00 00 00 00 00 10 00 10 00 FF FF FF 7F 01 02", 0},
        {"picture length of 4 GiB", "01 00 03 10 00 00 08 00 00 00 00 00 10 00 10 00 FF FF FF FF", 0},
        {"text count past the end", "02 00 " + rect + " 07 08 00 00 00 00 00 00 10 00 10 00 00 40 'AB' 00", 1},
        {"negative text count", "01 00 07 08 00 00 00 00 00 00 10 00 10 00 FE FF 'AB' 00", 0},
        {"frame name count past the end",
         "01 00 03 19 00 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00 00 00 00 00 F0 7F 'x'", 0},
        {"command record cut short", "01 00 07 09 00 00 00 00 00 00 10 00 10 00 00 00 05 00 'ab'", 0},
    };
    // Complete figures in front of the damage stay in the list and the broken one is dropped. The
    // count 30 75 is 30000, far more than 12 bytes can hold, and there not even the complete
    // rectangle is kept. Lengths such as FF FF FF FF must count as too large, not as -1.
    for (const Case& c : cases) {
        const std::string bytes = Bytes(c.bytes);
        RecordReader in(bytes);
        int result = 0;
        std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(nullptr, in, &result);
        EXPECT_EQ(result, FIGLIST_DAMAGED) << c.name;
        EXPECT_FALSE(in.ok()) << c.name;
        EXPECT_EQ(list->Count(), c.figuresKept) << c.name;
        // A refused length must not move the position beyond the data.
        EXPECT_LE(in.Position(), bytes.size()) << c.name;
    }
}

TEST_F(FigListStreamTest, DamagedPictureInAFileAllocatesNothingLarge) {
    // Through a file handle: the length is checked against the file's size.
    const std::string bytes = Bytes("01 00 03 10 00 00 08 00 00 00 00 00 10 00 10 00 00 00 00 40 01 02 03");
    WriteFile("C:\\TEMP\\PAGE.BIN", bytes);
    const int h = FioOpenRead("C:\\TEMP\\PAGE.BIN");
    ASSERT_GE(h, 0);
    int result = 0;
    {
        // The inner block ends the reader and the list before the handle is closed below.
        RecordReader in(h);
        std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(nullptr, in, &result);
        EXPECT_EQ(list->Count(), 0);
    }
    EXPECT_EQ(result, FIGLIST_DAMAGED);
    // FioError is a set of bits, so the one of interest is masked out instead of comparing the
    // whole value.
    EXPECT_NE(FioError & FIO_SHORT_READ, 0);
    FioClose(h);
}

TEST_F(FigListStreamTest, TwoListsOneAfterTheOtherInAFile) {
    // A page holds its lists back to back: each read leaves the handle just
    // behind its own stream.
    std::unique_ptr<GGG_LIST> first = EveryKind();
    GGG_LIST second(nullptr);
    second.CreateFigure(FIG_TEXT, qrx::Point{5, 5});
    qrx::testing::MakeFolders("C:\\TEMP\\");
    const int out = FioCreate("C:\\TEMP\\PAGE.BIN");
    ASSERT_GE(out, 0);
    EXPECT_EQ(first->Write(out, false), 0);
    EXPECT_EQ(second.Write(out, false), 0);
    FioClose(out);
    ASSERT_EQ(FioError, 0);

    const int in = FioOpenRead("C:\\TEMP\\PAGE.BIN");
    ASSERT_GE(in, 0);
    int r1 = -2, r2 = -2;
    std::unique_ptr<GGG_LIST> a = GGG_LIST::Read(nullptr, in, &r1);
    std::unique_ptr<GGG_LIST> b = GGG_LIST::Read(nullptr, in, &r2);
    // The position must equal the sum of both stored sizes. If the first read took a byte too many
    // or too few, the second list would start in the wrong place.
    EXPECT_EQ(FioTell(in), int64_t(first->GetStoredSize() + second.GetStoredSize()));
    FioClose(in);
    EXPECT_EQ(r1, FIGLIST_OK);
    EXPECT_EQ(r2, FIGLIST_OK);
    EXPECT_EQ(a->Count(), first->Count());
    ASSERT_EQ(b->Count(), 1);
    EXPECT_EQ(b->At(0)->Kind(), FIG_TEXT);
}

TEST_F(FigListStreamTest, SelectedOnly) {
    std::unique_ptr<GGG_LIST> list = EveryKind();
    // With nothing selected the stream is still a valid one: a count of 0 and no figures.
    EXPECT_EQ(Hex(Written(*list, true)), "00 00");
    list->At(2)->SetState(FIG_STATE_SELECTED);
    list->At(8)->SetState(FIG_STATE_SELECTED);
    // The count in front is that of the figures written, 2, and not the 11 in the list. Otherwise
    // the read below would run past the end.
    const std::string two = Written(*list, true);
    RecordReader in(two);
    std::unique_ptr<GGG_LIST> back = GGG_LIST::Read(nullptr, in);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->At(0)->Kind(), FIG_RECT);
    EXPECT_EQ(back->At(1)->Kind(), FIG_OLE);
    EXPECT_FALSE(back->At(0)->IsSelected());  // state is never stored
}

// A figure of a kind the stream does not know.
class AlienFigure : public GGG_RECT {
public:
    // The class is a rectangle in all but its kind number, so the test also shows that the stream
    // goes by the number and not by the C++ type.
    AlienFigure() : GGG_RECT(999) {}
    void GetKindName(std::string& n) const override { n = "alien"; }
    void Draw(qrx::Dc&, int, const qrx::Rect&) override {}
    int HitTest(qrx::Point, int, qrx::Point*) const override { return 0; }
    bool MeetsSelectRect(const qrx::Rect&, bool) const override { return false; }
    void CalcBounds() override {}
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<AlienFigure>(); }
};

TEST_F(FigListStreamTest, UnknownKindIsWrittenAsItsMarkerAndCounted) {
    GGG_LIST list(nullptr);
    list.CreateFigure(FIG_GROUP_START, qrx::Point{});
    list.Append(std::make_unique<AlienFigure>());
    list.CreateFigure(FIG_GROUP_START, qrx::Point{});
    const std::string bytes = Written(list);
    // The alien takes just the marker FF FF without a record, yet it is part of the count 3. The
    // size is 2 + 4 + 2 + 4 = 12 bytes. Reading such a stream stops at the marker, as in
    // CountsAndUnknownKinds.
    EXPECT_EQ(Hex(bytes), "03 00 00 20 00 00 FF FF 00 20 00 00");
    EXPECT_EQ(list.GetStoredSize(), bytes.size());
    EXPECT_EQ(list.AddCopy(list.At(1), false), nullptr);
}

TEST_F(FigListStreamTest, TooManyFiguresAreRefused) {
    GGG_LIST list(nullptr);
    // The count is a signed 16-bit word with 32767 as its largest value. One figure more would be
    // stored as a negative count and read back as an empty list.
    for (int i = 0; i < 32768; ++i) list.Append(std::make_unique<GRPS_DATA>());
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(list.Write(w, false), -1);
    // The refusal has to come before the first byte, so that no half-written list is left in the
    // output.
    EXPECT_TRUE(out.empty());
}

}  // namespace
