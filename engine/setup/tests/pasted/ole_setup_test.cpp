// The pasted-data dialog run by the dialog driver: the natural size of
// pictures and objects, the factor buttons and their limits, sizes typed
// in millimetres, refusals, and the export read back from the file.
#include "engine/setup/pasted/ole_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/metafile/metafile.h"
#include "platform/ui/window_picture.h"
#include "testing/dialog_driver.h"

namespace {

using namespace pictest;
using qrx::SJ;
using qrx::testing::DialogDriver;

// The id the driver's scripts are filed under; each test scripts this dialog before running it.
constexpr int kOle = 2511;

// Each test reads a picture from record bytes, scripts the dialog, runs RunOleSetup and then
// compares the frame, in twips (1440 to the inch), with what was typed or pressed. The controls,
// as the tests use them: 301 to 304 are left, top, width and height; 601 is the natural size, 602
// to 604 are two, three and four times its area, 605 is an own size; 201 updates, 202 freezes and
// 204 exports; 901 to 903 show the kind and the natural width and height.
class OleSetupTest : public PictureTest {
protected:
    void SetUp() override {
        // A fatal failure in the base only leaves the base function, so it is checked here to stop
        // this one too.
        ASSERT_NO_FATAL_FAILURE(PictureTest::SetUp());
        owner = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "owner");
        owner->Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        ASSERT_TRUE(owner->Create());
        // Fixes the resolution at 96 dots an inch, which makes a pixel 15 twips whatever the
        // machine's display. The 400 by 300 picture below is then 6000 by 4500 twips, the natural
        // size the tests count on.
        SetWindowResolutionQuery([](qrx::Hwnd) { return qrx::Size{96, 96}; });
        qrx::Dib d = qrx::Dib::Create(400, 300, 24);
        jpeg = *BitmapToJpegBytes(0, d, 75, nullptr);
    }
    void TearDown() override {
        // Takes the fixed resolution away again so that it does not reach other tests.
        SetWindowResolutionQuery({});
        // The pictures release their objects through the library the base unloads.
        list.reset();
        owner.reset();
        PictureTest::TearDown();
    }
    // A pasted picture of the type with the data and frame.
    GOLE_DATA* Picture(int type, const std::string& data, int l, int t, int r, int b) {
        // The list is a count of one followed by the record. Assigning it destroys the list before
        // it, so a pointer from an earlier call is dead once this is called again.
        list = ReadList(U16(1) + PictureRecord(0, type, l, t, r, b, data));
        // Null when the list could not be read or its entry is of another class; the list keeps
        // ownership of what is returned.
        return list ? dynamic_cast<GOLE_DATA*>(list->At(0)) : nullptr;
    }
    qrx::Hwnd Owner() const { return owner->Handle(); }

    std::unique_ptr<qrx::Window> owner;
    std::unique_ptr<GGG_LIST> list;
    std::string jpeg;
};

TEST_F(OleSetupTest, JpegPictureNaturalSizeAndTwiceTheArea) {
    GOLE_DATA* pic = Picture(8, jpeg, 0, 0, 6000, 4500);
    ASSERT_TRUE(pic);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The driver records the dialog once when it opens and once for each Snapshot, so record 0
    // below is the opening state and record 1 the state after the typing. The bare "20" is taken
    // as millimetres.
    driver.When(kOle).Press(602).Type(301, "10mm").Type(302, "20").Snapshot().Press(qrx::IDOK);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    // Twice the area is each side times the root of 2, cut to whole twips: 6000 gives 8485.3 and
    // so 8485, 4500 gives 6363.96 and so 6363. Positions are cut the same way: 10mm is 566.9 and
    // becomes 566, 20mm is 1133.9 and becomes 1133.
    EXPECT_EQ(pic->Frame(), (qrx::Rect{566, 1133, 566 + 8485, 1133 + 6363}));
    const auto& r = driver.Records();
    EXPECT_EQ(r.at(0).caption, "QrxView : " + SJ("貼付データ設定"));
    EXPECT_EQ(r.at(0).texts.at(901), SJ("貼付データ"));
    // 6000 twips are 105.83mm, shown as 105.9: the tenths are rounded up, not to the nearest.
    EXPECT_EQ(r.at(0).texts.at(902), "105.9mm");
    EXPECT_EQ(r.at(0).texts.at(903), "79.4mm");
    EXPECT_EQ(r.at(0).checks.at(601), qrx::BST_CHECKED);
    for (int id : {201, 202, 203}) EXPECT_FALSE(r.at(0).visible.at(id)) << id;
    EXPECT_TRUE(r.at(0).visible.at(204));
    EXPECT_EQ(r.at(1).texts.at(303), "149.7mm");  // 8485 twips
    EXPECT_EQ(r.at(1).checks.at(602), qrx::BST_CHECKED);
}

// The frame's size is compared with the natural 6000 by 4500 and its multiples. Three times the
// area gives 10392 by 7794 and four times doubles both sides; 7000 by 4500 fits none of them and
// selects the own size.
TEST_F(OleSetupTest, TheCurrentSizeChoosesItsButton) {
    const struct {
        int w, h, checked;
    } cases[] = {{6000, 4500, 601}, {8485, 6363, 602}, {10392, 7794, 603}, {12000, 9000, 604}, {7000, 4500, 605}};
    for (const auto& c : cases) {
        // The corner stands at 100,100, so a dialog that took the right and bottom edges for the
        // size would choose the wrong button.
        GOLE_DATA* pic = Picture(8, jpeg, 100, 100, 100 + c.w, 100 + c.h);
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kOle).Press(qrx::IDCANCEL);
        // The result is 1 for Cancel as for OK, so it does not tell whether the frame was changed.
        EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
        EXPECT_EQ(driver.Records().at(0).checks.at(c.checked), qrx::BST_CHECKED) << c.w;
        EXPECT_EQ(pic->Frame(), (qrx::Rect{100, 100, 100 + c.w, 100 + c.h}));  // Cancel changes nothing
    }
}

TEST_F(OleSetupTest, FactorButtonsBeyondThePageLimitAreHidden) {
    const struct {
        int hiMetric;  // larger side of a metafile's frame, 0.01 mm
        // Hundredths of a millimetre times 1440/2540, cut to whole twips: 28900 gives 16384.25 and
        // so 16384.
        int natural;   // twips
        bool x2, x3, x4;
    } cases[] = {
        {28898, 16383, true, true, true},
        {28900, 16384, true, true, false},
        {33370, 18918, true, false, false},
        {40870, 23170, false, false, false},
    };
    // The button for four times the area doubles the side: 16383 gives 32766 and keeps it, 16384
    // gives 32768 and loses it. At 18918 three times the area comes to about 32767 and is hidden,
    // while twice the area, about 26754, stays. At 23170 twice the area passes 32767 as well.
    for (const auto& c : cases) {
        GOLE_DATA* pic = Picture(32, Emf(c.hiMetric, 1000), 0, 0, 100, 100);
        ASSERT_TRUE(pic);
        DialogDriver driver(DialogDriver::Mode::Strict);
        int natural = 0;
        // The natural width is read inside the run, while the dialog still exists, and is checked
        // after it has closed.
        driver.When(kOle)
            .Do([&](qrx::Dialog& d) { natural = dynamic_cast<TOleSetup&>(d).NaturalWidth(); })
            .Press(qrx::IDCANCEL);
        RunOleSetup(Owner(), pic);
        EXPECT_EQ(natural, c.natural);
        const auto& r = driver.Records().at(0);
        EXPECT_EQ(r.visible.at(602), c.x2) << c.natural;
        EXPECT_EQ(r.visible.at(603), c.x3) << c.natural;
        EXPECT_EQ(r.visible.at(604), c.x4) << c.natural;
    }
}

TEST_F(OleSetupTest, TypingASizeSwitchesToOwnSize) {
    GOLE_DATA* pic = Picture(8, jpeg, 0, 0, 6000, 4500);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The picture opens at its natural size, so the first typed value has to move the choice to
    // 605. Without that OK would apply the natural size and drop both values. 5cm is 2834.6 twips
    // and 100mm is 5669.3, both cut.
    driver.When(kOle).Type(304, "5cm").Snapshot().Type(303, "100").Press(qrx::IDOK);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    EXPECT_EQ(driver.Records().at(1).checks.at(605), qrx::BST_CHECKED);
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 5669, 2834}));
}

// A zero or negative size is called incorrect. The 500mm position is 28346 twips, which with the
// width of 7000 puts the right edge at 35346, and that is refused as too large.
TEST_F(OleSetupTest, SizesThatCannotBeHeldAreRefused) {
    const struct {
        int box;
        const char* text;
        const char* message;
    } cases[] = {
        {303, "0", "変更後のｻｲｽﾞが正しくありません。"},
        {304, "-5mm", "変更後のｻｲｽﾞが正しくありません。"},
        {301, "500mm", "貼付位置またはｻｲｽﾞが大きすぎます。"},
    };
    for (const auto& c : cases) {
        GOLE_DATA* pic = Picture(8, jpeg, 0, 0, 7000, 4500);
        boxes = {};
        qrx::testing::MessageBoxRecorder recorder;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // A refused OK leaves the dialog open, so the script needs Cancel to end it.
        driver.When(kOle).Type(c.box, c.text).Press(qrx::IDOK).Press(qrx::IDCANCEL);
        RunOleSetup(Owner(), pic);
        ASSERT_EQ(recorder.Calls().size(), 1u) << c.text;
        EXPECT_EQ(recorder.Calls()[0].text, SJ(c.message));
        EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 7000, 4500}));
    }
}

TEST_F(OleSetupTest, ExportWritesTheJpegBytesOverALongerFile) {
    qrx::testing::MakeFolders("C:\\OUT");
    // The old file is 500 bytes longer than the picture, so any tail left by writing over it in
    // place would show in the comparison below.
    WriteFile("C:\\OUT\\a.JPG", std::string(jpeg.size() + 500, 'x'));
    GOLE_DATA* pic = Picture(8, jpeg, 0, 0, 7000, 4500);
    qrx::testing::MessageBoxRecorder recorder;
    recorder.Answer(qrx::IDCANCEL);  // first overwrite question: choose again
    recorder.Answer(qrx::IDOK);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Two answers, because refusing the overwrite goes back to the file dialog, which must then be
    // answered again.
    driver.AnswerFile("C:\\OUT\\a.JPG");
    driver.AnswerFile("C:\\OUT\\a.JPG");
    // A successful export closes the dialog by itself and the typed width of 1mm is dropped.
    driver.When(kOle).Type(303, "1mm").Press(204);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    EXPECT_EQ(ReadFile("C:\\OUT\\a.JPG"), jpeg);
    // No working file may stay beside the finished one.
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\a.JPG.WRK"));
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 7000, 4500}));  // closed as Cancel
    // Both boxes are overwrite questions; success has no message of its own.
    ASSERT_EQ(recorder.Calls().size(), 2u);
    EXPECT_EQ(recorder.Calls()[0].text, SJ("指定のファイルは既に存在します。\n既存のファイルを削除して出力しますか？"));
    EXPECT_EQ(recorder.Calls()[0].caption, "NORVEL : " + SJ("図形ファイル出力確認"));
    ASSERT_EQ(driver.CommonCalls().size(), 2u);
    EXPECT_EQ(driver.CommonCalls()[0].title, "QrxView" + SJ(" : 画像ファイル出力"));
    EXPECT_EQ(driver.CommonCalls()[0].filter, SJ("画像ﾌｧｲﾙ (*.JPG)|*.JPG|すべてのﾌｧｲﾙ (*.*)|*.*|"));
    EXPECT_NE(driver.CommonCalls()[0].flags & qrx::OFN_HIDEREADONLY, 0u);
}

TEST_F(OleSetupTest, ExportFailuresAndACancelledFileDialog) {
    GOLE_DATA* pic = Picture(8, jpeg, 0, 0, 7000, 4500);
    {
        qrx::testing::MessageBoxRecorder recorder;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The folder does not exist, so opening the file fails. One message reports it, and the
        // script has nothing after the export button.
        driver.AnswerFile("C:\\NOWHERE\\a.JPG");
        driver.When(kOle).Press(204);
        EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
        ASSERT_EQ(recorder.Calls().size(), 1u);
        EXPECT_EQ(recorder.Calls()[0].text, SJ("ﾌｧｲﾙ が開けませんでした。"));
        EXPECT_EQ(recorder.Calls()[0].caption, "NORVEL : " + SJ("画像ﾌｧｲﾙ出力"));
    }
    {
        DialogDriver driver(DialogDriver::Mode::Strict);
        // Cancelling the file dialog is not a failed export: the setup dialog stays, takes the
        // Snapshot and needs its own Cancel.
        driver.CancelNext();
        driver.When(kOle).Press(204).Snapshot().Press(qrx::IDCANCEL);
        EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
        EXPECT_EQ(driver.Records().size(), 2u);  // still open after the file dialog
    }
}

TEST_F(OleSetupTest, MetafileBytesGoOutAsAMetafile) {
    qrx::testing::MakeFolders("C:\\OUT");
    // 2540 by 1270 hundredths of a millimetre is one inch by half an inch, the 1440 by 720 twips
    // of the frame.
    const std::string emf = Emf(2540, 1270);
    GOLE_DATA* pic = Picture(32, emf, 0, 0, 1440, 720);
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\OUT\\m.EMF");
    driver.When(kOle).Press(204);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    const std::string out = ReadFile("C:\\OUT\\m.EMF");
    // The bytes go out as they were pasted, with nothing converted, and the type of the picture
    // picks the file filter below.
    EXPECT_EQ(out, emf);
    EXPECT_TRUE(qrx::ReadEnhMetafileHeader(out).has_value());
    EXPECT_EQ(driver.CommonCalls().at(0).filter, SJ("拡張ﾒﾀﾌｧｲﾙ (*.EMF)|*.EMF|すべてのﾌｧｲﾙ (*.*)|*.*|"));
}

TEST_F(OleSetupTest, AnEmbeddedObjectShowsItsCommandsAndExportsASingleObjectFile) {
    qrx::testing::MakeFolders("C:\\OUT");
    GOLE_DATA* pic = Picture(1, EmbeddedObject(DibPresentation(4, 2, 2540, 1270)), 0, 0, 1440, 720);
    ASSERT_TRUE(pic);
    ASSERT_TRUE(pic->Object());
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\OUT\\o.KGG");
    driver.When(kOle).Press(204);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    const auto& r = driver.Records().at(0);
    EXPECT_EQ(r.texts.at(901), SJ("埋め込みデータ"));
    // The three object commands, hidden for a plain picture, show here because an object was
    // loaded.
    for (int id : {201, 202, 203}) EXPECT_TRUE(r.visible.at(id)) << id;
    EXPECT_EQ(driver.CommonCalls().at(0).title, "QrxView" + SJ(" : 図形ファイル出力"));
    const std::string out = ReadFile("C:\\OUT\\o.KGG");
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out.substr(0, 4), U16(2928) + U16(1));
}

TEST_F(OleSetupTest, FreezingAskesFirst) {
    GOLE_DATA* pic = Picture(1, EmbeddedObject(DibPresentation(4, 2, 2540, 1270)), 0, 0, 1440, 720);
    ASSERT_TRUE(pic && pic->Object());
    qrx::testing::MessageBoxRecorder recorder;
    recorder.Answer(qrx::IDNO);
    recorder.Answer(qrx::IDYES);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The first press is answered No: the object stays and the dialog remains open for the second.
    // Yes then turns type 1 into type 0 and ends the dialog, with the frame kept.
    driver.When(kOle).Press(202).Press(202);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    EXPECT_EQ(pic->PictureType(), 0);
    ASSERT_EQ(recorder.Calls().size(), 2u);
    EXPECT_EQ(recorder.Calls()[0].text, SJ("ピクチャ化します。\nよろしいですか？"));
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 1440, 720}));
}

TEST_F(OleSetupTest, DrawsAtItsTemplateSize) {
    // QRX_SETUP_PICTURES names a folder to keep the picture in for a person to look at.
    const char* keep = std::getenv("QRX_SETUP_PICTURES");
    // A variable that is set but empty counts as not set, and the picture goes to the test's own
    // folder.
    const std::string file = (keep && *keep ? std::string(keep) : Root()) + "/setup_ole.png";
    GOLE_DATA* pic = Picture(1, EmbeddedObject(DibPresentation(4, 2, 2540, 1270)), 0, 0, 1440, 720);
    DialogDriver driver(DialogDriver::Mode::Strict);
    int w = 0, h = 0;
    // Filled inside the run, since mapping dialog units to pixels needs the live dialog and its
    // font.
    qrx::Rect want;
    driver.When(kOle)
        .Do([&](qrx::Dialog& d) {
            EXPECT_TRUE(qrx::SaveWindowPicture(d.Handle(), file, &w, &h));
            want = d.MapDialogRect(qrx::Rect{0, 0, d.Template()->w, d.Template()->h});
        })
        .Press(qrx::IDCANCEL);
    RunOleSetup(Owner(), pic);
    EXPECT_EQ(w, want.Width());
    EXPECT_EQ(h, want.Height());
}

TEST_F(OleSetupTest, DataThatDidNotLoadOffersNoExport) {
    GOLE_DATA* pic = Picture(1, "not an object", 0, 0, 1440, 720);
    ASSERT_TRUE(pic);
    // The record itself reads well; only its object is missing, which is what hides all four
    // buttons below.
    ASSERT_FALSE(pic->Object());
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kOle).Press(qrx::IDOK);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    const auto& r = driver.Records().at(0);
    for (int id : {201, 202, 203, 204}) EXPECT_FALSE(r.visible.at(id)) << id;
    EXPECT_EQ(r.texts.at(902), "25.4mm");  // the frame stands for the natural size
    // The export refuses on its own as well, and does not rely on the hidden button.
    EXPECT_FALSE(ExportPastedObject(Owner(), pic));
    EXPECT_EQ(pic->Frame(), (qrx::Rect{0, 0, 1440, 720}));
}

TEST_F(OleSetupTest, AnObjectsNaturalSizeComesFromItsBounds) {
    GOLE_DATA* pic = Picture(1, EmbeddedObject(DibPresentation(4, 2, 2540, 1270)), 200, 100, 900, 500);
    ASSERT_TRUE(pic && pic->Object());
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Four times the area of the 1440 by 720 object is 2880 by 1440, and 1in puts the left edge at
    // 1440. The top is not typed and stays at 100.
    driver.When(kOle).Press(201).Snapshot().Press(604).Type(301, "1in").Press(qrx::IDOK);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    const auto& r = driver.Records();
    EXPECT_EQ(r.at(0).texts.at(902), "25.4mm");
    EXPECT_EQ(r.at(0).texts.at(903), "12.7mm");
    // The frame is 700 by 400, no multiple of the natural size, so the own size is selected.
    EXPECT_EQ(r.at(0).checks.at(605), qrx::BST_CHECKED);
    EXPECT_EQ(r.at(1).texts.at(902), "25.4mm");  // the same after an update
    EXPECT_EQ(pic->Frame(), (qrx::Rect{1440, 100, 1440 + 2880, 100 + 1440}));
}

TEST_F(OleSetupTest, OkWithoutChangesKeepsTheFrameExactly) {
    // 100 twips show as 1.8mm, which would read back as 102.
    GOLE_DATA* pic = Picture(8, jpeg, 100, 333, 7101, 4617);
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kOle).Press(qrx::IDOK);
    EXPECT_EQ(RunOleSetup(Owner(), pic), 1);
    // Boxes that were not edited must not be read back: the top of 333 shows as 5.9mm and would
    // return as 334.
    EXPECT_EQ(pic->Frame(), (qrx::Rect{100, 333, 7101, 4617}));
}

}  // namespace
