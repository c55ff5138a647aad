// Everyday archive operations: store, find, replace, remove, list, extract,
// kinds and names, checked against archive bytes built from the layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/archive/archive.h"
#include "engine/document/tests/archive/archive_fixture.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

using namespace archive_test;

namespace {

using StoreTest = ArchiveTest;

TEST_F(StoreTest, NewArchiveHasTheLayoutBytes) {
    ASSERT_EQ(Store("A", "abc"), 0);
    // Spelled out field by field instead of through ArchiveBytes, which gives that helper an
    // independent check. The explicit length 3 keeps the NUL of the name in the string.
    EXPECT_EQ(ReadFile(kArcFile), Le16(2926) + Le16(1) + Le16(0) + Le16(1) + Le16(3) +
                                      std::string("\x02"
                                                  "A\0",
                                                  3) +
                                      Le32(3) + "abc");
    // A new member goes in front of the older ones, in all three parts of the file.
    ASSERT_EQ(Store("BB", ""), 0);  // an empty body
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({{"BB", ""}, {"A", "abc"}}));
}

TEST_F(StoreTest, RewriteKeepsVersionAndReservedWordAsRead) {
    // Version 0 is accepted as well, and the rewrite must not raise it to 1 or clear the reserved
    // word.
    WriteFile(kArcFile, ArchiveBytes({{"A", "a"}}, 0, 0x1234));
    ASSERT_EQ(Store("B", "b"), 0);
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({{"B", "b"}, {"A", "a"}}, 0, 0x1234));
}

TEST_F(StoreTest, StoreReplaceRemoveOrder) {
    struct Step {
        const char* op;  // "+" store, "-" remove, "r" rename (old name in `old`)
        const char* name;
        const char* body;
        const char* old;
        int result;
        // The member names expected after the step; each step works on the archive the previous
        // one left.
        std::vector<std::string> names;
    };
    const Step steps[] = {
        {"+", "A", "1", nullptr, 0, {"A"}},
        {"+", "B", "22", nullptr, 0, {"B", "A"}},
        {"+", "C", "333", nullptr, 0, {"C", "B", "A"}},
        {"-", "Q", nullptr, nullptr, -1, {"C", "B", "A"}},  // not there
        {"+", "B", "xx", nullptr, 0, {"B", "C", "A"}},      // replaced: moves first
        {"r", "D", "d", "C", 0, {"D", "B", "A"}},           // replaced under a new name
        {"r", "E", "e", "Q", 0, {"E", "D", "B", "A"}},      // old name missing: added
        {"-", "B", nullptr, nullptr, 0, {"E", "D", "A"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.op) + s.name);
        // The old name is passed only for "r". With it the new member takes the front and the old
        // one goes: B, C, A with C renamed to D becomes D, B, A.
        int rc = *s.op == '-' ? Remove(s.name) : Store(s.name, s.body, *s.op == 'r' ? s.old : nullptr);
        EXPECT_EQ(rc, s.result);
        EXPECT_EQ(Names(), s.names);
    }
    EXPECT_EQ(Body("B"), "#-1");
    EXPECT_EQ(Body("D"), "d");
    EXPECT_EQ(Body("A"), "1");
    for (const char* n : {"E", "D", "A"}) EXPECT_EQ(Remove(n), 0);
    EXPECT_FALSE(qrx::FileExists(kArcFile));  // the last removal deletes the archive
    EXPECT_EQ(Remove("A"), -1);
}

// The work-file list cannot grow (the disk or the quota is full, or the
// file-size limit is reached), so the archive's new copy cannot be made: a
// store and a removal fail as a write that found the disk full, at every
// try, with the archive as it was.
TEST_F(StoreTest, AWorkFileListThatCannotGrowIsAFullDisk) {
    const std::string archive = ArchiveBytes({{"A", "1"}, {"B", "22"}});
    for (int error : {ENOSPC, EDQUOT, EFBIG}) {
        // The second try shows that the first failure left nothing behind that changes the answer.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(std::to_string(error) + " / try " + std::to_string(attempt));
            WriteFile(kArcFile, archive);
            qrx::SetWorkFileListFullForTest(error);
            // Both calls run while the list is full, and the fault is lifted before the checks
            // read any file.
            const int stored = Store("C", "333"), removed = Remove("A");
            qrx::SetWorkFileListFullForTest(0);
            EXPECT_EQ(stored, -FIO_WRITE_FAILED);
            EXPECT_EQ(removed, -FIO_WRITE_FAILED);
            EXPECT_EQ(ReadFile(kArcFile), archive);
        }
    }
}

TEST_F(StoreTest, FindAnswers) {
    WriteFile(kArcFile, ArchiveBytes({{"A", "12345"}, {"B", ""}, {"C", "xyz"}}));
    // Bodies start at 10 + name table (3 * 3) + size table (3 * 4) = 31.
    struct Case {
        // A result above 0 is the offset of the body in the file, 0 means the archive has no such
        // member, and -1 that there is no archive. B is empty, so B and C both start at 31 + 5 =
        // 36.
        const char* archive;
        const char* member;
        int result, size;
    } cases[] = {
        {kArc, "A", 31, 5}, {kArc, "B", 36, 0}, {kArc, "C", 36, 3},
        {kArc, "D", 0, 0},  {"", "A", -1, 0},   {"C:\\LIB\\NONE", "A", -1, 0},
    };
    for (const Case& c : cases) {
        int size = 99;
        EXPECT_EQ(ArchiveFindMember(c.archive, c.member, &size), c.result) << c.archive << " " << c.member;
        EXPECT_EQ(size, c.size) << c.member;
    }
    EXPECT_TRUE(ArchiveHasMember(kArc, "B"));
    EXPECT_FALSE(ArchiveHasMember(kArc, "b"));  // names compare byte-wise
    EXPECT_TRUE(ArchiveHasMember("", "anything"));
    EXPECT_FALSE(ArchiveHasMember("C:\\LIB\\NONE", "A"));
    EXPECT_EQ(Body("B"), "");
    EXPECT_EQ(Body("C"), "xyz");
    EXPECT_EQ(Body("D"), "#-1");

    // A version above 1 is refused even though the rest of the file is well formed.
    WriteFile(kArcFile, ArchiveBytes({{"A", "1"}}, 2));
    int size = 9;
    EXPECT_EQ(ArchiveFindMember(kArc, "A", &size), -4);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Store("B", "b"), -4);
    EXPECT_FALSE(ArchiveHasMember(kArc, "A"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(StoreTest, NameLimits) {
    // The length byte counts the NUL, so 126 characters give 127, the largest value of a signed
    // byte; 127 characters would give 128.
    const std::string n126(126, 'n'), n127(127, 'n');
    ASSERT_EQ(Store(n126, "long"), 0);
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(kArcFile)[10]), 127);
    EXPECT_EQ(Body(n126), "long");
    // A longer name would not read back: refused, archive unchanged.
    std::string before = ReadFile(kArcFile);
    EXPECT_EQ(Store(n127, "x"), -1);
    // The reserved name belongs to the split list and cannot be stored as an ordinary member.
    EXPECT_EQ(Store(kReserved, "x"), -1);
    EXPECT_EQ(ReadFile(kArcFile), before);
}

TEST_F(StoreTest, UnreadableSourceKeepsTheMember) {
    ASSERT_EQ(Store("A", "keep"), 0);
    // The old member may go only once the new body can be read, so a failed replacement keeps it,
    // and a failed addition adds nothing.
    EXPECT_EQ(ArchiveStoreMember(kArc, "A", "C:\\SRC\\missing.bin", nullptr), -1);
    EXPECT_EQ(ArchiveStoreMember(kArc, "N", "C:\\SRC\\missing.bin", nullptr), -1);
    EXPECT_EQ(Body("A"), "keep");
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
}

TEST_F(StoreTest, KindsPickTheExtension) {
    struct Case {
        // Kinds selected in turn, before the given number of restores. Selecting 1 and then 2
        // remembers 1, so the first restore gives KFY and a second one changes nothing.
        std::vector<int> selects;
        int restores;
        const char* ext;
    } cases[] = {
        {{}, 0, "KFX"},     {{1}, 0, "KFY"}, {{2}, 0, "KFZ"},
        {{7}, 0, "KFX"},    {{1}, 1, "KFX"}, {{1, 2}, 1, "KFY"},  // only one kind is remembered
        {{1, 2}, 2, "KFY"}, {{}, 1, "KFX"},  {{2, 0}, 0, "KFX"},
    };
    for (const Case& c : cases) {
        // The kind is shared state that outlasts a case, so each case starts from a reset.
        ResetArchiveStateForTest(1);
        for (int k : c.selects) SelectArchiveKind(k);
        for (int i = 0; i < c.restores; ++i) RestoreArchiveKind();
        EXPECT_STREQ(ArchiveExtension(), c.ext);
        EXPECT_EQ(ArchiveFilePath(kArc), std::string(kArc) + "." + c.ext);
    }
    // Each kind is a file of its own.
    ResetArchiveStateForTest(1);
    ASSERT_EQ(Store("A", "entry"), 0);
    SelectArchiveKind(ARCHIVE_KIND_FORM);
    // The same archive and member name as before, yet the first body survives because this one
    // goes to NOTE.KFY.
    ASSERT_EQ(Store("A", "form"), 0);
    EXPECT_EQ(Body("A"), "form");
    RestoreArchiveKind();
    EXPECT_EQ(Body("A"), "entry");
    EXPECT_TRUE(qrx::FileExists("C:\\LIB\\NOTE.KFY"));
}

TEST_F(StoreTest, NameWithoutColonLiesInTheSiteFolder) {
    SetRootAndSite("C:\\ROOT", "SITE1");
    EXPECT_TRUE(qrx::SamePath(ArchiveFilePath("NOTE"), "C:\\ROOT\\SITE1\\NOTE.KFX")) << ArchiveFilePath("NOTE");
    qrx::testing::MakeFolders("C:\\ROOT\\SITE1");
    WriteFile("C:\\SRC\\b", "site");
    ASSERT_EQ(ArchiveStoreMember("NOTE", "M", "C:\\SRC\\b", nullptr), 0);
    EXPECT_EQ(ReadFile("C:\\ROOT\\SITE1\\NOTE.KFX"), ArchiveBytes({{"M", "site"}}));
    // The working copy used for the store must not remain beside the archive.
    EXPECT_TRUE(qrx::FindFiles("C:\\ROOT\\SITE1\\*.~wr").empty());
}

TEST_F(StoreTest, ArchiveOpenGivesTheFile) {
    ASSERT_EQ(Store("A", "abc"), 0);
    int size = 0;
    int at = ArchiveFindMember(kArc, "A", &size);
    int h = ArchiveOpen(kArc);
    ASSERT_GE(h, 0);
    char buf[3];
    // The offset from the find counts from the start of the file that ArchiveOpen gives, so it can
    // be used for the seek as it is.
    FioSeek(h, at, SEEK_SET);
    ASSERT_EQ(FioRead(h, buf, 3), 3);
    FioClose(h);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_LT(ArchiveOpen("C:\\LIB\\NONE"), 0);
}

TEST_F(StoreTest, ExtractReplacesTargetOnlyWhenWhole) {
    ASSERT_EQ(Store("A", std::string(70000, 'z')), 0);  // more than one copy block
    WriteFile("C:\\SRC\\out.bin", "old");
    // The body takes more than one block, so the second write fails with part of it already
    // copied. The old target must still be whole.
    FioFailWriteAfterForTest(2);
    EXPECT_EQ(ArchiveExtractMember(kArc, "C:\\SRC\\out.bin", "A"), -FIO_WRITE_FAILED);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(ReadFile("C:\\SRC\\out.bin"), "old");
    EXPECT_EQ(Body("A"), std::string(70000, 'z'));
    // -2 stands for a target that cannot be created, here because its folder is missing.
    EXPECT_EQ(ArchiveExtractMember(kArc, "C:\\NOFOLDER\\x\\out.bin", "A"), -2);
}

TEST_F(StoreTest, CopyFileRangeToTheEnd) {
    WriteFile("C:\\SRC\\in", "0123456789");
    int in = FioOpenRead("C:\\SRC\\in");
    int out = FioCreate("C:\\SRC\\copy");
    // The copy starts at offset 4, and a length of 0 means up to the end: 6 of the 10 bytes.
    EXPECT_EQ(CopyFileRange(in, out, 4, 0), 0);
    FioClose(in);
    FioClose(out);
    EXPECT_EQ(ReadFile("C:\\SRC\\copy"), "456789");
}

TEST_F(StoreTest, UniqueNamesAvoidExistingFiles) {
    std::string first, again;
    ResetArchiveStateForTest(42);
    ASSERT_EQ(MakeUniqueTempName(kDir, "NOTE_", "kfn", first), 0);
    // Five characters of "NOTE_", then four chosen ones and ".kfn".
    EXPECT_EQ(first.size(), std::string(kDir).size() + 5 + 8);
    // The call only picks a name and creates no file, so the name has to be taken by hand.
    WriteFile(first, "taken");
    ResetArchiveStateForTest(42);  // the same number comes up first
    ASSERT_EQ(MakeUniqueTempName(kDir, "NOTE_", "kfn", again), 0);
    // With the same start the first candidate is the taken name, so the call must go on to another
    // one.
    EXPECT_NE(again, first);
    EXPECT_FALSE(qrx::FileExists(again));
}

}  // namespace
