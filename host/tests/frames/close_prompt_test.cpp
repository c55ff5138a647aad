// Closing the window of a document with edits, with the real engine: the
// title-bar close and 終了 ask first; the answer updates (address road) or
// saves a copy (file road), closes without saving, or goes on editing.
#include "host/doc/close_prompt.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "engine/common/items/record_io.h"
#include "engine/document/package/package.h"
#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/host_window.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/window_query.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/file_faults.h"
#include "testing/modal_hand.h"
#include "testing/read_faults.h"

namespace {

using qrx::SJ;

class ClosePromptTest : public HostRoadFixture {
protected:
    void BeforeLoad() override { ServeFillInSample(); }
    void OpenFile() { Open(false); }
    void OpenAddress() { Open(true); }
    void Open(bool address) {
        ASSERT_TRUE(OpenHostDocument(FillInSample(address), frame_));
        handle_ = frame_->Handle();
        ASSERT_NO_FATAL_FAILURE(ShowActive());
    }
    // The attached files' list (the 添付 tab's 並べ替え), the row of the
    // title deleted, OK.
    void RemoveAttachedFile(const std::string& title) {
        std::vector<char> list(10000, '\0');
        ASSERT_EQ(Qelto().GetDocList(list.data(), 0), 1);
        // The list shows every entry but the first.
        int row = -2, i = -1;
        for (const char* p = list.data(); *p; p += std::strlen(p) + 1, ++i)
            if (title == p) row = i;
        ASSERT_GE(row, 0) << "no attached file " << qrx::Cp932ToUtf8(title);
        qrx::testing::DialogDriver driver;
        driver.ChooseFromMenu(kReorderAttachments);
        driver.When(kAttachmentList).Pick(401, row).Press(201).Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(ClickTheTab());
        ASSERT_EQ(driver.Records().size(), 1u) << "the list did not open";
    }
    // The fill-in sample with a large attached file besides its own (one
    // more record behind its records), as a file of its own.
    std::string SampleWithALargeAttachedFile() {
        std::ifstream in(FillInSampleFile(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string body = LargeBytes();
        std::string head;
        {
            RecordWriter w(head);
            w.U16(WQDID_DOC);
            w.U16(1);
            w.U32(uint32_t(kDocPayloadFixed + body.size()));
        }
        std::string name = "survey.dat";
        name.resize(32, '\0');
        std::string title = "survey.dat";
        title.resize(64, '\0');
        WriteFile("C:\\IN\\large.wqd", bytes + head + name + title + body);
        return "C:\\IN\\large.wqd";
    }
    // Larger than the blocks the state is read in.
    static std::string LargeBytes() {
        std::string s(3 * (1 << 20) + 77, '\0');
        uint32_t x = 7;
        for (char& c : s) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        return s;
    }
    static constexpr int kReorderAttachments = 7000, kAttachmentList = 2518;
    qrx::Hwnd handle_ = 0;
};

TEST_F(ClosePromptTest, WithoutEditsTheWindowClosesWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    EXPECT_FALSE(DocumentHasUnsavedEdits());
    qrx::testing::MessageBoxRecorder boxes;
    qrx::sim::CloseWindow(handle_);
    Settle();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(qrx::IsWindow(handle_));
}

// Each kind of edit asks at the close and no edit does not, in the sample
// as served and in one with a large attached file.
TEST_F(ClosePromptTest, EveryKindOfEditAsksAndNoEditDoesNot) {
    WriteFile("C:\\IN\\note.txt", "a note");
    bool inLarge = false;
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool asks;
    } cases[] = {
        {"no edit", [] {}, false},
        {"a value", [this] { TypeIntoTheFirstItem("Road 7"); }, true},
        {"a figure", [this] { DrawALine(); }, true},
        {"an attached file added", [this] { AttachThroughTheTab("C:\\IN\\note.txt"); }, true},
        {"an attached file removed", [&] { RemoveAttachedFile(inLarge ? "survey.dat" : SJ("作業メモ")); }, true},
    };
    const std::string large = SampleWithALargeAttachedFile();
    for (const std::string& document : {FillInSample(false), large}) {
        inLarge = document == large;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (document == large ? " with a large attached file" : ""));
            ASSERT_TRUE(OpenHostDocument(document, frame_));
            handle_ = frame_->Handle();
            ASSERT_NO_FATAL_FAILURE(ShowActive());
            ASSERT_FALSE(DocumentHasUnsavedEdits());
            ASSERT_NO_FATAL_FAILURE(c.edit());
            qrx::testing::MessageBoxRecorder boxes;
            boxes.Answer(qrx::IDNO);
            qrx::sim::CloseWindow(handle_);
            Settle();
            EXPECT_EQ(boxes.Calls().size(), c.asks ? 1u : 0u);
            if (!boxes.Calls().empty()) {
                EXPECT_NE(boxes.Calls()[0].text.find(SJ("まだ保存されていません")), std::string::npos);
            }
            EXPECT_FALSE(qrx::IsWindow(handle_));
            CloseHostDocument(frame_);
            Settle();
        }
    }
}

// A state that cannot be read whole at the close is no proof of "no
// edits": the close asks.
TEST_F(ClosePromptTest, AStateThatCannotBeReadAsks) {
    const std::string large = SampleWithALargeAttachedFile();
    for (const auto& fault : qrx::testing::kReadFaults) {
        SCOPED_TRACE(fault.what);
        ASSERT_TRUE(OpenHostDocument(large, frame_));
        handle_ = frame_->Handle();
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        ASSERT_FALSE(DocumentHasUnsavedEdits());
        qrx::FailReadAfterForTest(1, fault.kind == qrx::ReadFault::Error ? qrx::ReadFault::ErrorOnwards : fault.kind);
        const bool edits = DocumentHasUnsavedEdits();
        qrx::FailReadAfterForTest(0);
        EXPECT_TRUE(edits);
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDNO);
        qrx::sim::CloseWindow(handle_);
        Settle();
        CloseHostDocument(frame_);
        Settle();
    }
}

TEST_F(ClosePromptTest, LookingThroughTheDocumentIsNoEdit) {
    ASSERT_NO_FATAL_FAILURE(OpenAddress());
    const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
    ASSERT_NE(page, 0u);
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"次ページ", [&] { frame_->RunCommand(1004); }},
        {"前ページ", [&] { frame_->RunCommand(1003); }},
        {"ページ指定",
         [&] {
             qrx::testing::DialogDriver driver;
             driver.When(2504).Type(301, "2").Press(qrx::IDOK);
             frame_->RunCommand(32816);
         }},
        {"拡大表示", [&] { frame_->RunCommand(1007); }},
        {"scrolled by the wheel", [&] { qrx::sim::Wheel(page, -360); }},
        {"縮小表示", [&] { frame_->RunCommand(32777); }},
        {"back to the first page", [&] { frame_->RunCommand(1003); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        Settle();
        EXPECT_FALSE(DocumentHasUnsavedEdits());
    }
    // Nothing asks, nothing is sent: the window just closes.
    qrx::testing::MessageBoxRecorder boxes;
    qrx::sim::CloseWindow(handle_);
    Settle();
    EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().empty() ? "" : boxes.Calls()[0].text);
    EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty());
    EXPECT_FALSE(qrx::IsWindow(handle_));
}

TEST_F(ClosePromptTest, AnEditOnAnotherPageIsStillAnEdit) {
    ASSERT_NO_FATAL_FAILURE(OpenAddress());
    ASSERT_TRUE(frame_->RunCommand(1004));
    Settle();
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    ASSERT_TRUE(frame_->RunCommand(1003));
    Settle();
    EXPECT_TRUE(DocumentHasUnsavedEdits());
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    qrx::sim::CloseWindow(handle_);
    Settle();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("まだ更新されていません")), std::string::npos);
    EXPECT_TRUE(qrx::IsWindow(handle_));
}

TEST_F(ClosePromptTest, EditsAreNotLostWithoutTheUsersWord) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    qrx::testing::MessageBoxRecorder boxes;
    // The title bar's close: "cancel" goes on editing.
    boxes.Answer(qrx::IDCANCEL);
    qrx::sim::CloseWindow(handle_);
    Settle();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("まだ保存されていません")), std::string::npos);
    EXPECT_EQ(boxes.Calls()[0].style & 0xF, unsigned(qrx::MB_YESNOCANCEL));
    EXPECT_TRUE(qrx::IsWindow(handle_));
    // 終了 asks the same; "no" closes without saving.
    boxes.Answer(qrx::IDNO);
    frame_->SendMessage(qrx::WM_COMMAND, 57665, 0);
    Settle();
    EXPECT_EQ(boxes.Calls().size(), 2u);
    EXPECT_FALSE(qrx::IsWindow(handle_));
}

TEST_F(ClosePromptTest, YesSavesACopyOnTheFileRoadThenCloses) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    qrx::testing::MakeFolders("C:\\OUT");
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDYES);
    {
        // The save is cancelled: the window stays with its edits.
        qrx::testing::DialogDriver driver;
        driver.CancelNext();
        qrx::sim::CloseWindow(handle_);
        Settle();
        EXPECT_TRUE(qrx::IsWindow(handle_));
        EXPECT_TRUE(DocumentHasUnsavedEdits());
    }
    boxes.Answer(qrx::IDYES);
    qrx::testing::DialogDriver driver;
    driver.AnswerFile("C:\\OUT\\kept.wqd");
    qrx::sim::CloseWindow(handle_);
    Settle();
    EXPECT_EQ(boxes.Calls().size(), 2u);
    EXPECT_GT(ReadFile("C:\\OUT\\kept.wqd").size(), 4u);
    EXPECT_FALSE(qrx::IsWindow(handle_));
}

TEST_F(ClosePromptTest, YesUpdatesToTheServerOnTheAddressRoad) {
    ASSERT_NO_FATAL_FAILURE(OpenAddress());
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDYES);
    qrx::sim::CloseWindow(handle_);
    Settle();
    ASSERT_GE(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("まだ更新されていません")), std::string::npos);
    EXPECT_EQ(server_->ReceivedCommands("SENDWQD").size(), 1u);
    // The update leaves the page: the window closes without a second question.
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_FALSE(qrx::IsWindow(handle_));
}

// A document from the server counts as sent only once the server has it: a
// copy saved on this computer, or a temporary save, keeps the close
// question. On the file road the saved copy is where the edits go.
TEST_F(ClosePromptTest, OnTheAddressRoadOnlyTheUpdateSendsTheDocument) {
    qrx::testing::MakeFolders("C:\\OUT");
    struct Case {
        const char* what;
        bool address;
        bool copy;  // else a temporary save
        bool asks;  // the close still asks
    } cases[] = {
        {"a saved copy on the address road", true, true, true},
        {"a temporary save on the address road", true, false, true},
        {"a saved copy on the file road", false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseHostDocument(frame_);
        UploadBusy = LeavingPage = false;
        ASSERT_NO_FATAL_FAILURE(Open(c.address));
        ASSERT_NO_FATAL_FAILURE(DrawALine());
        const size_t sent = server_->ReceivedCommands("SENDWQD").size();
        if (c.copy) {
            const std::string copy = "C:\\OUT\\copy" + std::to_string(++n) + ".wqd";
            qrx::testing::DialogDriver driver;
            driver.AnswerFile(copy);
            ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdSaveCopyAs));
            Settle();
            ASSERT_GT(ReadFile(copy).size(), 4u);
        } else {
            qrx::testing::MessageBoxRecorder saving;
            saving.Answer(qrx::IDOK);
            frame_->SendMessage(qrx::WM_COMMAND, 32804, 0);
            Settle();
            ASSERT_FALSE(saving.Calls().empty());
            EXPECT_EQ(saving.Calls().back().text, SJ("保存しました。"));
        }
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDCANCEL);
        qrx::sim::CloseWindow(handle_);
        Settle();
        EXPECT_EQ(server_->ReceivedCommands("SENDWQD").size(), sent);
        if (!c.asks) {
            EXPECT_TRUE(boxes.Calls().empty());
            EXPECT_FALSE(qrx::IsWindow(handle_));
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_NE(boxes.Calls()[0].text.find(SJ("まだ更新されていません")), std::string::npos);
        ASSERT_TRUE(qrx::IsWindow(handle_));
        // "はい" sends it; the update leaves the page and the window closes.
        boxes.Answer(qrx::IDYES);
        qrx::sim::CloseWindow(handle_);
        Settle();
        EXPECT_EQ(server_->ReceivedCommands("SENDWQD").size(), sent + 1);
        EXPECT_FALSE(qrx::IsWindow(handle_));
    }
}

// A copy whose file cannot be made names it as the user chose it (its
// Linux path) and says why; the window stays with its edits, so closing
// still asks.
TEST_F(ClosePromptTest, ACopyThatCannotBeMadeSaysWhereAndWhy) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    qrx::testing::MakeFolders("C:\\OUT");
    WriteFile("C:\\OUT\\ro.wqd", "read-only");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\OUT\\ro.wqd", true));
    WriteFile("C:\\OUT\\plain.txt", "a file, not a folder");
    struct Case {
        const char* what;
        const char* target;
        const char* why;
    } cases[] = {
        {"a folder that does not exist", "C:\\NOWHERE\\x.wqd", "フォルダがありません"},
        {"a file where a folder should be", "C:\\OUT\\plain.txt\\x.wqd", "フォルダがありません"},
        {"a read-only file", "C:\\OUT\\ro.wqd", "書き込む権限がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder boxes;
        {
            qrx::testing::DialogDriver driver;
            driver.AnswerFile(c.target);
            ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdSaveCopyAs));
            Settle();
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].caption, "wopen err");
        EXPECT_EQ(boxes.Calls()[0].text, qrx::Utf8ToCp932(qrx::ToLinuxPath(c.target)) + "\n" + SJ(c.why));
        EXPECT_TRUE(qrx::IsWindow(handle_));
        EXPECT_TRUE(DocumentHasUnsavedEdits());
        boxes.Answer(qrx::IDCANCEL);
        qrx::sim::CloseWindow(handle_);
        Settle();
        ASSERT_EQ(boxes.Calls().size(), 2u);
        EXPECT_NE(boxes.Calls()[1].text.find(SJ("まだ保存されていません")), std::string::npos);
        EXPECT_TRUE(qrx::IsWindow(handle_));
    }
    EXPECT_EQ(ReadFile("C:\\OUT\\ro.wqd"), "read-only");
    qrx::SetFileReadOnly("C:\\OUT\\ro.wqd", false);
}

// A copy whose work file cannot be put on the process's list of work files
// (the temporary folder full, its list cannot grow) is not the document's
// folder's fault: the box says so and names the temporary folder, and the
// window stays with its edits.
TEST_F(ClosePromptTest, ACopyWhoseWorkFileCannotBeListedNamesTheTemporaryFolder) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    ASSERT_NO_FATAL_FAILURE(DrawALine());
    qrx::testing::MakeFolders("C:\\OUT");
    const std::string list = qrx::ToLinuxPath("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN");
    struct stat st;
    // The open document's copy is listed: the list is there, and cannot grow.
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0);
    qrx::testing::MessageBoxRecorder boxes;
    {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\OUT\\x.wqd");
        // Every file of the process stops growing where the list ends, as
        // on a full disk.
        bool pressed;
        {
            const qrx::testing::FileSizeLimit full(rlim_t(st.st_size));
            pressed = frame_->FirstToolBar()->Press(kCmdSaveCopyAs);
        }
        ASSERT_TRUE(pressed);
        Settle();
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "wopen err");
    EXPECT_EQ(boxes.Calls()[0].text, qrx::Utf8ToCp932(qrx::ToLinuxPath("C:\\OUT\\x.wqd")) + "\n" +
                                         SJ("一時フォルダのディスクの空きが足りません\n") +
                                         qrx::Utf8ToCp932(qrx::ToLinuxPath(qrx::TempFolder())));
    for (const qrx::FindEntry& e : qrx::FindFiles("C:\\OUT\\*.*"))
        EXPECT_TRUE(e.isDirectory) << "left in the document's folder: " << e.name;
    EXPECT_TRUE(qrx::IsWindow(handle_));
    EXPECT_TRUE(DocumentHasUnsavedEdits());
    // Room again: the copy is made.
    {
        qrx::testing::DialogDriver driver;
        driver.AnswerFile("C:\\OUT\\x.wqd");
        ASSERT_TRUE(frame_->FirstToolBar()->Press(kCmdSaveCopyAs));
        Settle();
    }
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(qrx::FileExists("C:\\OUT\\x.wqd"));
}

// Escape on the real question box takes the choice that changes nothing:
// the window stays with its edits, as Cancel would leave it.
TEST_F(ClosePromptTest, EscapeOnTheQuestionGoesOnEditing) {
    for (bool address : {false, true}) {
        SCOPED_TRACE(address ? "address road" : "file road");
        ASSERT_NO_FATAL_FAILURE(Open(address));
        ASSERT_NO_FATAL_FAILURE(DrawALine());
        // The real box on the screen, not a scripted answer.
        qrx::SetMessageBoxResponder(nullptr);
        qrx::ShowBoxesWithoutScreenForTest(true);
        QString asked;
        qrx::testing::ModalHand hand(
            [&](QWidget& box) {
                asked = static_cast<QMessageBox&>(box).text();
                QTest::keyClick(&box, Qt::Key_Escape);
            },
            5000, "QMessageBox");
        qrx::sim::CloseWindow(handle_);
        Settle();
        qrx::ShowBoxesWithoutScreenForTest(false);
        EXPECT_TRUE(hand.Acted());
        EXPECT_FALSE(hand.TimedOut()) << "Escape left the question open";
        EXPECT_TRUE(asked.contains(QString::fromUtf8("閉じないで編集を続けます"))) << asked.toStdString();
        EXPECT_TRUE(qrx::IsWindow(handle_));
        EXPECT_TRUE(DocumentHasUnsavedEdits());
        EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty());
        CloseHostDocument(frame_);
        Settle();
    }
}

}  // namespace
