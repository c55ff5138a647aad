// Making pasted pictures: from a dropped file, from bytes of a package,
// from the clipboard; frames from bitmaps, metafiles and OLE bounds; the
// clipboard queries; freezing an object and copying it out.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/common/env/applog.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

using namespace pictest;

class PictureMakeTest : public PictureTest {
protected:
    void TearDown() override {
        SetWindowResolutionQuery({});
        PictureTest::TearDown();
    }
    void StartOpeLog() {
        WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=D:\\LOG\\\r\n");
        qrx::testing::MakeFolders("D:\\LOG\\");
        SetEditingAllowedQuery(nullptr);  // no package open: the log may be written
        InitOpeLog();
        ASSERT_TRUE(IsOpeLogOn());
    }
    std::vector<std::string> OpeLogTexts() {
        std::vector<std::string> texts;
        const std::string log = ReadFile(OpeLogFileName());
        for (size_t pos = 0; pos < log.size();) {
            size_t end = log.find("\r\n", pos);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(pos, end - pos);
            texts.push_back(qrx::Cp932ToUtf8(line.substr(line.rfind('\t') + 1)));
            pos = end + 2;
        }
        return texts;
    }
    // A clipboard holding a w x h bitmap (none for 0).
    void ClipboardImage(int w, int h) {
        qrx::ole1::SetClipboardForTest(
            [w, h]() -> std::optional<qrx::Dib> {
                if (w == 0) return std::nullopt;
                return qrx::Dib::Create(w, h, 24);
            },
            [this](const qrx::Dib& d) { copied = d; });
    }
    std::optional<qrx::Dib> copied;
};

TEST_F(PictureMakeTest, DroppedFilesByName) {
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\photo.jpg", Fixture("colour_5x3.jpg"));
    WriteFile("C:\\IN\\plan.emf.jpg", Emf(2540, 1270));
    WriteFile("C:\\IN\\plan.Emf", Emf(2540, 1270));
    WriteFile("C:\\IN\\bad.jpg", "not a picture");
    WriteFile("C:\\IN\\bad.emf", "not a metafile either");
    struct Case {
        const char* path;
        int type;
        qrx::Rect frame;
    };
    const Case cases[] = {
        {"C:\\IN\\photo.jpg", 8, {100, 200, 175, 245}},       // 5 x 3 pixels at 96 per inch
        {"C:\\IN\\plan.emf.jpg", 32, {100, 200, 1540, 920}},  // ".emf" anywhere in the path
        {"C:\\IN\\plan.Emf", -1, {}},                         // taken as a JPEG file, which it is not
        {"C:\\IN\\bad.jpg", -1, {}},
        {"C:\\IN\\bad.emf", -1, {}},
        {"C:\\IN\\missing.jpg", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromFile(doc.get(), qrx::Point{100, 200}, c.path);
        EXPECT_EQ(pic->PictureType(), c.type);
        if (c.type < 0) {
            EXPECT_TRUE(pic->PictureBytes().empty());
            continue;
        }
        EXPECT_EQ(pic->Frame(), c.frame);
        EXPECT_EQ(pic->Bounds(), c.frame);
        EXPECT_EQ(pic->PictureBytes(), ReadFile(c.path));
        EXPECT_EQ(pic->StoredFlags(), unsigned(FIG_HAS_LINE | FIG_HAS_FILL));
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(PictureMakeTest, DroppedPhotoFrameFollowsTheScreenResolution) {
    qrx::testing::MakeFolders("C:\\IN");
    ASSERT_EQ(BitmapToJpegFile(0, "C:\\IN\\big.jpg", 75, qrx::Dib::Create(960, 480, 24)), 1);
    std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromFile(doc.get(), qrx::Point{0, 0}, "C:\\IN\\big.jpg");
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 14400, 7200}));
    SetWindowResolutionQuery([](qrx::Hwnd) { return qrx::Size{120, 144}; });
    pic = GOLE_DATA::FromFile(doc.get(), qrx::Point{0, 0}, "C:\\IN\\big.jpg");
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 11520, 4800}));
}

TEST_F(PictureMakeTest, DropWritesItsLogLines) {
    ASSERT_NO_FATAL_FAILURE(StartOpeLog());
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\photo.jpg", Fixture("colour_5x3.jpg"));
    GOLE_DATA::FromFile(doc.get(), qrx::Point{3, 4}, "C:\\IN\\photo.jpg");
    const std::vector<std::string> want = {"ファイル ドラッグドロップ貼付", "C:\\IN\\photo.jpg", "spos(3,4)"};
    EXPECT_EQ(OpeLogTexts(), want);
}

TEST_F(PictureMakeTest, BytesOfAPackage) {
    qrx::testing::MakeFolders("C:\\IN");
    const std::string jpeg = Fixture("colour_5x3.jpg"), emf = Emf(5080, 2540);
    WriteFile("C:\\IN\\pkg.bin", "HEAD" + jpeg + emf);
    const int h = FioOpenRead("C:\\IN\\pkg.bin");
    ASSERT_GE(h, 0);

    FioSeek(h, 4, SEEK_SET);
    std::unique_ptr<GOLE_DATA> photo = GOLE_DATA::FromBytes(doc.get(), PIC_BYTES_JPEG, h, std::uint32_t(jpeg.size()));
    EXPECT_EQ(photo->PictureType(), 8);
    EXPECT_EQ(photo->Frame(), (qrx::Rect{0, 0, 75, 45}));
    EXPECT_EQ(photo->PictureBytes(), jpeg);

    std::unique_ptr<GOLE_DATA> meta = GOLE_DATA::FromBytes(doc.get(), PIC_BYTES_EMF, h, std::uint32_t(emf.size()));
    EXPECT_EQ(meta->PictureType(), 32);
    EXPECT_EQ(meta->Frame(), (qrx::Rect{0, 0, 2880, 1440}));

    // A length the file cannot hold reads nothing and allocates nothing.
    FioSeek(h, 4, SEEK_SET);
    FioError = 0;
    std::unique_ptr<GOLE_DATA> cut = GOLE_DATA::FromBytes(doc.get(), PIC_BYTES_JPEG, h, 0xFFFFFFF0u);
    EXPECT_EQ(cut->PictureType(), -1);
    EXPECT_NE(FioError & FIO_SHORT_READ, 0);
    FioError = 0;
    FioSeek(h, 4, SEEK_SET);
    std::unique_ptr<GOLE_DATA> wrongKind =
        GOLE_DATA::FromBytes(doc.get(), PIC_BYTES_EMF, h, std::uint32_t(jpeg.size()));
    EXPECT_EQ(wrongKind->PictureType(), -1);
    FioClose(h);
}

TEST_F(PictureMakeTest, ClipboardPictures) {
    struct Case {
        const char* what;
        int imageWidth;  // 0: no image on the clipboard
        int requested;
        int type;
        qrx::Rect frame;
    };
    const Case cases[] = {
        {"bitmap as JPEG", 30, 8, 8, {10, 20, 460, 320}},
        {"static picture", 30, 0, 0, {10, 20, 460, 320}},
        {"no bitmap: a static picture is asked, and there is none", 0, 8, -1, {}},
        {"embedded object: no server here", 30, 1, -1, {}},
        {"embedded object with extra value: no server here", 30, 16, -1, {}},
        {"link: none here", 30, 2, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipboardImage(c.imageWidth, 20);
        std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromClipboard(doc.get(), qrx::Point{10, 20}, c.requested);
        EXPECT_EQ(pic->PictureType(), c.type);
        if (c.type < 0) continue;
        EXPECT_EQ(pic->Frame(), c.frame);
        if (c.type == 8) {
            ASSERT_NE(pic->DibPicture(), nullptr);
            EXPECT_EQ(pic->DibPicture()->width, 30);
            EXPECT_EQ(pic->PictureBytes().substr(0, 2), "\xFF\xD8") << "held as JPEG bytes";
            EXPECT_EQ(pic->Object(), nullptr);
        } else {
            EXPECT_NE(pic->Object(), nullptr);
        }
    }
}

TEST_F(PictureMakeTest, FrameFromOleBounds) {
    struct Case {
        qrx::Rect bounds;
        qrx::Rect frame;
    };
    const Case cases[] = {
        {{0, 0, 5080, -2540}, {0, 0, 2880, 1440}},
        {{0, 0, 0x000113D8, -2540}, {0, 0, 2880, 1440}},  // only the low 16 bits of right
        {{7, 9, 5080, -2540}, {7, 9, 2880, 1440}},        // left and top stay
        {{0, 0, 2540, 2540}, {0, 0, 1440, 35714}},        // a positive bottom: 2540 - 65536
        {{0, 0, 0, 0}, {0, 0, 0, 37154}},                 // and 0 reads as -65536
    };
    for (const Case& c : cases) EXPECT_EQ(FrameFromOleBounds(c.bounds), c.frame);
}

TEST_F(PictureMakeTest, ClipboardQueries) {
    ClipboardImage(4, 4);
    EXPECT_TRUE(GOLE_DATA::CanPasteFromClipboard(false));
    EXPECT_FALSE(GOLE_DATA::CanPasteFromClipboard(true)) << "objects and links need a server";
    EXPECT_EQ(GOLE_DATA::ClipboardPasteKinds(), 1);
    ClipboardImage(0, 0);
    EXPECT_FALSE(GOLE_DATA::CanPasteFromClipboard(false));
    EXPECT_EQ(GOLE_DATA::ClipboardPasteKinds(), 0);
}

TEST_F(PictureMakeTest, FreezingAndCopyingOut) {
    const std::string object = EmbeddedObject(DibPresentation(3, 2, 2540, 1270));
    std::unique_ptr<GGG_LIST> list = ReadList(U16(1) + PictureRecord(0, 1, 0, 0, 100, 50, object));
    auto* pic = static_cast<GOLE_DATA*>(list->At(0));
    ASSERT_NE(pic->Object(), nullptr);
    doc->SetChanged(false);
    _XOLEOBJECT* before = pic->Object();
    pic->FreezeToStatic();
    EXPECT_EQ(pic->PictureType(), 0);
    EXPECT_NE(pic->Object(), before);
    EXPECT_TRUE(doc->IsChanged());
    // The record now holds a static picture of the same presentation.
    const std::string written = Written(*list);
    EXPECT_EQ(written.substr(2, 6), U16(4099) + U16(0) + U16(0));
    EXPECT_NE(written.find(DibPresentation(3, 2, 2540, 1270)), std::string::npos);

    ClipboardImage(0, 0);
    pic->CopyToClipboard();
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->width, 3);

    // A JPEG picture is neither frozen nor copied as an object.
    std::unique_ptr<GGG_LIST> photos = ReadList(U16(1) + PictureRecord(0, 8, 0, 0, 75, 45, Fixture("colour_5x3.jpg")));
    auto* photo = static_cast<GOLE_DATA*>(photos->At(0));
    copied.reset();
    photo->FreezeToStatic();
    photo->CopyToClipboard();
    EXPECT_EQ(photo->PictureType(), 8);
    EXPECT_FALSE(copied.has_value());
}

}  // namespace

// ---- the figure list's picture operations

class ListPictureTest : public PictureMakeTest {
protected:
    GGG_LIST& List() { return *doc->List1(); }
    // A list holding one rectangle, the document unchanged.
    void StartList() {
        List().CreateFigure(FIG_RECT, qrx::Point{1, 1});
        doc->SetChanged(false);
    }
};

TEST_F(ListPictureTest, DroppedFilesAndPackageBytesJoinTheTopOrNothing) {
    qrx::testing::MakeFolders("C:\\IN");
    const std::string jpeg = Fixture("colour_5x3.jpg");
    WriteFile("C:\\IN\\photo.jpg", jpeg);
    WriteFile("C:\\IN\\plan.emf", Emf(2540, 1270));
    WriteFile("C:\\IN\\bad.jpg", "not a picture");
    WriteFile("C:\\IN\\pkg.bin", "HEAD" + jpeg + "garbage");
    struct Case {
        const char* what;
        std::function<GGG_DATA*(GGG_LIST&)> make;
        int type;  // -1: nothing made
        qrx::Rect frame;
    };
    auto bytes = [](int kind, int64_t at, std::uint32_t n) {
        return [=](GGG_LIST& l) {
            const int h = FioOpenRead("C:\\IN\\pkg.bin");
            FioSeek(h, at, SEEK_SET);
            GGG_DATA* made = l.AddPictureBytes(kind, h, n);
            FioClose(h);
            return made;
        };
    };
    const Case cases[] = {
        {"dropped JPEG",
         [](GGG_LIST& l) {
             return l.PasteJPEG(qrx::Point{100, 200}, "C:\\IN\\photo.jpg");
         },
         8,
         {100, 200, 175, 245}},
        {"dropped metafile",
         [](GGG_LIST& l) {
             return l.PasteJPEG(qrx::Point{0, 0}, "C:\\IN\\plan.emf");
         },
         32,
         {0, 0, 1440, 720}},
        {"dropped file that is no picture",
         [](GGG_LIST& l) {
             return l.PasteJPEG(qrx::Point{0, 0}, "C:\\IN\\bad.jpg");
         },
         -1,
         {}},
        {"dropped file that is gone",
         [](GGG_LIST& l) {
             return l.PasteJPEG(qrx::Point{0, 0}, "C:\\IN\\none.jpg");
         },
         -1,
         {}},
        {"JPEG bytes", bytes(PIC_BYTES_JPEG, 4, std::uint32_t(jpeg.size())), 8, {0, 0, 75, 45}},
        {"bytes that are no picture", bytes(PIC_BYTES_JPEG, 4 + int64_t(jpeg.size()), 7), -1, {}},
        {"more bytes than the file holds", bytes(PIC_BYTES_JPEG, 4, 0xFFFFFF00u), -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\P.KFM", -1, nullptr, nullptr, false);
        StartList();
        GGG_DATA* made = c.make(List());
        EXPECT_TRUE(doc->IsChanged()) << "marked changed whether or not a picture is made";
        if (c.type < 0) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(List().Count(), 1);
            continue;
        }
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(List().Count(), 2);
        EXPECT_EQ(List().At(1), made);
        auto* pic = dynamic_cast<GOLE_DATA*>(made);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->PictureType(), c.type);
        EXPECT_EQ(pic->Frame(), c.frame);
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(ListPictureTest, ADropIsLoggedFirst) {
    ASSERT_NO_FATAL_FAILURE(StartOpeLog());
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\photo.jpg", Fixture("colour_5x3.jpg"));
    ASSERT_NE(List().PasteJPEG(qrx::Point{3, 4}, "C:\\IN\\photo.jpg"), nullptr);
    const std::vector<std::string> want = {"GGG_LIST::PasteJPEG", "ファイル ドラッグドロップ貼付", "C:\\IN\\photo.jpg",
                                           "spos(3,4)"};
    EXPECT_EQ(OpeLogTexts(), want);
}

TEST_F(ListPictureTest, ClipboardPastes) {
    struct Case {
        const char* what;
        int imageWidth;
        int kind;
        int type;  // -1: nothing made
    };
    const Case cases[] = {
        {"bitmap as JPEG", 30, 8, 8},
        {"static picture", 30, 0, 0},
        {"empty clipboard", 0, 8, -1},
        {"embedded object without a server", 30, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\P.KFM", -1, nullptr, nullptr, false);
        StartList();
        ClipboardImage(c.imageWidth, 20);
        GGG_DATA* made = List().PasteOleFromClipboard(qrx::Point{10, 20}, c.kind);
        EXPECT_TRUE(doc->IsChanged());
        if (c.type < 0) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(List().Count(), 1);
            continue;
        }
        ASSERT_EQ(List().Count(), 2);
        ASSERT_EQ(List().At(1), made);
        EXPECT_EQ(dynamic_cast<GOLE_DATA*>(made)->PictureType(), c.type);
        EXPECT_EQ(dynamic_cast<GOLE_DATA*>(made)->Frame(), (qrx::Rect{10, 20, 460, 320}));
    }
}

TEST_F(ListPictureTest, BackgroundPictureUnderEverything) {
    SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);  // the program folder
    GPageSize page;
    page.width = 9000;
    page.height = 6000;
    doc->SetPageSize(page);
    StartList();

    // No picture file: nothing changes.
    List().AddBackgroundPicture();
    EXPECT_EQ(List().Count(), 1);
    WriteFile("C:\\PROG\\SAMPLE.JPG", "not a picture");
    List().AddBackgroundPicture();
    EXPECT_EQ(List().Count(), 1);

    WriteFile("C:\\PROG\\SAMPLE.JPG", Fixture("colour_5x3.jpg"));
    GGG_DATA* top = List().At(0);
    List().AddBackgroundPicture();
    ASSERT_EQ(List().Count(), 2);
    auto* pic = dynamic_cast<GOLE_DATA*>(List().At(0));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->PictureType(), 8);
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 9000, 6000}));
    EXPECT_EQ(pic->Bounds(), pic->Frame());
    EXPECT_EQ(List().At(1), top);
    EXPECT_FALSE(doc->IsChanged()) << "the background is no edit";
    EXPECT_TRUE(boxes.Calls().empty());
}
