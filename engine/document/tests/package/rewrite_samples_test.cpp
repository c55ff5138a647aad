// The sample packages through the rewriter: written the same way every
// time, rewritten unchanged to the same bytes, changed only where a value
// changed, never half-written when a write or a read fails, and damaged
// copies of them failing cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "engine/document/figures/fig_line.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "testing/read_faults.h"
#include "tools/wqdtool/sample_writer.h"

namespace {

using namespace rewrite_test;

const char* const kSamples[] = {"sample1.wqd", "sample2.wqd", "sample3.wqd"};
constexpr const char* kSourcePath = "C:\\IN\\source.wqd";

class RewriteSamples : public RewriteTest {
protected:
    // The sample as the open package, its first document read.
    void OpenSample(const std::string& bytes, OpenDocument& doc) {
        WriteFile(kSourcePath, bytes);
        ASSERT_GT(Open(kSourcePath), 0);
        ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
    }
    // The sample opened afresh with a value and the page's figures changed,
    // over a target that holds something of its own.
    void OpenChanged(const std::string& bytes, const std::string& previous, OpenDocument& doc) {
        DeleteExtractedAttachments();
        ResetPackageState();
        CreateSessionTempFolder();
        ASSERT_NO_FATAL_FAILURE(OpenSample(bytes, doc));
        Tkdat& amount = Item(doc, "金額");
        amount.content = "1";
        amount.flags = (amount.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
        doc.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{100, 100}));
        doc.entry->SetChanged(true);
        WriteFile(kOutPath, previous);
    }
    Tkdat& Item(OpenDocument& doc, const char* name) {
        for (Tkdat& k : doc.items.items)
            if (k.name == qrx::SJ(name)) return k;
        ADD_FAILURE() << "no item " << name;
        return doc.items.items.front();
    }
    std::vector<std::string> FilesIn(const char* folder) {
        std::vector<std::string> names;
        for (const qrx::FindEntry& e : qrx::FindFiles(std::string(folder) + "\\*.*"))
            if (!e.isDirectory) names.push_back(e.name);
        return names;
    }
};

TEST_F(RewriteSamples, SamplesAreWrittenTheSameWayEveryTime) {
    for (int n = 1; n <= wqdtool::kSampleCount; ++n) {
        SCOPED_TRACE(n);
        const std::string committed = SampleBytes(kSamples[n - 1]);
        ASSERT_FALSE(committed.empty()) << "samples/ not found";
        qrx::testing::MakeFolders("C:\\GEN");
        const std::string path = "C:\\GEN\\sample" + std::to_string(n) + ".wqd";
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSamplePackage(n, path, error)) << error;
        EXPECT_TRUE(ReadFile(path) == committed) << "regenerate samples/ with: wqdtool write samples";
    }
}

TEST_F(RewriteSamples, SamplesReadAndRewrittenUnchangedAreByteIdentical) {
    InstallUnitProgram();
    // The samples with the re-edit option: without it the header text is
    // dropped on every rewrite, as it must be.
    for (const char* name : {kSamples[0], kSamples[1]}) {
        SCOPED_TRACE(name);
        CreateSessionTempFolder();  // each package opens with a working folder of its own
        const std::string bytes = SampleBytes(name);
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenSample(bytes, doc));
        ASSERT_EQ(Package().ReEditAvailable, 1);
        ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
        EXPECT_EQ(FioError, 0);
        const std::string out = ReadFile(kOutPath);
        EXPECT_TRUE(out == bytes);
        if (out != bytes) {
            bool ok = false;
            EXPECT_EQ(Ids(Records(out, &ok)), Ids(Records(bytes)));
        }
    }
}

TEST_F(RewriteSamples, AChangedValueChangesOnlyWhatItMust) {
    InstallUnitProgram();
    const std::string bytes = SampleBytes("sample1.wqd");
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenSample(bytes, doc));
    Tkdat& person = Item(doc, "担当者");
    person.content = qrx::SJ("田中次郎");
    person.flags = (person.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);

    // Every record as it was, and one text-values record behind the
    // attached file, before the stored working-folder files.
    std::vector<Rec> before = Records(bytes);
    bool ok = false;
    std::vector<Rec> after = Records(ReadFile(kOutPath), &ok);
    ASSERT_TRUE(ok);
    size_t stored = 0;
    while (stored < before.size() && before[stored].id != WQDID_ADSDIR) ++stored;
    Rec values{WQDID_ADTXT, 0, qrx::SJ("担当者") + "\x01" + qrx::SJ("田中次郎") + "\x01" + std::string(1, '\0')};
    std::vector<Rec> expected = before;
    expected.insert(expected.begin() + long(stored), values);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] == expected[i]) << "record " << i;

    // Read back in a fresh state, the changed value wins.
    ResetPackageState();
    ASSERT_GT(Open(kOutPath), 0);
    OpenDocument again;
    ASSERT_TRUE(ReadDocument(kOutPath, 0, again));
    EXPECT_EQ(Item(again, "担当者").content, qrx::SJ("田中次郎"));
    EXPECT_EQ(Item(again, "備考").content, qrx::SJ("午前中に搬入\x1f午後は検査（済）"));
}

TEST_F(RewriteSamples, AWriteFailureAtAnyStepLeavesThePackagesAsTheyWere) {
    InstallUnitProgram();
    const std::string bytes = SampleBytes("sample1.wqd");
    const std::string previous = "previous contents of the target";
    int steps = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenChanged(bytes, previous, doc));

        FioFailWriteAfterForTest(n);
        const int rc = Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get());
        FioFailWriteAfterForTest(0);
        if (rc == 1) break;  // no write left to fail
        ++steps;
        EXPECT_EQ(rc, 0);
        EXPECT_NE(FioError, 0);
        EXPECT_EQ(ReadFile(kSourcePath), bytes);
        EXPECT_EQ(ReadFile(kOutPath), previous);
        EXPECT_EQ(FilesIn("C:\\OUT"), std::vector<std::string>{"out.wqd"});
        ASSERT_LT(n, 500);
    }
    // Header, seal records, the kept records, the attached file, the values,
    // the layer and the stored file each write at least once.
    EXPECT_GE(steps, 10);
    bool ok = false;
    std::vector<Rec> done = Records(ReadFile(kOutPath), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(done.back().id, WQDID_ADSDIR);
}

// A read failing at any read of the rewrite (an error, or an end before the
// file's end): the rewrite fails and leaves source and target as they were,
// or, when that read did not feed it, writes what it writes without one.
TEST_F(RewriteSamples, AReadFailureAtAnyReadLeavesThePackagesOrWritesThemWhole) {
    InstallUnitProgram();
    const std::string bytes = SampleBytes("sample1.wqd");
    const std::string previous = "previous contents of the target";
    std::string written;
    {
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenChanged(bytes, previous, doc));
        ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
        written = ReadFile(kOutPath);
    }
    for (const auto& fault : qrx::testing::kReadFaults) {
        int failures = 0, doneInARow = 0;
        for (int n = 1; doneInARow < 20; ++n) {
            SCOPED_TRACE(std::string(fault.what) + " at read " + std::to_string(n));
            OpenDocument doc;
            ASSERT_NO_FATAL_FAILURE(OpenChanged(bytes, previous, doc));
            qrx::FailReadAfterForTest(n, fault.kind);
            const int rc = Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get());
            qrx::FailReadAfterForTest(0);
            EXPECT_EQ(ReadFile(kSourcePath), bytes);
            if (rc == 1) {
                ++doneInARow;
                EXPECT_TRUE(ReadFile(kOutPath) == written);
            } else {
                doneInARow = 0;
                ++failures;
                EXPECT_EQ(rc, 0);
                EXPECT_NE(FioError, 0) << "the caller is told";
                EXPECT_EQ(ReadFile(kOutPath), previous);
            }
            EXPECT_EQ(FilesIn("C:\\OUT"), std::vector<std::string>{"out.wqd"});
            ASSERT_LT(n, 2000);
        }
        EXPECT_GE(failures, 5) << fault.what;
    }
}

TEST_F(RewriteSamples, DamagedCopiesFailCleanly) {
    const std::string s1 = SampleBytes("sample1.wqd");
    const std::string s2 = SampleBytes("sample2.wqd");
    // Offsets of each record of the samples.
    auto offsets = [](const std::string& b) {
        std::vector<size_t> at;
        size_t p = 4;
        for (const Rec& r : Records(b)) {
            at.push_back(p);
            p += 8 + r.payload.size();
        }
        return at;
    };
    const std::vector<size_t> at1 = offsets(s1), at2 = offsets(s2);
    auto recordAt = [](const std::string& b, const std::vector<size_t>& at, uint16_t id, uint16_t attr) -> size_t {
        for (size_t i = 0; i < at.size(); ++i) {
            RecordReader r(b.data() + at[i], 4);
            if (r.U16() == id && r.U16() == attr) return at[i];
        }
        return 0;
    };
    auto setU32 = [](std::string b, size_t pos, uint32_t v) {
        std::string u = U32(v);
        b.replace(pos, 4, u);
        return b;
    };
    const size_t doc1 = recordAt(s1, at1, WQDID_DOC, 0);
    const size_t attach1 = recordAt(s1, at1, WQDID_DOC, 1);
    const size_t stored1 = recordAt(s1, at1, WQDID_ADSDIR, 0);
    const size_t seals1 = recordAt(s1, at1, WQDID_HAN, 0);
    const size_t values1 = recordAt(s1, at1, WQDID_ADTXT, 0);
    const size_t picture2 = recordAt(s2, at2, WQDID_ADJPG, 0);
    ASSERT_TRUE(doc1 && attach1 && stored1 && seals1 && values1 && picture2);

    struct Case {
        const char* what;
        int sample;
        std::function<std::string(const std::string&)> damage;
        bool structural;  // record lengths no longer fit the file
    };
    const Case cases[] = {
        {"empty file", 1, [](const std::string&) { return std::string(); }, true},
        {"header cut", 1, [](const std::string& b) { return b.substr(0, 3); }, true},
        {"cut inside a record head", 1, [&](const std::string& b) { return b.substr(0, at1[2] + 5); }, true},
        {"cut inside the document body", 1, [&](const std::string& b) { return b.substr(0, doc1 + 400); }, true},
        {"cut inside the attached file", 1, [&](const std::string& b) { return b.substr(0, attach1 + 120); }, true},
        {"last byte missing", 1, [](const std::string& b) { return b.substr(0, b.size() - 1); }, true},
        {"cut inside the picture", 2, [&](const std::string& b) { return b.substr(0, picture2 + 100); }, true},
        {"length far past the end", 1, [&](const std::string& b) { return setU32(b, values1 + 4, 0xFFFFFFF0u); }, true},
        {"document shorter than its fixed part", 1, [&](const std::string& b) { return setU32(b, doc1 + 4, 40); },
         false},
        {"settings longer than the attached file", 1,
         [&](const std::string& b) { return setU32(b, attach1 + 8 + 92, 5000); }, false},
        {"seal text longer than its record", 1,
         [&](const std::string& b) { return setU32(b, seals1 + 8 + 96, 100000); }, false},
        {"picture record shorter than its head", 2, [&](const std::string& b) { return setU32(b, picture2 + 4, 4); },
         false},
        {"stored file without the end of its name", 1,
         [&](const std::string& b) {
             std::string d = b;
             d[stored1 + 8 + 8] = 'X';
             return d;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& good = c.sample == 1 ? s1 : s2;
        const std::string bad = c.damage(good);
        // The reader refuses it and keeps nothing of it.
        DeleteExtractedAttachments();
        ResetPackageState();
        CreateSessionTempFolder();
        EXPECT_EQ(OpenBytes(bad), 0);
        EXPECT_TRUE(Package().KDocAry.empty());
        EXPECT_TRUE(TempFiles().empty());

        // The open package is the good one; its file is damaged before it
        // is rewritten: nothing is written unless the copy is whole.
        ResetPackageState();
        CreateSessionTempFolder();
        WriteFile(kSourcePath, good);
        ASSERT_GT(Open(kSourcePath), 0);
        WriteFile(kSourcePath, bad);
        qrx::DeleteFileAt(kOutPath);
        const int rc = Rewrite(kSourcePath, kOutPath);
        if (c.structural) {
            EXPECT_EQ(rc, 0);
            EXPECT_NE(FioError & FIO_SHORT_READ, 0);
        }
        if (rc == 0) {
            EXPECT_FALSE(qrx::FileExists(kOutPath));
        } else {
            bool whole = false;
            Records(ReadFile(kOutPath), &whole);
            EXPECT_TRUE(whole);
        }
        EXPECT_EQ(FilesIn("C:\\OUT").size(), rc == 0 ? 0u : 1u);
    }
}

}  // namespace
