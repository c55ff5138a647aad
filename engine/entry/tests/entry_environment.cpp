// Windows made by the entry screen tests are gone before the program ends.
#include <gtest/gtest.h>

#include "platform/ui/message_loop.h"

namespace {

class WindowsGoFirst : public ::testing::Environment {
public:
    void TearDown() override { qrx::ShutdownWindows(); }
};

const ::testing::Environment* const kWindowsGoFirst = ::testing::AddGlobalTestEnvironment(new WindowsGoFirst);

}  // namespace
