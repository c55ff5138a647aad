// Every item of the fill-in sample filled through the entry screen with the
// keyboard alone, checked before the upload and read back from the written
// package.
#include <gtest/gtest.h>

#include "engine/common/ui/long_edit.h"
#include "engine/entry/tests/screen/entry_fixture.h"
#include "testing/dialog_driver.h"

using namespace entry_test;

namespace {

class FillInSample : public EntryScreen {
protected:
    // The fill-in sample as the sample writer wrote it into samples/.
    TGWinMain* ShowSample() {
        const std::string bytes = engine_test::SampleBytes("sample3.wqd");
        EXPECT_FALSE(bytes.empty()) << "samples/ not found";
        WriteFile("C:\\IN\\fill.wqd", bytes);
        view = Create();
        EXPECT_EQ(Open("C:\\IN\\fill.wqd"), 0) << BoxTexts();
        qrx::PumpMessages();
        return view;
    }
    const Tkdat& Named(const char* name) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == SJ(name)) return k;
        ADD_FAILURE() << "no item " << name;
        static Tkdat none;
        return none;
    }
    void Enter() { Keys({qrx::VK_RETURN}); }
    void Row(const char* name) {
        ASSERT_GE(List()->CurrentRow, 0);
        ASSERT_EQ(Item(List()->CurrentRow).name, SJ(name));
    }
};

TEST_F(FillInSample, EveryItemByKeyboardAloneToASavedPackage) {
    ASSERT_NE(ShowSample(), nullptr);
    // Button 39 with nothing selected on the page opens on the first item;
    // the entry screen's own items follow their heading.
    view->EditedFigure = nullptr;
    view->RunButton(39);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    int heading = -1;
    for (int i = 0; i < DocumentItems()->Count() && heading < 0; ++i)
        if (Item(i).name == SJ("記入項目の見本")) heading = i;
    ASSERT_GE(heading, 0);
    List()->MoveToRow(heading + 1);
    ASSERT_NO_FATAL_FAILURE(Row("現場名"));
    TypeHere(SJ("橋梁工事").c_str());
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("契約金額"));
    TypeHere("1234567");
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("着工日"));
    TypeHere("2026/6/1");
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("作業員数"));
    TypeHere("5");
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("工種"));
    {
        // The choice dialog by keys: the second choice, Alt+A adds it, Enter takes it.
        qrx::testing::DialogDriver driver;
        driver.When(2014).Key(qrx::VK_DOWN).Key(qrx::VK_DOWN).Key('A', qrx::sim::kAlt).Key(qrx::VK_RETURN);
        Keys({qrx::VK_F2});
        qrx::PumpMessages();
        EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    }
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("天気"));
    Keys({qrx::VK_F2});
    Keys({qrx::VK_RIGHT, qrx::VK_RIGHT, qrx::VK_RETURN});
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("立会"));
    Keys({qrx::VK_DELETE});  // the value stands in the row: it is replaced
    TypeHere(SJ("有").c_str());
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("進捗"));
    Keys({qrx::VK_DELETE});
    TypeHere(SJ("済").c_str());
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("合格"));
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("不合格"));
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("記号"));
    TypeHere("ab");  // a full-width item takes no half-width letters
    TypeHere(SJ("ＡＢ").c_str());
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("所見"));
    Keys({'E'}, qrx::sim::kCtrl);
    TLongEdit* le = nullptr;
    for (qrx::Hwnd top : qrx::TopLevelWindows())
        if (auto* w = dynamic_cast<TLongEdit*>(qrx::WindowFromHandle(top))) le = w;
    ASSERT_NE(le, nullptr);
    qrx::sim::TypeText(le->Edit()->Handle(), "line1");
    qrx::sim::Key(le->Edit()->Handle(), qrx::VK_RETURN);
    qrx::sim::TypeText(le->Edit()->Handle(), "line2");
    qrx::sim::Key(le->Edit()->Handle(), qrx::VK_F3);  // accept
    qrx::PumpMessages();
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("発注者"));
    TypeHere("x");  // read-only: nothing goes in
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("資材"));
    TypeHere(SJ("鉄筋").c_str());
    Enter();
    ASSERT_NO_FATAL_FAILURE(Row("寸法"));
    Enter();
    ASSERT_EQ(Client()->Mode(), 2);
    TypeHere("300");
    Enter();
    TypeHere("200");
    Enter();
    Keys({qrx::VK_F2});
    Keys({qrx::VK_RIGHT, qrx::VK_RETURN});
    Enter();
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Client()->Mode(), 0);
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    ASSERT_EQ(OpenEntryFrameWindow(), nullptr);

    // Nothing is left for the check before the upload to ask about.
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
        EXPECT_TRUE(driver.Records().empty());
    }
    char out[] = "C:\\IN\\filled.wqd";
    ASSERT_EQ(EngineMakeFile(out, 0), 0);
    ASSERT_EQ(Open(out), 0) << BoxTexts();
    EXPECT_EQ(Named("現場名").content, SJ("橋梁工事"));
    EXPECT_EQ(Named("契約金額").content, "1234567");
    EXPECT_EQ(Named("着工日").content, "2026/06/01");
    EXPECT_EQ(Named("作業員数").content, "5");
    EXPECT_EQ(Named("工種").content, SJ("型枠"));
    EXPECT_EQ(Named("天気").content, SJ("雨"));
    EXPECT_EQ(Named("立会").content, SJ("有"));
    EXPECT_EQ(Named("進捗").content, SJ("済"));
    EXPECT_EQ(Named("記号").content, SJ("ＡＢ"));
    EXPECT_EQ(Named("所見").content, "line1\x1fline2");
    EXPECT_EQ(Named("発注者").content, SJ("見本市"));
    EXPECT_EQ(Named("資材").content, SJ("鉄筋"));
    const Tarrys& t = Named("寸法").table;
    EXPECT_EQ(t.GetCell(0, 0, true), "300");
    EXPECT_EQ(t.GetCell(1, 0, true), "200");
    EXPECT_EQ(t.GetCell(2, 0, true), SJ("鋼"));
}

}  // namespace
