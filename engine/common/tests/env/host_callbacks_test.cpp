#include "engine/common/env/host_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp932.h"

namespace {

std::string g_seen;

std::size_t g_seenSize = 0;

int FakeServer(const char* program, const char* params, char* reply, std::size_t replySize, const char*,
               const char* download) {
    g_seen = std::string(program) + "|" + params + "|" + (download ? download : "-");
    g_seenSize = replySize;
    std::string r = "ECODE=0\nIDDATA=" + std::string(100, 'x') + qrx::SJ("表");
    if (r.size() >= replySize) return -1;
    std::memcpy(reply, r.c_str(), r.size() + 1);
    return 0;
}

TEST(HostCallbacks, EmptySlotsAnswerMinusOne) {
    GetHostCallbacks() = HostCallbacks();
    char reply[16] = "unchanged";
    EXPECT_EQ(HostCallSPROG("P", "x", reply, sizeof reply, nullptr, nullptr), -1);
    EXPECT_STREQ(reply, "unchanged");
    EXPECT_EQ(HostRetOnly(), -1);
    EXPECT_EQ(HostGetFile("a", "b"), -1);
    EXPECT_EQ(HostPRTRUN("p"), -1);
}

TEST(HostCallbacks, ServerReplyIsBoundedByTheCallersBuffer) {
    GetHostCallbacks() = HostCallbacks();
    GetHostCallbacks().callSprog = FakeServer;
    char small[20];
    EXPECT_EQ(HostCallSPROG("BROVEK.DLL", "&UID=a", small, sizeof small, nullptr, "C:\\d"), 0);
    EXPECT_EQ(g_seen, "BROVEK.DLL|&UID=a|C:\\d");
    // The host is told the size of the area it may fill.
    EXPECT_GT(g_seenSize, kHostReplyArea - 1);
    EXPECT_EQ(std::string(small), "ECODE=0\nIDDATA=xxxx");
    // A cut never leaves half a character.
    std::string big(2000, '\0');
    EXPECT_EQ(HostCallSPROG("P", "", big.data(), 7 + 8 + 100 + 2, nullptr, nullptr), 0);
    EXPECT_EQ(std::strlen(big.c_str()), 7u + 8u + 100u);
    GetHostCallbacks() = HostCallbacks();
}

TEST(HostCallbacks, PackagePathIsBounded) {
    EXPECT_STREQ(CurrentPackagePath(), "C:\\ZU_RIVEV.WTT");
    SetCurrentPackagePath(std::string(400, 'a').c_str());
    EXPECT_EQ(std::strlen(CurrentPackagePath()), kPackagePathSize - 1);
    SetCurrentPackagePath("C:\\TEMP\\a.wqd");
    EXPECT_STREQ(CurrentPackagePath(), "C:\\TEMP\\a.wqd");
}

}  // namespace
