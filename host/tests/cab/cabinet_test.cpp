// Cabinet unpacking with cabinets made by gcab: the package taken out of a
// cabinet that holds only "BASE.wqd" and every other cabinet left alone,
// members extracted with their time stamps and read-only mark, one member
// by name, damaged input, and member names that would leave the folder.
#include "host/cab/cabinet.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kCab = "C:\\TEMP\\doc.wqd";
const std::string kPackage = std::string("\xB5\x0B\x01\x00", 4) + "package bytes";

class Cabinet : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\TEMP");
        qrx::testing::MakeFolders("C:\\OUT");
    }

    // A cabinet of the members in the given order, made by gcab, at the
    // Windows path.
    void MakeCabinet(const char* winPath, const std::vector<std::pair<std::string, std::string>>& members) {
        const fs::path dir = fs::path(Root()) / "members";
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<std::string> args{"gcab", "-c", "-n", qrx::ToLinuxPath(winPath)};
        for (const auto& [name, bytes] : members) {
            WriteFile(qrx::ToWindowsPath((dir / name).string()), bytes);
            args.push_back((dir / name).string());
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawnp(&pid, "gcab", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Offset of the n-th member entry of a cabinet's bytes.
    static size_t MemberEntry(const std::string& cab, int n) {
        size_t at = uint8_t(cab[16]) | uint8_t(cab[17]) << 8 | uint8_t(cab[18]) << 16 | size_t(uint8_t(cab[19])) << 24;
        for (int i = 0; i < n; ++i) at = cab.find('\0', at + 16) + 1;
        return at;
    }
    // Sets a member's DOS date, time and attributes in the cabinet file.
    void PatchMember(const char* winPath, int n, uint16_t date, uint16_t time, uint16_t attributes) {
        std::string cab = ReadFile(winPath);
        const size_t at = MemberEntry(cab, n);
        for (auto [offset, value] : {std::pair<size_t, uint16_t>{10, date}, {12, time}, {14, attributes}}) {
            cab[at + offset] = char(value & 0xFF);
            cab[at + offset + 1] = char(value >> 8);
        }
        WriteFile(winPath, cab);
    }
    void RenameMember(const char* winPath, int n, const std::string& sameLengthName) {
        std::string cab = ReadFile(winPath);
        cab.replace(MemberEntry(cab, n) + 16, sameLengthName.size(), sameLengthName);
        WriteFile(winPath, cab);
    }
};

TEST_F(Cabinet, OnlyACabinetHoldingJustBaseWqdIsUnpacked) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
        bool unpacked;
    } cases[] = {
        {"the package alone", {{"BASE.wqd", kPackage}}, true},
        {"with a second member", {{"BASE.wqd", kPackage}, {"other.txt", "x"}}, false},
        {"another case of the name", {{"base.wqd", kPackage}}, false},
        {"another name", {{"doc.wqd", kPackage}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeCabinet(kCab, c.members));
        const std::string before = ReadFile(kCab);
        EXPECT_EQ(UnpackBaseWqd(kCab), 0);
        EXPECT_EQ(ReadFile(kCab), c.unpacked ? kPackage : before);
        // Nothing is left beside it.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(qrx::ToLinuxPath("C:\\TEMP"))) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"doc.wqd"});
    }
}

TEST_F(Cabinet, DamagedOrMissingInputIsAResultAndTheFileStays) {
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(kCab, {{"BASE.wqd", kPackage + std::string(3000, 'p')}}));
    const std::string whole = ReadFile(kCab);
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        int listed;
    } cases[] = {
        {"not a cabinet", "plain text, not a cabinet", -2},
        {"cut in its header", whole.substr(0, 20), -2},
        // Listing reads no member data: only the extraction finds the cut.
        {"cut in the member's data", whole.substr(0, whole.size() - 1000), 0},
        {"missing", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrx::DeleteFileAt(kCab);
        if (!c.bytes.empty()) WriteFile(kCab, c.bytes);
        std::string names = "kept";
        EXPECT_EQ(ExtractCabinet(kCab, nullptr, names), c.listed);
        EXPECT_EQ(names, c.listed == 0 ? "BASE.wqd" : "kept");
        const int unpacked = UnpackBaseWqd(kCab);
        EXPECT_NE(unpacked, 0);
        EXPECT_EQ(ReadFile(kCab), c.bytes);
    }
}

TEST_F(Cabinet, MembersKeepTheirTimeAndReadOnlyMark) {
    const char* cab = "C:\\TEMP\\set.cab";
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(cab, {{"a.txt", "first"}, {"b.txt", "second"}}));
    // 2001-02-03 04:05:06; a read-only member with a bit outside 0x27, and
    // a hidden archived one.
    const uint16_t date = (21 << 9) | (2 << 5) | 3, time = (4 << 11) | (5 << 5) | 3;
    PatchMember(cab, 0, date, time, 0x01 | 0x40);
    PatchMember(cab, 1, date, time, 0x02 | 0x20);

    std::string names;
    ASSERT_EQ(ExtractCabinet(cab, "C:\\OUT\\", names), 0);
    EXPECT_EQ(names, "a.txt/b.txt");
    EXPECT_EQ(ReadFile("C:\\OUT\\a.txt"), "first");
    EXPECT_EQ(ReadFile("C:\\OUT\\b.txt"), "second");
    EXPECT_TRUE(qrx::IsFileReadOnly("C:\\OUT\\a.txt"));
    EXPECT_FALSE(qrx::IsFileReadOnly("C:\\OUT\\b.txt"));
    for (const char* f : {"C:\\OUT\\a.txt", "C:\\OUT\\b.txt"}) {
        qrx::FileTimes t;
        ASSERT_TRUE(qrx::GetFileTimesAt(f, t));
        const std::time_t secs = std::time_t(t.write / 10000000 - 11644473600LL);
        std::tm local{};
        localtime_r(&secs, &local);
        EXPECT_EQ(std::vector<int>({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                    local.tm_sec}),
                  std::vector<int>({2001, 2, 3, 4, 5, 6}))
            << f;
    }

    // Extracting again over a read-only member fails instead of keeping the old file.
    EXPECT_EQ(ExtractCabinet(cab, "C:\\OUT\\", names), -3);
    // Listing only writes nothing.
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\OUT\\a.txt", false));
    fs::remove_all(qrx::ToLinuxPath("C:\\OUT"));
    qrx::testing::MakeFolders("C:\\OUT");
    ASSERT_EQ(ExtractCabinet(cab, nullptr, names), 0);
    EXPECT_EQ(names, "a.txt/b.txt");
    EXPECT_TRUE(fs::is_empty(qrx::ToLinuxPath("C:\\OUT")));
}

TEST_F(Cabinet, OneMemberByNameWithoutCase) {
    const char* cab = "C:\\TEMP\\set.cab";
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(cab, {{"a.txt", "first"}, {"b.txt", "second"}}));
    EXPECT_EQ(ExtractCabinetFile(cab, "C:\\OUT\\", "B.TXT"), 0);
    EXPECT_EQ(ReadFile("C:\\OUT\\b.txt"), "second");
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\a.txt"));
    EXPECT_EQ(ExtractCabinetFile(cab, "C:\\OUT\\", "c.txt"), -1);
    EXPECT_EQ(ExtractCabinetFile("C:\\TEMP\\none.cab", "C:\\OUT\\", "a.txt"), -1);
}

TEST_F(Cabinet, JapaneseNamesWithABackslashTrailByteAreExtracted) {
    const char* cab = "C:\\TEMP\\set.cab";
    // The second byte of this character is the backslash byte.
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(cab, {{"表.txt", "table"}}));
    const std::string name = qrx::SJ("表.txt");
    ASSERT_EQ(name[1], '\\');
    std::string names;
    ASSERT_EQ(ExtractCabinet(cab, "C:\\OUT\\", names), 0);
    EXPECT_EQ(names, name);
    EXPECT_EQ(ReadFile("C:\\OUT\\" + name), "table");
    EXPECT_EQ(ExtractCabinetFile(cab, "C:\\OUT\\", name.c_str()), 0);
}

// Names that are no text of the code page are not extracted: a lead byte
// before "/", an unassigned pair whose second byte is the backslash byte.
TEST_F(Cabinet, MemberNamesThatAreNoTextOfTheCodePageAreNotExtracted) {
    const char* cab = "C:\\TEMP\\set.cab";
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(cab, {{"abc.txt", "lead"}, {"yy.txt", "inside"}, {"cde.txt", "pair"}}));
    RenameMember(cab, 0, "\x81/c.txt");
    RenameMember(cab, 2, "c\x85\x5C.txt");
    qrx::testing::MakeFolders("C:\\OUT\\in");
    std::string names;
    ASSERT_EQ(ExtractCabinet(cab, "C:\\OUT\\in\\", names), 0);
    EXPECT_EQ(names, "yy.txt");
    std::vector<std::string> there;
    for (const auto& e : fs::recursive_directory_iterator(qrx::ToLinuxPath("C:\\OUT\\in")))
        there.push_back(e.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{"yy.txt"});
}

TEST_F(Cabinet, MemberNamesNeverLeaveTheFolder) {
    const char* cab = "C:\\TEMP\\set.cab";
    ASSERT_NO_FATAL_FAILURE(MakeCabinet(cab, {{"xx.txt", "outside"}, {"yy.txt", "inside"}, {"zz.txt", "rooted"}}));
    RenameMember(cab, 0, "..\\x.t");
    RenameMember(cab, 2, "/tmp/z");
    qrx::testing::MakeFolders("C:\\OUT\\in");
    std::string names;
    ASSERT_EQ(ExtractCabinet(cab, "C:\\OUT\\in\\", names), 0);
    EXPECT_EQ(names, "yy.txt");
    EXPECT_EQ(ReadFile("C:\\OUT\\in\\yy.txt"), "inside");
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\x.t"));
    EXPECT_FALSE(qrx::FileExists("Z:\\tmp\\z"));
    EXPECT_FALSE(fs::exists("/tmp/z"));
    // Listed, they are named as they stand.
    ASSERT_EQ(ExtractCabinet(cab, nullptr, names), 0);
    EXPECT_EQ(names, "..\\x.t/yy.txt//tmp/z");
}

}  // namespace
