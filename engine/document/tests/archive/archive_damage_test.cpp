// Damaged archives: every operation fails cleanly, touches nothing, and
// never reads past what the file holds.
#include <gtest/gtest.h>

#include "engine/common/env/fio.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_maint.h"
#include "engine/document/tests/archive/archive_fixture.h"

using namespace archive_test;

namespace {

using DamageTest = ArchiveTest;

// Overwrites bytes in place, so the length and all later offsets stay the same as long as the
// patch ends inside the input.
std::string Patch(std::string bytes, size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
}

TEST_F(DamageTest, EveryOperationFailsCleanly) {
    // Names at 10 ("\2A\0\2B\0"), sizes at 16, bodies at 24.
    const std::string valid = ArchiveBytes({{"A", "aaa"}, {"B", "bb"}});
    // The list becomes the body of the reserved member, and A gets a two-byte stub, so the fault
    // lies in the split list while the tables around it stay sound.
    auto withList = [](const std::string& list) {
        return ArchiveBytes({{kReserved, list}, {"A", std::string(2, '\0')}});
    };
    // One list row up to its key: body size 3, key length 2 counting the NUL, then the key. The
    // cases append the file name with its own length.
    const std::string entry = Le32(3) + Le16(2) + "A" + '\0';
    struct Case {
        const char* what;
        std::string bytes;
        bool headerFault = false;  // the header check fails without a short read
    } cases[] = {
        {"empty file", ""},
        {"header cut", valid.substr(0, 5)},
        {"wrong magic", Patch(valid, 0, Le16(2927)), true},
        {"newer version", Patch(valid, 2, Le16(2)), true},
        {"negative count", Patch(valid, 6, Le16(-1))},
        {"negative name table length", Patch(valid, 8, Le16(-32768))},
        {"name table beyond the file", Patch(valid, 8, Le16(0x7000))},
        {"size table beyond the file", Patch(valid, 6, Le16(1000))},
        {"more names than the table holds", Patch(valid, 6, Le16(3))},
        {"name length zero", Patch(valid, 10, std::string(1, '\0'))},
        {"name length negative", Patch(valid, 10, "\x80")},
        {"name past the table", Patch(valid, 13, "\x20")},
        {"body beyond the file", valid.substr(0, valid.size() - 1)},
        {"sizes that wrap", Patch(valid, 16, Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF))},
        {"split list count negative", withList(Le16(-1))},
        {"split list count over the body", withList(Le16(100) + entry + Le16(6) + "x.kfn" + '\0')},
        {"split key past the body", withList(Le16(1) + Le32(3) + Le16(500) + "A")},
        {"split body size negative",
         withList(Le16(1) + Le32(0xFFFFFFF0) + Le16(2) + "A" + '\0' + Le16(6) + "x.kfn" + '\0')},
        {"split file outside the folder", withList(Le16(1) + entry + Le16(9) + "..\\x.kfn" + '\0')},
        {"split file in a sub-folder", withList(Le16(1) + entry + Le16(10) + "SUB/x.kfn" + '\0')},
        {"split file name empty", withList(Le16(1) + entry + Le16(1) + '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kArcFile, c.bytes);
        // A well-formed split file for A gives the import something to take in and the repair
        // something to delete, so the final comparison would show either.
        WriteFile(std::string(kDir) + "NOTE_0001.kfn", SplitFileBytes("A", "abc"));
        const auto before = Snapshot();

        // Starts nonzero so that the 0 below proves the failed find wrote the size.
        int size = 77;
        EXPECT_EQ(ArchiveFindMember(kArc, "A", &size), -4);
        EXPECT_EQ(size, 0);
        // Checked right after the find so that it speaks for that call. Damage past the header
        // check counts as a short read even where the bytes are present, as with a bad split list.
        EXPECT_EQ((FioError & FIO_SHORT_READ) != 0, !c.headerFault);
        EXPECT_FALSE(ArchiveHasMember(kArc, "A"));
        EXPECT_TRUE(Names().empty());
        EXPECT_EQ(Body("A"), "#-1");
        int inArchive = -1, inSplit = -1;
        ArchiveRecordInfo(kArc, "", &inArchive, &inSplit);
        EXPECT_EQ(inArchive, 0);
        EXPECT_EQ(inSplit, 0);

        // Member operations report -4 for an unreadable archive, while the rewrite and the
        // split-file check report -1.
        EXPECT_EQ(Store("A", "new"), -4);
        EXPECT_EQ(Remove("A"), -4);
        EXPECT_EQ(ArchiveRewrite(kArc, {0}), -1);
        EXPECT_EQ(ArchiveExportRecord(kArc, "A"), -4);
        EXPECT_EQ(ArchiveImportRecord(kArc, "A"), -4);
        EXPECT_EQ(ArchiveCheckSplitFiles(kArc, true), -1);
        // Also catches a new file left behind in the library folder. The helpers' own files lie in
        // C:\SRC and do not show here.
        EXPECT_EQ(Snapshot(), before);
    }
}

}  // namespace
