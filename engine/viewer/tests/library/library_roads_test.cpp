// The library save and fill of the shown document on the sample site, as
// a person runs them from the viewer: the site dialog answered, the record
// written as update document, normal or fixed record with its layers, the
// library program offered; a failure at any step ends without the
// completion question; the fill takes values, seals and layers back.
#include "engine/viewer/library/library_roads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/archive/archive.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "engine/document/seals/seals.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_file.h"
#include "engine/library/tests/library_fixture.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/clock.h"
#include "platform/dde_client.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/dde_service.h"
#include "testing/dialog_driver.h"
#include "tools/wqdtool/sample_site.h"

namespace {

using namespace view_test;
using qrx::SJ;
using qrx::testing::DialogDriver;

// Ids the dialog driver matches on: the dialog that button 9 brings up for the save and the one
// that button 32 brings up for the fill.
constexpr int kSaveDlg = 2041, kFillDlg = 2044;
const char* const kKsx = "C:\\QRXLIB\\GENBA01\\NIPPO.KSX";
// The archive's path without an extension. Member and the failure cases add .KFX, .KFY or .KFZ to
// it, one file for each kind of layer.
const char* const kArchive = "C:\\QRXLIB\\GENBA01\\NIPPO";

// The form's name in the program's own encoding. A comparison with UTF-8 text, such as the
// arguments of the started program, has to convert it back first.
std::string Form() { return SJ("見本書類（工事日報）"); }

// One call of the program starter as the hook in SetUp received it, so a test can check what would
// have been run without running it.
struct Start {
    std::string program;
    std::vector<std::string> args;
};

// The sample site with its tagged document open, a stand-alone clock, a recorder for the message
// boxes and a hook for program starts. The tests press the viewer's buttons through EngineRunBtn,
// let a DialogDriver answer the dialog, then read the record file, the archives, the boxes and the
// recorded starts.
class LibraryRoads : public ViewTest {
protected:
    void SetUp() override {
        // A fatal failure in the base returns from the base alone, so it has to be passed on here
        // before Root() is used.
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSampleSite(Root(), error)) << error;
        // The library program of the family, where the unit settings say.
        std::string ini = ReadFile("C:\\JOV\\RENDAK.INI");
        const size_t install = ini.find("[Install]");
        ASSERT_NE(install, std::string::npos);
        // The key goes in right after the line break that ends the [Install] line, so it belongs
        // to that section whatever keys follow.
        ini.insert(ini.find('\n', install) + 1, "SystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\JOV\\RENDAK.INI", ini);
        WriteFile("C:\\TALVEX\\TALVEX.EXE", "stub");
        // The hook captures this fixture, so TearDown has to take it out before the fixture is
        // gone. It answers true, which the caller sees as a program that started.
        SetProgramStarterForTest([this](const std::string& program, const std::vector<std::string>& args) {
            starts.push_back({program, args});
            return true;
        });
        // The clock stands still at 09:30, the minute the record headers and archive members below
        // expect. Years count from 1900 and months from 0, so 126 and 4 mean May of 2026.
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 4;
        t.tm_mday = 1;
        t.tm_hour = 9;
        t.tm_min = 30;
        // A negative value lets mktime work out daylight saving itself, so the local hour stays 9
        // in any time zone.
        t.tm_isdst = -1;
        qrx::SetFixedTimeForTest(std::mktime(&t));
        view = Create();
        ASSERT_EQ(Open(wqdtool::kSampleTaggedDocument), 0);
        ASSERT_EQ(view->ShownKind, 2);
        // Something on the entry layer, so that it is stored: the document
        // came with it (a tagged document takes no drawing of its own).
        ASSERT_NE(view->DataDoc->List1(), nullptr);
        {
            // The exemption lasts for this block, just long enough to append the line; what
            // follows runs under the document's normal lock.
            EditLockExempt asOpened;
            view->DataDoc->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{10, 10}));
        }
        view->DataDoc->SetChanged(true);
        // Kept for comparison: several tests check that the system folder is the same again after
        // a save, whether it succeeded, failed or was cancelled.
        systemDir = GetSystemDir();
        // Drops whatever was recorded while the document was opened, so the tests count from zero.
        FreshBoxes();
    }
    // The starter, the write failure and the clock are set through free functions and would
    // outlast this fixture, so they are put back before the base is torn down.
    void TearDown() override {
        SetProgramStarterForTest(nullptr);
        FioFailWriteAfterForTest(0);
        qrx::SetFixedTimeForTest(0);
        ViewTest::TearDown();
    }
    // A new recorder; the old one goes first, as only one answers at a time.
    void FreshBoxes() {
        // Assigning straight away would build the new recorder while the old one still existed;
        // the reset forces the other order.
        boxes.reset();
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
    }
    // Finds the first item of that name in the open document and gives a pointer into its live
    // list, or null. The tests call it again after a fill instead of keeping the pointer, since
    // the fill may change the list.
    Tkdat* Item(const char* name) {
        for (Tkdat& k : DocumentItems()->items)
            if (k.name == SJ(name)) return &k;
        return nullptr;
    }
    // True when the archive of this kind lists the member and its file is on disk: kind 0 is .KFX,
    // 1 is .KFY, 2 is .KFZ. The kind selected for the question is put back before returning.
    bool Member(int kind, const std::string& member) {
        SelectArchiveKind(kind);
        const bool has = ArchiveHasMember(kArchive, member.c_str());
        RestoreArchiveKind();
        return has && qrx::FileExists(std::string(kArchive) + (kind == 0 ? ".KFX" : kind == 1 ? ".KFY" : ".KFZ"));
    }
    // The texts in the order the boxes appeared, so back() is the last thing the user was told.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : boxes->Calls()) out.push_back(c.text);
        return out;
    }
    TGWinMain* view = nullptr;
    std::vector<Start> starts;
    std::string systemDir;
};

const std::string& Done() {
    static const std::string t = SJ("指定の書式の取り込みを完了しました\n書類を「ポルナ台帳」で編集しますか");
    return t;
}
const std::string& Overwrite() {
    static const std::string t = SJ("既に登録されている書類の内容は共通項目を含め上書きされます。\nよろしいですか？");
    return t;
}

// The three cases run one after another on the same site with the clock standing still, so their
// order matters. The fixed record takes 09:30, and the normal record saved after it finds that
// minute taken and gets 09:31. The update document is headed by its day alone.
TEST_F(LibraryRoads, SaveWritesTheRecordItsLayersAndOffersTheLibraryProgram) {
    const std::string key = "2026/05/01 09:30";
    const struct {
        const char* what;
        int radio;
        int mode;
        std::string section;  // the record's header line
        bool formLayer;
        std::vector<std::string> kFlag;
    } cases[] = {
        {"fixed record", 601, 0, ":" + Form() + " " + key + " [F]" + SJ("今日の記録"), true, {"-K0"}},
        {"normal record", 602, 1, ":" + Form() + " 2026/05/01 09:31 " + SJ("今日の記録"), false, {"-K0"}},
        {"update information", 603, 2, ":" + Form() + ":2026 05 01", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        starts.clear();
        FreshBoxes();
        // Answers are used in the order they are queued. The update document asks about
        // overwriting before the completion question, so its OK has to come first.
        if (c.mode == 2) boxes->Answer(qrx::IDOK);
        boxes->Answer(qrx::IDYES);
        Item("担当者")->content = SJ("鈴木次郎");
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The snapshot comes before the typing, which is why field 301 is expected further down
        // with its default title and not with the one typed here.
        driver.When(kSaveDlg).Snapshot().Type(301, SJ("今日の記録")).Check(c.radio, qrx::BST_CHECKED).Press(qrx::IDOK);
        EXPECT_NE(EngineChkBtn(9), BCDX_DISABLE);
        EngineRunBtn(9);
        // What the dialog showed when it opened: the site's name and folder, field 906 hidden, and
        // the title it proposes.
        const auto& shown = driver.Records().at(1);
        EXPECT_EQ(shown.texts.at(903), SJ("駅前ビル新築工事"));
        EXPECT_EQ(shown.texts.at(905), "GENBA01");
        EXPECT_FALSE(shown.visible.at(906));
        EXPECT_EQ(shown.texts.at(301), SJ("ポルナメールからのデータ"));

        std::vector<std::string> expected;
        if (c.mode == 2) expected.push_back(Overwrite());
        expected.push_back(Done());
        EXPECT_EQ(Texts(), expected);
        const std::string ksx = ReadFile(kKsx);
        // The line break is part of the search, so a header that merely begins with the expected
        // text does not match.
        const size_t at = ksx.find(c.section + "\r\n");
        ASSERT_NE(at, std::string::npos) << qrx::Cp932ToUtf8(ksx);
        // The section runs to the next line that starts with a colon. For the last section nothing
        // is found, and substr cuts the oversized length at the end of the file.
        const size_t next = ksx.find("\r\n:", at + 2);
        const std::string section = ksx.substr(at, next - at);
        EXPECT_NE(section.find(SJ("K-担当者:鈴木次郎")), std::string::npos) << qrx::Cp932ToUtf8(section);
        // The update document's layers are stored under the form's name alone, a record's under
        // the name, a \x01 and its time. The offset skips the colon, the name and the blank; the
        // 16 characters after that are the date and time to the minute.
        const std::string member = c.mode == 2 ? Form() : Form() + "\x01" + c.section.substr(Form().size() + 2, 16);
        EXPECT_TRUE(Member(0, member)) << "entry layer";
        EXPECT_EQ(Member(1, member), c.formLayer) << "form layer";
        EXPECT_FALSE(Member(2, member)) << "no attachments, no pack";
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].program, "C:\\TALVEX\\TALVEX.EXE");
        // The program gets its arguments in UTF-8. The -K0 flag is expected for the two kinds of
        // record and not for the update document, and -v comes last.
        std::vector<std::string> args{"-RC:\\QRXLIB\\", "-UGENBA01", "-Lsample1", "-D" + qrx::Cp932ToUtf8(Form())};
        args.insert(args.end(), c.kFlag.begin(), c.kFlag.end());
        args.push_back("-v");
        EXPECT_EQ(starts[0].args, args);
        EXPECT_STREQ(GetSystemDir(), systemDir.c_str());
    }
}

// The unit file lies under the data root, which a group may share: the
// library program of the folder it names is not started while another
// member may change that file, and the failure says which file and why.
// The user's own still starts.
TEST_F(LibraryRoads, LibraryProgramNamedWhereOthersMayChangeIsNotStarted) {
    // Takes out the recording hook of SetUp, so the real starter decides and really runs the
    // program.
    SetProgramStarterForTest(nullptr);
    // The stub is a script that creates the file named by the variable, which leaves a visible
    // trace if it was run.
    WriteFile("C:\\TALVEX\\TALVEX.EXE", "#!/bin/sh\n: > \"$QRX_STUB_OUT\"\n");
    ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\TALVEX\\TALVEX.EXE").c_str(), 0755), 0);
    const std::string unit = qrx::ToLinuxPath("C:\\JOV\\RENDAK.INI");
    const std::string refused = Root() + "/refused", started = Root() + "/started";
    // Saves a normal record and answers yes to the offer of the library program. Each call names
    // its own marker file, so a start can be told apart from one in the other call.
    const auto save = [&](const std::string& marker) {
        ::setenv("QRX_STUB_OUT", marker.c_str(), 1);
        FreshBoxes();
        boxes->Answer(qrx::IDYES);
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Type(301, SJ("今日の記録")).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
    };
    // The site's folders the group's, as in a root the group shares: the
    // group may name them, and the save goes on to the program.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    for (const char* f : {"C:\\QRXSYS", "C:\\QRXLIB", "C:\\QRXLIB\\GENBA01"}) {
        // Giving a folder to a group the user does not belong to needs privilege; without it the
        // test stops here.
        ASSERT_EQ(::chown(qrx::ToLinuxPath(f).c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(qrx::ToLinuxPath(f).c_str(), 02775), 0);
    }
    // With mode 0664 and another group, members of that group could rewrite the file that names
    // the program.
    ASSERT_EQ(::chmod(unit.c_str(), 0664), 0);
    ASSERT_EQ(::chown(unit.c_str(), ::geteuid(), 65534), 0);
    save(refused);
    EXPECT_EQ(qrx::Cp932ToUtf8(Texts().back()),
              "「ポルナ台帳」を起動できませんでした\nC:\\JOV\\RENDAK.INI に指定されたプログラム "
              "C:\\TALVEX\\TALVEX.EXE は起動しません（C:\\JOV\\RENDAK.INI にグループの他のユーザも書き込めるため）。");
    // The refusal is a second box: the save itself went through and asked its question before the
    // start was turned down.
    EXPECT_EQ(Texts().size(), 2u);

    // The file still belongs to the other group, but the group can no longer write it. That bit is
    // the difference between the refused start and this one.
    ASSERT_EQ(::chmod(unit.c_str(), 0644), 0);
    view->DataDoc->SetChanged(true);
    save(started);
    EXPECT_EQ(Texts(), std::vector<std::string>{Done()});
    // The program runs on its own, so the test waits for its marker, up to 1000 times 10 ms, about
    // ten seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(started); ++i) ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(started));
    // Checked last, when the second program has already left its marker, so a late start from the
    // refused save has had time to show.
    EXPECT_FALSE(std::filesystem::exists(refused));
    ::unsetenv("QRX_STUB_OUT");
}

// Breaks the save at a later step in each case: record file, entry layer, form layer, pack. The
// cases build on each other, as each one clears away the obstacle of the one before, so they
// cannot be reordered freely.
TEST_F(LibraryRoads, AFailedStepEndsWithoutTheCompletionQuestion) {
    // The record file as the sample site has it, written back before each case so that a change
    // can be put down to that case.
    const std::string before = ReadFile(kKsx);
    WriteFile(qrx::ToWindowsPath(Root() + "/a.txt"), "attached");
    Package().EditingAllowed = 1;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Left empty where the wording is not checked; a box must still have appeared.
        std::string message;
        // The record is written before its layers, so a failure at a layer leaves the new record
        // in the file.
        bool recordWritten;
    };
    const Case cases[] = {
        {"record file not written", [] { FioFailWriteAfterForTest(1); }, "", false},
        {"entry layer not stored",
         [] {
             // The archive's name is taken by a folder.
             qrx::testing::MakeFolders(std::string(kArchive) + ".KFX\\");
         },
         SJ("図面・添付ファイルのセーブができませんでした"), true},
        {"form layer not stored",
         [this] {
             // The entry layer can be stored again, so the save gets past it and meets the folder
             // that now holds the form layer's name. The form is marked changed so that its layer
             // has to be stored at all.
             qrx::RemoveFolder(std::string(kArchive) + ".KFX");
             qrx::testing::MakeFolders(std::string(kArchive) + ".KFY\\");
             view->FormDoc->SetChanged(true);
         },
         SJ("図面・添付ファイルのセーブができませんでした"), true},
        {"pack not stored",
         [this] {
             qrx::RemoveFolder(std::string(kArchive) + ".KFY");
             qrx::testing::MakeFolders(std::string(kArchive) + ".KFZ\\");
             // With the form unchanged its layer is left out, and the attachment added next gives
             // the save a pack to store, which fails on the folder in its place.
             view->FormDoc->SetChanged(false);
             AttachFile(view->Handle(), qrx::ToWindowsPath(Root() + "/a.txt").c_str(), "a.txt");
         },
         SJ("図面・添付ファイルのセーブができませんでした"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back before arrange runs, because the first case arms a write failure there.
        WriteFile(kKsx, before);
        FreshBoxes();
        c.arrange();
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
        // Disarmed at once, so that the failure cannot hit the writes of the next case.
        FioFailWriteAfterForTest(0);
        const std::vector<std::string> texts = Texts();
        ASSERT_FALSE(texts.empty());
        for (const std::string& t : texts) EXPECT_NE(t, Done());
        if (!c.message.empty()) {
            EXPECT_EQ(texts.back(), c.message);
        }
        // Compares the whole file: any difference counts as a record written.
        EXPECT_EQ(ReadFile(kKsx) != before, c.recordWritten);
        // The name may be there as the folder that blocks it, but not as a real file, which would
        // mean a layer had been stored after all.
        EXPECT_FALSE(qrx::FileExists(std::string(kArchive) + ".KFY") &&
                     !qrx::DirectoryExists(std::string(kArchive) + ".KFY"));
        EXPECT_FALSE(qrx::FileExists(std::string(kArchive) + ".KFZ") &&
                     !qrx::DirectoryExists(std::string(kArchive) + ".KFZ"));
        EXPECT_TRUE(starts.empty());
        EXPECT_STREQ(GetSystemDir(), systemDir.c_str());
    }
}

TEST_F(LibraryRoads, AMissingLibraryIsLookedForAndTheSystemFolderSetBack) {
    // The library file is moved out of the system folder into another one, so the save has to ask
    // where it is.
    qrx::testing::MakeFolders("C:\\OTHER\\");
    WriteFile("C:\\OTHER\\sample1.SSD", ReadFile(std::string(wqdtool::kSampleSystemFolder) + "sample1.SSD"));
    qrx::DeleteFileAt(std::string(wqdtool::kSampleSystemFolder) + "sample1.SSD");
    // Chosen: the save runs from there; cancelled: -1; both set the folder back.
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        FreshBoxes();
        boxes->Answer(qrx::IDOK);
        boxes->Answer(qrx::IDNO);
        DialogDriver driver(DialogDriver::Mode::Strict);
        if (choose) {
            driver.AnswerFolder("C:\\OTHER\\");
            // The save dialog is cancelled once the library is found, and the call still returns
            // 0. The -1 below stands for the folder question being cancelled.
            driver.When(kSaveDlg).Press(qrx::IDCANCEL);
        } else {
            driver.CancelNext();
        }
        EXPECT_EQ(SaveDocumentToLibrary(*view, "sample1", Form(), SJ("駅前ビル新築工事"), "", 0, 1), choose ? 0 : -1);
        ASSERT_GE(boxes->Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes->Calls()[0].text),
                  "指定の「書類ライブラリ」が見つかりません\n\nC:\\QRXSYS\\sample1.SSD（ファイルがありません）");
        EXPECT_EQ(boxes->Calls()[0].caption, "QrxWeb");
        // Also holds after a folder was chosen: the choice serves this one save and does not stay
        // as the system folder.
        EXPECT_STREQ(GetSystemDir(), systemDir.c_str());
    }
    // A form that is not in the library, asked for by a document the user
    // may edit (the fill is refused before anything else on one he may not).
    FreshBoxes();
    Package().EditingAllowed = 1;
    // Dereferencing the temporary pointer gives an lvalue to pass, and the object lives until the
    // whole expression is finished.
    EXPECT_EQ(FillDocumentFromLibrary(*view, "nolib", Form(), "", *std::make_unique<FilledLayers>()), -1);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes->Calls()[0].text),
              "指定の「ポルナライブラリ」はありません\n\nC:\\QRXSYS\\nolib.SSD（ファイルがありません）");
    EXPECT_EQ(boxes->Calls()[0].caption, "NORVEL : " + SJ("「ポルナ台帳」への取り込み"));
}

// A read another member's link refused elsewhere in the run (a picture of
// another folder) says nothing of the library: one that is not there is
// said as not there.
TEST_F(LibraryRoads, AReadRefusedElsewhereLeavesAMissingLibraryMissing) {
    const std::string shared = Root() + "/shared";
    qrx::testing::MakeFolders("C:\\ELSEWHERE\\");
    WriteFile("C:\\ELSEWHERE\\picture.jpg", "a picture");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    // Set separately because mkdir's mode is cut down by the umask, and the folder has to be
    // writable by its group.
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\ELSEWHERE").c_str(), (shared + "/member").c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it to the folder it points
    // to.
    ASSERT_EQ(::lchown((shared + "/member").c_str(), 65534, 65534), 0);
    EXPECT_LT(qrx::FileOpen(qrx::ToWindowsPath(shared + "/member/picture.jpg"), qrx::kOpenRead), 0);
    // The precondition of the test: the refusal has really been noted for the run. Without it the
    // check below would prove nothing.
    ASSERT_TRUE(qrx::ReadRefusalWatch::OfRun().Met());
    FreshBoxes();
    Package().EditingAllowed = 1;
    EXPECT_EQ(FillDocumentFromLibrary(*view, "nolib", Form(), "", *std::make_unique<FilledLayers>()), -1);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes->Calls()[0].text),
              "指定の「ポルナライブラリ」はありません\n\nC:\\QRXSYS\\nolib.SSD（ファイルがありません）");
}

// The clock does not move between the saves, so both ask for 09:30. The second has to move on to
// 09:31, or its layers would replace those of the first under the same member name.
TEST_F(LibraryRoads, TwoRecordsInOneMinuteKeepTheirOwnLayers) {
    for (int i = 0; i < 2; ++i) {
        FreshBoxes();
        boxes->Answer(qrx::IDNO);
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
    }
    // The separator is a literal of its own, because a hex escape goes on as long as hex digits
    // follow and would swallow the 2 of the year.
    EXPECT_TRUE(Member(0, Form() + "\x01" + "2026/05/01 09:30"));
    EXPECT_TRUE(Member(0, Form() + "\x01" + "2026/05/01 09:31"));
}

TEST_F(LibraryRoads, FillTakesTheRecordsValuesSealsAndLayers) {
    // A file attached, then a seal on the document (which locks it), saved
    // with a normal record.
    Item("担当者")->content = SJ("記録者");
    // The document is tagged and takes no attachment otherwise. The seal is put straight into the
    // editing list after that, since it locks the document.
    Package().EditingAllowed = 1;
    WriteFile(qrx::ToWindowsPath(Root() + "/plan.txt"), "plan of the day");
    ASSERT_EQ(AttachFile(view->Handle(), qrx::ToWindowsPath(Root() + "/plan.txt").c_str(), SJ("工程表").c_str()), 0);
    XHan seal;
    seal.UID = "boss";
    seal.PIX = "boss.bmp";
    seal.PAGE = 0;
    GetEditingSealList().entries.push_back(seal);
    // Answers no to the offer of the library program, which ends the save there.
    boxes->Answer(qrx::IDNO);
    {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
    }
    ASSERT_EQ(Texts(), std::vector<std::string>{Done()});
    // Changed afterwards, then filled back from that record.
    Item("担当者")->content = SJ("別人");
    // Value and seals are changed after the save, so that finding the old ones again can come from
    // the fill alone.
    GetEditingSealList().Clear();
    // Kept for comparison and not used again: the fill puts a new document in the place of this
    // one.
    GFILE_DATA* oldEntry = view->DataDoc;
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Entry 0 of the list is the update document, so 1 picks the record saved above.
    driver.When(kFillDlg).Snapshot().Pick(403, 1).Press(qrx::IDOK);
    ASSERT_NE(EngineChkBtn(32), BCDX_DISABLE);
    EngineRunBtn(32);
    const auto& list = driver.Records().at(1).items.at(403);
    ASSERT_GE(list.size(), 2u);
    // The title is the one the dialog proposes, since nothing was typed into field 301 at the
    // save.
    EXPECT_EQ(list[1], SJ("[記録 : 2026/05/01]  ポルナメールからのデータ"));
    EXPECT_EQ(Item("担当者")->content, SJ("記録者"));
    ASSERT_EQ(GetEditingSealList().Count(), 1);
    EXPECT_EQ(GetEditingSealList().entries[0].UID, "boss");
    EXPECT_NE(view->DataDoc, oldEntry);
    // The layer filled in counts as changed, so a later save stores it again.
    EXPECT_TRUE(view->DataDoc->IsChanged());
    ASSERT_NE(view->DataDoc->List1(), nullptr);
    EXPECT_EQ(view->DataDoc->List1()->Count(), 1) << "the line drawn before the save";
    // The attachment came back as a copy of its own, in the display order.
    const PackageState& p = Package();
    // The file attached before the save is still there and the copy from the record joins it at
    // the end, which makes two.
    ASSERT_EQ(p.AttachmentOrder.size(), 2u);
    // The order list holds indexes into KDocAry, so the entry has to be looked up in two steps.
    const KDoc& back = p.KDocAry[p.AttachmentOrder[1]];
    EXPECT_EQ(back.title, SJ("工程表"));
    EXPECT_EQ(ReadFile(TempPathOf(back.tempName)), "plan of the day");
}

// The document's values into the sheet's items, by name.
TEST(LibraryMerge, ValuesGoByNameAndKind) {
    using librarytest::Plain;
    using librarytest::Table;
    // The receiving side. Apart from a, t and missing, these items show what blocks a value: an
    // item not for entry, and a plain item and a table that share a name.
    Tkdats lib = librarytest::Items({
        Plain("a", "old"),
        Plain("hidden", "keep", ITEM_NOT_ENTRY),
        Plain("plainVsTable", "keep"),
        Table("tableVsPlain", {{"x", {"keep"}}}),
        Table("t", {{"c1", {"o1", "o2", "o3"}}, {"c2", {"o"}}, {"c3", {"o"}}}),
        Plain("missing", "keep", ITEM_AS_LOADED),
    });
    const Tkdats doc = librarytest::Items({
        Plain("a", "skipped", ITEM_NOT_ENTRY),  // a hidden namesake takes no part
        Plain("a", "new"),
        Plain("hidden", "new"),
        Table("plainVsTable", {{"x", {"v"}}}),
        Plain("tableVsPlain", "v"),
        Table("t", {{"c2", {"first"}}, {"c1", {"n1"}}, {"c2", {"last", "second"}}, {"zz", {"z"}}}),
    });
    // Traced through: a becomes new from the second namesake. In t, c1 shrinks from three rows to
    // n1, c2 takes the later column with last and second, c3 has no counterpart and ends up empty,
    // and zz finds no column and is dropped.
    MergeItemValues(lib, doc);
    const auto& it = lib.items;
    EXPECT_EQ(it[0].content, "new");
    EXPECT_EQ(it[1].content, "keep");
    EXPECT_EQ(it[2].content, "keep");
    EXPECT_EQ(it[3].table.GetCell(0, 0, false), "keep");
    // Cells emptied, then copied column by column name; of two namesakes
    // the later one wins.
    const Tarrys& t = it[4].table;
    EXPECT_EQ(t.GetRowCount(0, false), 1);
    EXPECT_EQ(t.GetCell(0, 0, false), "n1");
    EXPECT_EQ(t.GetCell(1, 0, false), "last");
    EXPECT_EQ(t.GetCell(1, 1, false), "second");
    EXPECT_EQ(t.GetRowCount(2, false), 0);
    EXPECT_EQ(it[5].content, "keep");
    // An item the document does not have keeps its value but loses the flag that marks it as
    // loaded.
    EXPECT_FALSE(it[5].flags & ITEM_AS_LOADED);
}

TEST_F(LibraryRoads, FillOfTheUpdateDocumentAndNamesThatArePaths) {
    FreshBoxes();
    boxes->Answer(qrx::IDOK);
    boxes->Answer(qrx::IDNO);
    Item("担当者")->content = SJ("更新者");
    {
        // The block ends the first driver before the second is made for the fill dialog.
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Check(603, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
    }
    // No time in the member's name: the update document has one set of layers per form, which the
    // next update overwrites.
    EXPECT_TRUE(Member(0, Form()));
    Item("担当者")->content = SJ("別人");
    Package().EditingAllowed = 1;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kFillDlg).Press(qrx::IDOK);  // the first entry: the update document
    EngineRunBtn(32);
    EXPECT_EQ(Item("担当者")->content, SJ("更新者"));

    // A library name that is a path names no library.
    for (const char* name : {"..\\QRXSYS\\sample1", "C:\\QRXSYS\\sample1", "sample1/x"}) {
        SCOPED_TRACE(name);
        FreshBoxes();
        FilledLayers layers;
        EXPECT_EQ(FillDocumentFromLibrary(*view, name, Form(), "", layers), -1);
        ASSERT_EQ(boxes->Calls().size(), 1u);
        // The name is shown as it was given, without the full path and reason that a plain but
        // missing name gets, as no file was looked up for it.
        EXPECT_EQ(boxes->Calls()[0].text, SJ("指定の「ポルナライブラリ」はありません\n\n") + name);
    }
}

// The unit program hears "ZK" after a save that was written, and nothing
// after one that failed.
TEST_F(LibraryRoads, TheUnitProgramHearsOfACompletedSaveOnly) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the text getenv points to may not survive the setenv below.
    // Afterwards the old pointer is just tested for null.
    const std::string saved = old ? old : "";
    const std::string run = Root() + "/run";
    ::mkdir(run.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail);
        // A new service for each pass, so that what it heard belongs to one save.
        qrx::testing::DdeService unit(qrx::DdeServiceSocketPath("Rendak_Server"),
                                      qrx::testing::DdeService::Mode::Answer);
        ASSERT_TRUE(unit.Ok());
        FreshBoxes();
        boxes->Answer(qrx::IDOK);
        boxes->Answer(qrx::IDNO);
        // The same first-write failure as in the test of failed steps: the record file is not
        // written, so there is no save to report.
        if (fail) FioFailWriteAfterForTest(1);
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        EngineRunBtn(9);
        FioFailWriteAfterForTest(0);
        const std::string got = unit.Stop();
        if (fail) {
            EXPECT_EQ(got, "");
        } else {
            // The length 3 counts the two letters and the closing zero. The zero is added as a
            // character, since a string built from a literal would stop before it.
            EXPECT_NE(got.find(std::string("POKE ZUDATA 3\nZK") + '\0'), std::string::npos) << got;
        }
    }
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(LibraryRoads, NamesOfThePackageAreAllKept) {
    MNote note;
    VCnames names;
    std::string text = "head\x01";
    // The two literals are kept apart on purpose: c is a hex digit, so written together it would
    // become part of the escape.
    for (int i = 0; i < 60; ++i) text += "N" + std::to_string(i) + "\x01" + "c\x01";
    EXPECT_EQ(ParseItemNameMap(note, names, text), 0);
    // Sixty pairs give sixty names, so the leading head field is not counted as one.
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(note.commonCount, 60);
    EXPECT_EQ(note.CommonRecord(59), 59);
    EXPECT_STREQ(names[59].GetName(), "N59");
    // An empty text is refused with -2, and the names and the count of the earlier call are
    // cleared instead of being left behind.
    EXPECT_EQ(ParseItemNameMap(note, names, ""), -2);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(note.commonCount, 0);
}

}  // namespace
