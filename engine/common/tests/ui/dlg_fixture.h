#pragma once
// Fixture of the engine dialog tests: a fresh root and a visible owner
// window that the dialogs disable while they run.
#include <memory>
#include <string>

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/qrx_test.h"

class DlgTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        owner = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "owner");
        owner->Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        owner->Attr().w = 400;
        owner->Attr().h = 300;
        ASSERT_TRUE(owner->Create());
        qrx::PumpMessages();
    }
    void TearDown() override {
        qrx::PumpMessages();
        owner.reset();
        QrxTest::TearDown();
    }
    qrx::Hwnd Owner() const { return owner->Handle(); }

    std::unique_ptr<qrx::Window> owner;
};
