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

TEST(HostCallbacks, ServerReplyThatDoesNotFitTheCallersBufferIsRefused) {
    GetHostCallbacks() = HostCallbacks();
    GetHostCallbacks().callSprog = FakeServer;
    const std::string whole = "ECODE=0\nIDDATA=" + std::string(100, 'x') + qrx::SJ("表");
    std::string fits(whole.size() + 1, '*');
    EXPECT_EQ(HostCallSPROG("BROVEK.DLL", "&UID=a", fits.data(), fits.size(), nullptr, "C:\\d"), 0);
    EXPECT_EQ(g_seen, "BROVEK.DLL|&UID=a|C:\\d");
    // The host is told the size of the area it may fill.
    EXPECT_GT(g_seenSize, kHostReplyArea - 1);
    EXPECT_EQ(std::string(fits.c_str()), whole);
    // A cut reply would read as a whole one with its last values missing.
    for (std::size_t size : {std::size_t(20), whole.size()}) {
        std::string small(size, '*');
        EXPECT_EQ(HostCallSPROG("P", "", small.data(), small.size(), nullptr, nullptr), -1) << size;
        EXPECT_EQ(small[0], '\0') << size;
    }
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
