// The questions the real program's file dialogs ask over them, on the
// screen: a save of a copy whose name exists (from the tool bar, or from
// the close question's はい), a print into a PDF file whose name exists, an
// attached file whose name is missing. Answered, the replace question
// decides; told to end meanwhile (a logout's SIGTERM, a closed terminal's
// SIGHUP, Ctrl+C's SIGINT), with the question up or only its file dialog,
// the program ends at once with 128 plus the signal, saying why, without a
// crash, and the existing file, the document and the toolkit's own
// settings (the file dialog's, in QtProject.conf) stay byte for byte as
// they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/program_process.h"
#include "testing/display/x_session.h"
#include "testing/file_listing.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

// How the question is reached, as a person reaches it.
enum class Road {
    SaveCopy,           // the tool bar's 名前を付けて保存, a name that exists
    CloseThenSaveCopy,  // an edit, the title bar's close, はい, a name that exists
    PrintToPdf,         // the tool bar's 印刷, "PDF ファイルに出力...", a name that exists
    AttachMissing,      // the 添付 tab, 新規添付ファイルの追加, a name that is missing
};

struct QuestionCase {
    const char* id;
    Road road;
    int sig;
    bool asked = true;  // the file dialog's question is up, not only the dialog
};

const QuestionCase kCases[] = {
    {"SaveCopyTerm", Road::SaveCopy, SIGTERM},
    {"SaveCopyHup", Road::SaveCopy, SIGHUP},
    {"SaveCopyInt", Road::SaveCopy, SIGINT},
    {"CloseThenSaveCopyTerm", Road::CloseThenSaveCopy, SIGTERM},
    {"CloseThenSaveCopyHup", Road::CloseThenSaveCopy, SIGHUP},
    {"CloseThenSaveCopyInt", Road::CloseThenSaveCopy, SIGINT},
    {"PrintToPdfTerm", Road::PrintToPdf, SIGTERM},
    {"PrintToPdfHup", Road::PrintToPdf, SIGHUP},
    {"PrintToPdfInt", Road::PrintToPdf, SIGINT},
    {"AttachMissingTerm", Road::AttachMissing, SIGTERM},
    {"AttachMissingHup", Road::AttachMissing, SIGHUP},
    {"AttachMissingInt", Road::AttachMissing, SIGINT},
    {"SaveCopyDialogTerm", Road::SaveCopy, SIGTERM, false},
    {"PrintToPdfDialogHup", Road::PrintToPdf, SIGHUP, false},
    {"AttachDialogInt", Road::AttachMissing, SIGINT, false},
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.id; }

// Where the 添付 tab lies in the program's window: at the text bar's right
// end, from the client area's right edge; the tool bar's first two buttons
// on the file road, 名前を付けて保存 and 印刷.
constexpr int kAttachTabFromRight = 20, kAttachTabY = 59;
constexpr int kSaveCopyButtonX = 16, kPrintButtonX = 41, kToolBarY = 35;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileDialogQuestions : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        docs_ = Root() + "/docs";
        fs::create_directories(docs_);
        fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", docs_ + "/sample3.wqd");
        fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", docs_ + "/kept.wqd");
        std::ofstream(docs_ + "/kept.pdf", std::ios::binary) << "%PDF-1.4\n% the earlier print\n";
        // The toolkit's settings, as a file dialog used before left them.
        config_ = Root() + "/config";
        fs::create_directories(config_);
        std::ofstream(config_ + "/QtProject.conf") << "[FileDialog]\nviewMode=Detail\n";
    }
    void TearDown() override {
        program_.Kill();
        QrxTest::TearDown();
    }

    // Starts the program on the fill-in sample, as the desktop does, and
    // waits for its window to come forward.
    void StartProgram() {
        ASSERT_TRUE(x_.Ok());
        // No print system: the print dialog offers the PDF file at once.
        ASSERT_TRUE(program_.Start("qrxweb", Root() + "/program", {docs_ + "/sample3.wqd"},
                                   {"CUPS_SERVER=" + Root() + "/no-print-system.sock", "XDG_CONFIG_HOME=" + config_}));
        main_ = program_.WindowNamed("QRXVIEW");
        ASSERT_NE(main_, 0u) << "the window did not show: " << program_.Output();
        ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == main_; }, 10000))
            << "the window did not come forward: " << program_.Shown();
    }

    // Waits for a window of the program's above the main one (a dialog or
    // a question) whose name holds `name`, and for it to have the keyboard.
    display::XWin ComesForward(const char* name) {
        display::XWin found = 0;
        display::WaitUntil(
            [&] {
                found = program_.WindowNamed(name, 0, true);
                return found && found != main_ && x_.Active() == found;
            },
            10000);
        return found;
    }
    // Types a path into the file dialog that has the keyboard, over what
    // its name field held, and presses Enter; the dialog asks its question
    // then, one more window of the program (dialog_ and question_). Not
    // asked: the dialog is left up as it came.
    void AnswerFileDialog(const char* name, const std::string& path, bool asked = true) {
        dialog_ = ComesForward(name);
        ASSERT_NE(dialog_, 0u) << "no file dialog came forward: " << program_.Shown();
        if (!asked) return;
        x_.Key("a", {"Control_L"});
        x_.Type(path);
        ASSERT_NO_FATAL_FAILURE(EnterForAQuestion());
    }
    // Enter in the file dialog, and its question taking the keyboard.
    void EnterForAQuestion() {
        const size_t windows = x_.ClientsOf(program_.Pid()).size();
        x_.Key("Return");
        ASSERT_TRUE(display::WaitUntil([&] { return x_.ClientsOf(program_.Pid()).size() > windows; }, 10000))
            << "no question came: " << program_.Shown();
        question_ = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                const display::XWin active = x_.Active();
                if (!active || active == dialog_ || x_.Pid(active) != program_.Pid()) return false;
                question_ = active;
                return true;
            },
            10000))
            << "the question did not come forward: " << program_.Shown();
    }
    // A click at a point of the main window's client area (x below 0:
    // counted from its right edge).
    void ClickAt(int x, int y) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        ASSERT_TRUE(x_.Geometry(main_, wx, wy, ww, wh));
        x_.MoveTo(x < 0 ? wx + ww + x : wx + x, wy + y);
        x_.Click();
    }
    // An edit: 工事名 clicked and typed into.
    void Edit() { ASSERT_TRUE(program_.EditSiteName(main_)); }

    display::XSession x_;
    display::ProgramProcess program_{x_};
    display::XWin main_ = 0, dialog_ = 0, question_ = 0;
    std::string docs_, config_;
};

// The replace question as a person answers it: it comes over the file
// dialog, いいえ leaves the dialog up and the file as it was, はい takes the
// name and the copy replaces the file.
TEST_F(FileDialogQuestions, TheReplaceQuestionComesOverTheDialogAndDecides) {
    const std::string target = docs_ + "/kept.wqd";
    const std::string before = FileBytes(target);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(ClickAt(kSaveCopyButtonX, kToolBarY));
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ｺﾋﾟｰを名前を付けて保存", target));
    EXPECT_EQ(x_.TransientFor(question_), dialog_) << "the question is not kept above the file dialog";
    EXPECT_NE(x_.Name(question_).find("ｺﾋﾟｰを名前を付けて保存"), std::string::npos) << x_.Name(question_);

    x_.Key("n", {"Alt_L"});
    ASSERT_TRUE(display::WaitUntil([&] { return !x_.Exists(question_) && x_.Active() == dialog_; }, 10000))
        << "いいえ did not go back to the file dialog: " << program_.Shown();
    EXPECT_EQ(FileBytes(target), before);

    ASSERT_NO_FATAL_FAILURE(EnterForAQuestion());
    x_.Key("y", {"Alt_L"});
    ASSERT_TRUE(display::WaitUntil([&] { return !x_.Exists(dialog_); }, 10000))
        << "はい did not take the name: " << program_.Shown();
    // The copy replaces the file once written.
    EXPECT_TRUE(display::WaitUntil([&] { return FileBytes(target) != before && !FileBytes(target).empty(); }, 10000));
    EXPECT_EQ(program_.Ended(0), -1) << "the program ended: " << program_.Output();
    EXPECT_EQ(display::CrashWordIn(program_.Output()), "") << program_.Output();
}

class QuestionEnds : public FileDialogQuestions, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionEnds, AtOnceWithNothingWritten) {
    const QuestionCase& c = GetParam();
    const std::string document = docs_ + "/sample3.wqd";
    const std::string documentBefore = FileBytes(document);
    const std::string target = docs_ + (c.road == Road::PrintToPdf ? "/kept.pdf" : "/kept.wqd");
    const std::string targetBefore = FileBytes(target);
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    switch (c.road) {
        case Road::SaveCopy:
            ASSERT_NO_FATAL_FAILURE(ClickAt(kSaveCopyButtonX, kToolBarY));
            ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ｺﾋﾟｰを名前を付けて保存", target, c.asked));
            break;
        case Road::CloseThenSaveCopy: {
            ASSERT_NO_FATAL_FAILURE(Edit());
            x_.AskClose(main_);
            // はい: a copy is saved before the close.
            ASSERT_TRUE(display::WaitUntil(
                [&] {
                    const display::XWin active = x_.Active();
                    return active && active != main_ && x_.Pid(active) == program_.Pid();
                },
                10000))
                << "no close question came (was the edit made?): " << program_.Shown();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            x_.Key("y", {"Alt_L"});
            ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ｺﾋﾟｰを名前を付けて保存", target));
            break;
        }
        case Road::PrintToPdf:
            ASSERT_NO_FATAL_FAILURE(ClickAt(kPrintButtonX, kToolBarY));
            ASSERT_NE(ComesForward("印刷"), 0u) << "no print dialog: " << program_.Shown();
            x_.Key("Return");
            ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("PDF ファイルに出力", target, c.asked));
            break;
        case Road::AttachMissing: {
            ASSERT_NO_FATAL_FAILURE(ClickAt(-kAttachTabFromRight, kAttachTabY));
            // Its menu's first entry, 新規添付ファイルの追加.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            x_.Key("Down");
            x_.Key("Return");
            ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("開く", docs_ + "/gone.txt", c.asked));
            break;
        }
    }

    const qrx::testing::FolderListing settingsBefore = qrx::testing::ListFolder(config_);
    ::kill(program_.Pid(), c.sig);
    const int status = program_.Ended(20000);
    const std::string out = program_.Output();
    EXPECT_EQ(status, 128 + c.sig) << "still up: " << program_.Shown() << "\n" << out;
    EXPECT_NE(out.find("終了の指示を受けたため、保存せずに終了します。"), std::string::npos) << out;
    EXPECT_EQ(display::CrashWordIn(out), "") << out;
    EXPECT_EQ(FileBytes(target), targetBefore) << "the existing file was written";
    EXPECT_EQ(FileBytes(document), documentBefore) << "the document was written";
    EXPECT_EQ(qrx::testing::ListingChanges(settingsBefore, qrx::testing::ListFolder(config_)), "")
        << "the toolkit's settings were written";
    EXPECT_EQ(program_.LeftInTemp(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Each, QuestionEnds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
