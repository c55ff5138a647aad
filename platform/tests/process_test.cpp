#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "testing/qrx_test.h"

namespace {

class Process : public qrx::testing::QrxTest {};

TEST_F(Process, StartsProgramsWithAnArgumentVector) {
    // An argument with blanks and shell characters arrives as one word.
    const std::string target = Root() + "/made by; touch $(x)";
    ASSERT_TRUE(qrx::StartDetached("touch", {target}));
    for (int i = 0; i < 200 && ::access(target.c_str(), F_OK) != 0; ++i) ::usleep(10000);
    EXPECT_EQ(::access(target.c_str(), F_OK), 0);
    EXPECT_NE(::access((Root() + "/made").c_str(), F_OK), 0);  // a shell would have split it
    EXPECT_FALSE(qrx::StartDetached("/no/such/program", {}));
    EXPECT_FALSE(qrx::StartDetached("", {}));
}

TEST_F(Process, ComputerNameAndPid) {
    EXPECT_LE(qrx::ComputerName().size(), 15u);
    qrx::SetProcessIdForTest(42);
    EXPECT_EQ(qrx::ProcessId(), 42);
    qrx::SetProcessIdForTest(0);
    EXPECT_EQ(qrx::ProcessId(), int(::getpid()));
    EXPECT_EQ(qrx::TempFolder(), "C:\\TEMP\\");
    qrx::SetTempFolder("D:\\T");
    EXPECT_EQ(qrx::TempFolder(), "D:\\T\\");
    qrx::SetTempFolder("");
}

}  // namespace
