// Loading a picture frame's picture from its bound value: photos, picture
// files of the working folder, single-object files of the site and system
// folders, files appended to the document (read no further than their
// entry), damaged files loading nothing; and the photo viewer started with
// an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/engine_state.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/package/program_start.h"
#include "engine/document/pictures/single_object_file.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

using namespace pictest;

// Builds a single-object file. The length is taken from the bytes passed in, so an object cut
// short still gets a header that agrees with it.
std::string Kgg(int type, const std::string& object) {
    return U16(kKggMagic) + U16(std::uint32_t(type)) + U32(std::uint32_t(object.size())) + object;
}
// Builds one entry of the appended files table. The length of the name includes its closing zero:
// "app.wmf" is written with 8.
std::string AppendedEntry(const std::string& name, const std::string& data) {
    return U16(std::uint32_t(name.size() + 1)) + name + '\0' + U32(std::uint32_t(data.size())) + data;
}

// Fixture for loading through a bound value. Pictures may come from the working, site or system
// folder, or from the table of appended files.
class PicframeLoadTest : public PictureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::SetUp());
        SetRootAndSite("C:\\ROOT", "SITE");
        SetSystemDir("C:\\SYS\\");
        qrx::testing::MakeFolders("C:\\ROOT\\SITE");
        qrx::testing::MakeFolders("C:\\SYS");
    }
    void TearDown() override {
        // The starter and opener set by the tests hold references to local variables of those
        // tests. They have to be removed here, or a later call would reach variables that are
        // gone.
        SetProgramStarterForTest({});
        SetDesktopOpenerForTest({});
        PictureTest::TearDown();
    }
    std::string SitePath(const char* name, const char* ext) {
        std::string p;
        MakeSysPathStr(p, SP_DIR_SITE, name, ext);
        return p;
    }
    // Makes a frame bound to the value and loads it at once. The frames share link_, so changing
    // its value affects what an earlier frame gets at its next LoadPicture. Being a member, link_
    // outlives the frames the tests hold.
    std::unique_ptr<GGCX_DATA> Bound(const std::string& value) {
        link_.value = value;
        auto f = std::make_unique<GGCX_DATA>(doc.get());
        f->SetFrame(qrx::Rect{0, 0, 1000, 1000});
        f->SetLink(&link_);
        f->LoadPicture();
        return f;
    }
    CMD_OBJ link_;
};

TEST_F(PicframeLoadTest, WhatABoundValueLoads) {
    const std::string photo = Fixture("colour_5x3.jpg");
    const std::string object = StaticObject(DibPresentation(4, 2, 2540, 1270));
    // A photo is found by its name between P and .JPG, so the value abc(123) leads to this file.
    WriteFile(W() + "\\P123.JPG", photo);
    WriteFile(W() + "\\b.jpg", photo);
    WriteFile(W() + "\\scan.bmp", BitmapFile(4, 2));
    WriteFile(W() + "\\plan.wmf", PlaceableWmf(0, 0, 2880, 1440, 720));
    // Starts with the key of a placeable metafile but ends long before its header is complete.
    WriteFile(W() + "\\short.wmf", "\xD7\xCD\xC6\x9A short");
    // The opposite case: a complete metafile in which only the four key bytes are wrong.
    WriteFile(W() + "\\badkey.wmf", "XXXX" + PlaceableWmf(0, 0, 10, 10, 1440).substr(4));
    WriteFile(W() + "\\notbmp.bmp", "XX" + BitmapFile(4, 2).substr(2));
    WriteFile(SitePath("obj", "KGG"), Kgg(0, object));
    WriteFile(SitePath("emb", "KGG"), Kgg(1, EmbeddedObject(DibPresentation(2, 2))));
    // Lies only in the system folder, so it loads only if the search goes on after the site
    // folder.
    WriteFile("C:\\SYS\\sysobj.KGG", Kgg(0, object));
    WriteFile(SitePath("bad", "KGG"), U16(2929) + U16(0) + U32(0) + object);
    // Holds 4 of the 8 header bytes, so the object length is missing.
    WriteFile(SitePath("tiny", "KGG"), U16(kKggMagic) + U16(0));

    enum What { Nothing, Bitmap, Metafile, Object };
    struct Case {
        const char* value;
        What what;
        const char* photoName;
        int boxes;
    };
    // The photo name is kept even when no file is found: 999 loads nothing, yet the frame still
    // reports it. Values that name a file, such as b.jpg, leave the photo name empty.
    const Case cases[] = {
        {"abc(123)", Bitmap, "123", 0}, {"b.jpg", Bitmap, "", 0},      {"scan.bmp", Bitmap, "", 0},
        {"plan.wmf", Metafile, "", 0},  {"short.wmf", Nothing, "", 0}, {"badkey.wmf", Nothing, "", 0},
        {"notbmp.bmp", Nothing, "", 0}, {"obj", Object, "", 0},        {"x(obj.KGG)", Object, "", 0},
        {"emb", Object, "", 0},         {"sysobj", Object, "", 0},     {"bad", Nothing, "", 0},
        {"tiny", Nothing, "", 0},       {"zzz.jpg", Nothing, "", 0},   {"999", Nothing, "999", 0},
        {"..\\b.jpg", Nothing, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<GGCX_DATA> f = Bound(c.value);
        // The three checks together show that a frame holds at most one kind of picture, and none
        // after a refused file.
        EXPECT_EQ(f->DibPicture() != nullptr, c.what == Bitmap);
        EXPECT_EQ(!f->MetafileBits().empty(), c.what == Metafile);
        EXPECT_EQ(f->Object() != nullptr, c.what == Object);
        EXPECT_EQ(f->PhotoName(), c.photoName);
    }
    // None of the refusals in the table may show a message. They load nothing in silence.
    EXPECT_TRUE(boxes.Calls().empty());

    // The metafile without its header, its box and resolution.
    std::unique_ptr<GGCX_DATA> meta = Bound("plan.wmf");
    // The frame keeps the plain metafile. Box and resolution from the placeable header are held
    // beside it, as the next checks show.
    EXPECT_EQ(meta->MetafileBits(), SmallWmf());
    EXPECT_EQ(meta->MetafileBox(), (qrx::Rect{0, 0, 2880, 1440}));
    EXPECT_EQ(meta->MetafileUnitsPerInch(), 720);
    // 2880 units at 720 to the inch are 4 inches, or 5760 twips, and 1440 units are 2880 twips. At
    // two to one the picture is 1000 by 500, with 250 left above and below.
    EXPECT_EQ(meta->PictureRect(), (qrx::Rect{0, 250, 1000, 750})) << "5760 x 2880 kept in shape";

    // Loading again drops what was there.
    std::unique_ptr<GGCX_DATA> f = Bound("b.jpg");
    ASSERT_NE(f->DibPicture(), nullptr);
    // The old picture goes even though the new file is refused, so a frame does not go on showing
    // a picture its value no longer names. An empty value does the same.
    link_.value = "bad";
    f->LoadPicture();
    EXPECT_EQ(f->DibPicture(), nullptr);
    link_.value.clear();
    f->LoadPicture();
    EXPECT_EQ(f->DibPicture(), nullptr);
}

// A bound JPEG file the decoder refuses loads nothing, and why stays with
// the frame, whether the decode said it (in the window) or not (while
// printing directly); loading again forgets it.
TEST_F(PicframeLoadTest, WhyABoundJpegGaveNoPictureStaysWithTheFrame) {
    std::string lossless = Fixture("colour_5x3.jpg");
    // Turns the marker FF C0 of a baseline JPEG into FF C3, that of a lossless one. The fixture
    // must contain FF C0: if find failed, npos + 1 would wrap to 0 and the first byte would be
    // overwritten.
    lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';
    WriteFile(W() + "\\lossless.jpg", lossless);
    WriteFile(W() + "\\b.jpg", Fixture("colour_5x3.jpg"));
    for (int directPrint : {0, 1}) {
        SCOPED_TRACE(directPrint);
        GetEngineState().directPrintMode = directPrint;
        // Counted before Bound, which already loads the picture. The recorder keeps the messages
        // of both rounds, so only the difference belongs to this one.
        const size_t shownBefore = boxes.Calls().size();
        std::unique_ptr<GGCX_DATA> f = Bound("lossless.jpg");
        EXPECT_EQ(f->DibPicture(), nullptr);
        // The reason is kept in both modes. Only the message depends on the mode: one in the
        // window, none while printing directly.
        EXPECT_EQ(f->PictureFailure().kind, JpegFailureKind::kNotJpeg);
        EXPECT_EQ(qrx::Cp932ToUtf8(f->PictureFailure().cause), "ロスレス JPEG は表示できません。");
        EXPECT_EQ(boxes.Calls().size() - shownBefore, directPrint ? 0u : 1u);
        link_.value = "b.jpg";
        f->LoadPicture();
        EXPECT_NE(f->DibPicture(), nullptr);
        // A load that succeeds must also clear the failure, or the frame would report an old
        // reason beside a good picture.
        EXPECT_EQ(f->PictureFailure().kind, JpegFailureKind::kNone);
    }
    // The mode belongs to the shared engine state, so it is put back for the tests that follow.
    GetEngineState().directPrintMode = 0;
}

TEST_F(PicframeLoadTest, DamagedObjectFileIsReported) {
    const std::string object = StaticObject(DibPresentation(4, 2));
    // The header gives the length of the half that is there, so the header passes and the failure
    // arises in loading the object. That failure is reported, unlike a refused header.
    WriteFile(SitePath("cut", "KGG"), Kgg(0, object.substr(0, object.size() / 2)));
    std::unique_ptr<GGCX_DATA> f = Bound("cut");
    EXPECT_EQ(f->Object(), nullptr);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "OLE_ERROR_LOAD");
    EXPECT_EQ(KggStreamHandle, -1) << "the transfer handle is put back";
}

TEST_F(PicframeLoadTest, AppendedFilesOfTheDocument) {
    const std::string object = StaticObject(DibPresentation(4, 2, 2540, 1270));
    const std::string wmf = PlaceableWmf(0, 0, 100, 50, 1440);
    // An object cut short in its entry, followed by the next entry: the
    // object must not read on into it.
    const std::string table = AppendedEntry("app.wmf", wmf) + AppendedEntry("appobj", Kgg(0, object)) +
                              AppendedEntry("appcut", Kgg(0, object.substr(0, 40))) +
                              AppendedEntry("next", object.substr(40)) + U16(0);
    WriteFile("C:\\DOC\\P.KFM", "HEAD" + table);
    const int h = FioOpenRead("C:\\DOC\\P.KFM");
    ASSERT_GE(h, 0);
    // The table is read from where the handle stands, so the four bytes of "HEAD" have to be
    // passed first.
    FioSeek(h, 4, SEEK_SET);
    APDFiles files;
    files.Read(h, "");
    // Closed before the first lookup, so what loads afterwards cannot depend on this handle.
    FioClose(h);
    // The cut object counts as an entry like the others, since its length fits its own data. The
    // closing 0 ends the table and adds none.
    ASSERT_EQ(files.Files().size(), 4u);

    EXPECT_TRUE(Bound("app.wmf")->MetafileBits().empty()) << "no table of the open document yet";
    // The table is handed over by address, so it has to live as long as frames are loaded from it.
    SetOpenAppendedFiles(&files);
    EXPECT_EQ(Bound("app.wmf")->MetafileBits(), SmallWmf());
    EXPECT_NE(Bound("appobj")->Object(), nullptr);
    // This entry has 48 bytes, the 8 of the header and 40 of the object. The rest of the object
    // lies in the entry after it, so reading on would pick up foreign bytes.
    EXPECT_EQ(Bound("appcut")->Object(), nullptr);
    EXPECT_EQ(Bound("missing.wmf")->MetafileBits(), "");
}

TEST_F(PicframeLoadTest, PhotoViewerGetsAnArgumentVector) {
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    bool starts = true;
    // Takes the place of the real program start. The variable starts is captured by reference, so
    // changing it later changes the answer of the starter already set.
    SetProgramStarterForTest([&](const std::string& program, const std::vector<std::string>& args) {
        started.emplace_back(program, args);
        return starts;
    });
    std::vector<std::string> opened;
    SetDesktopOpenerForTest([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    std::string program;
    MakeSysPathStr(program, SP_DIR_PROGRAM, "dravix.exe", nullptr);
    const std::string photo = qrx::ToLinuxPath("C:\\ROOT\\SITE\\GALVO\\PIC\\P123.JPG");

    // A null value gives a frame without a link, while "" gives one whose link is empty. The two
    // are different cases for the viewer.
    auto frame = [&](int flags, const char* value) {
        auto f = std::make_unique<GGCX_DATA>(doc.get());
        f->Placement().flags = flags;
        if (value) {
            link_.value = value;
            f->SetLink(&link_);
        }
        return f;
    };
    EXPECT_FALSE(frame(0, "123")->OpenViewer()) << "not a viewer frame";
    // True does not mean that a program was started. A viewer frame also answers true with no
    // link, an empty value or a name that would leave the folder.
    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, nullptr)->OpenViewer());
    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, "")->OpenViewer());
    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, "..\\..\\x")->OpenViewer());
    EXPECT_TRUE(started.empty());

    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, "123")->OpenViewer());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, program);
    // The program path is passed separately, so the arguments begin with the photo. This test
    // writes no such photo, so the start does not depend on the file being there.
    EXPECT_EQ(started[0].second, (std::vector<std::string>{photo, "-ODN"}));

    // Blanks and dashes in the value stay inside the one argument.
    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, "1 -X")->OpenViewer());
    ASSERT_EQ(started.size(), 2u);
    // If the arguments passed through one command line, the blank would split the value and -X
    // would arrive as an option of its own.
    EXPECT_EQ(started[1].second.size(), 2u);
    EXPECT_EQ(started[1].second[0], qrx::ToLinuxPath("C:\\ROOT\\SITE\\GALVO\\PIC\\P1 -X.JPG"));

    // Without the viewer program the desktop opens the photo.
    starts = false;
    EXPECT_TRUE(frame(GCX_VIEWER_FRAME, "123")->OpenViewer());
    // Holding exactly one path also shows that the desktop was not asked during the earlier starts
    // that succeeded.
    EXPECT_EQ(opened, (std::vector<std::string>{photo}));
}

// In a data root a group shares, another member may rename entries of the
// site folder: the photo program (or the desktop's viewer) is handed a
// read-only copy in the user's own cache folder, or, where that is shared
// too, nothing. In a root of the user's alone the photo goes as before.
TEST_F(PicframeLoadTest, PhotoViewerIsHandedNothingOthersMayRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group";
    std::vector<std::string> handed;
    SetProgramStarterForTest([&](const std::string&, const std::vector<std::string>& args) {
        handed.push_back(args.empty() ? std::string() : args[0]);
        return true;
    });
    // The starter and the desktop write into the same list, so the check sees a path whichever of
    // the two received it.
    SetDesktopOpenerForTest([&](const std::string& path) {
        handed.push_back(path);
        return true;
    });
    qrx::testing::MakeFolders("C:\\ROOT\\SITE\\GALVO\\PIC");
    WriteFile("C:\\ROOT\\SITE\\GALVO\\PIC\\P123.JPG", "photo");
    link_.value = "123";
    GGCX_DATA frame(doc.get());
    frame.Placement().flags = GCX_VIEWER_FRAME;
    frame.SetLink(&link_);
    qrx::testing::CheckReaderHandOver(Root(), OutsideRoot(), qrx::ToLinuxPath("C:\\ROOT\\SITE\\GALVO\\PIC\\P123.JPG"),
                                      "photo", [&] {
                                          // Emptied before each opening, so the helper gets only
                                          // the paths handed out by this call and none from an
                                          // earlier one.
                                          handed.clear();
                                          // The answer stays true even where nothing is handed
                                          // over. What was passed on can be told only from the
                                          // list.
                                          EXPECT_TRUE(frame.OpenViewer());
                                          return handed;
                                      });
}

}  // namespace
