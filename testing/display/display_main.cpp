// The display pass: the program's windows on a real X server with a window
// manager (scripts/display-pass starts both), driven by real X input.
// Message boxes and dialogs are the real ones: nothing answers for the user.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!qrx::AppInitWithScreen(argc, argv)) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    qrx::AppShutdown();
    return rc;
}
