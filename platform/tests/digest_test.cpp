// SHA-256 as the close question relies on it: the published answers for
// known messages whatever pieces they come in, and a file's digest read in
// blocks that fails, never answers, when the file is not read whole.
#include "platform/digest/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/qrx_test.h"
#include "testing/read_faults.h"

namespace {

// Two lower-case digits a byte, with the leading zero kept, to match the form of the known
// answers; the buffer has room for the closing null.
std::string Hex(const qrx::Sha256Digest& d) {
    std::string s;
    char b[3];
    for (unsigned char c : d) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// The bytes fed in pieces of `piece` bytes (0: all at once).
std::string DigestOf(const std::string& bytes, size_t piece) {
    qrx::Sha256 sha;
    // One more than the length sends the whole message in a single piece and is never 0, which
    // would keep the loop below from advancing. An empty message makes no Update call at all, so
    // Finish alone must give its digest.
    if (piece == 0) piece = bytes.size() + 1;
    for (size_t at = 0; at < bytes.size(); at += piece)
        sha.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
    qrx::Sha256Digest d;
    EXPECT_TRUE(sha.Finish(d));
    return Hex(d);
}

// Bytes that differ all along, so a block lost or read twice shows.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        // The seed is fixed, so each run gets the same bytes, and unsigned arithmetic wraps
        // without harm. The byte is taken from bits 16 to 23 because the lowest byte of such a
        // sequence repeats every 256 steps, which could make two blocks look alike.
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

// SHA-256 works on blocks of 64 bytes, so pieces of 64 and 65 fall on and just over that border,
// and 1 and 7 fill a block bit by bit. The 56-byte message matters too: its padding needs at least
// 9 bytes, and 56 + 9 = 65 spills into a second block.
TEST(Sha256, KnownMessagesInAnyPieces) {
    const struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 8));
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(64), size_t(65), size_t(4096)})
            EXPECT_EQ(DigestOf(c.message, piece), c.digest) << "pieces of " << piece;
    }
}

TEST(Sha256, FinishedOnceTakesNoMore) {
    qrx::Sha256 sha;
    sha.Update("abc", 3);
    qrx::Sha256Digest first, second;
    ASSERT_TRUE(sha.Finish(first));
    sha.Update("more", 4);
    EXPECT_FALSE(sha.Finish(second));
    // The failed call must leave an empty digest, so that a caller who overlooks the false does
    // not hold a plausible value.
    EXPECT_EQ(second, qrx::Sha256Digest{});
}

class DigestFileTest : public qrx::testing::QrxTest {
protected:
    void TearDown() override {
        // Disarms a read fault still set, before the base class cleans up and the next test reads
        // files.
        qrx::FailReadAfterForTest(0);
        QrxTest::TearDown();
    }
};

TEST_F(DigestFileTest, AFileReadInBlocksDigestsAsItsBytes) {
    // The sizes cover no data, less than one block, exactly one block, where the end falls on the
    // border, and two blocks with a rest of 3 bytes.
    for (size_t size : {size_t(0), size_t(5), qrx::kDigestBlock, 2 * qrx::kDigestBlock + 3}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        WriteFile("C:\\IN\\f.bin", bytes);
        qrx::Sha256Digest d;
        ASSERT_TRUE(qrx::DigestFile("C:\\IN\\f.bin", d));
        // The expected value comes from the in-memory digest, which the known messages above check
        // on its own.
        EXPECT_EQ(Hex(d), DigestOf(bytes, 0));
    }
}

TEST_F(DigestFileTest, AFileNotReadWholeHasNoDigest) {
    // Three blocks of content, so that a fault at the first, second or third read strikes before
    // the file has been read whole.
    WriteFile("C:\\IN\\f.bin", Pattern(3 * qrx::kDigestBlock));
    qrx::Sha256Digest d;
    EXPECT_FALSE(qrx::DigestFile("C:\\IN\\missing.bin", d));
    for (const auto& fault : qrx::testing::kReadFaults) {
        for (int nth : {1, 2, 3}) {
            SCOPED_TRACE(std::string(fault.what) + " at read " + std::to_string(nth));
            qrx::FailReadAfterForTest(nth, fault.kind);
            EXPECT_FALSE(qrx::DigestFile("C:\\IN\\f.bin", d));
            // Blocks read before the fault must not show through as a digest of part of the file.
            EXPECT_EQ(d, qrx::Sha256Digest{});
            qrx::FailReadAfterForTest(0);
        }
    }
    // With no fault set the same file digests, so the failures above came from the faults and not
    // from the file.
    EXPECT_TRUE(qrx::DigestFile("C:\\IN\\f.bin", d));
}

}  // namespace
