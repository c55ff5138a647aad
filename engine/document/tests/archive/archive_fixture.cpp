/*
 * Builds archive, split list and split file bytes by hand, and wraps the archive calls so that
 * tests can compare results with those bytes. Bodies travel through files in C:\SRC: a store
 * writes one there and hands over its path, an extraction reads one back. The library folder
 * therefore holds only what the archive code or the test itself put there, which is what the
 * snapshots rely on. Set-up puts the shared archive, environment and write-failure state back to a
 * known start.
 */
#include "engine/document/tests/archive/archive_fixture.h"

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/archive/archive.h"
#include "platform/files.h"

namespace archive_test {

// Negative values come out in two's complement: -1 gives FF FF. 2926 is 0x0B6E and gives 6E 0B.
std::string Le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

std::string Le32(uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; }

std::string ArchiveBytes(const Members& members, int version, int reserved) {
    std::string names, sizes, bodies;
    for (const auto& [name, body] : members) {
        // The length byte counts the closing NUL, so "A" is stored as 02 41 00.
        names += char(name.size() + 1);
        names += name;
        names += '\0';
        sizes += Le32(uint32_t(body.size()));
        bodies += body;
    }
    // The member count comes before the name table length. Members A "aaa" and B "bb" take 10 + 6
    // + 8 + 5 = 29 bytes.
    return Le16(2926) + Le16(version) + Le16(reserved) + Le16(int(members.size())) + Le16(int(names.size())) + names +
           sizes + bodies;
}

std::string SplitListBytes(const std::vector<SplitRow>& rows) {
    std::string out = Le16(int(rows.size()));
    for (const SplitRow& r : rows) {
        out += Le32(uint32_t(r.size));
        out += Le16(int(r.key.size() + 1)) + r.key + '\0';
        out += Le16(int(r.value.size() + 1)) + r.value + '\0';
    }
    return out;
}

std::string SplitFileBytes(const std::string& member, const std::string& body) {
    std::string head(128, '\0');
    head.replace(0, 4, "KFN0");
    // The name has no length field; the zero fill ends it, which holds for names up to 111 bytes
    // (16 + 111 + 1 = 128).
    head.replace(16, member.size(), member);
    return head + body + std::string(2, '\0');
}

void ArchiveTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
    ResetSysEnvForTest();
    ResetArchiveStateForTest(7);
    FioFailWriteAfterForTest(0);
    qrx::testing::MakeFolders(kDir);
    qrx::testing::MakeFolders("C:\\SRC");
}

void ArchiveTest::TearDown() {
    // A test that stops at a failed assertion may leave a write failure armed, so it is cleared
    // here too.
    FioFailWriteAfterForTest(0);
    QrxTest::TearDown();
}

int ArchiveTest::Store(const std::string& member, const std::string& body, const char* oldMember) {
    WriteFile("C:\\SRC\\body.bin", body);
    return ArchiveStoreMember(kArc, member.c_str(), "C:\\SRC\\body.bin", oldMember);
}

int ArchiveTest::Remove(const std::string& member) {
    // A null source path is what makes the store call a removal.
    return ArchiveStoreMember(kArc, member.c_str(), nullptr, nullptr);
}

std::string ArchiveTest::Body(const std::string& member) {
    int rc = ArchiveExtractMember(kArc, "C:\\SRC\\out.bin", member.c_str());
    if (rc != 0) return "#" + std::to_string(rc);
    return ReadFile("C:\\SRC\\out.bin");
}

std::vector<std::string> ArchiveTest::Names() {
    Tstrs list;
    ArchiveListMembers(kArc, list);
    return {list.begin(), list.end()};
}

std::map<std::string, std::string> ArchiveTest::Snapshot() {
    std::map<std::string, std::string> out;
    for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(kDir) + "*.*"))
        if (!fe.isDirectory) out[fe.name] = ReadFile(std::string(kDir) + fe.name);
    return out;
}

std::vector<std::string> ArchiveTest::SplitFiles() {
    std::vector<std::string> out;
    for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(kDir) + "*.kfn")) out.push_back(fe.name);
    return out;
}

}  // namespace archive_test
