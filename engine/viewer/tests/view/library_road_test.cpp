// A tagged text document whose form lives in the site's sheet library: the
// viewer reads the form and the sheet's items from the library and the
// values from the tagged file.
#include <gtest/gtest.h>

#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/files.h"
#include "tools/wqdtool/sample_site.h"

namespace {

using namespace view_test;

class LibraryRoad : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSampleSite(Root(), error)) << error;
    }
    const Tkdat* Item(const char* name) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == qrx::SJ(name)) return &k;
        return nullptr;
    }
};

TEST_F(LibraryRoad, TheSampleTaggedDocumentOpensWithItsFormAndValues) {
    TGWinMain* view = Create();
    ASSERT_EQ(Open(wqdtool::kSampleTaggedDocument), 0);
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
    EXPECT_EQ(view->ShownKind, 2);
    ASSERT_NE(view->FormDoc, nullptr);
    ASSERT_NE(view->DataDoc, nullptr);
    ASSERT_NE(view->FormDoc->List1(), nullptr);
    EXPECT_GT(view->FormDoc->List1()->Count(), 10) << "the form drawn in the library";

    // The sheet's items with the tagged file's values; the construction
    // name is the site's.
    ASSERT_TRUE(Item("担当者"));
    EXPECT_EQ(Item("担当者")->content, qrx::SJ("田中一郎"));
    EXPECT_EQ(Item("工事名")->content, qrx::SJ("駅前ビル新築工事"));

    // The open document's note, names and library list stay while it is open.
    EXPECT_STREQ(CurrentLibraryNote().GetName(), qrx::SJ("見本書類（工事日報）").c_str());
    EXPECT_STREQ(CurrentLibraryNote().GetArchivePath(), "NIPPO");
    EXPECT_STREQ(CurrentLibraryNote().GetTitle(), qrx::SJ("見本書類（工事日報）").c_str());
    EXPECT_EQ(qrx::GetWindowText(host->view->Handle()),
              "QRXVIEW " + qrx::SJ("駅前ビル新築工事") + "  [" + qrx::SJ("見本書類（工事日報）") + "]");

    // Switching again reads the same form; the view paints it.
    EXPECT_EQ(view->ChangeDocument(0), 1);
    EXPECT_EQ(view->ShownKind, 2);
    view->UpdateWindow();
}

// The item 工事名 takes the site's name from the site's file only in a form
// read from the site's library (a tagged document's); a package keeps what
// it holds there (the fill-in sample: nothing, to be typed), whatever the
// site's file names, and its title shows the site the package carries.
TEST_F(LibraryRoad, OnlyAFormFromTheLibraryTakesTheSitesNameIntoItsConstructionName) {
    WriteFile("C:\\IN\\sample3.wqd", engine_test::SampleBytes("sample3.wqd"));
    const std::string site = std::string(wqdtool::kSampleSiteFolder) + "GENBA.KYX";
    struct Case {
        const char* what;
        const char* document;
        const char* siteName;   // in the site's file
        const char* item;       // 工事名 as opened
        const char* titleSite;  // the site in the window's title
    } cases[] = {
        {"the tagged document", wqdtool::kSampleTaggedDocument, "駅前ビル新築工事", "駅前ビル新築工事",
         "駅前ビル新築工事"},
        {"the tagged document, the site renamed", wqdtool::kSampleTaggedDocument, "本町通り改修工事",
         "本町通り改修工事", "駅前ビル新築工事"},
        {"the fill-in sample", "C:\\IN\\sample3.wqd", "駅前ビル新築工事", "", "見本工事"},
        {"the fill-in sample, the site renamed", "C:\\IN\\sample3.wqd", "本町通り改修工事", "", "見本工事"},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(site, qrx::SJ(":GENBA:工事名\r\nK-工事名:") + qrx::SJ(c.siteName) + "\r\n");
        ASSERT_EQ(Open(c.document), 0);
        EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
        ASSERT_TRUE(Item("工事名"));
        EXPECT_EQ(Item("工事名")->content, qrx::SJ(c.item));
        EXPECT_NE(qrx::GetWindowText(host->view->Handle()).find("QRXVIEW " + qrx::SJ(c.titleSite) + "  ["),
                  std::string::npos)
            << qrx::Cp932ToUtf8(qrx::GetWindowText(host->view->Handle()));
    }
}

TEST_F(LibraryRoad, AFormWithACommonRecordKeepsItsNamesWhileOpen) {
    WriteFile("C:\\IN\\mat.txt", qrx::SJ("<WQD>\r\n/=資材記録,sample1\r\n日付,2024/06/05\r\n"
                                         "/資材,品名,数量\r\n1,単管,10\r\n//\r\n"));
    TGWinMain* view = Create();
    ASSERT_EQ(Open("C:\\IN\\mat.txt"), 0);
    EXPECT_EQ(view->ShownKind, 2);
    ASSERT_EQ(CurrentCommonNames().size(), 1u);
    EXPECT_STREQ(CurrentCommonNames()[0].GetName(), qrx::SJ("資材台帳").c_str());
    ASSERT_EQ(CurrentLibraryList().size(), 1u);
    EXPECT_EQ(CurrentLibraryList()[0].value, qrx::SJ("資材セット"));
    EXPECT_EQ(Item("日付")->content, "2024/06/05");
    // The linked table takes its columns from the document set.
    const Tkdat* material = Item("資材");
    ASSERT_TRUE(material);
    ASSERT_EQ(material->table.ColumnCount(), 3);
    EXPECT_EQ(material->table.GetName(2, true), qrx::SJ("単位"));
    EXPECT_EQ(material->table.GetCell(0, 0, true), qrx::SJ("単管"));
    EXPECT_EQ(material->table.GetCell(1, 0, true), "10");
}

TEST_F(LibraryRoad, AMemberWithoutASheetGivesAnEmptyFormAndAMissingOneIsNamed) {
    WriteFile("C:\\IN\\empty.txt", qrx::SJ("<WQD>\r\n/=未作成,sample1\r\n"));
    TGWinMain* view = Create();
    ASSERT_EQ(Open("C:\\IN\\empty.txt"), 0);
    EXPECT_EQ(view->ShownKind, 2);
    ASSERT_NE(view->FormDoc, nullptr);
    EXPECT_TRUE(DocumentItems()->items.empty());
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();

    WriteFile("C:\\IN\\none.txt", qrx::SJ("<WQD>\r\n/=ない書式,sample1\r\n"));
    ASSERT_EQ(Open("C:\\IN\\none.txt"), 0);
    ASSERT_EQ(ViewerBoxes().size(), 1u) << BoxTexts();
    // The specified text, with the library it looked in.
    EXPECT_EQ(qrx::Cp932ToUtf8(ViewerBoxes()[0].text),
              "指定の書式が「ポルナライブラリ」にありません\n\nC:\\QRXSYS\\sample1.SSD");
    EXPECT_EQ(view->ShownKind, -1);

    // A library name that is a path names no file.
    WriteFile("C:\\IN\\path.txt", qrx::SJ("<WQD>\r\n/=見本書類（工事日報）,..\\QRXSYS\\sample1\r\n"));
    ASSERT_EQ(Open("C:\\IN\\path.txt"), 0);
    EXPECT_EQ(view->ShownKind, -1);
}

TEST_F(LibraryRoad, ADamagedFormIsNamedAndNothingIsShown) {
    // A member whose sheet runs past its bytes, and one that names a form it does not hold.
    SetSystemDir(wqdtool::kSampleSystemFolder);
    // The specified text, with the library and what in it did not read.
    struct Case {
        const char* member;
        std::string data;
        const char* cause;
    } cases[] = {
        {"BROKEN",
         std::string("\0\0\0\0\x40\x00"
                     "ab",
                     8),
         "（内容が壊れています：書式 BROKEN のデータ）"},
        {"NOFORM", std::string("\0\0\0\0\x01\0\0\x01\0\0\x01\0\0\0\0\0\0\x01\0\0\0", 21),
         "（内容が壊れています：書式 NOFORM のデータ）"},
    };
    for (const Case& c : cases) {
        SSDlib lib;
        lib.library = "sample1";
        TDic entry;
        entry.key = c.member;
        ASSERT_EQ(lib.BeginWriteMember(entry), 0);
        FioWrite(lib.handle, c.data.data(), c.data.size());
        ASSERT_EQ(lib.EndWriteMember(false), 0);
    }
    ResetSysEnvForTest();
    TGWinMain* view = Create();
    for (const Case& c : cases) {
        WriteFile("C:\\IN\\bad.txt", std::string("<WQD>\r\n/=") + c.member + ",sample1\r\n");
        qrx::testing::MessageBoxRecorder rec;
        ASSERT_EQ(Open("C:\\IN\\bad.txt"), 0) << c.member;
        ASSERT_EQ(rec.Calls().size(), 1u) << c.member;
        EXPECT_EQ(qrx::Cp932ToUtf8(rec.Calls()[0].text),
                  std::string("指定ファイルは形式が異常です\n\nC:\\QRXSYS\\sample1.SSD") + c.cause)
            << c.member;
        EXPECT_EQ(view->ShownKind, -1) << c.member;
        EXPECT_EQ(view->FormDoc, nullptr) << c.member;
    }
}

}  // namespace
