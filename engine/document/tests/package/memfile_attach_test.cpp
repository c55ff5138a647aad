// The attached files of a working-state image: read back with the values
// into a fresh copy of the document, each once, the package's own ones
// kept; one that cannot come back is named and the rest still comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/document/package/package_p.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "testing/read_faults.h"

namespace {

using namespace rewrite_test;
using qrx::SJ;

constexpr const char* kSourcePath = "C:\\IN\\source.wqd";
constexpr const char* kKept = "C:\\HOST\\state.wqd";

class MemFileAttachments : public RewriteTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RewriteTest::SetUp());
        WriteFile(kSourcePath, SampleBytes("sample3.wqd"));
        photo_ = PatternBytes(5000, 1);
        // Larger than the copy block: copied and compared in several blocks.
        large_ = PatternBytes(3 * kPackageCopyBlock + 123, 2);
    }
    void TearDown() override {
        qrx::FailReadAfterForTest(0);
        RewriteTest::TearDown();
    }

    // The sample as the viewer opens it, afresh: the package's own attached
    // file (作業メモ) extracted, or, on a full disk, listed without a copy
    // (the open has said so), its first document's items read.
    void OpenFresh(OpenDocument& doc, bool unpacked = true) {
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
        if (!unpacked) FioFailWriteAfterForTest(1);
        ASSERT_GT(Open(kSourcePath), 0);
        FioFailWriteAfterForTest(0);
        ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
        ASSERT_EQ(Titles(), std::vector<std::string>{SJ("作業メモ")});
        ASSERT_EQ(Memo() == "(no copy)", !unpacked);
        if (!unpacked) {
            ASSERT_EQ(Boxes().size(), 1u);
            FreshBoxes();
        }
    }
    // Renames the attached file listed with the title, as 添付ファイルの変更 does.
    static void Rename(const std::string& title, const std::string& to) {
        for (KDoc& d : Package().KDocAry)
            if ((d.attribute & 1) && d.title == title) {
                d.title = to;
                return;
            }
        ADD_FAILURE() << "no " << title;
    }
    Tkdat* Item(OpenDocument& doc, const char* name) {
        for (Tkdat& k : doc.items.items)
            if (k.name == SJ(name)) return &k;
        ADD_FAILURE() << name;
        return nullptr;
    }
    void Attach(const std::string& name, const std::string& bytes, const std::string& title) {
        const std::string src = "C:\\SRC\\" + name;
        WriteFile(src, bytes);
        ASSERT_EQ(AttachFile(0, src.c_str(), title.c_str()), 0);
    }
    // The work of a session: a value typed, a photo and a large file
    // attached, kept by the host as a working-state image.
    void KeepASession() {
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
        Tkdat* k = Item(doc, "工事名");
        ASSERT_NE(k, nullptr);
        k->content = "Road 1";
        k->flags = (k->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
        ASSERT_NO_FATAL_FAILURE(Attach("photo.jpg", photo_, SJ("写真")));
        ASSERT_NO_FATAL_FAILURE(Attach("large.bin", large_, "large.bin"));
        std::string image;
        ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), image), 1);
        WriteFile(kKept, ReadFile(image));
    }
    // Titles of the attached files in display order.
    static std::vector<std::string> Titles() {
        std::vector<std::string> out;
        const PackageState& p = Package();
        for (uint16_t i : p.AttachmentOrder)
            if (p.KDocAry[i].attribute & 1) out.push_back(p.KDocAry[i].title);
        return out;
    }
    // The bytes of the copy of each attached file, by title (several of one
    // title in display order).
    std::multimap<std::string, std::string> Copies() {
        std::multimap<std::string, std::string> out;
        const PackageState& p = Package();
        for (uint16_t i : p.AttachmentOrder) {
            const KDoc& d = p.KDocAry[i];
            if (d.attribute & 1)
                out.emplace(d.title, d.tempName.empty() ? "(no copy)" : ReadFile(TempPathOf(d.tempName)));
        }
        return out;
    }
    std::string Memo() { return Copies().find(SJ("作業メモ"))->second; }

    std::string photo_, large_;
};

// What the fresh copy holds when the kept session is brought back into it,
// once and twice.
TEST_F(MemFileAttachments, TheKeptAttachedFilesComeBackWithTheValuesOnce) {
    ASSERT_NO_FATAL_FAILURE(KeepASession());
    const std::string memo = "memo as the user left it";
    struct Case {
        const char* what;
        std::function<void()> before;  // the fresh copy's own work
        int loads;
        std::vector<std::string> titles;
        std::vector<std::string> memos;  // the copies titled 作業メモ
    };
    const std::string m = SJ("作業メモ"), photo = SJ("写真"), large = "large.bin";
    const Case cases[] = {
        {"a fresh copy", nullptr, 1, {m, photo, large}, {}},
        {"brought back twice", nullptr, 2, {m, photo, large}, {}},
        {"a file attached before",
         [this] { Attach("other.txt", "other", "other.txt"); },
         2,
         {m, "other.txt", photo, large},
         {}},
        // The same name and title with other bytes is another file: both stay.
        {"the memo changed before",
         [&] {
             const PackageState& p = Package();
             for (uint16_t i : p.AttachmentOrder)
                 if (p.KDocAry[i].attribute & 1) WriteFile(TempPathOf(p.KDocAry[i].tempName), memo);
         },
         2,
         {m, m, photo, large},
         {memo, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
        const std::string sample = Memo();
        ASSERT_FALSE(sample.empty());
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before());
        }
        for (int i = 0; i < c.loads; ++i) ASSERT_TRUE(LoadMemFile(0, kSourcePath, kKept, doc.items, doc.entry));
        EXPECT_EQ(Item(doc, "工事名")->content, "Road 1");
        EXPECT_EQ(Titles(), c.titles);
        const auto copies = Copies();
        EXPECT_TRUE(copies.find(photo)->second == photo_);
        EXPECT_TRUE(copies.find(large)->second == large_);
        std::vector<std::string> memos;
        for (auto [it, end] = copies.equal_range(m); it != end; ++it) memos.push_back(it->second);
        std::vector<std::string> want = c.memos.empty() ? std::vector<std::string>{sample} : c.memos;
        for (std::string& w : want)
            if (w.empty()) w = sample;
        EXPECT_EQ(memos, want);
        EXPECT_TRUE(Boxes().empty());
    }
    // The copies stand on their own: the kept image may go.
    ASSERT_TRUE(qrx::DeleteFileAt(kKept));
    OpenDocument again;
    ASSERT_TRUE(ReadDocument(kSourcePath, 0, again));
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &again.items, again.entry.get(), again.form.get()), 1);
    std::vector<std::string> bodies;
    for (const Rec& r : Records(ReadFile(kOutPath)))
        if (r.id == WQDID_DOC && (r.attr & 1)) bodies.push_back(r.payload.substr(96, r.payload.size() - 96));
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_TRUE(bodies[2] == photo_);
    EXPECT_TRUE(bodies[3] == large_);
}

// One stored file with the same bytes is one attachment whatever its title:
// brought back it is listed and saved once, under the title the image
// holds, as the values are; when the open could not unpack it, its bytes
// are those of the package.
TEST_F(MemFileAttachments, OneStoredFileWithTheSameBytesIsListedOnceUnderTheKeptTitle) {
    std::string sample;
    {
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
        sample = Memo();
    }
    const std::string m = SJ("作業メモ"), photo = SJ("写真"), changed = PatternBytes(5000, 9);
    using Files = std::vector<std::pair<std::string, std::string>>;  // title, bytes
    struct Case {
        const char* what;
        bool unpacked;
        std::function<void()> after;  // done after the image was kept
        Files saved;
    };
    const Case cases[] = {
        {"the photo renamed", true, [&] { Rename(photo, "renamed"); }, {{m, sample}, {photo, photo_}}},
        {"the memo renamed", true, [&] { Rename(m, "renamed"); }, {{m, sample}, {photo, photo_}}},
        {"the memo not unpacked", false, nullptr, {{m, sample}, {photo, photo_}}},
        {"the memo not unpacked and renamed", false, [&] { Rename(m, "renamed"); }, {{m, sample}, {photo, photo_}}},
        // Other bytes are another file, whatever its title.
        {"the photo changed and renamed",
         true,
         [&] {
             for (const KDoc& d : Package().KDocAry)
                 if (d.title == photo) WriteFile(TempPathOf(d.tempName), changed);
             Rename(photo, "renamed");
         },
         {{m, sample}, {"renamed", changed}, {photo, photo_}}},
        // A second copy of the file, moved up the list, keeps its own title.
        {"a second copy moved up",
         true,
         [&] {
             ASSERT_NO_FATAL_FAILURE(Attach("photo.jpg", photo_, "second"));
             std::vector<uint16_t>& order = Package().AttachmentOrder;
             std::swap(order[order.size() - 2], order.back());
         },
         {{m, sample}, {"second", photo_}, {photo, photo_}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoxes();
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc, c.unpacked));
        ASSERT_NO_FATAL_FAILURE(Attach("photo.jpg", photo_, photo));
        std::string image;
        ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), image), 1);
        WriteFile(kKept, ReadFile(image));
        if (c.after) c.after();
        for (int load = 1; load <= 2; ++load) {
            SCOPED_TRACE(load);
            ASSERT_TRUE(LoadMemFile(0, kSourcePath, kKept, doc.items, doc.entry));
            EXPECT_TRUE(Boxes().empty());
            std::vector<std::string> titles;
            for (const auto& f : c.saved) titles.push_back(f.first);
            EXPECT_EQ(Titles(), titles);
            ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
            Files saved;
            for (const Rec& r : Records(ReadFile(kOutPath)))
                if (r.id == WQDID_DOC && (r.attr & 1)) {
                    RecordReader h(r.payload.data() + 92, 4);
                    const uint32_t settings = h.U32();
                    saved.emplace_back(package_detail::FieldText(r.payload, 32, 60),
                                       r.payload.substr(96, r.payload.size() - 96 - settings));
                }
            EXPECT_TRUE(saved == c.saved) << saved.size() << " attached files saved";
        }
    }
}

// An attached file whose record breaks the format, or that finds the list
// full, is named; the values and the other files come back.
TEST_F(MemFileAttachments, AnAttachedFileThatCannotComeBackIsNamedAndTheRestComes) {
    ASSERT_NO_FATAL_FAILURE(KeepASession());
    const std::string good = ReadFile(kKept);
    // The photo's record with a settings length past its end.
    std::string badSettings = good;
    {
        size_t at = 4;
        for (const Rec& r : Records(good)) {
            if (r.id == WQDID_DOC && r.payload.compare(0, 9, "photo.jpg") == 0) break;
            at += 8 + r.payload.size();
        }
        ASSERT_LT(at, good.size());
        badSettings.replace(at + 8 + 92, 4, U32(0x7FFFFFF0));
    }
    const std::string headless = good + U16(WQDID_DOC) + U16(1) + U32(10) + std::string(10, 'h');
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void()> before;
        std::vector<std::string> titles;
        std::string named;
    };
    const std::string m = SJ("作業メモ"), photo = SJ("写真");
    const Case cases[] = {
        {"a settings length past the record", badSettings, nullptr, {m, "large.bin"}, photo + " (photo.jpg)"},
        {"a record too short for its head",
         headless,
         nullptr,
         {m, photo, "large.bin"},
         SJ("（名前の読めない添付ファイル）")},
        {"the list full",
         good,
         [this] {
             for (int i = 0; Package().AttachmentOrder.size() < kMaxAttachments - 1; ++i)
                 Attach("f" + std::to_string(i) + ".txt", "f", "f" + std::to_string(i));
         },
         {},
         "large.bin" + SJ("（添付ファイル数が最大ファイル数（２０）を超えました）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoxes();
        WriteFile("C:\\HOST\\damaged.wqd", c.bytes);
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before());
        }
        const size_t before = Package().AttachmentOrder.size();
        ASSERT_TRUE(LoadMemFile(0, kSourcePath, "C:\\HOST\\damaged.wqd", doc.items, doc.entry));
        EXPECT_EQ(Item(doc, "工事名")->content, "Road 1");
        if (c.titles.empty()) {
            // Only the photo found room.
            EXPECT_EQ(Package().AttachmentOrder.size(), before + 1);
            EXPECT_EQ(Titles().back(), photo);
        } else {
            EXPECT_EQ(Titles(), c.titles);
        }
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text,
                  SJ("一時保存の添付ファイルを戻せませんでした。このファイルは書類に含まれません。\n\n") + c.named);
    }
}

// The box names at most a screenful of files, then says how many more; a
// file not compared, one of its name staying listed, is named apart.
TEST_F(MemFileAttachments, TheBoxNamesAScreenfulAtMostAndThoseNotComparedApart) {
    ASSERT_NO_FATAL_FAILURE(KeepASession());
    const std::string good = ReadFile(kKept);
    // The image with n more attached files whose settings run past their record.
    auto damaged = [&](int n) {
        std::string bytes = good;
        for (int i = 1; i <= n; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            bytes += U16(WQDID_DOC) + U16(1) + U32(96 + 4) + Field(name, 32) + Field(name, 60) + U32(0x7FFFFFF0) +
                     "body";
        }
        return bytes;
    };
    auto names = [](int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i) s += "\nf" + std::to_string(i) + ".txt";
        return s;
    };
    const std::string leftOut = SJ("一時保存の添付ファイルを戻せませんでした。このファイルは書類に含まれません。\n");
    const std::string unchecked =
        SJ("一時保存の添付ファイルを書類のものと比べられませんでした。書類にある同じ名前のファイルをそのまま使います。\n") +
        "\n" + SJ("作業メモ (memo.txt)");
    struct Case {
        const char* what;
        std::string bytes;
        bool memoUnread;  // not unpacked, and its package gone
        std::string box;
    };
    const Case cases[] = {
        {"a screenful", damaged(20), false, leftOut + names(1, 20)},
        {"more than a screenful", damaged(23), false, leftOut + names(1, 20) + SJ("\nほか3件")},
        {"the memo not compared", good, true, unchecked},
        {"one left out, the memo not compared", damaged(1), true, leftOut + names(1, 1) + "\n\n" + unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoxes();
        WriteFile("C:\\HOST\\damaged.wqd", c.bytes);
        OpenDocument doc;
        ASSERT_NO_FATAL_FAILURE(OpenFresh(doc, !c.memoUnread));
        if (c.memoUnread) {
            ASSERT_TRUE(qrx::DeleteFileAt(kSourcePath));
        }
        ASSERT_TRUE(LoadMemFile(0, kSourcePath, "C:\\HOST\\damaged.wqd", doc.items, doc.entry));
        WriteFile(kSourcePath, SampleBytes("sample3.wqd"));
        EXPECT_EQ(Titles(), (std::vector<std::string>{SJ("作業メモ"), SJ("写真"), "large.bin"}));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.box);
    }
}

// A read or a write failing anywhere in the reload: either nothing changes,
// or the values come back and each kept file is back whole or named, never
// twice and never cut. A file not compared for a failed read is named as
// such, never as left out while one of its name stays listed: the memo,
// compared with its copy or, not unpacked at open, with the package.
TEST_F(MemFileAttachments, AFailedReadOrWriteAnywhereLeavesOutOnlyWhatItNames) {
    ASSERT_NO_FATAL_FAILURE(KeepASession());
    struct Fault {
        std::string what;
        std::function<void(int)> inject;
        bool read;
    };
    std::vector<Fault> faults;
    for (const auto& f : qrx::testing::kReadFaults)
        faults.push_back(
            {std::string("read ") + f.what, [kind = f.kind](int n) { qrx::FailReadAfterForTest(n, kind); }, true});
    faults.push_back({"write", [](int n) { FioFailWriteAfterForTest(n); }, false});
    const std::string m = SJ("作業メモ"), photo = SJ("写真"), memoLabel = m + " (memo.txt)";
    const std::map<std::string, std::string> kept = {{photo, photo_}, {"large.bin", large_}};
    for (const bool unpacked : {true, false})
        for (const Fault& fault : faults) {
            int named = 0, unchecked = 0, doneInARow = 0;
            for (int n = 1; doneInARow < 20; ++n) {
                SCOPED_TRACE(fault.what + " at " + std::to_string(n) + (unpacked ? "" : ", the memo not unpacked"));
                OpenDocument doc;
                ASSERT_NO_FATAL_FAILURE(OpenFresh(doc, unpacked));
                const std::string memo = Memo();
                AttachmentsNotBack notBack;
                fault.inject(n);
                const bool read = LoadMemFile(0, kSourcePath, kKept, doc.items, doc.entry, &notBack);
                qrx::FailReadAfterForTest(0);
                FioFailWriteAfterForTest(0);
                EXPECT_TRUE(Boxes().empty()) << "the caller tells";
                const auto copies = Copies();
                EXPECT_EQ(copies.count(m), 1u);
                EXPECT_EQ(Memo(), memo);
                if (!read) {
                    doneInARow = 0;
                    EXPECT_EQ(Titles(), std::vector<std::string>{m});
                    EXPECT_NE(Item(doc, "工事名")->content, "Road 1");
                    continue;
                }
                EXPECT_EQ(Item(doc, "工事名")->content, "Road 1");
                const std::vector<std::string>& leftOut = notBack.leftOut;
                EXPECT_EQ(std::count(leftOut.begin(), leftOut.end(), memoLabel), 0) << "the memo stays listed";
                // Only the memo has one of its name listed.
                for (const std::string& u : notBack.unchecked) EXPECT_EQ(u, memoLabel);
                // A record whose head could not be read is named as one without a name.
                auto unnamed = std::count(leftOut.begin(), leftOut.end(), SJ("（名前の読めない添付ファイル）"));
                for (const auto& [title, bytes] : kept) {
                    const std::string label = title == photo ? photo + " (photo.jpg)" : title;
                    const bool isNamed = std::find(leftOut.begin(), leftOut.end(), label) != leftOut.end();
                    if (copies.count(title) == 0) {
                        EXPECT_TRUE(isNamed || unnamed-- > 0) << title << " gone without a word";
                        continue;
                    }
                    EXPECT_FALSE(isNamed) << title;
                    EXPECT_EQ(copies.count(title), 1u) << title;
                    EXPECT_TRUE(copies.find(title)->second == bytes) << title;
                }
                // No copy is left behind of a file that did not come back.
                for (const std::string& f : TempFiles())
                    if (f.rfind("photo", 0) == 0 || f.rfind("large", 0) == 0) {
                        bool listed = false;
                        for (const KDoc& d : Package().KDocAry) listed |= d.tempName == f;
                        EXPECT_TRUE(listed) << f;
                    }
                unchecked += int(notBack.unchecked.size());
                if (leftOut.empty() && notBack.unchecked.empty()) {
                    ++doneInARow;
                } else {
                    doneInARow = 0;
                    ++named;
                }
                ASSERT_LT(n, 3000);
            }
            EXPECT_GE(named, 2) << fault.what;
            // A read of the memo's bytes failed at some n.
            if (fault.read) {
                EXPECT_GE(unchecked, 1) << fault.what;
            }
        }
}

}  // namespace
