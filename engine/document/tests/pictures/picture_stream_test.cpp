// Pasted pictures in the figure stream: the record of every picture type
// read and written back byte for byte, pictures that cannot be shown kept
// as they came, the bound-data flag, a failed object save failing the
// write, and damaged records ending the read cleanly.
#include <gtest/gtest.h>

#include <climits>

#include "engine/document/tests/pictures/jpeg_streams.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/gdi/recording_dc.h"

namespace {

using namespace pictest;
using figtest::Hex;

// Builds the stream form of a linked object. It differs from EmbeddedObject in the second word, 1
// instead of 2, in naming the file as the second name, and in carrying a network path and two zero
// words where the embedded form has its native data.
std::string LinkObject(const std::string& presentation) {
    return U32(0x501) + U32(1) + OleName("PBrush") + OleName("C:\\A\\B.BMP") + OleName("") +
           OleName("\\\\S\\A\\B.BMP") + U32(0) + U32(0) + U32(0x501) + U32(5) + presentation;
}

class PictureStreamTest : public PictureTest {};

// Takes one record of each type through read and write. The bytes must come back unchanged whether
// the picture was decoded, as for the JPEG, or turned into an OLE object that is saved again.
TEST_F(PictureStreamTest, EveryTypeRoundTripsByteForByte) {
    const std::string dib = DibPresentation(4, 2, 5080, 2540);
    struct Case {
        const char* what;
        unsigned flags;
        int type;
        std::string data;
        std::uint32_t extra;
    };
    // Only type 16 has an extra value in its record, since PictureRecord leaves it out for the
    // others, so those must report 0.
    const Case cases[] = {
        {"JPEG", 0x0200, 8, Fixture("colour_5x3.jpg"), 0},
        {"enhanced metafile", 0, 32, Emf(2540, 1270), 0},
        {"static picture", 0x0100, 0, StaticObject(dib), 0},
        {"embedded object", 0, 1, EmbeddedObject(dib), 0},
        {"link", 0, 2, LinkObject(dib), 0},
        {"embedded object with its extra value", 0x0200, 16, EmbeddedObject(dib), 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame is stored in 16-bit words: -10 goes out as F6 FF and must be sign-extended on
        // reading, or the left edge would come back as 65526.
        const std::string stream = U16(1) + PictureRecord(c.flags, c.type, -10, 20, 1430, 740, c.data, c.extra);
        // Starts away from zero so that a read which never sets the result is not taken for one
        // that reported zero.
        int result = -2;
        std::unique_ptr<GGG_LIST> list = ReadList(stream, &result);
        ASSERT_EQ(result, FIGLIST_OK);
        ASSERT_EQ(list->Count(), 1);
        // The checked cast proves that kind 4099 gives a GOLE_DATA; the later tests rely on this
        // and cast statically.
        auto* pic = dynamic_cast<GOLE_DATA*>(list->At(0));
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->PictureType(), c.type);
        EXPECT_EQ(pic->Extra(), c.extra);
        EXPECT_EQ(pic->Frame(), (qrx::Rect{-10, 20, 1430, 740}));
        EXPECT_EQ(pic->Bounds(), pic->Frame());
        EXPECT_FALSE(pic->IsPlaceholder()) << "the picture is shown";
        EXPECT_EQ(pic->DataSize(), c.data.size());
        // Type 8 is decoded to a bitmap and types 0, 1, 2 and 16 become OLE objects. Type 32 is
        // neither, so for it only the placeholder check above shows that it can be drawn.
        if (c.type == 8) {
            EXPECT_NE(pic->DibPicture(), nullptr);
        } else if (c.type != 32) {
            EXPECT_NE(pic->Object(), nullptr);
        }
        EXPECT_EQ(Hex(Written(*list)), Hex(stream));
        // The stored size counts the leading figure count too: 2 for the count, 6 for kind, flags
        // and type, 8 for the frame and 4 for the length make 20 bytes plus the data, or 24 with
        // the extra value of type 16.
        EXPECT_EQ(list->GetStoredSize(), stream.size());
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

// Binding data replaces the extra value, here 5, and sets 0x0400 in memory. The writer must turn
// that into 0x0200 in its output alone, without touching the figure's own flags.
TEST_F(PictureStreamTest, BoundDataFlagIsStoredAs0x200AndKeptInMemory) {
    const std::string data = EmbeddedObject(DibPresentation(2, 2));
    std::unique_ptr<GGG_LIST> list = ReadList(U16(1) + PictureRecord(0, 16, 0, 0, 100, 100, data, 5));
    auto* pic = static_cast<GOLE_DATA*>(list->At(0));
    pic->SetBoundData(0xCAFEF00D);
    EXPECT_EQ(pic->StoredFlags(), 0x0400u);
    const std::string written = Written(*list);
    EXPECT_EQ(Hex(written), Hex(U16(1) + PictureRecord(0x0200, 16, 0, 0, 100, 100, data, 0xCAFEF00D)));
    EXPECT_EQ(pic->StoredFlags(), 0x0400u) << "memory keeps 0x400";

    // Reading does not turn the flag back: a figure read from the stream holds 0x0200, so the same
    // picture has different flags before saving and after loading.
    std::unique_ptr<GGG_LIST> back = ReadList(written);
    auto* again = static_cast<GOLE_DATA*>(back->At(0));
    EXPECT_EQ(again->StoredFlags(), 0x0200u);
    EXPECT_EQ(again->Extra(), 0xCAFEF00Du);
}

// A JPEG picture the decoder refuses is kept as read, drawn as a
// placeholder, and why it was refused stays with the figure (the decoding
// says nothing): the library's reason, or the work it would cost. One the
// library decodes to its end, cut short or in CMYK, is drawn.
TEST_F(PictureStreamTest, JpegTheDecoderRejectsIsKeptAndDrawnAsPlaceholder) {
    // Changing the start-of-frame marker from FF C0 (baseline) to FF C3 (lossless) leaves the rest
    // of the file intact, so the refusal comes from the coding process alone. The JPEG used must
    // contain FF C0: if find failed, npos + 1 would wrap to 0 and the first byte would be
    // overwritten.
    std::string lossless = Fixture("colour_5x3.jpg");
    lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';
    struct Case {
        const char* what;
        std::string data;
        JpegFailureKind kind;
        const char* cause;
    } cases[] = {
        {"lossless", lossless, JpegFailureKind::kNotJpeg, "ロスレス JPEG は表示できません。"},
        {"junk", std::string("\xFF\xD8junk", 6), JpegFailureKind::kNotJpeg,
         "データが壊れています：画像のデータがありません（6 バイト目）。"},
        {"a hundred scans over the largest frame",
         jpegstreams::OfNothing(1, 1, {.progressive = true, .scans = 100}, 65535), JpegFailureKind::kTooCostly,
         "画像の処理量が大きすぎます（スキャンが読むブロックが多すぎます）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = U16(1) + PictureRecord(0, 8, 100, 200, 1540, 920, c.data);
        std::unique_ptr<GGG_LIST> list = ReadList(stream);
        ASSERT_EQ(list->Count(), 1);
        auto* pic = static_cast<GOLE_DATA*>(list->At(0));
        EXPECT_EQ(pic->PictureType(), 8);
        EXPECT_EQ(pic->DibPicture(), nullptr);
        EXPECT_EQ(pic->PictureFailure().kind, c.kind);
        // The cause is held in code page 932, while the expected texts are UTF-8 literals, so it
        // is converted before comparing.
        EXPECT_EQ(qrx::Cp932ToUtf8(pic->PictureFailure().cause), c.cause);
        EXPECT_TRUE(pic->IsPlaceholder());
        EXPECT_EQ(pic->PictureBytes(), c.data);
        EXPECT_EQ(Hex(Written(*list)), Hex(stream)) << "written back as read";
        // A copy keeps why.
        EXPECT_EQ(static_cast<GOLE_DATA*>(pic->Clone().get())->PictureFailure().kind, c.kind);

        qrx::RecordingDc dc;
        pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
        // The placeholder is a white box with a grey outline and both diagonals, drawn between
        // SaveDC and RestoreDC. Its coordinates are the stored frame itself: the frame reaches
        // 1540,920, beyond the 1024 x 768 rectangle passed in, and is still drawn whole.
        EXPECT_EQ(dc.Text(),
                  "SaveDC\n"
                  "FillRect 100,200,1540,920 solid,0xFFFFFF\n"
                  "SelectPen 0,1,0x808080\n"
                  "Polyline 100,200 1540,200 1540,920 100,920 100,200\n"
                  "Polyline 100,200 1540,920\n"
                  "Polyline 100,920 1540,200\n"
                  "SelectPen 0,0,0x000000\n"
                  "RestoreDC -1\n");
    }
    for (const char* drawn : {"truncated_5x3.jpg", "cmyk_4x4.jpg"}) {
        SCOPED_TRACE(drawn);
        std::unique_ptr<GGG_LIST> list = ReadList(U16(1) + PictureRecord(0, 8, 100, 200, 1540, 920, Fixture(drawn)));
        ASSERT_EQ(list->Count(), 1);
        auto* pic = static_cast<GOLE_DATA*>(list->At(0));
        EXPECT_NE(pic->DibPicture(), nullptr);
        EXPECT_EQ(pic->PictureFailure().kind, JpegFailureKind::kNone);
        EXPECT_FALSE(pic->IsPlaceholder());
    }
    EXPECT_TRUE(boxes.Calls().empty()) << "decoding stays quiet";
}

// A picture whose object cannot be made still counts as read: the result is FIGLIST_OK, the data
// is written back unchanged, and the user learns of it through message boxes.
TEST_F(PictureStreamTest, ObjectTheLibraryCannotReadIsKeptAndReported) {
    struct Case {
        const char* what;
        int type;
        bool libraryMissing;
        std::vector<std::string> messages;
    };
    // Only the static picture puts a box with the error code before the general one; the other
    // cases show the general one alone.
    const Case cases[] = {
        {"damaged static picture", 0, false, {"err=" + std::to_string(qrx::ole1::kStreamFailed), "OLE Read Error"}},
        {"damaged embedded object", 1, false, {"OLE Read Error"}},
        {"unknown type", 5, false, {"OLE Read Error"}},
        {"library missing", 16, true, {"OLE Read Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A recorder for each case, so that the texts compared below are those of this read and
        // not of earlier passes.
        qrx::testing::MessageBoxRecorder rec;
        // SetUp has already bound the library, so it is released and bound again for the missing
        // setting to count. The setting must be made before LoadOleLibrary.
        FreeOleLibrary();
        qrx::ole1::SetClientLibraryMissingForTest(c.libraryMissing);
        LoadOleLibrary();
        // With the library missing the data is a well-formed static object, so nothing else can
        // cause the failure. Otherwise it is three bytes, one short of the leading 32-bit word
        // 0x501; the explicit length keeps the zero byte.
        const std::string data =
            c.libraryMissing ? StaticObject(DibPresentation(2, 2)) : std::string("\x01\x05\x00", 3);
        const std::string stream = U16(1) + PictureRecord(0, c.type, 0, 0, 50, 50, data, 9);
        int result = -2;
        std::unique_ptr<GGG_LIST> list = ReadList(stream, &result);
        EXPECT_EQ(result, FIGLIST_OK);
        ASSERT_EQ(list->Count(), 1);
        auto* pic = static_cast<GOLE_DATA*>(list->At(0));
        EXPECT_EQ(pic->Object(), nullptr);
        EXPECT_TRUE(pic->IsPlaceholder());
        EXPECT_EQ(Hex(Written(*list)), Hex(stream));
        std::vector<std::string> texts;
        for (const auto& call : rec.Calls()) texts.push_back(call.text);
        EXPECT_EQ(texts, c.messages);
        // Undone for the next pass, which binds the library again itself. If an assertion leaves
        // the loop before this, the SetUp of the next test clears it.
        qrx::ole1::SetClientLibraryMissingForTest(false);
    }
}

TEST_F(PictureStreamTest, ObjectTakesNoMoreThanItsOwnBytes) {
    // The object's stream form is shorter than its record says: the rest
    // would be lost by writing the object alone, so the data is kept.
    const std::string data = StaticObject(DibPresentation(2, 2)) + "TAIL";
    // A rectangle record of 12 bytes directly behind the picture. A reader that moved on by what
    // the object used, rather than by the recorded length, would start four bytes early, at
    // "TAIL".
    const std::string next = U16(515) + U16(0) + U16(1) + U16(2) + U16(3) + U16(4);
    const std::string stream = U16(2) + PictureRecord(0, 0, 0, 0, 50, 50, data) + next;
    int result = -2;
    std::unique_ptr<GGG_LIST> list = ReadList(stream, &result);
    ASSERT_EQ(result, FIGLIST_OK);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(1)->Kind(), FIG_RECT) << "the next record is read where it starts";
    EXPECT_EQ(Hex(Written(*list)), Hex(stream));
}

TEST_F(PictureStreamTest, EnhancedMetafileObjectWithAnExtremeFrame) {
    // The presentation gives no size, so it comes from the frame, whose
    // corners lie at the ends of the int range: the size is held at the
    // largest one instead of wrapping.
    std::string emf = Emf(INT_MAX, INT_MAX);
    // Offset 24 is the left edge of the frame: 8 bytes of record type and size and 16 of bounds
    // come before it. 0x80000000 is INT_MIN, so the width would be INT_MAX - INT_MIN = 4294967295,
    // which no int can hold.
    const std::string left = U32(0x80000000u);
    emf.replace(24, 4, left);
    const std::string presentation = OleName("ENHMETAFILE") + U32(0) + U32(0) + U32(std::uint32_t(emf.size())) + emf;
    const std::string stream = U16(1) + PictureRecord(0, 1, 0, 0, 50, 50, EmbeddedObject(presentation));
    int result = -2;
    std::unique_ptr<GGG_LIST> list = ReadList(stream, &result);
    ASSERT_EQ(result, FIGLIST_OK);
    auto* pic = static_cast<GOLE_DATA*>(list->At(0));
    ASSERT_NE(pic->Object(), nullptr);
    qrx::Rect b;
    EXPECT_EQ(OleQueryBounds(pic->Object(), &b), 0);
    // The width is held at 2147483647, while the height, INT_MAX - 0, fits as it is. The bottom is
    // negative because the object's bounds run upwards from the top, and -INT_MAX is still a valid
    // int.
    EXPECT_EQ(b, (qrx::Rect{0, 0, INT_MAX, -INT_MAX}));
    qrx::RecordingDc dc;
    // No output is compared here: drawing only has to get through its arithmetic with these bounds
    // and leave the data unchanged for the write below.
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    EXPECT_EQ(Hex(Written(*list)), Hex(stream));
}

TEST_F(PictureStreamTest, FailedObjectSaveFailsTheWrite) {
    const std::string stream = U16(1) + PictureRecord(0, 1, 0, 0, 50, 50, EmbeddedObject(DibPresentation(2, 2)));
    std::unique_ptr<GGG_LIST> list = ReadList(stream);
    // The object must exist before the save function is hidden; a picture without one would be
    // written from its kept data and never reach OleSaveToStream.
    ASSERT_NE(static_cast<GOLE_DATA*>(list->At(0))->Object(), nullptr);

    // The function is hidden between release and load so that the new binding lacks it, while the
    // object made earlier lives on.
    FreeOleLibrary();
    qrx::ole1::HideClientProcForTest("OleSaveToStream");
    LoadOleLibrary();
    // Cleared first, so that the flag checked below can only come from this write.
    FioError = 0;
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(list->Write(w, false), -1);
    EXPECT_FALSE(w.ok());
    EXPECT_NE(FioError & FIO_WRITE_FAILED, 0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "OleSave Err");
    // The kind and flags would start the picture's record. Neither may be left in the output once
    // the object has failed to save, as a reader would take them for a picture.
    EXPECT_EQ(out.find(U16(4099) + U16(0)), std::string::npos) << "no record with a length that lies";
    // FioError is shared, and PictureTest's own TearDown does not clear it.
    FioError = 0;
}

TEST_F(PictureStreamTest, FailedObjectSaveFailsTheDocumentSave) {
    const std::string stream = U16(1) + PictureRecord(0, 1, 0, 0, 50, 50, EmbeddedObject(DibPresentation(2, 2)));
    RecordReader in(stream);
    ASSERT_EQ(doc->List1()->AppendFromStream(in), FIGLIST_OK);
    qrx::testing::MakeFolders("C:\\OUT");
    // Each save starts from a newly created file, so that neither result depends on what the
    // previous save left there.
    auto save = [&] {
        qrx::DeleteFileAt("C:\\OUT\\doc.kfm");
        const int h = FioCreate("C:\\OUT\\doc.kfm");
        const int rc = doc->Save(h, false);
        FioClose(h);
        return rc;
    };
    // Succeeding once with the same document shows that the later -1 is due to the hidden function
    // and not to the document or the folder.
    EXPECT_EQ(save(), 0);
    doc->SetChanged(true);

    FreeOleLibrary();
    qrx::ole1::HideClientProcForTest("OleSaveToStream");
    LoadOleLibrary();
    EXPECT_EQ(save(), -1);
    EXPECT_EQ(doc->List1()->Count(), 1) << "the page and its picture stay";
    FioError = 0;
}

TEST_F(PictureStreamTest, DamagedRecordsEndTheReadCleanly) {
    const std::string rect = U16(515) + U16(0) + U16(1) + U16(2) + U16(3) + U16(4);
    struct Case {
        const char* what;
        std::string figure;
    };
    // Each figure breaks off at a different field. The first claims 100 bytes and has 3; the
    // second claims 0xFFFFFFFF and has none, so a length must be held against what remains. The
    // others stop after the left edge, halfway through the 4-byte extra value, within the
    // placement, and after 2 of 500 name bytes.
    const Case cases[] = {
        {"length past the end", U16(4099) + U16(0) + U16(8) + U16(0) + U16(0) + U16(9) + U16(9) + U32(100) + "abc"},
        {"length of 4 GiB", U16(4099) + U16(0) + U16(8) + U16(0) + U16(0) + U16(9) + U16(9) + U32(0xFFFFFFFF)},
        {"cut in the frame", U16(4099) + U16(0) + U16(8) + U16(0)},
        {"type 16 cut in its extra value", U16(4099) + U16(0) + U16(16) + U16(0) + U16(0) + U16(9) + U16(9) + U16(1)},
        {"frame record cut in its placement", U16(6403) + U16(0) + U16(0) + U16(0) + U16(9) + U16(9) + U16(1)},
        {"frame name longer than the record",
         U16(6403) + U16(0) + U16(0) + U16(0) + U16(9) + U16(9) + std::string(10, '\0') + U16(500) + "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -2;
        // The count promises two figures, so the good rectangle is read first and the damage is
        // met in the second.
        std::unique_ptr<GGG_LIST> list = ReadList(U16(2) + rect + c.figure, &result);
        EXPECT_EQ(result, FIGLIST_DAMAGED);
        ASSERT_EQ(list->Count(), 1) << "figures read whole before stay";
        EXPECT_EQ(list->At(0)->Kind(), FIG_RECT);
    }
}

TEST_F(PictureStreamTest, CopiesHaveObjectsAndDataOfTheirOwn) {
    const std::string object = EmbeddedObject(DibPresentation(2, 2));
    const std::string stream = U16(2) + PictureRecord(0, 1, 0, 0, 50, 50, object) +
                               PictureRecord(0, 8, 0, 0, 50, 50, std::string("\xFF\xD8no", 4));
    std::unique_ptr<GGG_LIST> list = ReadList(stream);
    auto* source = static_cast<GOLE_DATA*>(list->At(0));
    auto* copy = static_cast<GOLE_DATA*>(list->AddCopy(source, false));
    ASSERT_NE(copy->Object(), nullptr);
    EXPECT_NE(copy->Object(), source->Object());
    auto* kept = static_cast<GOLE_DATA*>(list->AddCopy(list->At(1), false));
    EXPECT_EQ(kept->PictureBytes(), std::string("\xFF\xD8no", 4));
    // Counted after copying, when two objects belong to the list: the source's and the copy's. The
    // JPEG pictures have none. Had the copy shared its source's object, releasing the list could
    // not lower the count by two.
    const size_t live = qrx::ole1::LiveObjectsForTest();
    // This also ends the figures behind source, copy and kept, so none of those pointers may be
    // used from here on.
    list.reset();
    EXPECT_EQ(qrx::ole1::LiveObjectsForTest(), live - 2) << "each picture deletes its object";
}

}  // namespace
