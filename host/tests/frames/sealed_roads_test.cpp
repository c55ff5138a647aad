// Every road into the open document's values, drawing and attached files,
// taken on the approved sample1 opened by its address, where its seal locks
// the document: fills (a temporary save, the site library), the item entry
// screen and its imports, macros and the calculation they start, dropped
// and pasted files and pictures, the long-text editor, the text bar and its
// undo. Each is driven as a person drives it, and a command that shows
// disabled is sent anyway. The page stays as it was, nothing stays open,
// the road says so at most once, and 更新 posts what the server handed out.
// The same roads on the same document with seals that lock nothing (the
// option /S2) do change it: the set-up reaches each road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/viewer/exports/qrxwin_api.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/frames/command_table.h"
#include "host/frames/host_frames.h"
#include "host/tests/package_reading.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

namespace {

namespace fs = std::filesystem;
using qrx::SJ;

// The saves' list, the library fill and its site, the choice dialog.
constexpr int kSaveListDlg = 139, kSaveList = 1006, kFillDlg = 2044, kSiteDlg = 2000, kChoiceDlg = 2014,
              kChoiceList = 401;
constexpr int kLibraryFill = 1017, kEntryScreen = 32826;
// The long-text editor's accept and close, the entry screen's CSV import.
constexpr int kLongTextAccept = 3010, kLongTextClose = 3000, kEntryCsvInput = 2560;
// The 添付 tab's 添付ファイルの変更, its list, 名称変更 and the name it asks for.
constexpr int kChangeAttachments = 7000, kAttachmentListDlg = 2518, kAttachmentList = 401, kRename = 205,
              kInputDlg = 32514, kInputText = 301;
// The database window's 実行: the current record goes into the items.
constexpr int kDbExecute = 3010;

// Points of the page's client area at the zoom a document opens with (one
// pixel is 15 twips, the page's corner at the client's).
constexpr qrx::Point kSiteName{400, 143}, kNotes{240, 600}, kFirstCell{200, 356}, kBlank{600, 560},
    kBesideThePage{880, 300}, kPictureFrame{577, 600};
// The roads variant's macro buttons and its two items, in the right margin.
constexpr qrx::Point kCalcButton{760, 147}, kMaterialButton{760, 193}, kWeatherButton{760, 240};
// The file-transfer panel: anywhere on it.
constexpr qrx::Point kPanel{300, 300};

// The document a road is taken on.
enum class Doc { Sample1, Roads, Panel };

// What the road says on the sealed document: nothing (its command shows
// disabled), at most one box with the lock's text, or exactly one box.
enum class Tell { Nothing, AtMostOnce, Once };

class SealedRoadsTest;

struct Road {
    const char* what;
    Doc doc;
    Tell tell;
    // The lock's text, or for a drop the refusal of drops.
    const char* text;
    void (SealedRoadsTest::*drive)(bool sealed);
};

// The figures per page of a package's entry layer, as `wqdtool inspect`
// lists them (the figures record of the entry layer, where there is one,
// stands for the layer of the document record).
std::string EntryFigures(const std::string& bytes);

std::string Slurp(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A package as `wqdtool inspect` lists it, without what every rewrite
// changes: the listing's first line (the path and size), the records'
// offsets, the mark of a package to be viewed only, the server's information (a rewrite leaves it out for the
// server to put back) and the count of records.
std::string ListedContent(std::string bytes, const std::string& linuxFile) {
    // The host opens a package marked to be viewed only as a plain one.
    if (!bytes.empty() && bytes[0] == 'V') bytes[0] = 'U';
    std::ofstream(linuxFile, std::ios::binary) << bytes;
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("wqdtool", "/nonexistent", "inspect '" + linuxFile + "'");
    std::istringstream lines(run.out);
    std::string line, out;
    bool first = true, serverInfo = false;
    while (std::getline(lines, line)) {
        if (first) {
            first = false;
            continue;
        }
        if (line.rfind('@', 0) == 0) {
            serverInfo = line.find("WQDID_SVRINF") != std::string::npos;
            line = line.substr(std::min(line.find(' '), line.size()));
        }
        if (serverInfo || line.find(" record(s)") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

std::string EntryFigures(const std::string& bytes) {
    const std::string file = qrx::ToLinuxPath("C:\\JOV\\figures.wqd");
    std::ofstream(file, std::ios::binary) << bytes;
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram("wqdtool", "/nonexistent", "inspect '" + file + "'");
    const std::string mark = "entry layer: 1 page(s), figures per page: ";
    const size_t at = run.out.rfind(mark);
    if (at == std::string::npos) return "no entry layer: " + run.out;
    return run.out.substr(at + mark.size(), run.out.find('\n', at) - at - mark.size());
}

class SealedRoadsTest : public HostRoadFixture, public ::testing::WithParamInterface<Road> {
protected:
    void BeforeLoad() override {
        qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
        RunningEmbedded = false;
        // The sample site is the root: the library, its sites and the
        // database table the variant links.
        fs::copy(fs::path(QRX_SOURCE_ROOT) / "samples/site", Root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ServeFillInSample();
        qrx::testing::MakeFolders("C:\\IN");
        WriteFile("C:\\IN\\note.txt", "dropped\r\n");
        WriteFile("C:\\IN\\picture.jpg", Slurp(std::string(QRX_SOURCE_ROOT) + "/testing/fixtures/colour_5x3.jpg"));
        WriteFile("C:\\IN\\values.csv", SJ("備考,取込済\r\n"));
        // The roads variant, approved as sample1 is, and with seals that
        // lock nothing: the document each road's change is shown on.
        for (const char* open : {"", " --open"}) {
            const hosttest::ProgramRun roads = hosttest::RunBuiltProgram(
                "wqdtool", Root() + "/tool",
                "write-roads '" + Root() + "/samples/" + (*open ? "open" : "roads") + ".wqd'" + open);
            ASSERT_EQ(roads.rc, 0) << roads.out;
        }
        // Viewed only: the file-transfer panel.
        for (const char* name : {"sample1", "open"}) {
            std::string panel = Slurp(Root() + "/samples/" + name + ".wqd");
            panel[0] = 'V';
            std::ofstream(Root() + "/samples/" + (name == std::string("open") ? "openpanel" : "panel") + ".wqd",
                          std::ios::binary)
                << panel;
        }
        InstallCalcProgram();
    }
    void TearDown() override {
        CloseOpenWindows();
        HostRoadFixture::TearDown();
    }

    static const char* NameOf(Doc doc) {
        switch (doc) {
            case Doc::Sample1:
                return "sample1";
            case Doc::Roads:
                return "roads";
            case Doc::Panel:
                return "panel";
        }
        return "";
    }
    // The calculation program the variant names: it answers a value for 備考.
    static void InstallCalcProgram() {
        const std::string folder = qrx::ToLinuxPath(qrx::SplitPath(qrx::ProgramFilePath()).drive +
                                                    qrx::SplitPath(qrx::ProgramFilePath()).dir) +
                                   "CPROG";
        fs::create_directories(folder);
        const std::string body =
            "#!/bin/sh\nprintf ':CULC:\\r\\nK-" + SJ("備考") + ":" + SJ("計算済") + "\\r\\n' > \"${1}ZUCULC.OUT\"\n";
        const std::string path = folder + "/" + "ROADCALC";
        if (Slurp(path) == body) return;
        // Written whole beside its place: another test may be starting it.
        const std::string part = path + ".part" + std::to_string(::getpid());
        std::ofstream(part, std::ios::binary) << body;
        fs::permissions(part, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::rename(part, path);
    }

    // The document by its address: approved as served, or the roads
    // variant whose seals lock nothing.
    void OpenDocument(Doc doc, bool sealed) {
        served_ = sealed ? std::string(NameOf(doc)) + ".wqd" : doc == Doc::Panel ? "openpanel.wqd" : "open.wqd";
        ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl(served_), frame_));
        ASSERT_TRUE(frame_->InPlace());
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        // The form's items and buttons take clicks while the entry fields are shown.
        if (Qelto().ChkBtn(8) & 4) frame_->RunCommand(kCmdColOn);
        Settle();
    }
    bool ShowsEnabled(int command) {
        qrx::CommandEnabler ce(command);
        frame_->RouteCommandEnable(ce);
        return !ce.Handled() || ce.Enabled();
    }
    // The ポルナ button's menu, the item chosen as a person clicks it;
    // whether the menu showed it grey.
    bool FromTheProductMenu(qrx::testing::DialogDriver& driver, int item) {
        driver.ChooseFromMenu(item);
        EXPECT_TRUE(frame_->RunCommand(kCmdProductPopup));
        Settle();
        if (driver.MenuCalls().empty()) {
            ADD_FAILURE() << "no menu";
            return false;
        }
        const qrx::testing::DialogDriver::MenuCall& menu = driver.MenuCalls().back();
        for (size_t i = 0; i < menu.ids.size(); ++i)
            if (menu.ids[i] == item) return (menu.states[i] & qrx::MF_GRAYED) != 0;
        ADD_FAILURE() << "the menu has no " << item;
        return false;
    }
    void Click(qrx::Point p) {
        qrx::sim::Click(Page(), p);
        Settle();
    }
    // The windows of this process, shown or hidden, the frame's own included.
    static size_t Windows() { return qrx::TopLevelWindows().size(); }
    static qrx::Hwnd WindowOfClass(const char* cls) {
        for (qrx::Hwnd h : qrx::TopLevelWindows())
            if (qrx::WindowClassNameOf(h) == cls) return h;
        return 0;
    }
    static qrx::Hwnd ShownWindowOfClass(const char* cls) {
        const qrx::Hwnd h = WindowOfClass(cls);
        return h && qrx::IsWindowVisible(h) ? h : 0;
    }
    // What a road left open is closed, as a person closes it.
    void CloseOpenWindows() {
        for (const char* cls : {"TLongEdit", "DBGetDlg", "TZuFrame"})
            if (const qrx::Hwnd h = WindowOfClass(cls)) {
                qrx::SendMessage(h, qrx::WM_CLOSE, 0, 0);
                Settle();
            }
    }

public:
    // ---- the roads, as the table names them

    // A temporary save of the fill-in sample, as the tester made it: 工事名
    // typed, an ellipse drawn, a file attached; the copy's path.
    std::string TamperedSave() {
        const std::string file = Root() + "/tamper.wqd";
        fs::copy_file(FillInSampleFile(), file, fs::copy_options::overwrite_existing);
        // Without the document or its first steps there is no save to make:
        // the caller stops at the empty path.
        if (!OpenHostDocument(qrx::ToWindowsPath(file), frame_)) {
            ADD_FAILURE() << "the copy did not open";
            return std::string();
        }
        ShowActive();
        if (HasFatalFailure()) return std::string();
        TypeIntoTheFirstItem("TAMPER1");
        if (HasFatalFailure()) return std::string();
        EXPECT_TRUE(frame_->RunCommand(32802));
        qrx::sim::MouseDown(Page(), {120, 560});
        qrx::sim::MouseMove(Page(), {200, 600}, 1);
        qrx::sim::MouseUp(Page(), {260, 630});
        Settle();
        AttachThroughTheTab("C:\\IN\\note.txt");
        if (HasFatalFailure()) return std::string();
        EXPECT_TRUE(frame_->RunCommand(kCmdTempSave));
        CloseHostDocument(frame_);
        const std::vector<qrx::FindEntry> kept = qrx::FindFiles("C:\\WqdBox\\KBX*");
        EXPECT_EQ(kept.size(), 1u) << "no temporary save";
        return kept.empty() ? std::string() : "C:\\WqdBox\\" + kept[0].name;
    }
    void FillFromATemporarySave(bool sealed) {
        EXPECT_EQ(ShowsEnabled(kCmdTempLoad), !sealed);
        qrx::testing::DialogDriver driver;
        // The copy of the other document, picked, and OK.
        driver.When(kSaveListDlg).Pick(kSaveList, 0).Press(qrx::IDOK);
        EXPECT_EQ(FromTheProductMenu(driver, kCmdTempLoad), sealed) << "grey in the menu";
        if (!sealed) return;
        qrx::SendCommand(frame_->Handle(), kCmdTempLoad);
        Settle();
        EXPECT_NE(Qelto().LoadMem(savePath_.c_str()), 0);
        Settle();
    }
    void FillFromTheLibrary(bool sealed) {
        EXPECT_EQ(ShowsEnabled(kLibraryFill), !sealed);
        qrx::testing::DialogDriver driver;
        driver.When(kFillDlg).Press(201).Pick(403, 1).Press(qrx::IDOK);
        driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
        EXPECT_EQ(FromTheProductMenu(driver, kLibraryFill), sealed) << "grey in the menu";
        if (!sealed) return;
        qrx::SendCommand(frame_->Handle(), kLibraryFill);
        Qelto().RunBtn(32);
        Settle();
    }
    // 項目記入, then the screen's CSV import of a value for 備考.
    void ImportIntoTheEntryScreen(bool sealed) {
        EXPECT_EQ(ShowsEnabled(kEntryScreen), !sealed);
        qrx::SendCommand(frame_->Handle(), kEntryScreen);
        Settle();
        if (sealed) {
            Qelto().RunBtn(39);
            Settle();
        }
        const qrx::Hwnd screen = ShownWindowOfClass("TZuFrame");
        EXPECT_EQ(screen != 0, !sealed) << "the item entry screen";
        if (screen) ImportCsvInto(screen);
    }
    // The entry screen's CSV import of a value for 備考, the screen closed.
    void ImportCsvInto(qrx::Hwnd screen) {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\IN\\values.csv");
        qrx::SendCommand(screen, kEntryCsvInput);
        Settle();
        qrx::SendMessage(screen, qrx::WM_CLOSE, 0, 0);
        Settle();
    }
    void CalculateFromAMacroButton(bool) { Click(kCalcButton); }
    // DBSEL opens the database window of 資材: its first record taken.
    void SelectFromTheDatabaseByMacro(bool sealed) {
        Click(kMaterialButton);
        const qrx::Hwnd database = ShownWindowOfClass("DBGetDlg");
        EXPECT_EQ(database != 0, !sealed) << "the database window";
        if (!database) return;
        qrx::SendCommand(database, kDbExecute);
        Settle();
    }
    // TXSEL opens the choice dialog of 天気: its first choice is taken.
    void ChooseAValueByMacro(bool sealed) {
        qrx::testing::DialogDriver driver;
        driver.When(kChoiceDlg).Pick(kChoiceList, 0).Press(qrx::IDOK);
        Click(kWeatherButton);
        EXPECT_EQ(driver.Records().size(), sealed ? 0u : 1u) << "the choice dialog";
    }
    // The update's own macro runs at 更新, in the end of every road.
    void UpdateWithItsMacro(bool) {}
    void Drop(const char* file, qrx::Point at) {
        qrx::sim::DropFiles(Page(), {std::string("C:\\IN\\") + file}, at);
        Settle();
    }
    void DropAPictureOnThePage(bool) { Drop("picture.jpg", kBlank); }
    void DropAFileBesideThePage(bool) { Drop("note.txt", kBesideThePage); }
    void DropAPictureIntoTheFrame(bool) { Drop("picture.jpg", kPictureFrame); }
    void PasteAPictureIntoTheFrame(bool) {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QApplication::clipboard()->setImage(picture);
        Click(kPictureFrame);
    }
    void DropAFileOnThePanel(bool) { Drop("note.txt", kPanel); }
    void ClickThePanel(bool) {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\IN\\note.txt");
        Click(kPanel);
    }
    // An item of the 添付 tab's menu chosen as a person chooses it; where
    // the document is sealed the menu does not offer it, and it is sent
    // all the same.
    void FromTheTabMenu(qrx::testing::DialogDriver& driver, int item, bool sealed) {
        driver.ChooseFromMenu(item);
        ASSERT_NO_FATAL_FAILURE(ClickTheTab());
        ASSERT_EQ(driver.MenuCalls().size(), 1u) << "the tab opened no menu";
        const qrx::testing::DialogDriver::MenuCall& menu = driver.MenuCalls()[0];
        const auto at = std::find(menu.ids.begin(), menu.ids.end(), item);
        const bool offered = at != menu.ids.end() && !(menu.states[size_t(at - menu.ids.begin())] & qrx::MF_GRAYED);
        EXPECT_EQ(offered, !sealed) << "offered in the menu";
        if (!sealed) return;
        qrx::SendCommand(FindClass(EngineWindow, "TTxWin"), item);
        Settle();
    }
    // 新規添付ファイルの追加, the file chosen.
    void AttachThroughTheTabMenu(bool sealed) {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\IN\\note.txt");
        ASSERT_NO_FATAL_FAILURE(FromTheTabMenu(driver, kAddAttachment, sealed));
        EXPECT_EQ(driver.CommonCalls().size(), sealed ? 0u : 1u) << "a file asked for";
    }
    // 添付ファイルの変更: 作業メモ renamed.
    void RenameAnAttachedFile(bool sealed) {
        qrx::testing::DialogDriver driver;
        driver.When(kAttachmentListDlg).Pick(kAttachmentList, 0).Press(kRename).Press(qrx::IDOK);
        driver.When(kInputDlg).Type(kInputText, "renamed").Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(FromTheTabMenu(driver, kChangeAttachments, sealed));
        EXPECT_EQ(driver.Records().size(), sealed ? 0u : 2u) << "the list and the name";
    }
    // A double click on 備考, a line typed, accepted (sent anyway where the
    // editor offers no accept), the editor closed.
    void WriteInTheLongTextEditor(bool) {
        qrx::sim::DoubleClick(Page(), kNotes);
        Settle();
        const qrx::Hwnd editor = ShownWindowOfClass("TLongEdit");
        ASSERT_NE(editor, 0u) << "no long-text editor";
        const qrx::Hwnd edit = FindClass(editor, "TEditCtrl");
        ASSERT_NE(edit, 0u);
        qrx::SetFocus(edit);
        qrx::sim::Key(edit, qrx::VK_END, qrx::sim::kCtrl);
        qrx::sim::TypeText(edit, "LONG");
        qrx::SendCommand(editor, kLongTextAccept);
        Settle();
        if (qrx::IsWindow(editor)) qrx::SendCommand(editor, kLongTextClose);
        Settle();
    }
    // The item at the point clicked, text typed into the text bar's
    // editor (undone with Ctrl+Z where asked, then an X typed), Enter.
    void TypeIntoTheItemAt(qrx::Point item, const char* text, bool undo) {
        Click(item);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        if (undo) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClicks(editor, "X");
        }
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }
    // A cell of 明細 clicked, a value typed into the text bar, Enter.
    void TypeIntoATableCell(bool) { TypeIntoTheItemAt(kFirstCell, "CELL", false); }
    // 工事名 clicked, typed into, Ctrl+Z in the text bar's editor, Enter;
    // then Ctrl+Z on the page.
    void UndoInTheTextBarAndOnThePage(bool) {
        ASSERT_NO_FATAL_FAILURE(TypeIntoTheItemAt(kSiteName, "UNDO", true));
        Click(kBlank);
        qrx::sim::KeyDown(Page(), 'Z', qrx::sim::kCtrl);
        Settle();
    }

protected:
    // The row's road on its document, the temporary save made first.
    void OpenForTheRoad(const Road& road, bool sealed) {
        if (road.drive == &SealedRoadsTest::FillFromATemporarySave) {
            savePath_ = TamperedSave();
            ASSERT_FALSE(savePath_.empty());
        }
        ASSERT_NO_FATAL_FAILURE(OpenDocument(road.doc, sealed));
    }

    qrx::testing::MessageBoxRecorder boxes_;
    std::string served_, savePath_;
};

TEST_P(SealedRoadsTest, LeaveTheSealedDocumentAsServed) {
    const Road& road = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenForTheRoad(road, true));
    const std::string before = PageNow();
    ASSERT_FALSE(before.empty());
    const size_t windows = Windows(), told = boxes_.Calls().size();

    ASSERT_NO_FATAL_FAILURE((this->*road.drive)(true));
    Settle();

    EXPECT_TRUE(PageNow() == before) << "the document changed";
    EXPECT_EQ(Windows(), windows) << "a window stayed open";
    EXPECT_TRUE(qrx::IsWindowEnabled(frame_->Handle())) << "a window holds the frame";
    std::vector<std::string> said;
    for (size_t i = told; i < boxes_.Calls().size(); ++i) said.push_back(qrx::Cp932ToUtf8(boxes_.Calls()[i].text));
    switch (road.tell) {
        case Tell::Nothing:
            EXPECT_EQ(said, std::vector<std::string>{});
            break;
        case Tell::AtMostOnce:
            EXPECT_LE(said.size(), 1u);
            for (const std::string& s : said) EXPECT_EQ(s, road.text);
            break;
        case Tell::Once:
            EXPECT_EQ(said, std::vector<std::string>{road.text});
            break;
    }
    CloseOpenWindows();

    // 更新 posts what the server handed out.
    ASSERT_EQ(frame_->OnInetup(), 0);
    Settle();
    const std::string sent = server_->LastSavedPackage();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ListedContent(sent, Root() + "/sent.wqd"),
              ListedContent(server_->PackageFor(served_), Root() + "/served.wqd"));
}

TEST_P(SealedRoadsTest, ChangeTheSameDocumentWhereItsSealsLockNothing) {
    const Road& road = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenForTheRoad(road, false));
    const std::string before = PageNow();
    ASSERT_FALSE(before.empty());

    ASSERT_NO_FATAL_FAILURE((this->*road.drive)(false));
    Settle();
    CloseOpenWindows();

    if (road.drive == &SealedRoadsTest::UpdateWithItsMacro) {
        ASSERT_EQ(frame_->OnInetup(), 0);
    }
    // A road that sends at once (the panel's) or the update shows its
    // change in what the server received.
    const std::string sent = server_->LastSavedPackage();
    if (!sent.empty()) {
        EXPECT_NE(ListedContent(sent, Root() + "/sent.wqd"),
                  ListedContent(server_->PackageFor(served_), Root() + "/served.wqd"))
            << "the road did not reach the document";
        return;
    }
    EXPECT_FALSE(PageNow() == before) << "the road did not reach the document";
}

// The fill from a temporary save on a document that takes edits: the
// fill-in sample by its address takes back every value of the save, the
// ellipse drawn and the file attached.
TEST_F(SealedRoadsTest, AFillFromATemporarySaveBringsEverythingBackWhereTheDocumentTakesEdits) {
    savePath_ = TamperedSave();
    ASSERT_FALSE(savePath_.empty());
    const std::string saved = ReadFile(savePath_);
    const std::vector<std::string> values = hosttest::ValuesOf(savePath_);
    ASSERT_NE(std::find(values.begin(), values.end(), "工事名=TAMPER1"), values.end());
    ASSERT_EQ(hosttest::Titles(hosttest::AttachedFilesOf(saved)), (std::vector<std::string>{"作業メモ", "note.txt"}));
    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample3.wqd"), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    ASSERT_EQ(EntryFigures(PageNow()), "0");
    {
        qrx::testing::DialogDriver driver;
        driver.When(kSaveListDlg).Press(qrx::IDOK);
        EXPECT_FALSE(FromTheProductMenu(driver, kCmdTempLoad)) << "grey in the menu";
        EXPECT_EQ(driver.Records().size(), 1u);
    }
    const std::string after = PageNow();
    WriteFile("C:\\JOV\\after.wqd", after);
    EXPECT_EQ(hosttest::ValuesOf("C:\\JOV\\after.wqd"), values);
    EXPECT_EQ(EntryFigures(after), "1") << "the ellipse";
    EXPECT_TRUE(hosttest::AttachedFilesOf(after) == hosttest::AttachedFilesOf(saved)) << "the attached files";
}

const char* const kLockText = "承認印が押されているため編集できません";
const char* const kDropText = "このファイルでは編集はできません";

using T = SealedRoadsTest;
const Road kRoads[] = {
    {"FillFromATemporarySave", Doc::Sample1, Tell::Once, kLockText, &T::FillFromATemporarySave},
    {"FillFromTheSiteLibrary", Doc::Sample1, Tell::Nothing, kLockText, &T::FillFromTheLibrary},
    {"ItemEntryScreenAndItsCsvImport", Doc::Sample1, Tell::Nothing, kLockText, &T::ImportIntoTheEntryScreen},
    {"MacroButtonCalculation", Doc::Roads, Tell::Once, kLockText, &T::CalculateFromAMacroButton},
    {"MacroButtonDatabaseSelection", Doc::Roads, Tell::Once, kLockText, &T::SelectFromTheDatabaseByMacro},
    {"MacroButtonChoice", Doc::Roads, Tell::Once, kLockText, &T::ChooseAValueByMacro},
    {"UpdateMacro", Doc::Roads, Tell::Nothing, kLockText, &T::UpdateWithItsMacro},
    {"PictureDroppedOnThePage", Doc::Sample1, Tell::Once, kDropText, &T::DropAPictureOnThePage},
    {"FileDroppedBesideThePage", Doc::Sample1, Tell::Once, kDropText, &T::DropAFileBesideThePage},
    {"PictureDroppedIntoAFrame", Doc::Roads, Tell::Once, kDropText, &T::DropAPictureIntoTheFrame},
    {"PicturePastedIntoAFrame", Doc::Roads, Tell::AtMostOnce, kLockText, &T::PasteAPictureIntoTheFrame},
    {"FileDroppedOnThePanel", Doc::Panel, Tell::Once, kDropText, &T::DropAFileOnThePanel},
    {"FileChosenFromThePanel", Doc::Panel, Tell::Once, kLockText, &T::ClickThePanel},
    {"FileAttachedThroughTheTab", Doc::Sample1, Tell::AtMostOnce, kLockText, &T::AttachThroughTheTabMenu},
    {"AttachedFileRenamedThroughTheTab", Doc::Sample1, Tell::AtMostOnce, kLockText, &T::RenameAnAttachedFile},
    {"LongTextEditor", Doc::Sample1, Tell::AtMostOnce, kLockText, &T::WriteInTheLongTextEditor},
    {"TableCellInTheTextBar", Doc::Sample1, Tell::AtMostOnce, kLockText, &T::TypeIntoATableCell},
    {"UndoInTheTextBarAndOnThePage", Doc::Sample1, Tell::AtMostOnce, kLockText, &T::UndoInTheTextBarAndOnThePage},
};

INSTANTIATE_TEST_SUITE_P(Roads, SealedRoadsTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.what); });

}  // namespace
