// The digest of the working-state image, taken as the image streams by: the
// sink sees the image the file road writes, byte for byte; any edit changes
// the digest and no edit keeps it, with a large attached file too, whether
// its copy was digested before or is read afresh; a state not read whole
// gives no digest rather than a wrong one.
#include "engine/document/package/state_digest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/common/env/fio.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/package/attachments.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "testing/read_faults.h"

namespace {

using namespace rewrite_test;
using qrx::SJ;

constexpr const char* kSourcePath = "C:\\IN\\source.wqd";

// The image rebuilt from what a sink is given: the bytes, then the fills.
class CollectingSink : public FioSink {
public:
    bool Append(const void* data, size_t n) override {
        bytes.append(static_cast<const char*>(data), n);
        return true;
    }
    bool Patch(int64_t at, const void* data, size_t n) override {
        if (at < 0 || size_t(at) + n > bytes.size()) return false;
        bytes.replace(size_t(at), n, static_cast<const char*>(data), n);
        ++fills;
        return true;
    }
    std::string bytes;
    int fills = 0;
};

class StateDigest : public RewriteTest {
public:
    void SetUp() override {
        RewriteTest::SetUp();
        WriteFile(kSourcePath, SampleBytes("sample3.wqd"));
        // Larger than the copy block: digested in several blocks.
        large_ = PatternBytes(2 * kPackageCopyBlock + 123, 2);
    }
    void TearDown() override {
        qrx::FailReadAfterForTest(0);
        RewriteTest::TearDown();
    }
    // The sample as the viewer opens it, afresh, with a large file attached.
    void OpenFresh(OpenDocument& doc) {
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
        ASSERT_GT(Open(kSourcePath), 0);
        ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
        Attach("large.bin", large_);
    }
    void Attach(const std::string& name, const std::string& bytes) {
        const std::string src = "C:\\SRC\\" + name;
        WriteFile(src, bytes);
        ASSERT_EQ(AttachFile(0, src.c_str(), name.c_str()), 0);
    }
    static Tkdat* Item(OpenDocument& doc, const char* name) {
        for (Tkdat& k : doc.items.items)
            if (k.name == SJ(name)) return &k;
        ADD_FAILURE() << name;
        return nullptr;
    }
    static void Change(Tkdat* k, const std::string& value) {
        ASSERT_NE(k, nullptr);
        k->content = value;
        k->flags = (k->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    }
    // The index of the attached file of that title in the package's lists.
    static int AttachedIndex(const std::string& title) {
        const PackageState& p = Package();
        for (uint16_t i : p.AttachmentOrder)
            if ((p.KDocAry[i].attribute & 1) && p.KDocAry[i].title == title) return i;
        return -1;
    }
    void Overwrite(const std::string& path, const std::string& bytes) { WriteFile(path, bytes); }
    std::optional<qrx::Sha256Digest> Digest(OpenDocument& doc) {
        qrx::Sha256Digest d;
        if (DigestWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), d) != 1)
            return std::nullopt;
        return d;
    }
    std::string large_;
};

TEST_F(StateDigest, TheSinkIsGivenTheImageTheFileRoadWrites) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
    Change(Item(doc, "工事名"), "Road 1");
    doc.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{50, 50}));
    doc.entry->SetChanged(true);
    WriteFile(std::string(GetSessionTempFolder()) + "\\stored.txt", "stored");

    std::string path;
    ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), path), 1);
    const std::string image = ReadFile(path);
    ASSERT_GT(image.size(), large_.size());

    Tkdats all(5, 0, 5);
    WorkingStateValues(doc.items, all);
    CollectingSink sink;
    const int h = FioOpenSink(sink);
    ASSERT_EQ(AppendTxtToHandle(kSourcePath, h, &all, doc.entry.get(), doc.form.get(), {}), 1);
    EXPECT_EQ(FioCloseTracked(h), 0);
    EXPECT_GT(sink.fills, 0) << "no length was filled in after its record";
    EXPECT_TRUE(sink.bytes == image) << "the sink was given " << sink.bytes.size() << " bytes, the file holds "
                                     << image.size();
}

TEST_F(StateDigest, AnyEditChangesTheDigestAndNoEditKeepsIt) {
    const struct Case {
        const char* what;
        std::function<void(StateDigest&, OpenDocument&)> edit;
        bool changed;
    } cases[] = {
        {"no edit", [](StateDigest&, OpenDocument&) {}, false},
        {"a value", [](StateDigest&, OpenDocument& d) { Change(Item(d, "工事名"), "Road 1"); }, true},
        {"a value typed and typed back",
         [](StateDigest&, OpenDocument& d) {
             Tkdat* k = Item(d, "工事名");
             ASSERT_NE(k, nullptr);
             const std::string was = k->content;
             Change(k, "Road 1");
             Change(k, was);
         },
         false},
        {"a figure",
         [](StateDigest&, OpenDocument& d) {
             d.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{50, 50}));
             d.entry->SetChanged(true);
         },
         true},
        {"an attached file added", [](StateDigest& t, OpenDocument&) { t.Attach("note.txt", "note"); }, true},
        {"the large attached file removed",
         [](StateDigest&, OpenDocument&) {
             std::vector<uint16_t>& order = Package().AttachmentOrder;
             const int at = AttachedIndex("large.bin");
             ASSERT_GE(at, 0);
             order.erase(std::find(order.begin(), order.end(), uint16_t(at)));
         },
         true},
        // Same size, one byte past the first block.
        {"one byte of the large attached file",
         [](StateDigest& t, OpenDocument&) {
             const int at = AttachedIndex("large.bin");
             ASSERT_GE(at, 0);
             std::string bytes = t.large_;
             bytes[kPackageCopyBlock + 7] ^= 1;
             t.Overwrite(TempPathOf(Package().KDocAry[size_t(at)].tempName), bytes);
         },
         true},
    };
    // The copies digested at once, and once they are older than a clock
    // tick (their digests are then kept and not read again unchanged).
    for (bool aged : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (aged ? ", the copies aged" : ", at once"));
            OpenDocument doc;
            ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
            if (aged) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::optional<qrx::Sha256Digest> saved = Digest(doc);
            ASSERT_TRUE(saved);
            ASSERT_NO_FATAL_FAILURE(c.edit(*this, doc));
            const std::optional<qrx::Sha256Digest> now = Digest(doc);
            ASSERT_TRUE(now);
            EXPECT_EQ(*now != *saved, c.changed);
        }
    }
}

// Whichever read fails, the digest is not taken, or (a read the image does
// not need) is the one of the whole state: never another.
TEST_F(StateDigest, AStateNotReadWholeHasNoDigest) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
    const std::optional<qrx::Sha256Digest> whole = Digest(doc);
    ASSERT_TRUE(whole);
    for (const auto& fault : qrx::testing::kReadFaults) {
        int refused = 0;
        for (int nth = 1; nth <= 60; ++nth) {
            SCOPED_TRACE(std::string(fault.what) + " at read " + std::to_string(nth));
            qrx::FailReadAfterForTest(nth, fault.kind);
            const std::optional<qrx::Sha256Digest> d = Digest(doc);
            qrx::FailReadAfterForTest(0);
            if (!d)
                ++refused;
            else
                EXPECT_TRUE(*d == *whole);
        }
        EXPECT_GT(refused, 0) << fault.what;
        // The state is as it was: the digest is taken again.
        const std::optional<qrx::Sha256Digest> again = Digest(doc);
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *whole);
    }
}

}  // namespace
