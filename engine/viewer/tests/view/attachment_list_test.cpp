// The attachment list dialog on the open set: refused without editing or
// without a dialog, its new order and titles taken on OK, an answer that
// names an entry twice or one that does not exist refused.
#include "engine/viewer/view/attachment_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/package/package.h"
#include "engine/viewer/engine/engine_entry.h"
#include "testing/dialog_driver.h"
#include "engine/viewer/tests/view/view_fixture.h"

namespace {

using namespace view_test;

// Each test opens a package of three documents, d0 to d2 titled T0 to T2, which Show writes with
// the given info text. The list is then edited through EditAttachmentList with a callback set by
// SetAppendFileDialog, or through EngineGetDocList with the engine's dialogs driven by a script.
// Both calls answer 1 when the new list is taken and 0 when it is not. ListedTitles reads the
// order back through WriteDocList, so the result is judged by what the engine lists.
class AttachmentList : public ViewTest {
protected:
    // The callback is dropped first because the tests' lambdas capture locals by reference, and
    // those are gone once the test body has returned.
    void TearDown() override {
        SetAppendFileDialog(nullptr);
        ViewTest::TearDown();
    }
    TGWinMain* Show(const char* info) {
        std::vector<DocSpec> docs(3);
        for (int i = 0; i < 3; ++i) {
            docs[size_t(i)].name = "d" + std::to_string(i);
            docs[size_t(i)].title = "T" + std::to_string(i);
        }
        WritePackage("C:\\IN\\a.wqd", MakePackage(docs, info));
        TGWinMain* view = Create();
        EXPECT_EQ(Open("C:\\IN\\a.wqd"), 0);
        return view;
    }
    // Walks strings laid end to end, each closed by a NUL, until an empty one: "T0", "T1", "T2",
    // "". An empty title would therefore end the list early.
    std::vector<std::string> ListedTitles() {
        char buf[200];
        WriteDocList(buf, sizeof buf);
        std::vector<std::string> out;
        for (const char* p = buf; *p; p += std::strlen(p) + 1) out.push_back(p);
        return out;
    }
};

// With this line the package opens with EditingAllowed at 1; the "no editing" case below leaves it
// out.
constexpr const char* kEditable = "*LMTTIME=2099/12/31 23:59:59\n";

TEST_F(AttachmentList, NewOrderAndTitlesAreTakenOnOk) {
    TGWinMain* view = Show(kEditable);
    ASSERT_EQ(::Package().EditingAllowed, 1);
    // The middle document is made current because the swap of entries 0 and 2 leaves its place
    // alone, so CurrentDocument must still be 1 afterwards.
    ASSERT_EQ(view->ChangeDocument(1), 1);
    std::vector<std::string> offered;
    SetAppendFileDialog([&](qrx::Hwnd, TDicAry& list, bool) {
        for (const TDic& d : list) offered.push_back(std::to_string(d.number) + d.key + d.value);
        // Whole entries are swapped, so each number travels with its entry: the answer reads 2, 1,
        // 0 and the titles follow as T2, renamed, T0.
        std::swap(list[0], list[2]);
        list[1].value = "renamed";
        return true;
    });
    EXPECT_EQ(view->EditAttachmentList(0), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"0d0T0", "1d1T1", "2d2T2"}));
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"T2", "renamed", "T0"}));
    EXPECT_EQ(view->CurrentDocument, 1);
    // Switching follows the new order.
    ASSERT_EQ(view->ChangeDocument(0), 1);
    EXPECT_EQ(::Package().CurrentDocName, "d2");
}

TEST_F(AttachmentList, RefusedAnswersChangeNothing) {
    struct Case {
        const char* what;
        const char* info;
        bool dialog;
        std::function<bool(TDicAry&)> answer;
    };
    const Case cases[] = {
        {"no editing", "WQDOPTION=/X\n", true, [](TDicAry&) { return true; }},
        {"no dialog", kEditable, false, nullptr},
        {"cancelled", kEditable, true, [](TDicAry&) { return false; }},
        {"an entry twice", kEditable, true,
         [](TDicAry& l) {
             // The numbers become 0, 0, 2: document 0 is named twice and document 1 not at all.
             l[1].number = 0;
             return true;
         }},
        {"an entry that does not exist", kEditable, true,
         [](TDicAry& l) {
             // Valid numbers here are 0 to 2.
             l[2].number = 7;
             return true;
         }},
        {"nothing left", kEditable, true,
         [](TDicAry& l) {
             l.clear();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineDelete();
        TGWinMain* view = Show(c.info);
        int asked = 0;
        if (c.dialog)
            SetAppendFileDialog([&](qrx::Hwnd, TDicAry& l, bool) {
                ++asked;
                return c.answer(l);
            });
        else
            SetAppendFileDialog(nullptr);
        EXPECT_EQ(view->EditAttachmentList(0), 0);
        // The dialog is asked once when it is set and editing is allowed, so the last four cases
        // are refused for their answer and the first two before any question.
        EXPECT_EQ(asked, c.dialog && ::Package().EditingAllowed ? 1 : 0);
        EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"T0", "T1", "T2"}));
    }
}

// The engine's own dialogs, as the host's document list check opens them:
// a row moved up, another's information changed, the new order taken.
TEST_F(AttachmentList, TheEnginesDialogsOrderAndDescribeAttachments) {
    Show((std::string(kEditable) + "APPVERMODE=1\n").c_str());
    ASSERT_EQ(::Package().VersionCheckMode, 1);
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.When(2518).Pick(401, 1).Press(202).Pick(401, 1).Press(204).Press(qrx::IDOK);
    // Both scripts are in place before EngineGetDocList, since the dialogs run inside that call.
    driver.When(2520).Type(701, "Ver 2").Type(301, "plan").Press(qrx::IDOK);
    char buf[200] = {};
    EXPECT_EQ(EngineGetDocList(buf, 1), 1);
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"T0", "T2", "T1"}));
    EXPECT_NE(::Package().KDocAry[1].settings.find("DOCTITLE=plan"), std::string::npos);
    EXPECT_NE(::Package().KDocAry[1].settings.find("APPVER=Ver 2"), std::string::npos);

    // Cancel keeps the order.
    driver.When(2518).Pick(401, 0).Press(203).Press(qrx::IDCANCEL);
    // This call starts from the order taken above, so a cancel must leave T0, T2, T1 and not bring
    // back T0, T1, T2.
    EXPECT_EQ(EngineGetDocList(buf, 1), 0);
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"T0", "T2", "T1"}));
}

}  // namespace
