// Damaged packages: every one is refused cleanly (0, the handle closed,
// FIO_SHORT_READ, nothing extracted left behind, no state kept).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/document/tests/package/package_fixture.h"
#include "platform/winpath.h"

namespace {

using namespace package_test;

// Runs damaged packages through the fixture's Read, which itself checks that the handle is closed
// on 0 and still open on a count. The tests then look at both the package state in memory and the
// files left on disk.
class PackageDamaged : public PackageTest {
protected:
    void ExpectRefused(const std::string& bytes) {
        EXPECT_EQ(Read(bytes), 0);
        EXPECT_TRUE(FioError & FIO_SHORT_READ);
        EXPECT_TRUE(Package().KDocAry.empty());
        EXPECT_TRUE(Package().TkmxAry.empty());
        EXPECT_TRUE(TempFiles().empty());
    }
    // Every file under the root lies in the temporary folder or is the package.
    void ExpectNothingOutsideTemp() {
        // Both are turned into host paths because the directory walk below yields host paths, not
        // Windows ones.
        const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
        const std::string pkg = qrx::ToLinuxPath(kPackagePath);
        for (auto& e : std::filesystem::recursive_directory_iterator(Root())) {
            if (!e.is_regular_file()) continue;
            std::string p = e.path().string();
            if (p == pkg || p.rfind(temp, 0) == 0) continue;
            if (p.find("/drive_c/JOV/") != std::string::npos) continue;  // logs and settings
            ADD_FAILURE() << "file outside the temporary folder: " << p;
        }
    }
};

TEST_F(PackageDamaged, BadLengthsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Drops the 4-byte package head so the record can follow the head that pkg() writes. In the
    // cases built on pkg() the damage comes after this valid document, so the empty KDocAry shows
    // that a document already read is dropped too.
    const std::string doc = PackageBytes().Doc(0, "d", "t").bytes().substr(4);
    auto pkg = [&] { return PackageBytes().Raw(doc); };
    // Several sizes miss by one byte: the send fields take 32 + 8 + 256 = 296 bytes and get 295,
    // the seal head takes 32 + 64 + 4 = 100 and gets 99. Lengths near 4 GiB catch 32-bit sums that
    // wrap: 0xFFFFFFF0 + 96 would give 80. The last case has an attached file before the damage,
    // so its extracted copy must be gone as well.
    const Case cases[] = {
        {"document shorter than its head", pkg().Record(0x0401, 0, std::string(50, 'x')).bytes()},
        {"settings longer than the body",
         pkg().Record(0x0401, 1, Field("a.txt", 32) + Field("t", 60) + U32(20) + "0123456789").bytes()},
        {"settings length near 4 GiB",
         pkg().Record(0x0401, 1, Field("a.txt", 32) + Field("t", 60) + U32(0xFFFFFFF0u) + "01").bytes()},
        {"send record short", pkg().Record(0x0101, 0, std::string(295, 's')).bytes()},
        {"second send record short", pkg().Record(0x0201, 0, "").bytes()},
        {"site extra longer than the record",
         pkg().Record(0x0301, 0, Field("", 32) + Field("s", 256) + U32(4) + "xyz").bytes()},
        {"site record short", pkg().Record(0x0301, 0, std::string(100, 's')).bytes()},
        {"seal text longer than the record",
         pkg().Record(0x0501, 0, Field("", 32) + Field("", 64) + U32(10) + "UID=a").bytes()},
        {"received seal list short", pkg().Record(0x0701, 0, std::string(99, 'h')).bytes()},
        {"picture record short", pkg().Record(0x0A01, 0, std::string(11, 'j')).bytes()},
        {"record longer than the file", pkg().RecordWithLength(0x7F01, 0, 1000, "abc").bytes()},
        {"layer record near 4 GiB", pkg().RecordWithLength(0x0901, 0, 0xFFFFFFF0u, "abc").bytes()},
        {"document record longer than the file", pkg().RecordWithLength(0x0401, 0, 200, doc.substr(8)).bytes()},
        {"cut record head", pkg().Raw(std::string("\x01\x04\x00", 3)).bytes()},
        {"stored file name without its end", pkg().Record(0x1301, 0, std::string(300, 'n')).bytes()},
        {"attached file then damage", PackageBytes().Doc(1, "a.txt", "t", "body").Record(0x0101, 0, "short").bytes()},
    };
    // Made once for the whole table. Nothing is deleted between cases, so a file left by one case
    // fails the later ones too.
    CreateSessionTempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.bytes);
    }
}

TEST_F(PackageDamaged, TextRecordOverTheLimitIsRefused) {
    std::string big(kPackageTextMax + 1, 'm');
    ExpectRefused(PackageBytes().Doc(0, "d", "t").Record(0x0601, 0, big).bytes());
    // At the limit it is read.
    big.resize(kPackageTextMax);
    EXPECT_EQ(Read(PackageBytes().Doc(0, "d", "t").Record(0x1101, 0, big).bytes()), 1);
    CloseHandle();
    EXPECT_EQ(Package().PackageItemMap.size(), kPackageTextMax);
}

// A package holding every kind of record.
PackageBytes RichPackage(std::vector<size_t>& boundaries) {
    // Offsets are appended to boundaries, so callers pass an empty vector. It gets 4 after the
    // package head, 108 after the first document (8 + 32 + 60 + 4 = 104 bytes more), and so on up
    // to the full size.
    PackageBytes p;
    auto mark = [&] { boundaries.push_back(p.size()); };
    mark();
    p.Doc(0, "doc", "title");
    mark();
    p.Doc(1, "att.txt", "Att", "attached bytes", "APPVER=1\n");
    mark();
    p.Send(0x0101, 2, "s", std::string(8, '\0'), "text");
    mark();
    p.Send(0x0201, 0, "s2", std::string(8, '\0'), "text2");
    mark();
    p.Record(0x0301, 0, Field("", 32) + Field("site", 256) + U32(2) + "xy");
    mark();
    p.Seals(0x0501, "UID=a,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=0,PIX=P;");
    mark();
    p.Text(0x0601, 0, "SENDER\x02s@x");
    mark();
    p.Seals(0x0701, "UID=b,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=1,PIX=Q;");
    mark();
    p.Text(0x0801, 0, "a\x01v\x01");
    mark();
    p.Record(0x0901, 0, std::string(20, 'e'));
    mark();
    p.Record(0x0A01, 0, U32(8) + U32(0) + U32(1) + "jpeg");
    mark();
    // The literal is split because a hex escape takes in every hex digit that follows it: the D of
    // DESLOCK and the 1 would otherwise become part of \x02.
    p.Text(0x0B01, 1,
           "a\x02"
           "DESLOCK\x02"
           "1\x02");
    mark();
    p.Text(0x1001, 1, "*LMTTIME=2030/01/01 00:00:00\n");
    mark();
    p.Text(0x1101, 0, "map");
    mark();
    p.Record(0x1201, 0, std::string(20, 'f'));
    mark();
    p.Record(0x1301, 0, std::string("w.dat\0", 6) + "stored");
    mark();
    p.Record(0x7F01, 0, "??");
    mark();
    return p;
}

TEST_F(PackageDamaged, EveryTruncationFailsCleanlyUnlessItFallsBetweenRecords) {
    CreateSessionTempFolder();
    std::vector<size_t> boundaries;
    const std::string full = RichPackage(boundaries).bytes();
    ASSERT_EQ(Read(full), 2);
    CloseHandle();
    DeleteExtractedAttachments();
    CreateSessionTempFolder();
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        bool between = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        int n = Read(full.substr(0, cut));
        // A cut on a boundary leaves a shorter but whole package, which still needs a document to
        // count: cut 108 keeps the first one and reads, cut 4 leaves only the package head and
        // answers 0.
        if (between && cut >= boundaries[1]) {
            EXPECT_GT(n, 0);
            CloseHandle();
        } else {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(Package().KDocAry.empty());
            // The short-read bit is required only inside a record. A cut within the package head
            // or right after it need only answer 0 and keep no documents.
            if (cut >= 4 && !between) {
                EXPECT_TRUE(FioError & FIO_SHORT_READ) << "inside a record";
            }
        }
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
        ASSERT_TRUE(TempFiles().empty());
    }
}

TEST_F(PackageDamaged, CorruptedBytesNeverReadPastTheFileOrWriteOutsideTheFolders) {
    std::vector<size_t> boundaries;
    const std::string full = RichPackage(boundaries).bytes();
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(20240501);
    for (int round = 0; round < 400; ++round) {
        CreateSessionTempFolder();
        std::string bytes = full;
        int flips = 1 + int(rng() % 4);
        // Offsets start at 4, which keeps the package head whole so the damage reaches the
        // records. A position may be drawn twice or get its old value back, so fewer bytes than
        // flips may change.
        for (int i = 0; i < flips; ++i) bytes[4 + rng() % (bytes.size() - 4)] = char(rng());
        int n = Read(bytes);
        // Damage inside a payload can leave the package readable, so both results are accepted. On
        // a count, the three arrays must stay in step with one entry per document.
        if (n > 0) {
            EXPECT_EQ(size_t(n), Package().KDocAry.size());
            EXPECT_EQ(Package().AttachmentOrder.size(), Package().KDocAry.size());
            EXPECT_EQ(Package().TkmxAry.size(), Package().KDocAry.size());
            CloseHandle();
        } else {
            EXPECT_TRUE(Package().KDocAry.empty());
        }
        ExpectNothingOutsideTemp();
        DeleteExtractedAttachments();
        ASSERT_TRUE(TempFiles().empty()) << "round " << round;
    }
}

}  // namespace
