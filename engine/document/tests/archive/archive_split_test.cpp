// Bodies in split member files: export and import of a record, replacing
// and removing a split member, removal by position, the split-file check,
// and a write or read failure at every step of each rewrite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_maint.h"
#include "engine/document/tests/archive/archive_fixture.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/read_faults.h"

using namespace archive_test;

namespace {

// Each literal is split after \x01 because a following a, b or c would be read as another hex
// digit. The common start "R\x01" is the record the tests export and import.
const std::string kA = "R\x01"
                       "a",
                  kB = "R\x01"
                       "b",
                  kC = "R\x01"
                       "c";
// What the archive keeps as the body of a member whose real body lies in a split file.
const std::string kStub(2, '\0');

class SplitTest : public ArchiveTest {
protected:
    // Member name -> split file name, from the split files' headers.
    std::map<std::string, std::string> SplitFileOf() {
        std::map<std::string, std::string> out;
        for (const std::string& f : SplitFiles()) {
            std::string bytes = ReadFile(std::string(kDir) + f);
            // The name starts at byte 16 and runs to the first NUL, so each .kfn file in the
            // folder must have its whole header.
            out[std::string(bytes.c_str() + 16)] = f;
        }
        return out;
    }
    void ClearFolder() {
        // Snapshot returns a copy, so deleting files does not disturb the loop.
        for (const auto& [name, bytes] : Snapshot()) qrx::DeleteFileAt(std::string(kDir) + name);
    }
    // The folder with each split file's chosen name replaced by its member's
    // name, there and where the archive lists it: the names are drawn anew
    // on every run.
    std::map<std::string, std::string> Settled() {
        // Both are taken before anything is replaced, since the member names come from the files
        // on disk and the replacing is done on the copies.
        std::map<std::string, std::string> files = Snapshot(), out;
        std::map<std::string, std::string> names = SplitFileOf();
        for (auto& [name, bytes] : files) {
            // Each pass removes one occurrence, and the loop ends because "<member>" does not
            // contain the file name. Length fields in the list keep their old values, which is
            // harmless as both sides of a comparison are treated alike.
            for (const auto& [member, file] : names)
                for (size_t at; (at = bytes.find(file)) != std::string::npos;)
                    bytes.replace(at, file.size(), "<" + member + ">");
            // The archive itself matches no split file name and keeps its own name as the key.
            std::string key = name;
            for (const auto& [member, file] : names)
                if (file == name) key = "<" + member + ">";
            out[key] = bytes;
        }
        return out;
    }
    // Every rewrite of the archive and its split files: how its folder is
    // set up, the rewrite (0 done), and what it did.
    struct Case {
        const char* what;
        // Builds the starting folder from empty; callers clear the folder first and run it again
        // before each try.
        std::function<void()> setUp;
        std::function<int()> op;
        // Looks at the folder after a rewrite that returned 0.
        std::function<void()> checkDone;
    };
    std::vector<Case> RewriteCases() {
        // New members go first, so the archive then holds S, b, a. An ASSERT in here leaves only
        // this lambda, not the test that called it.
        auto threeMembers = [=, this] {
            ASSERT_EQ(Store(kA, std::string(33000, 'a')), 0);
            ASSERT_EQ(Store(kB, "beta"), 0);
            ASSERT_EQ(Store("S", "solo"), 0);
        };
        // Leaves the reserved member, S, and stubs for b and a at positions 0 to 3, with two split
        // files beside the archive.
        auto exported = [=, this] {
            threeMembers();
            ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
        };
        return {
            {"store new", threeMembers, [=, this] { return Store("N", std::string(33000, 'n')); },
             [=, this] { EXPECT_EQ(Body("N"), std::string(33000, 'n')); }},
            {"replace", threeMembers, [=, this] { return Store(kB, "new beta"); },
             [=, this] { EXPECT_EQ(Body(kB), "new beta"); }},
            {"remove", threeMembers, [=, this] { return Remove(kA); }, [=, this] { EXPECT_EQ(Body(kA), "#-1"); }},
            {"replace split member", exported, [=, this] { return Store(kA, std::string(33001, 'A')); },
             [=, this] { EXPECT_EQ(Body(kA), std::string(33001, 'A')); }},
            {"remove split member", exported, [=, this] { return Remove(kA); },
             [=, this] { EXPECT_EQ(SplitFiles().size(), 1u); }},
            {"export", threeMembers, [=, this] { return ArchiveExportRecord(kArc, "R\x01"); },
             [=, this] { EXPECT_EQ(SplitFiles().size(), 2u); }},
            {"import", exported, [=, this] { return ArchiveImportRecord(kArc, "R\x01"); },
             [=, this] { EXPECT_TRUE(SplitFiles().empty()); }},
            {"rewrite", exported,
             [=, this] {
                 // Positions 1 and 3 are S and the stub of a, so the reserved member and b remain.
                 return ArchiveRewrite(kArc, {1, 3});
             },
             [=, this] {
                 EXPECT_EQ(Names(), (std::vector<std::string>{kReserved, kB}));
             }},
            {"repair",
             [=, this] {
                 exported();
                 // The list still names this file, which gives the check exactly one fault. The
                 // operation below turns that count of 1 into 0 for done and anything else into a
                 // failure.
                 qrx::DeleteFileAt(std::string(kDir) + SplitFileOf()[kB]);
             },
             [=, this] { return ArchiveCheckSplitFiles(kArc, true) == 1 ? 0 : -1; },
             [=, this] {
                 // Repair drops the stub whose body is lost and keeps the other members in order.
                 EXPECT_EQ(Names(), (std::vector<std::string>{kReserved, "S", kA}));
             }},
        };
    }
};

TEST_F(SplitTest, ExportWritesSplitFilesAndStubs) {
    ASSERT_EQ(Store(kA, "alpha"), 0);
    ASSERT_EQ(Store(kB, "beta"), 0);
    ASSERT_EQ(Store("S", "solo"), 0);
    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);

    auto files = SplitFileOf();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& f : SplitFiles()) {
        // The chosen part of the name is four characters long, between "NOTE_" and ".kfn".
        EXPECT_EQ(f.size(), std::string("NOTE_0000.kfn").size()) << f;
        EXPECT_EQ(f.substr(0, 5), "NOTE_");
    }
    EXPECT_EQ(ReadFile(std::string(kDir) + files[kA]), SplitFileBytes(kA, "alpha"));
    EXPECT_EQ(ReadFile(std::string(kDir) + files[kB]), SplitFileBytes(kB, "beta"));
    // Members in order S, b, a; the list takes them as walked.
    std::string list = SplitListBytes({{4, kB, files[kB]}, {5, kA, files[kA]}});
    // The reserved member is put in front, S keeps its body, and both exported members keep their
    // places with a stub for a body.
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({{kReserved, list}, {"S", "solo"}, {kB, kStub}, {kA, kStub}}));

    int size = 0;
    // For a split member the result is a marker instead of an offset, and the size is the real one
    // from the list (5), not the 2 bytes of the stub.
    EXPECT_EQ(ArchiveFindMember(kArc, kA.c_str(), &size), ARCHIVE_IN_SPLIT_FILE);
    EXPECT_EQ(size, 5);
    // The path belongs to the find just made, and the open below uses it too, so no other find may
    // come between them.
    EXPECT_EQ(std::string(ArchiveSplitFilePath()), std::string(kDir) + files[kA]);
    int h = ArchiveOpen(kArchiveSplitFile);
    ASSERT_GE(h, 0);
    FioClose(h);
    EXPECT_EQ(Body(kA), "alpha");
    EXPECT_EQ(Body("S"), "solo");
    // 1 means there was nothing to move: the record is already split, or has no members. A missing
    // archive gives -1.
    EXPECT_EQ(ArchiveExportRecord(kArc, "R\x01"), 1);
    EXPECT_EQ(ArchiveExportRecord(kArc, "Q\x01"), 1);
    EXPECT_EQ(ArchiveExportRecord("C:\\LIB\\NONE", "R\x01"), -1);
}

TEST_F(SplitTest, ExportWithAStubThenImport) {
    ASSERT_EQ(Store(kA, "alpha"), 0);
    ASSERT_EQ(Store(kB, "beta"), 0);
    ASSERT_EQ(Store(kC, std::string(40000, 'c')), 0);  // more than one copy block
    ASSERT_EQ(Store("S", ""), 0);
    // Kept to prove that export followed by import gives back the same archive byte for byte.
    const std::string plain = ReadFile(kArcFile);
    // The full name of a selects that member alone, leaving b and c in the archive for the second
    // export.
    ASSERT_EQ(ArchiveExportRecord(kArc, kA.c_str()), 0);

    int inArchive = -1, inSplit = -1;
    ArchiveRecordInfo(kArc, "R\x01", &inArchive, &inSplit);
    EXPECT_EQ(inArchive, 2);
    EXPECT_EQ(inSplit, 1);

    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
    auto files = SplitFileOf();
    ASSERT_EQ(files.size(), 3u);
    // New entries go to the end of the list.
    std::string list = SplitListBytes({{5, kA, files[kA]}, {40000, kC, files[kC]}, {4, kB, files[kB]}});
    EXPECT_EQ(Body(kReserved), list);
    ArchiveRecordInfo(kArc, "R\x01", &inArchive, &inSplit);
    EXPECT_EQ(inArchive, 0);
    EXPECT_EQ(inSplit, 3);

    ASSERT_EQ(ArchiveImportRecord(kArc, "R\x01"), 0);
    EXPECT_EQ(ReadFile(kArcFile), plain);  // bodies back, reserved member dropped
    EXPECT_TRUE(SplitFiles().empty());
    EXPECT_EQ(ArchiveImportRecord(kArc, "R\x01"), 1);
    EXPECT_EQ(ArchiveImportRecord("C:\\LIB\\NONE", "R\x01"), -1);
    ArchiveRecordInfo("C:\\LIB\\NONE", "R\x01", &inArchive, &inSplit);
    // The split count was 3 before this call, so a sum of 0 shows that both results are written
    // even when the archive is missing.
    EXPECT_EQ(inArchive + inSplit, 0);
}

TEST_F(SplitTest, NameTooLongForASplitFileStaysInTheArchive) {
    // The split file header has 128 bytes and the name starts at 16, leaving 112. A name of 111
    // bytes fits with its NUL; one of 112 does not.
    const std::string n111 = "R\x01" + std::string(109, 'm'), n112 = "R\x01" + std::string(110, 'm');
    ASSERT_EQ(Store(n111, "fits"), 0);
    ASSERT_EQ(Store(n112, "stays"), 0);
    // A member that cannot be split does not fail the export: the others move and it stays where
    // it was.
    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
    auto files = SplitFileOf();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(std::string(kDir) + files[n111]), SplitFileBytes(n111, "fits"));
    int inArchive = 0, inSplit = 0;
    ArchiveRecordInfo(kArc, "R\x01", &inArchive, &inSplit);
    EXPECT_EQ(inArchive, 1);
    EXPECT_EQ(inSplit, 1);
    EXPECT_EQ(Body(n112), "stays");
    // The name is refused without leaving a target file behind.
    EXPECT_FALSE(WriteSingleMemberFile("C:\\LIB\\x.kfn", -1, 0, 0, n112.c_str()));
    EXPECT_FALSE(qrx::FileExists("C:\\LIB\\x.kfn"));
}

TEST_F(SplitTest, ImportRefusesASplitFileThatDoesNotHoldTheBody) {
    ASSERT_EQ(Store(kA, "alpha"), 0);
    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
    const std::string file = std::string(kDir) + SplitFileOf()[kA];
    const std::string good = ReadFile(file);
    // In turn: no header at all, a body of 3 bytes where the list says 5, the right body under
    // another member's name, and a wrong mark at the start.
    for (const std::string& bad :
         {std::string(), SplitFileBytes(kA, "alp"), SplitFileBytes(kB, "alpha"), "KFNX" + good.substr(4)}) {
        WriteFile(file, bad);
        const auto before = Snapshot();
        EXPECT_EQ(ArchiveImportRecord(kArc, "R\x01"), -1);
        // A refused import keeps the stub, the list and the bad file as they are.
        EXPECT_EQ(Snapshot(), before);
    }
    WriteFile(file, good);
    // The file was just made good again, so the only thing wrong now is that it is missing.
    qrx::DeleteFileAt(file);
    EXPECT_EQ(ArchiveImportRecord(kArc, "R\x01"), -1);
}

TEST_F(SplitTest, ReplaceAndRemoveASplitMember) {
    ASSERT_EQ(Store(kA, "alpha"), 0);
    ASSERT_EQ(Store(kB, "beta"), 0);
    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
    const std::string oldFile = SplitFileOf()[kA];

    // A member that was split stays split: its new body goes to a split file of a new name and the
    // old file is deleted.
    ASSERT_EQ(Store(kA, "new alpha"), 0);
    auto files = SplitFileOf();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[kA], oldFile);
    EXPECT_FALSE(qrx::FileExists(std::string(kDir) + oldFile));
    // The replaced member moves to the front as in a plain archive, but behind the reserved
    // member. Its row moves to the front of the list as well.
    EXPECT_EQ(Names(), (std::vector<std::string>{kReserved, kA, kB}));
    EXPECT_EQ(Body(kReserved), SplitListBytes({{9, kA, files[kA]}, {4, kB, files[kB]}}));
    int size = 0;
    EXPECT_EQ(ArchiveFindMember(kArc, kA.c_str(), &size), ARCHIVE_IN_SPLIT_FILE);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(Body(kA), "new alpha");

    ASSERT_EQ(Remove(kB), 0);
    EXPECT_FALSE(qrx::FileExists(std::string(kDir) + files[kB]));
    EXPECT_EQ(Names(), (std::vector<std::string>{kReserved, kA}));
    ASSERT_EQ(Remove(kA), 0);
    // The reserved member does not keep an archive alive: once the last real member is removed,
    // the archive file goes too.
    EXPECT_FALSE(qrx::FileExists(kArcFile));
    EXPECT_TRUE(SplitFiles().empty());
}

TEST_F(SplitTest, RewriteRemovesByPosition) {
    // Stored in this order the members read A, B, C, D, so positions 0 and 2 are A and C.
    for (const char* n : {"D", "C", "B", "A"}) ASSERT_EQ(Store(n, std::string("body ") + n), 0);
    EXPECT_EQ(ArchiveRewrite(kArc, {2, 0, 2, 40}), 0);  // unordered, repeated, out of range
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({{"B", "body B"}, {"D", "body D"}}));
    EXPECT_EQ(ArchiveRewrite(kArc, {0, 1}), 0);
    // Unlike the removal of a last member by name, a rewrite that drops everything leaves an
    // archive of zero members, which is just the ten-byte header.
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({}));
    // A missing archive has nothing to remove and counts as done, while one of an unknown version
    // is a failure.
    EXPECT_EQ(ArchiveRewrite("C:\\LIB\\NONE", {0}), 0);
    WriteFile(kArcFile, ArchiveBytes({{"A", "a"}}, 2));
    EXPECT_EQ(ArchiveRewrite(kArc, {0}), -1);
}

TEST_F(SplitTest, RewriteOfAStubDeletesItsSplitFile) {
    ASSERT_EQ(Store(kA, "alpha"), 0);
    ASSERT_EQ(Store(kB, "beta"), 0);
    ASSERT_EQ(ArchiveExportRecord(kArc, "R\x01"), 0);
    auto files = SplitFileOf();
    // Members: reserved, b, a.
    ASSERT_EQ(ArchiveRewrite(kArc, {2}), 0);
    EXPECT_FALSE(qrx::FileExists(std::string(kDir) + files[kA]));
    EXPECT_EQ(Names(), (std::vector<std::string>{kReserved, kB}));
    EXPECT_EQ(Body(kReserved), SplitListBytes({{4, kB, files[kB]}}));
    // With the last stub gone the list and the reserved member go too.
    ASSERT_EQ(ArchiveRewrite(kArc, {1}), 0);
    EXPECT_EQ(ReadFile(kArcFile), ArchiveBytes({}));
    EXPECT_TRUE(SplitFiles().empty());
}

TEST_F(SplitTest, CheckSplitFiles) {
    const std::string list = SplitListBytes({{5, kA, "NOTE_0001.kfn"}});
    const std::string archive = ArchiveBytes({{kReserved, list}, {kA, kStub}, {"X", "x"}});
    const std::string good = SplitFileBytes(kA, "alpha");
    struct Case {
        const char* what;
        // Empty means that no archive file is written for the case.
        std::string archive;
        Members files;
        // Expected result of the check, the same with and without repair; -1 when the archive
        // cannot be read. A file that holds another member counts twice, once for the listed
        // member without its body and once for the file that belongs to nothing.
        int faults;
        // Sorted by name, so NOTE_00004.kfn comes before NOTE_0001.kfn.
        std::vector<std::string> filesAfterRepair;
        std::vector<std::string> namesAfterRepair;
    } cases[] = {
        {"agreeing", archive, {{"NOTE_0001.kfn", good}}, 0, {"NOTE_0001.kfn"}, {kReserved, kA, "X"}},
        {"unlisted file",
         archive,
         {{"NOTE_0001.kfn", good}, {"NOTE_0002.kfn", SplitFileBytes("R\x01z", "z")}},
         1,
         {"NOTE_0001.kfn"},
         {kReserved, kA, "X"}},
        {"not split files",
         archive,
         {{"NOTE_0001.kfn", good}, {"NOTE_0003.kfn", "junk"}, {"NOTE_00004.kfn", SplitFileBytes("R\x01y", "y")}},
         0,
         {"NOTE_00004.kfn", "NOTE_0001.kfn", "NOTE_0003.kfn"},
         {kReserved, kA, "X"}},
        {"file of another member", archive, {{"NOTE_0001.kfn", SplitFileBytes("R\x01q", "q")}}, 2, {}, {"X"}},
        {"listed file missing", archive, {}, 1, {}, {"X"}},
        {"archive missing", "", {{"NOTE_0001.kfn", good}, {"NOTE_0002.kfn", good}}, 2, {}, {}},
        // An archive that cannot be read says nothing about orphans: nothing is touched.
        {"archive of a newer version",
         ArchiveBytes({{"X", "x"}}, 2),
         {{"NOTE_0001.kfn", good}},
         -1,
         {"NOTE_0001.kfn"},
         {}},
        {"archive damaged", archive.substr(0, 20), {{"NOTE_0001.kfn", good}}, -1, {"NOTE_0001.kfn"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearFolder();
        if (!c.archive.empty()) WriteFile(kArcFile, c.archive);
        for (const auto& [name, bytes] : c.files) WriteFile(std::string(kDir) + name, bytes);
        const auto before = Snapshot();
        // Without repair the faults are only counted, so the same folder then serves for the
        // repair.
        EXPECT_EQ(ArchiveCheckSplitFiles(kArc, false), c.faults);
        EXPECT_EQ(Snapshot(), before);
        // Repair returns the number of faults it found, not the number left.
        EXPECT_EQ(ArchiveCheckSplitFiles(kArc, true), c.faults);
        auto files = SplitFiles();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.filesAfterRepair);
        EXPECT_EQ(Names(), c.namesAfterRepair);
    }
}

// An archive whose folder is another user's link, to a folder of the
// user's own: a repair deletes no split file where the link leads.
TEST_F(SplitTest, ARepairDeletesNothingThroughAnothersLinkAtTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const std::string list = SplitListBytes({{5, kA, "NOTE_0001.kfn"}});
    WriteFile("C:\\MINE\\NOTE.KFX", ArchiveBytes({{kReserved, list}, {kA, kStub}, {"X", "x"}}));
    WriteFile("C:\\MINE\\NOTE_0001.kfn", SplitFileBytes(kA, "alpha"));
    const std::string unlisted = SplitFileBytes("R\x01z", "z");
    // The list does not name this file, so a repair in an ordinary folder would delete it.
    WriteFile("C:\\MINE\\NOTE_0002.kfn", unlisted);
    const std::string link = qrx::ToLinuxPath("C:\\THEIRS");
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\MINE").c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change C:\MINE.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    // The result is left open here: what matters is that the unlisted file survives.
    ArchiveCheckSplitFiles("C:\\THEIRS\\NOTE", true);
    EXPECT_EQ(ReadFile("C:\\MINE\\NOTE_0002.kfn"), unlisted);
}

// A write failing at any step leaves every file of the folder as it was;
// the first run without a failure does the job.
TEST_F(SplitTest, WriteFailureAtEachStepLeavesTheFolderAsItWas) {
    for (const Case& c : RewriteCases()) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        // Each round fails one write later than the last. If a rewrite makes three writes, rounds
        // 1 to 3 fail and round 4 succeeds and ends the loop. The bound stops a rewrite that never
        // succeeds.
        for (int n = 1; n < 50; ++n) {
            ClearFolder();
            c.setUp();
            const auto before = Snapshot();
            // Armed only after the set-up, so that n counts the writes of the rewrite alone, and
            // cleared before the folder is looked at.
            FioFailWriteAfterForTest(n);
            int rc = c.op();
            FioFailWriteAfterForTest(0);
            if (rc == 0) break;
            ++failures;
            EXPECT_EQ(Snapshot(), before) << "failing write " << n;
        }
        // Proves that failures really were injected; without it a rewrite that ignored them would
        // pass at the first round.
        EXPECT_GE(failures, 2);
        // The loop leaves the folder of the successful round in place for this check.
        c.checkDone();
    }
}

// A read failing (an error, or an end before the file's end) at any read of
// a rewrite: it fails and leaves every file of the folder as it was, or,
// when that read did not feed it, does exactly what it does without one.
TEST_F(SplitTest, ReadFailureAtEachReadLeavesTheFolderOrDoesTheJob) {
    for (const Case& c : RewriteCases()) {
        ClearFolder();
        c.setUp();
        ASSERT_EQ(c.op(), 0) << c.what;
        // The result of an undisturbed run, with the split file names made comparable.
        const auto done = Settled();
        for (const auto& fault : qrx::testing::kReadFaults) {
            SCOPED_TRACE(std::string(c.what) + ", " + fault.what);
            int failures = 0;
            // There is no early end at a success: a failing read may do no harm while a later one
            // does, so all 39 positions are tried.
            for (int n = 1; n < 40; ++n) {
                ClearFolder();
                c.setUp();
                const auto before = Snapshot();
                qrx::FailReadAfterForTest(n, fault.kind);
                const int rc = c.op();
                // Cleared before the snapshots, which read files themselves.
                qrx::FailReadAfterForTest(0);
                if (rc == 0) {
                    // This run drew its own split file names, so only the settled form can equal
                    // the first run. After a failure the plain snapshot serves, as nothing may
                    // have changed at all.
                    EXPECT_TRUE(Settled() == done) << "failing read " << n;
                } else {
                    ++failures;
                    EXPECT_EQ(Snapshot(), before) << "failing read " << n;
                }
            }
            EXPECT_GE(failures, 1);
        }
    }
}

}  // namespace
