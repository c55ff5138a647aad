// Test programs run with an application object, so widgets work offscreen.
#include <gtest/gtest.h>

#include "platform/app.h"

int main(int argc, char** argv) {
    qrx::AppInit(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    qrx::AppShutdown();
    return rc;
}
