// The document list tells its owner by posted commands; the directory
// chooser answers through its flag; the figure-document choosers.
#include "engine/setup/doclist/doc_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;

// An owner that keeps the commands it is sent.
class CommandOwner : public qrx::Window {
public:
    CommandOwner() : qrx::Window(static_cast<qrx::Window*>(nullptr), "owner") {
        Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        Attr().w = 300;
        Attr().h = 200;
    }
    std::vector<int> commands;

protected:
    // Returns true whatever the id and keeps only the id, so a test sees which commands came and
    // in what order, but not the notification code or the control they came from.
    bool OnCommand(int id, unsigned, qrx::Hwnd) override {
        commands.push_back(id);
        return true;
    }
};

class DocDialogsTest : public DlgTest {
protected:
    // The responder goes first, before the base tears down. A test may have installed a lambda
    // that refers to its own locals, and an ASSERT that leaves the test early would otherwise keep
    // that lambda in place after the locals are gone.
    void TearDown() override {
        qrx::SetCommonDialogResponder(nullptr);
        DlgTest::TearDown();
    }
    // Fills only the value of each entry, turned from the UTF-8 literal into CP932; the other
    // fields keep their defaults.
    static TDicAry Docs(std::initializer_list<const char*> titles) {
        TDicAry docs;
        for (const char* t : titles) {
            TDic d;
            d.value = SJ(t);
            docs.push_back(d);
        }
        return docs;
    }
};

TEST_F(DocDialogsTest, DocumentListPostsSelectionAndChoice) {
    CommandOwner owner;
    ASSERT_TRUE(owner.Create());
    // Starts at 1 so that the 0 at the end can only come from the dialog, which clears it through
    // this pointer when it goes.
    int open = 1;
    const TDicAry docs = Docs({"日報", "週報", "月報"});
    auto dlg = std::make_unique<DocSelDlg>(owner.Handle(), docs, &open);
    ASSERT_TRUE(dlg->Create());
    // The commands are posted, not sent, so the owner has none of them until the queue is pumped.
    // Each step below pumps before it looks.
    qrx::PumpMessages();
    EXPECT_EQ(qrx::GetWindowText(dlg->Handle()), "QrxView : " + SJ("<3書類>書類リスト"));
    // Opening a list with entries selects the first and already posts one change, before the user
    // does anything.
    EXPECT_EQ(owner.commands, (std::vector<int>{kDocSelChanged}));
    EXPECT_EQ(dlg->GetSelection(), 0);
    ASSERT_TRUE(qrx::sim::PickItem(dlg->ItemHandle(401), 2));
    qrx::PumpMessages();
    EXPECT_EQ(dlg->GetSelection(), 2);
    ASSERT_TRUE(qrx::sim::DoubleClickItem(dlg->ItemHandle(401), 1));
    qrx::PumpMessages();
    // Opening, the pick and the double click give at least three commands. The double click may
    // also post a change of selection before its choice, so only the second and the last command
    // are pinned down.
    ASSERT_GE(owner.commands.size(), 3u);
    EXPECT_EQ(owner.commands[1], kDocSelChanged);
    EXPECT_EQ(owner.commands.back(), kDocSelChosen);
    EXPECT_EQ(dlg->GetSelection(), 1);
    dlg.reset();  // the owner deletes it when it is done
    qrx::PumpMessages();
    EXPECT_EQ(open, 0);
}

// With no entry there is nothing to select: the index stays -1 and the change posted on opening a
// filled list does not come.
TEST_F(DocDialogsTest, AnEmptyDocumentListPostsNothing) {
    CommandOwner owner;
    ASSERT_TRUE(owner.Create());
    int open = 1;
    const TDicAry docs;
    {
        DocSelDlg dlg(owner.Handle(), docs, &open);
        ASSERT_TRUE(dlg.Create());
        qrx::PumpMessages();
        EXPECT_EQ(dlg.GetSelection(), -1);
    }
    // Pumped again after the dialog is destroyed, so a command posted while closing would be
    // caught as well.
    qrx::PumpMessages();
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(open, 0);
}

TEST_F(DocDialogsTest, DirectoryChooserAnswersThroughItsFlag) {
    FileDialogData data;
    data.initialDir = "D:\\Work";
    std::string path = "unchanged";
    // 9 is neither of the two answers, so the 1 and the 0 checked below must have been written by
    // the chooser.
    std::uint8_t chosen = 9;
    {
        DialogDriver driver;
        driver.AnswerFolder("D:\\Work\\Sub Folder");
        // Execute gives IDCANCEL even though a folder was chosen. A caller has to read the flag,
        // not the return value. The null title brings the default one, checked below.
        EXPECT_EQ(TDirectry(Owner(), &chosen, &path, data, nullptr).Execute(), qrx::IDCANCEL);
        ASSERT_EQ(driver.CommonCalls().size(), 1u);
        EXPECT_EQ(driver.CommonCalls()[0].title, SJ("ディレクトリ参照"));
    }
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(path, "D:\\Work\\Sub Folder");  // its case kept
    DialogDriver driver;
    driver.CancelNext();
    EXPECT_EQ(TDirectry(Owner(), &chosen, &path, data, "T").Execute(), qrx::IDCANCEL);
    EXPECT_EQ(chosen, 0);
    // A cancel clears the flag but leaves the path as the earlier choice set it.
    EXPECT_EQ(path, "D:\\Work\\Sub Folder");
}

TEST_F(DocDialogsTest, FigureDocumentChoosers) {
    std::vector<qrx::FileDialogRequest> seen;
    std::vector<bool> saves;
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        if (!call.file) return false;
        // Copied before the answer is written into the request, so the kept file name is the one
        // the chooser proposed, "old.kfm", and not the one it gets back.
        seen.push_back(*call.file);
        saves.push_back(call.kind == qrx::CommonDialogCall::kSave);
        call.file->fileName = "D:\\DOCS\\PLAN.KFM";
        return true;
    });
    std::string path = "old.kfm";
    EXPECT_TRUE(ChooseKfmToOpen(Owner(), "D:\\DOCS", path));
    EXPECT_EQ(path, "D:\\DOCS\\PLAN.KFM");
    path = "E:\\deep\\folder\\x.kfm";
    EXPECT_TRUE(ChooseKfmToSave(Owner(), "E:\\deep\\folder\\x.kfm", path));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(saves[0]);
    EXPECT_EQ(seen[0].initialDir, "D:\\DOCS");
    EXPECT_EQ(seen[0].fileName, "old.kfm");
    EXPECT_NE(seen[0].flags & qrx::OFN_FILEMUSTEXIST, 0u);
    EXPECT_TRUE(saves[1]);
    EXPECT_EQ(seen[1].initialDir, "E:\\");  // the drive's root, whatever folder the path names
    EXPECT_NE(seen[1].flags & qrx::OFN_OVERWRITEPROMPT, 0u);
    // Answering false stands for a cancelled dialog: the chooser returns false and must not touch
    // the path.
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall&) { return false; });
    path = "keep";
    EXPECT_FALSE(ChooseKfmToOpen(Owner(), "D:\\", path));
    EXPECT_EQ(path, "keep");
}

}  // namespace
