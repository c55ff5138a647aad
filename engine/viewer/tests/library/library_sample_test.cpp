// The newcomer's road on the shipped samples: the fill-in sample saved into
// the sample site as a record by the library save (the code of the host's
// pop-up item), filled back into a fresh copy, then its attachments
// reordered and renamed in the attachment list dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "tools/wqdtool/sample_site.h"

namespace {

using namespace view_test;
using qrx::SJ;
using qrx::testing::DialogDriver;

constexpr int kSiteDlg = 2000, kSaveDlg = 2041, kFillDlg = 2044, kAttachList = 2518, kNameInput = 32514;
constexpr int kSave = 9, kFill = 32;
const char* const kCopy = "C:\\IN\\sample3.wqd";

class LibrarySample : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSampleSite(Root(), error)) << error;
        WriteFile(kCopy, engine_test::SampleBytes("sample3.wqd"));
        view = Create();
    }
    // A fresh copy of the shipped sample, opened.
    void OpenCopy() {
        ASSERT_EQ(Open(kCopy), 0);
        ASSERT_TRUE(DocumentItems());
        ASSERT_EQ(Package().CurrentDocTitle, SJ("見本書類（記入用）"));
    }
    Tkdat* Item(const char* name) {
        for (Tkdat& k : DocumentItems()->items)
            if (k.name == SJ(name)) return &k;
        return nullptr;
    }
    // The attachments' titles in the display order (the document first).
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        const PackageState& p = Package();
        for (int i : p.AttachmentOrder) out.push_back(qrx::Cp932ToUtf8(p.KDocAry[size_t(i)].title));
        return out;
    }
    TGWinMain* view = nullptr;
};

TEST_F(LibrarySample, TheFillInSampleIsSavedFilledBackAndItsAttachmentsOrdered) {
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    // The sample is open for entry: neither command is locked.
    ASSERT_NE(EngineChkBtn(kSave), BCDX_DISABLE);
    ASSERT_NE(EngineChkBtn(kFill), BCDX_DISABLE);

    // What a person enters: values, a table row, a line drawn, a file
    // attached. (The construction name is the site's, kept in no record.)
    const struct {
        const char* item;
        const char* value;
    } values[] = {
        {"日付", "2024/06/10"}, {"人数", "12"}, {"天候", "曇り"},       {"安全確認", "済"},
        {"区分1", "0"},         {"区分2", "1"}, {"担当者", "佐藤花子"}, {"作業内容", "基礎の型枠\x1f午後は配筋検査"}};
    for (const auto& v : values) {
        ASSERT_TRUE(Item(v.item)) << v.item;
        Item(v.item)->content = SJ(v.value);
    }
    ASSERT_TRUE(Item("明細"));
    Item("明細")->table.SetCell(0, 0, SJ("型枠"), false);
    Item("明細")->table.SetCell(1, 0, "40", false);
    ASSERT_NE(view->DataDoc->List1(), nullptr);
    const int drawn = view->DataDoc->List1()->Count() + 1;
    view->DataDoc->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{10, 10}));
    view->DataDoc->SetChanged(true);
    WriteFile(qrx::ToWindowsPath(Root() + "/plan.txt"), "plan of the day");
    ASSERT_EQ(AttachFile(view->Handle(), qrx::ToWindowsPath(Root() + "/plan.txt").c_str(), SJ("工程表").c_str()), 0);
    const std::vector<std::string> attached = Titles();
    ASSERT_EQ(attached.size(), 3u);

    // Saved as a normal record into the sample site, chosen in the site
    // list (the package names a site the sample site does not have); the
    // library program is not wanted.
    boxes->Answer(qrx::IDNO);
    {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kSaveDlg).Press(201).Type(301, SJ("初めての記録")).Check(602, qrx::BST_CHECKED).Press(qrx::IDOK);
        driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
        EngineRunBtn(kSave);
    }
    ASSERT_EQ(ViewerBoxes().size(), 1u) << BoxTexts();
    EXPECT_EQ(ViewerBoxes()[0].text, SJ("指定の書式の取り込みを完了しました\n書類を「ポルナ台帳」で編集しますか"));
    const std::string ksx = ReadFile(std::string(wqdtool::kSampleSiteFolder) + "SAGYO.KSX");
    EXPECT_NE(ksx.find(SJ("K-担当者:佐藤花子")), std::string::npos) << qrx::Cp932ToUtf8(ksx);

    // A fresh copy, filled back from that record.
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Item("担当者"));
    ASSERT_EQ(Item("担当者")->content, "");
    ASSERT_EQ(Titles().size(), 2u) << "the copy's own attachment";
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
    driver.When(kFillDlg).Press(201).Snapshot().Pick(403, 1).Press(qrx::IDOK);
    ASSERT_NE(EngineChkBtn(kFill), BCDX_DISABLE);
    EngineRunBtn(kFill);
    EXPECT_EQ(ViewerBoxes().size(), 1u) << BoxTexts();
    // The fill dialog as it showed the chosen site's records.
    const auto& list = driver.Records().back().items.at(403);
    ASSERT_GE(list.size(), 2u);
    EXPECT_NE(list[1].find(SJ("初めての記録")), std::string::npos) << qrx::Cp932ToUtf8(list[1]);
    for (const auto& v : values) EXPECT_EQ(Item(v.item)->content, SJ(v.value)) << v.item;
    EXPECT_EQ(Item("明細")->table.GetCell(0, 0, false), SJ("型枠"));
    EXPECT_EQ(Item("明細")->table.GetCell(1, 0, false), "40");
    EXPECT_EQ(GetEditingSealList().Count(), 0) << "the sample carries no seal";
    ASSERT_NE(view->DataDoc->List1(), nullptr);
    EXPECT_EQ(view->DataDoc->List1()->Count(), drawn) << "the line drawn before the save";
    EXPECT_EQ(Titles(), attached);
    const PackageState& p = Package();
    EXPECT_EQ(ReadFile(TempPathOf(p.KDocAry[size_t(p.AttachmentOrder[2])].tempName)), "plan of the day");

    // The attachment list as the host's button opens it: the plan moved up
    // and the memo renamed.
    driver.When(kAttachList).Pick(401, 1).Press(202).Pick(401, 1).Press(205).Press(qrx::IDOK);
    driver.When(kNameInput).Type(301, SJ("作業メモ（記入済）")).Press(qrx::IDOK);
    char buf[2000] = {};
    ASSERT_EQ(EngineGetDocList(buf, 1), 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{attached[0], "工程表", "作業メモ（記入済）"}));
}

// An entry item the site's sheet lacks would be left out of every record
// (the sample and the site are written apart).
TEST_F(LibrarySample, TheSitesSheetHoldsEveryEntryItemOfTheSample) {
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    SetSystemDir(wqdtool::kSampleSystemFolder);
    SSDlib lib;
    lib.library = "sample3";
    lib.member = Package().CurrentDocTitle;
    uint32_t size = 0;
    ASSERT_GE(lib.FindMember(size), 0);
    SheetParts sheet;
    ASSERT_EQ(ReadSheetParts(lib, sheet), 0);
    lib.Close();
    for (const Tkdat& k : DocumentItems()->items) {
        if (k.flags & ITEM_NOT_ENTRY) continue;
        const Tkdat* found = nullptr;
        for (const Tkdat& s : sheet.items.items)
            if (s.name == k.name) found = &s;
        ASSERT_TRUE(found) << qrx::Cp932ToUtf8(k.name);
        EXPECT_EQ(found->flags & ITEM_TABLE, k.flags & ITEM_TABLE) << qrx::Cp932ToUtf8(k.name);
        if (!(k.flags & ITEM_TABLE)) continue;
        for (int c = 0; c < k.table.ColumnCount(); ++c) {
            EXPECT_EQ(found->table.GetName(c, false), k.table.GetName(c, false)) << qrx::Cp932ToUtf8(k.name);
        }
    }
}

}  // namespace
