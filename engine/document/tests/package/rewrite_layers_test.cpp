// The entry layer and pictures a package brings, and the working-state
// image the host saves and loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engine/document/figures/fig_line.h"
#include "engine/document/package/library_services.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace {

using namespace rewrite_test;

constexpr const char* kSourcePath = "C:\\IN\\source.wqd";

class RewriteLayers : public RewriteTest {
protected:
    void OpenSample(const char* name, OpenDocument& doc) {
        WriteFile(kSourcePath, SampleBytes(name));
        ASSERT_GT(Open(kSourcePath), 0);
        ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
    }
    static Tkdat& Item(OpenDocument& doc, const char* name) {
        for (Tkdat& k : doc.items.items)
            if (k.name == qrx::SJ(name)) return k;
        return doc.items.items.front();
    }
    static void Change(Tkdat& k, const std::string& value) {
        k.content = value;
        k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    }
    static int Count(GFILE_DATA& layer) { return layer.List1() ? layer.List1()->Count() : -1; }
    static std::vector<uint16_t> IdsOf(const std::string& bytes) { return Ids(Records(bytes)); }
};

TEST_F(RewriteLayers, AChangedEntryLayerComesBackFromItsRecord) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenSample("sample1.wqd", doc));
    const int figures = Count(*doc.entry);
    doc.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{10, 10}));
    doc.entry->SetChanged(true);
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);

    ResetPackageState();
    ASSERT_GT(Open(kOutPath), 0);
    ASSERT_NE(Package().EntryLayerOffset, 0);
    OpenDocument again;
    ASSERT_TRUE(ReadDocument(kOutPath, 0, again));
    EXPECT_EQ(Count(*again.entry), figures + 1);
    EXPECT_FALSE(again.entry->IsChanged());

    // A record that is no figure document leaves the body's layer in place.
    std::string bytes = ReadFile(kOutPath);
    const size_t at = size_t(Package().EntryLayerOffset);
    bytes[at] = 'X';
    WriteFile(kOutPath, bytes);
    ResetPackageState();
    ASSERT_GT(Open(kOutPath), 0);
    OpenDocument damaged;
    ReadDocument(kOutPath, 0, damaged);
    EXPECT_EQ(Count(*damaged.entry), figures);
}

TEST_F(RewriteLayers, PicturesArePlacedOnceAndTheirRecordsThenDropped) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenSample("sample2.wqd", doc));
    ASSERT_EQ(Package().KJpgAry.size(), 1u);
    const int figures = Count(*doc.entry);

    // A key with no pictures places nothing.
    LoadAdObjectsForKey(5, kSourcePath, doc.entry.get(), doc.form.get());
    EXPECT_EQ(Count(*doc.entry), figures);
    EXPECT_EQ(Package().KJpgAry[0].pending, 1);
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
    std::vector<uint16_t> kept = IdsOf(ReadFile(kOutPath));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), WQDID_ADJPG), 1);

    LoadAdObjectsForKey(0, kSourcePath, doc.entry.get(), doc.form.get());
    EXPECT_EQ(Count(*doc.entry), figures + 1);
    EXPECT_EQ(Package().KJpgAry[0].pending, 0);
    EXPECT_TRUE(doc.entry->IsChanged());
    LoadAdObjectsForKey(0, kSourcePath, doc.entry.get(), doc.form.get());
    EXPECT_EQ(Count(*doc.entry), figures + 1);

    // The picture now lives in the entry layer.
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
    std::vector<uint16_t> ids = IdsOf(ReadFile(kOutPath));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), WQDID_ADJPG), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), WQDID_ADPIC), 1);
}

TEST_F(RewriteLayers, PicturesWithoutTheirFrameStayPending) {
    // Sample 1's form has no picture frame.
    PackageBytes p;
    p.Raw(SampleBytes("sample1.wqd").substr(4)).Record(0x0A01, 0, U32(0) + U32(0) + U32(3) + "not shown");
    WriteFile(kSourcePath, p.bytes());
    ASSERT_GT(Open(kSourcePath), 0);
    OpenDocument doc;
    ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
    const int figures = Count(*doc.entry);
    LoadAdObjectsForKey(0, kSourcePath, doc.entry.get(), doc.form.get());
    EXPECT_EQ(Count(*doc.entry), figures);
    EXPECT_EQ(Package().KJpgAry[0].pending, 1);
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
    std::vector<uint16_t> ids = IdsOf(ReadFile(kOutPath));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), WQDID_ADJPG), 1);
}

TEST_F(RewriteLayers, TheImageLivesOutsideTheWorkingFolderAndIsNeverStored) {
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, kTakesEdits);
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    WriteFile(std::string(GetSessionTempFolder()) + "\\kept.txt", "k");
    std::string path, again;
    ASSERT_EQ(WriteWorkingStateImage(kPackagePath, nullptr, nullptr, nullptr, path), 1);
    ASSERT_EQ(WriteWorkingStateImage(kPackagePath, nullptr, nullptr, nullptr, again), 1);
    // A name of this process's own in the temporary folder, the same at every save.
    EXPECT_EQ(path, again);
    EXPECT_NE(path, qrx::TempFolder() + "ZU_DOC.WQD");
    EXPECT_EQ(path.rfind(qrx::TempFolder() + "ZU_DOC", 0), 0u);
    auto storedOf = [&](const std::string& file) {
        std::vector<std::string> stored;
        for (const Rec& r : Records(ReadFile(file)))
            if (r.id == WQDID_ADSDIR) stored.push_back(r.payload.substr(0, r.payload.find('\0')));
        return stored;
    };
    EXPECT_EQ(storedOf(path), std::vector<std::string>{"kept.txt"});
    // A later save elsewhere does not carry the image along.
    ASSERT_EQ(Rewrite(kPackagePath, kOutPath), 1);
    EXPECT_EQ(storedOf(kOutPath), std::vector<std::string>{"kept.txt"});

    // The viewer's clean-up removes it with the copies.
    DeleteExtractedAttachments();
    EXPECT_FALSE(qrx::FileExists(path));
}

// The host deletes the image once it is stored: its name is this
// process's own again at the next save, listed while the file exists, and
// one that another process took meanwhile is left to it.
TEST_F(RewriteLayers, TheImagesNameIsTakenAgainAtEachSaveNeverOverAnothersFile) {
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    const std::string list = qrx::TempFolder() + "QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    const auto listed = [&](const std::string& file) {
        return ReadFile(list).find(qrx::ToLinuxPath(file) + "\n") != std::string::npos;
    };
    std::string first, second, third;
    ASSERT_EQ(WriteWorkingStateImage(kPackagePath, nullptr, nullptr, nullptr, first), 1);
    ASSERT_TRUE(qrx::DeleteFileAt(first));
    EXPECT_FALSE(listed(first));
    ASSERT_EQ(WriteWorkingStateImage(kPackagePath, nullptr, nullptr, nullptr, second), 1);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(listed(second));
    ASSERT_TRUE(qrx::DeleteFileAt(second));
    WriteFile(second, "another process's image");
    ASSERT_EQ(WriteWorkingStateImage(kPackagePath, nullptr, nullptr, nullptr, third), 1);
    EXPECT_NE(third, second);
    EXPECT_TRUE(listed(third));
    EXPECT_FALSE(listed(second));
    EXPECT_EQ(ReadFile(second), "another process's image");
    DeleteExtractedAttachments();
    EXPECT_FALSE(qrx::FileExists(third));
}

TEST_F(RewriteLayers, LoadingAnImageNotWholeChangesNothing) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenSample("sample1.wqd", doc));
    Change(Item(doc, "担当者"), "typed");
    GFILE_DATA* layer = doc.entry.get();
    const size_t values = Package().TADTXTARY.size();
    ASSERT_GT(values, 0u);

    std::string image;
    ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), image), 1);
    const std::string good = ReadFile(image);
    std::vector<Rec> recs = Records(good);
    size_t valuesAt = 4;
    for (const Rec& r : recs) {
        if (r.id == WQDID_ADTXT) break;
        valuesAt += 8 + r.payload.size();
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string longer = good;
    longer.replace(valuesAt + 4, 4, U32(0x7FFFFFFF));
    std::string figureless = PackageBytes().Record(WQDID_ADPIC, 0, std::string(40, 'z')).bytes();
    const Case cases[] = {
        {"not a package", "plain text file"},
        {"another version", PackageBytes(2901, 2)
                                .Text(WQDID_ADTXT, 0,
                                      "a\x01"
                                      "1\x01")
                                .bytes()},
        {"cut inside a record", good.substr(0, good.size() - 3)},
        {"a length past the end", longer},
        {"an entry layer that is no figure document", figureless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\IN\\image.wqd", c.bytes);
        EXPECT_FALSE(LoadMemFile(0, kSourcePath, "C:\\IN\\image.wqd", doc.items, doc.entry));
        EXPECT_EQ(Item(doc, "担当者").content, "typed");
        EXPECT_EQ(Item(doc, "日付").content, "2024/05/01");
        EXPECT_EQ(doc.entry.get(), layer);
        EXPECT_EQ(Package().TADTXTARY.size(), values);
    }
    EXPECT_FALSE(LoadMemFile(0, kSourcePath, "C:\\IN\\missing.wqd", doc.items, doc.entry));
}

TEST_F(RewriteLayers, LoadingAnImageRestoresValuesAndTheEntryLayer) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenSample("sample1.wqd", doc));
    Change(Item(doc, "担当者"), qrx::SJ("田中"));
    doc.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{50, 50}));
    doc.entry->SetChanged(true);
    const int figures = Count(*doc.entry);
    std::string image;
    ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), image), 1);
    // A copy kept by the host, read back later.
    const std::string kept = "C:\\HOST\\state.wqd";
    WriteFile(kept, ReadFile(image));

    // The user goes on, then the host loads the kept state.
    Change(Item(doc, "担当者"), "later");
    Change(Item(doc, "日付"), "later");
    Change(Item(doc, "金額"), "later");  // protected by the package's attribute list
    ASSERT_NE(Item(doc, "金額").flags & ITEM_PROTECTED, 0);
    doc.entry = std::make_unique<GFILE_DATA>(0, "E.KFM", "", -1, 3);
    ASSERT_TRUE(LoadMemFile(0, kSourcePath, kept.c_str(), doc.items, doc.entry));
    MarkItemsChanged(doc.items);

    EXPECT_EQ(Item(doc, "担当者").content, qrx::SJ("田中"));
    // Not edited before the image was written: it comes back as it was then.
    EXPECT_EQ(Item(doc, "日付").content, "2024/05/01");
    EXPECT_EQ(Item(doc, "金額").content, "later");
    EXPECT_EQ(Item(doc, "備考").content, qrx::SJ("午前中に搬入\x1f午後は検査（済）"));
    EXPECT_TRUE(Package().TADTXTARY.empty());
    ASSERT_TRUE(doc.entry);
    EXPECT_TRUE(doc.entry->IsChanged());
    EXPECT_EQ(Count(*doc.entry), figures);

    // Every page left the image: the layer is written whole without it.
    ASSERT_TRUE(qrx::DeleteFileAt(kept));
    ASSERT_EQ(Rewrite(kSourcePath, kOutPath, &doc.items, doc.entry.get(), doc.form.get()), 1);
    ResetPackageState();
    ASSERT_GT(Open(kOutPath), 0);
    OpenDocument again;
    ASSERT_TRUE(ReadDocument(kOutPath, 0, again));
    EXPECT_EQ(Count(*again.entry), figures);
    EXPECT_EQ(Item(again, "担当者").content, qrx::SJ("田中"));
}

}  // namespace
