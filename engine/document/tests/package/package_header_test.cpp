// The server's header text (record 0x1001) and the flags it switches.
#include <gtest/gtest.h>

#include "engine/document/tests/package/package_fixture.h"

namespace {

using namespace package_test;

// A program file whose version block gives the product version a.b.c.d.
std::string ProgramWithVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    std::string f = "MZ";
    f.resize(64, '\0');
    std::string key;
    // Widens the key to UTF-16LE by putting a NUL after each character. With the two-byte end
    // added below, the 15 characters take 32 bytes.
    for (const char* k = "VS_VERSION_INFO"; *k; ++k) key += std::string{*k, '\0'};
    key.append(2, '\0');
    // Three words (6 bytes), the key (32) and the padding (2) make 40 bytes, so the fixed block
    // starts at 64 + 40 = 104. The bad signature case below overwrites that offset.
    f += U16(0x200) + U16(52) + U16(0) + key + std::string(2, '\0');
    f += U32(0xFEEF04BDu) + U32(0x10000) + U32(0x00010002) + U32(0x00030004);
    // Two parts share a 32-bit value, the first in the high half: 5 and 2 give 0x00050002.
    f += U32(uint32_t(a) << 16 | b) + U32(uint32_t(c) << 16 | d);
    f.append(28, '\0');
    return f;
}

// Puts a header text behind one plain document, reads the package, and leaves the resulting flags
// and message boxes for the tests to check. Tests that need a unit program must install it before
// the read, because the read decides on re-editing.
class PackageHeader : public PackageTest {
protected:
    // Reads a package whose header text is `text` with the attribute word.
    void ReadHeader(const std::string& text, uint16_t attr) {
        PackageBytes p;
        p.Doc(0, "d", "t").Text(0x1001, attr, text);
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(Read(p.bytes()), 1);
        CloseHandle();
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& b : Boxes()) out.push_back(b.caption);
        return out;
    }
    void InstallUnitProgram(const std::string& bytes) {
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\RENDAK.EXE", bytes);
        // Comes after the INI file is written, since the system path is expected to come from it,
        // with a closing backslash added.
        SysEnvInit(0, nullptr, 0);
        ASSERT_STREQ(GetSystemPath(), "C:\\TALVEX\\");
    }
};

// One second after and one second before the fixture's fixed time of 12:00:00.
constexpr const char* kFuture = "*LMTTIME=2024/05/01 12:00:01\n";
constexpr const char* kPast = "*LMTTIME=2024/05/01 11:59:59\n";

TEST_F(PackageHeader, FlagsTable) {
    struct Case {
        const char* what;
        std::string text;
        uint16_t attr;
        uint8_t editing, confirm, versionCheck, dataOnly, reEditRefused;
        std::string userType;
        std::vector<std::string> captions;
    };
    // In the attribute word, value 1 allows editing and value 4 asks for confirmation, so 5 sets
    // both, but only while the deadline is ahead. A /E request without a unit program turns
    // editing off even before the deadline. When the deadline has passed too, only the QRXVIEW box
    // appears.
    const Case cases[] = {
        {"deadline ahead, editing bit", kFuture, 1, 1, 0, 0, 0, 0, "", {}},
        {"deadline ahead, both bits", kFuture, 5, 1, 1, 0, 0, 0, "", {}},
        {"deadline ahead, no bits", kFuture, 0, 0, 0, 0, 0, 0, "", {}},
        {"deadline passed", kPast, 5, 0, 0, 0, 0, 0, "", {"QRXWEB"}},
        {"no deadline counts as passed", "WQDUTYPE=A\n", 1, 0, 0, 0, 0, 0, "A", {"QRXWEB"}},
        {"deadline with CR LF", "*LMTTIME=2024/05/01 12:00:01\r\n", 1, 1, 0, 0, 0, 0, "", {}},
        {"user type loses its CR", std::string(kFuture) + "WQDUTYPE=KAN\r\n", 0, 0, 0, 0, 0, 0, "KAN", {}},
        {"version mode with a value", std::string(kFuture) + "APPVERMODE=1\n", 0, 0, 0, 1, 0, 0, "", {}},
        {"version mode empty", std::string(kFuture) + "APPVERMODE=\n", 0, 0, 0, 0, 0, 0, "", {}},
        {"data only with CR LF", std::string(kFuture) + "*UPMODE=DATAONLY\r\n", 0, 0, 0, 0, 1, 0, "", {}},
        {"data only other value", std::string(kFuture) + "*UPMODE=DATAONLY2\n", 0, 0, 0, 0, 0, 0, "", {}},
        {"key inside another key", std::string(kFuture) + "X*UPMODE=DATAONLY\nXWQDUTYPE=Z\n", 0, 0, 0, 0, 0, 0, "", {}},
        {"first line wins", std::string(kFuture) + "WQDUTYPE=1\nWQDUTYPE=2\n", 0, 0, 0, 0, 0, 0, "1", {}},
        {"re-edit asked at the start, no unit program",
         std::string(kPast) + "WQDOPTION=/E\n",
         1,
         0,
         0,
         0,
         0,
         1,
         "",
         {"QRXVIEW"}},
        {"re-edit asked after a blank", std::string(kFuture) + "WQDOPTION=/X /E\n", 1, 0, 0, 0, 0, 1, "", {"QRXVIEW"}},
        {"no blank before the slash is no request", std::string(kFuture) + "WQDOPTION=X/E\n", 1, 1, 0, 0, 0, 0, "", {}},
    };
    // The package state is not reset between rows, so each read must clear what the one before it
    // set: user type A in one row has to be empty in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoxes();
        ASSERT_NO_FATAL_FAILURE(ReadHeader(c.text, c.attr));
        const PackageState& s = Package();
        EXPECT_EQ(s.EditingAllowed, c.editing);
        EXPECT_EQ(s.ConfirmationWanted, c.confirm);
        EXPECT_EQ(s.VersionCheckMode, c.versionCheck);
        EXPECT_EQ(s.DataOnlyMode, c.dataOnly);
        EXPECT_EQ(s.ReEditRefused, c.reEditRefused);
        EXPECT_EQ(s.ReEditAvailable, 0);
        EXPECT_EQ(s.PackageUserType, c.userType);
        EXPECT_EQ(s.ServerInfoAttr, c.attr);
        EXPECT_EQ(s.ServerInfoText, c.text);
        EXPECT_EQ(Captions(), c.captions);
    }
}

TEST_F(PackageHeader, MessagesSayWhy) {
    ASSERT_NO_FATAL_FAILURE(ReadHeader(kPast, 1));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, qrx::SJ("この書類は編集期限が過ぎています"));
    EXPECT_EQ(Boxes()[0].owner, 0u);
    FreshBoxes();
    ASSERT_NO_FATAL_FAILURE(ReadHeader(std::string(kFuture) + "WQDOPTION=/E\n", 1));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, qrx::SJ("ポルナ台帳がインストールされていません\n再編集機能は使用できません"));
}

TEST_F(PackageHeader, SignedAttributeWord) {
    ASSERT_NO_FATAL_FAILURE(ReadHeader(kFuture, 0x8001));
    // The word is kept as a signed 16-bit value: 0x8001 is 32769, and 32769 - 65536 = -32767. The
    // low bit still allows editing.
    EXPECT_EQ(Package().ServerInfoAttr, -32767);
    EXPECT_EQ(Package().EditingAllowed, 1);
}

TEST_F(PackageHeader, ReEditWithARecentUnitProgramPassesAnyDeadline) {
    ASSERT_NO_FATAL_FAILURE(InstallUnitProgram(ProgramWithVersion(5, 2, 0, 0)));
    ASSERT_NO_FATAL_FAILURE(ReadHeader(std::string(kPast) + "WQDOPTION=/E\n", 5));
    EXPECT_EQ(Package().ReEditAvailable, 1);
    EXPECT_EQ(Package().ReEditRefused, 0);
    // Both flags come from attribute 5 although the deadline in the text has passed, and
    // CheckEditDeadline answers true as well.
    EXPECT_EQ(Package().EditingAllowed, 1);
    EXPECT_EQ(Package().ConfirmationWanted, 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(CheckEditDeadline());
}

TEST_F(PackageHeader, ReEditWithAnOlderUnitProgramIsRefusedQuietly) {
    // The second part decides before the third, so 5.1.99 counts as older than 5.2 in spite of the
    // 99.
    ASSERT_NO_FATAL_FAILURE(InstallUnitProgram(ProgramWithVersion(5, 1, 99, 0)));
    ASSERT_NO_FATAL_FAILURE(ReadHeader(std::string(kPast) + "WQDOPTION=/E\n", 1));
    EXPECT_EQ(Package().ReEditAvailable, 0);
    EXPECT_EQ(Package().ReEditRefused, 1);
    EXPECT_EQ(Package().EditingAllowed, 0);
    // The refusal is said once; the deadline message is left out.
    EXPECT_EQ(Captions(), std::vector<std::string>{"QRXVIEW"});
}

TEST_F(PackageHeader, ProductVersionText) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    // Parts are padded to three digits but not cut, so 7890 keeps all four. The cut at 120 leaves
    // 16 bytes of the fixed block and ends just before the product version.
    const Case cases[] = {
        {"version block", ProgramWithVersion(5, 2, 0, 0), "005.002.000.000"},
        {"large parts", ProgramWithVersion(12, 345, 6, 7890), "012.345.006.7890"},
        {"not a program", "XX" + ProgramWithVersion(5, 2, 0, 0).substr(2), ""},
        {"no version block", std::string("MZ") + std::string(200, '\0'), ""},
        {"bad signature", ProgramWithVersion(5, 2, 0, 0).replace(104, 4, "ABCD"), ""},
        {"cut block", ProgramWithVersion(5, 2, 0, 0).substr(0, 120), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\X\\P.EXE", c.bytes);
        // The old content shows that a failed lookup empties the output and does not leave it as
        // it was.
        std::string v = "stale";
        GetProductVersionText(v, "C:\\X\\P.EXE");
        EXPECT_EQ(v, c.expected);
    }
    std::string v = "stale";
    GetProductVersionText(v, "C:\\X\\MISSING.EXE");
    EXPECT_EQ(v, "");
}

TEST_F(PackageHeader, ServerInfoValueLookup) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* value;
    };
    // A key matches only at the start of a line, and the last line needs no line feed. Just one CR
    // is dropped from the end, so "1\r\r\n" gives "1\r". An empty value still counts as found, so
    // the result must be used to tell it from a missing key.
    const Case cases[] = {
        {"A=1\nB=2", "B=", true, "2"},    {"A=1\r\nB=2\r\n", "A=", true, "1"},
        {"A=1\r\r\n", "A=", true, "1\r"}, {"XA=1\n", "A=", false, ""},
        {"A=\n", "A=", true, ""},         {"", "A=", false, ""},
        {"A", "A=", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string v = "x";
        EXPECT_EQ(GetServerInfoValue(c.text, c.key, v), c.found);
        EXPECT_EQ(v, c.value);
    }
}

}  // namespace
