// Test programs run with an application object, so widgets work offscreen.
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace {

// A message box nobody scripted would wait for a click that never comes
// offscreen: it fails the running test and answers its default button.
int UnscriptedBox(const qrx::MessageBoxCall& call) {
    ADD_FAILURE() << "unexpected message box: " << qrx::Cp932ToUtf8(call.text);
    return qrx::DefaultButtonOf(call.style);
}

class UnscriptedBoxGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { qrx::SetMessageBoxResponder(UnscriptedBox); }
};

}  // namespace

int main(int argc, char** argv) {
    qrx::AppInit(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnscriptedBoxGuard);
    int rc = RUN_ALL_TESTS();
    qrx::AppShutdown();
    return rc;
}
