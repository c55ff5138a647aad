// The steps' thread and the program's loop: a call into a program whose
// loop has ended fails at once instead of waiting for a loop that will
// never run it.
#include "testing/display/gui_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/message_loop.h"

namespace {

TEST(GuiDriver, ACallAfterTheProgramsLoopEndedFailsAtOnce) {
    bool answered = false;
    bool threw = false;
    display::Drive([&] {
        answered = display::OnGui([] { return true; });
        // The program ends its loop while the steps go on.
        display::OnGui([] { qrx::PostQuitMessage(0); });
        // Calls made while the loop winds down may still run; the first
        // after it ended must fail, not wait.
        for (int i = 0; i < 200 && !threw; ++i) {
            try {
                display::OnGui([] { return 1; });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } catch (const display::ProgramEnded&) {
                threw = true;
            }
        }
    });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(threw);
}

}  // namespace
