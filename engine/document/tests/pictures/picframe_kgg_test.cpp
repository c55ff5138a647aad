// The single-object file written and read back, referenced pictures
// appended to a figure document, and the pictures of a document package
// placed into picture frames (those never placed stay for the rewrite).
#include <gtest/gtest.h>

#include "engine/document/figdoc/appended_files.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/single_object_file.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/files.h"
#include "platform/work_files.h"

namespace {

using namespace pictest;
using figtest::Hex;

// Gives the tests a site folder, a system folder and C:\OUT to write in. The package state is
// shared by the whole program, so it is reset both before and after a test.
class PicframeKggTest : public PictureTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that call. The macro makes this
        // SetUp stop too, before it builds on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(PictureTest::SetUp());
        ResetPackageState();
        SetRootAndSite("C:\\ROOT", "SITE");
        SetSystemDir("C:\\SYS\\");
        qrx::testing::MakeFolders("C:\\ROOT\\SITE");
        qrx::testing::MakeFolders("C:\\SYS");
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void TearDown() override {
        list_.reset();  // pictures go before the library they hold objects of
        Package().KJpgAry.clear();
        ResetPackageState();
        PictureTest::TearDown();
    }
    std::string SitePath(const char* name, const char* ext) {
        std::string p;
        MakeSysPathStr(p, SP_DIR_SITE, name, ext);
        return p;
    }
    // Reads a list of one picture record around the given object stream. The pointer returned
    // belongs to list_, so it is good until the next call or TearDown. The cast is unchecked and
    // relies on the record being a picture.
    GOLE_DATA* ObjectPicture(const std::string& stream) {
        list_ = ReadList(U16(1) + PictureRecord(0, 0, 0, 0, 10, 10, stream));
        return static_cast<GOLE_DATA*>(list_->At(0));
    }
    std::unique_ptr<GGG_LIST> list_;
};

TEST_F(PicframeKggTest, ExportedObjectLoadsIntoAFrame) {
    const std::string stream = StaticObject(DibPresentation(4, 2, 2540, 1270));
    GOLE_DATA* pic = ObjectPicture(stream);
    const std::string path = SitePath("exp", "KGG");
    ASSERT_EQ(ExportOleObjectFile(0, path.c_str(), 0, pic->Object()), 0);
    // The header is 8 bytes: two 16-bit numbers, here 2928 and the type 0, then the 32-bit length
    // of the object. The object stream follows unchanged. Literals are used, so a change of the
    // written layout fails here.
    EXPECT_EQ(Hex(ReadFile(path)), Hex(U16(2928) + U16(0) + U32(std::uint32_t(stream.size())) + stream));
    EXPECT_TRUE(qrx::FindFiles(path + ".*.~cp").empty());
    // KggStreamHandle is shared state used during a transfer. It must be back at -1 afterwards.
    EXPECT_EQ(KggStreamHandle, -1);

    CMD_OBJ link;
    // The value has no extension. The frame still finds exp.KGG in the site folder, the file just
    // exported.
    link.value = "exp";
    GGCX_DATA frame(doc.get());
    frame.SetFrame(qrx::Rect{0, 0, 1440, 1440});
    frame.SetLink(&link);
    // LoadPicture takes the value from the link, so SetLink has to come first. The link is handed
    // over by address and is declared before the frame, so it outlives it.
    frame.LoadPicture();
    ASSERT_NE(frame.Object(), nullptr);
    EXPECT_EQ(frame.OleType(), 0);
    // 2540 by 1270 is two to one, so a frame 1440 wide gives a height of 720. The 720 left over is
    // halved: 360 above, and the lower edge at 360 + 720 = 1080.
    EXPECT_EQ(frame.PictureRect(), (qrx::Rect{0, 360, 1440, 1080})) << "1440 x 720 kept in shape";
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(PicframeKggTest, FailedExportLeavesNoFile) {
    const std::string path = "C:\\OUT\\x.KGG";
    WriteFile(path, "OLD");
    // Without an object the export fails with one message, before the file already at that path is
    // touched.
    EXPECT_EQ(ExportOleObjectFile(0, path.c_str(), 0, nullptr), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "OleSave Err");
    EXPECT_EQ(ReadFile(path), "OLD") << "the old file stays";
    EXPECT_TRUE(qrx::FindFiles(path + ".*.~cp").empty());

    GOLE_DATA* pic = ObjectPicture(StaticObject(DibPresentation(2, 2)));
    // The picture is made while the library is complete. The library is then freed and loaded
    // again around the hiding, so the export meets it without OleSaveToStream.
    FreeOleLibrary();
    qrx::ole1::HideClientProcForTest("OleSaveToStream");
    LoadOleLibrary();
    EXPECT_EQ(ExportOleObjectFile(0, "C:\\OUT\\y.KGG", 0, pic->Object()), -1);
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\y.KGG"));
    // Neither the target nor a working copy under the name with a tilde may remain after the
    // failed save.
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\y.KGG~"));
    // FioError is shared by the file calls. Clearing it keeps whatever the failed export left
    // there from reaching a later test.
    FioError = 0;
}

TEST_F(PicframeKggTest, HeaderOfTheFile) {
    const std::string stream = StaticObject(DibPresentation(2, 2));
    struct Case {
        std::string bytes;
        bool ok;
        int type;
    };
    // The first row states a length of 9 although the object is longer: the header reader does not
    // compare the two. The others fail on a first number off by one, on 4 of the 8 header bytes,
    // and on an empty file.
    const Case cases[] = {
        {U16(2928) + U16(2) + U32(9) + stream, true, 2},
        {U16(2929) + U16(0) + U32(0) + stream, false, 0},
        {U16(2928) + U16(0), false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        WriteFile("C:\\OUT\\h.KGG", c.bytes);
        const int h = FioOpenRead("C:\\OUT\\h.KGG");
        ASSERT_GE(h, 0);
        KggHeader head;
        EXPECT_EQ(ReadKggHeader(h, head), c.ok);
        // After a refusal neither the type nor the file position is checked, so callers should
        // rely on neither.
        if (c.ok) {
            EXPECT_EQ(head.oleType, c.type);
            EXPECT_EQ(FioTell(h), 8) << "the object follows";
        }
        FioClose(h);
    }
}

TEST_F(PicframeKggTest, ReferencedPicturesBecomeAppendedFiles) {
    const std::string wmf = PlaceableWmf(0, 0, 100, 50, 1440);
    // The four bytes after the header are no real object, yet this file is appended. Appending
    // copies the file without loading the object in it.
    const std::string kgg = U16(2928) + U16(0) + U32(4) + "OBJ!";
    WriteFile(W() + "\\plan.wmf", wmf);
    WriteFile("C:\\SYS\\sys.WMF", wmf);
    WriteFile(SitePath("obj", "KGG"), kgg);
    WriteFile(SitePath("bad", "KGG"), U16(1) + "x");
    WriteFile(W() + "\\nokey.wmf", std::string(30, 'x'));
    struct Case {
        const char* reference;
        int result;
        std::string name;
        std::string data;
    };
    // The name in brackets counts, and sys.WMF is found in the system folder. plan.Wmf gets
    // nothing although plan.wmf exists, and a parent folder or a drive letter before the name is
    // refused as well.
    const Case cases[] = {
        {"plan.wmf", 0, "plan.wmf", wmf}, {"A(sys.WMF)", 0, "sys.WMF", wmf},
        {"obj", 0, "obj", kgg},           {"bad", -1, "", ""},
        {"nokey.wmf", -1, "", ""},        {"gone.wmf", -1, "", ""},
        {"photo.jpg", -1, "", ""},        {"..\\plan.wmf", -1, "", ""},
        {"plan.Wmf", -1, "", ""},         {"C:plan.wmf", -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        qrx::DeleteFileAt("C:\\OUT\\t.bin");
        const int h = FioCreate("C:\\OUT\\t.bin");
        ASSERT_GE(h, 0);
        FioError = 0;
        EXPECT_EQ(AppendReferencedPicture(h, c.reference), c.result);
        // A reference that cannot be used is a quiet refusal: the result is -1, but the shared
        // file error stays clear.
        EXPECT_EQ(FioError, 0);
        FioClose(h);
        // The length of the name counts its closing zero. For "obj" the entry is 4, "obj" and a
        // zero, then the data length 2 + 2 + 4 + 4 = 12 and those 12 bytes. A refused reference
        // must write nothing at all, not even a name.
        const std::string want = c.result == 0 ? U16(std::uint32_t(c.name.size() + 1)) + c.name + '\0' +
                                                     U32(std::uint32_t(c.data.size())) + c.data
                                               : std::string();
        EXPECT_EQ(Hex(ReadFile("C:\\OUT\\t.bin")), Hex(want));
    }
    // A negative output handle only asks whether the reference exists.
    EXPECT_EQ(AppendReferencedPicture(-1, "obj"), 0);
    EXPECT_EQ(AppendReferencedPicture(-1, "gone"), -1);

    // Written through the figure document's table and read back as a table.
    doc->AppendedFileNames() = {"plan.wmf", "gone.wmf", "obj"};
    qrx::DeleteFileAt("C:\\OUT\\table.bin");
    int h = FioCreate("C:\\OUT\\table.bin");
    // The missing gone.wmf does not make the write fail. It is left out, and the two others keep
    // their order.
    EXPECT_EQ(doc->WriteAppendedFiles(h), 0);
    FioClose(h);
    h = FioOpenRead("C:\\OUT\\table.bin");
    APDFiles files;
    files.Read(h, "");
    FioClose(h);
    ASSERT_EQ(files.Files().size(), 2u);
    EXPECT_EQ(files.Files()[0].name, "plan.wmf");
    EXPECT_EQ(files.Files()[1].name, "obj");
}

TEST_F(PicframeKggTest, PackagePicturesArePlacedOnceAndOthersStay) {
    const std::string photo = Fixture("colour_5x3.jpg");
    const std::string junk = "\xFF\xD8 not a photo";
    const std::string package = "HEAD" + photo + junk;
    WriteFile("C:\\OUT\\pkg.wqd", package);
    // Returns the index and not a reference, since a later push_back may move the records. The
    // pending mark is left at its default, which the checks below expect to be 1.
    auto picture = [&](std::uint32_t frame, int32_t offset, int32_t size) {
        KJpg j;
        j.kind = PIC_BYTES_JPEG;
        j.frame = frame;
        j.offset = offset;
        j.size = size;
        Package().KJpgAry.push_back(j);
        return Package().KJpgAry.size() - 1;
    };
    // Frames count from 0, so 1 means the second of the two below and 5 has none. Offsets count
    // from the start of the file: the photo begins at 4, after "HEAD".
    const size_t placed = picture(1, 4, int32_t(photo.size()));
    const size_t noFrame = picture(5, 4, int32_t(photo.size()));
    const size_t undecodable = picture(0, int32_t(4 + photo.size()), int32_t(junk.size()));

    GGG_LIST form(nullptr);
    for (int i = 0; i < 2; ++i) {
        auto f = std::make_unique<GGCX_DATA>(doc.get());
        f->SetFrame(qrx::Rect{i * 2000, 0, i * 2000 + 1000, 1000});
        form.Append(std::move(f));
    }
    GGG_LIST& entry = *doc->List1();
    // Cleared first, so that the changed mark checked below can come only from the placing.
    doc->SetChanged(false);
    const int h = FioOpenRead("C:\\OUT\\pkg.wqd");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(PlaceAdPicture(Package().KJpgAry[placed], h, entry, form));
    EXPECT_FALSE(PlaceAdPicture(Package().KJpgAry[noFrame], h, entry, form));
    EXPECT_FALSE(PlaceAdPicture(Package().KJpgAry[undecodable], h, entry, form));
    EXPECT_FALSE(PlaceAdPicture(Package().KJpgAry[placed], h, entry, form)) << "placed once";
    FioClose(h);

    // The three refused calls must not leave an empty picture behind in the list.
    ASSERT_EQ(entry.Count(), 1);
    auto* pic = static_cast<GOLE_DATA*>(entry.At(0));
    // A 5 by 3 photo in a 1000 by 1000 frame becomes 1000 by 600. Half of the remaining 400 goes
    // above it, so it runs from 200 to 800.
    EXPECT_EQ(pic->Frame(), (qrx::Rect{2000, 200, 3000, 800})) << "fitted into the second frame";
    EXPECT_EQ(pic->LineWidth(), 0);
    EXPECT_EQ(pic->FillKind(), FILL_NONE);
    // The picture holds the JPEG bytes exactly as they stood in the package, without the bytes
    // before and after them.
    EXPECT_EQ(pic->PictureBytes(), photo);
    EXPECT_TRUE(doc->IsChanged());

    EXPECT_EQ(Package().KJpgAry[placed].pending, 0);
    EXPECT_EQ(Package().KJpgAry[noFrame].pending, 1);
    EXPECT_EQ(Package().KJpgAry[undecodable].pending, 1);
    // The rewrite keeps the records of pictures that were not placed.
    EXPECT_TRUE(AdPictureStillPending(4 + int64_t(photo.size())));
    EXPECT_TRUE(AdPictureStillPending(12345)) << "unknown records are kept";
    // Two entries share offset 4. The placed one is already done, so once this one is cleared
    // neither is pending and the record need not be kept.
    Package().KJpgAry[noFrame].pending = 0;
    EXPECT_FALSE(AdPictureStillPending(4)) << "the latest entry for the offset counts";
}

TEST_F(PicframeKggTest, DocumentsRegisterAsClientDocuments) {
    EXPECT_NE(doc->OleClientDoc(), 0);
    // The hooks must be emptied before the next document is made. The fixture's document was made
    // earlier and has its client document already.
    SetFigureDocHooks({});
    GFILE_DATA bare(0, "C:\\DOC\\Q.KFM", -1, nullptr, nullptr, false);
    EXPECT_EQ(bare.OleClientDoc(), 0);
    // Without a client document no object can be made; the data is kept.
    const std::string stream = U16(1) + PictureRecord(0, 0, 0, 0, 10, 10, StaticObject(DibPresentation(2, 2)));
    RecordReader in(stream);
    std::unique_ptr<GGG_LIST> list = GGG_LIST::Read(&bare, in);
    auto* pic = static_cast<GOLE_DATA*>(list->At(0));
    EXPECT_EQ(pic->Object(), nullptr);
    // Writing the list gives back the same bytes, so a picture whose object could not be made
    // loses nothing when saved.
    EXPECT_EQ(Hex(Written(*list)), Hex(stream));
}

}  // namespace
