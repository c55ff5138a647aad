// A click on a macro button of the second sample runs its macro on the view,
// once.
#include <gtest/gtest.h>

#include <QTest>

#include "engine/common/env/sysenv.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/package.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/view/macro_wiring.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"

namespace {

using view_test::ViewTest;

class MacroButton : public ViewTest {
protected:
    // The client point of the first macro button's middle; false without one.
    bool ButtonPoint(TGWinMain& v, qrx::Point& client, std::string& macro) {
        GGG_LIST* list = v.FormDoc ? v.FormDoc->List1() : nullptr;
        for (int i = 0; list && i < list->Count(); ++i) {
            GGG_DATA* f = list->At(i);
            if (f->Kind() != FIG_MACRO) continue;
            const qrx::Rect b = f->Bounds();
            qrx::ImageDc dc(1, 1);
            v.PrepareDC(dc);
            client = dc.LPtoDP(qrx::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
            macro = static_cast<GMCR_DATA*>(f)->MacroText();
            return true;
        }
        return false;
    }
    void Click(TGWinMain& v, qrx::Point client) {
        const qrx::LParam lp = qrx::LParam((uint32_t(uint16_t(client.y)) << 16) | uint16_t(client.x));
        qrx::PostMessage(v.Handle(), qrx::WM_LBUTTONDOWN, qrx::MK_LBUTTON, lp);
        qrx::PostMessage(v.Handle(), qrx::WM_LBUTTONUP, 0, lp);
        qrx::PumpMessages();
    }
};

TEST_F(MacroButton, ClickOnTheSampleButtonRunsItsMacro) {
    TGWinMain* v = Create();
    ASSERT_NE(v, nullptr);
    WriteFile("C:\\IN\\s2.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(Open("C:\\IN\\s2.wqd"), 0);
    Package().EditingAllowed = 1;
    // The form's buttons answer clicks while the entry fields are shown.
    if (SysSettings* s = GetSysSettings()) s->coloredDisplay = 1;
    qrx::Point p;
    std::string macro;
    ASSERT_TRUE(ButtonPoint(*v, p, macro));
    EXPECT_NE(macro.find("MSG"), std::string::npos);
    // The open and the first paint show their own first (this package
    // carries a mail header: the confirmation notice, shown once the paint
    // is done).
    const auto noticeShown = [&] {
        for (const qrx::MessageBoxCall& c : boxes->Calls())
            if (qrx::Cp932ToUtf8(c.caption).find("確認要求メール") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(qrx::RunLoopUntil(noticeShown, 10000)) << BoxTexts();
    qrx::PumpMessages();
    const size_t before = boxes->Calls().size();
    Click(*v, p);
    // One click, one run.
    ASSERT_EQ(boxes->Calls().size(), before + 1) << BoxTexts();
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes->Calls().back().text), "マクロボタンが押されました。");
    // The rectangle is the frame's only for the run.
    const MacroButtonRect r = GetMacroButtonRect();
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);

    // A document that may not be edited runs nothing; nor does a click
    // beside the button.
    Package().EditingAllowed = 0;
    Click(*v, p);
    Package().EditingAllowed = 1;
    Click(*v, qrx::Point{1, 1});
    EXPECT_EQ(boxes->Calls().size(), before + 1);
}

TEST_F(MacroButton, UpdateMacroRefusesTheUploadOnAnError) {
    TGWinMain* v = Create();
    ASSERT_NE(v, nullptr);
    WriteFile("C:\\IN\\s2.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(Open("C:\\IN\\s2.wqd"), 0);
    Tkdats* items = DocumentItems();
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(RunUpdateMacro(v->Handle()));  // no EVT_ONUP item
    Tkdat up;
    up.name = "EVT_ONUP";
    up.content = "NOSUCH";
    items->items.push_back(up);
    EXPECT_FALSE(RunUpdateMacro(v->Handle()));
    items->items.back().content = "SAVE";
    EXPECT_TRUE(RunUpdateMacro(v->Handle()));
    items->items.pop_back();
}

}  // namespace
