// A box nobody can see does not wait: where the platform has no screen, the
// text and the answer taken go to standard error; a scripted responder
// still gets every box.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <string>

#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// Runs these tests just where no box can appear. On a real screen the call would wait for somebody
// to press a button.
class MsgBox : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up returns from here as well, so the platform check does
        // not go on with a fixture half made.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            GTEST_SKIP() << "a box would be shown on this screen";
    }
};

TEST_F(MsgBox, WithoutAScreenTheTextGoesToStandardErrorAndTheDefaultAnswers) {
    // The style decides the answer: without MB_DEFBUTTON2 the first button counts, so MB_YESNO
    // gives IDYES; with it the second does, so Yes, No, Cancel gives IDNO.
    struct Case {
        unsigned style;
        int answer;
        const char* says;
    } cases[] = {
        {qrx::MB_OK | qrx::MB_ICONERROR, qrx::IDOK, "-> OK"},
        {qrx::MB_YESNOCANCEL | qrx::MB_DEFBUTTON2, qrx::IDNO, "-> いいえ"},
        {qrx::MB_YESNO, qrx::IDYES, "-> はい"},
        {qrx::MB_OKCANCEL | qrx::MB_DEFBUTTON2, qrx::IDCANCEL, "-> キャンセル"},
    };
    // No responder may be left in place, or it would answer in place of the default button.
    qrx::SetMessageBoxResponder(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ::testing::internal::CaptureStderr();
        const int answer = qrx::ShowMessageBox(0, SJ("書類に /E の指定があります。\n続けますか？"), "qrxweb", c.style);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(err.find("[qrxweb] 書類に /E の指定があります。\n続けますか？"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST_F(MsgBox, AScriptedResponderStillAnswersEveryBox) {
    qrx::testing::MessageBoxRecorder boxes;
    // Set before the box is shown, and not the button that would answer by default, IDYES.
    boxes.Answer(qrx::IDCANCEL);
    ::testing::internal::CaptureStderr();
    const int answer = qrx::ShowMessageBox(0, SJ("続けますか？"), "qrxweb", qrx::MB_YESNOCANCEL);
    // The responder took the box, so nothing is written to standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(answer, qrx::IDCANCEL);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("続けますか？"));
}

}  // namespace
