// The rewriter record by record: what it keeps, drops and appends, the
// attached files and stored files it writes, and how it fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/document/figures/fig_line.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/file_faults.h"

namespace {

using namespace rewrite_test;

const char* kSealA = "UID=a,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=0,PIX=A,NAME=n,CMNT1=,CMNT2=,PTIME=;";
const char* kSealB = "UID=b,PAGE=0,CPOSX=3,CPOSY=4,TYPE=0,HKIND=1,PIX=B,NAME=m,CMNT1=,CMNT2=,PTIME=;";

std::string SendPayload() { return Field("sender", 32) + std::string(8, '\x07') + Field("text", 256); }
std::string Stored(const std::string& name, const std::string& bytes) { return name + std::string(1, '\0') + bytes; }

// One record of every kind, in an order no rewrite gives.
PackageBytes EveryRecord() {
    PackageBytes p;
    p.Record(0x0101, 2, SendPayload())
        .Record(0x0201, 0, SendPayload())
        .Record(0x0301, 0, Field("", 32) + Field("site", 256) + U32(0))
        .Doc(0, "doc", "Document")
        .Doc(1, "a.txt", "A", "attached A", "APPVER=1\n")
        .Seals(0x0501, kSealA)
        .Text(0x0601, 0, "SENDER\x02s@example.jp")
        .Seals(0x0701, kSealB)
        .Text(0x0801, 0,
              "x\x01"
              "1\x01")
        .Record(0x0901, 0, std::string(16, '\0'))
        .Record(0x0A01, 0, U32(0) + U32(0) + U32(0) + "JPEGBYTES")
        .Text(0x0B01, 0,
              "x\x02"
              "DESLOCK\x02"
              "1\x02")
        .Text(0x0B01, 1,
              "y\x02"
              "DESLOCK\x02"
              "1\x02")
        .Text(0x1001, 1, "*LMTTIME=2099/01/01 00:00:00\n")
        .Text(0x1101, 0, "map")
        .Record(0x1201, 0, std::string(16, '\0'))
        .Record(0x1301, 0, Stored("KEEP.TXT", "kept"))
        .Record(0x7F01, 3, "other")
        .Doc(1, "b.txt", "B", "attached B");
    return p;
}

class RewritePackage : public RewriteTest {
protected:
    std::vector<Rec> RewriteRecords(const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form, bool stamp = false) {
        EXPECT_EQ(Rewrite(kPackagePath, kOutPath, items, entry, form, stamp), 1);
        bool ok = false;
        std::vector<Rec> recs = Records(ReadFile(kOutPath), &ok);
        EXPECT_TRUE(ok);
        return recs;
    }
    static const Rec* Find(const std::vector<Rec>& recs, uint16_t id) {
        for (const Rec& r : recs)
            if (r.id == id) return &r;
        return nullptr;
    }
    std::vector<std::string> OutFolder() {
        std::vector<std::string> names;
        for (const qrx::FindEntry& e : qrx::FindFiles("C:\\OUT\\*.*"))
            if (!e.isDirectory) names.push_back(e.name);
        return names;
    }
};

TEST_F(RewritePackage, KeepsDropsAndAppendsByRecordKind) {
    ASSERT_EQ(OpenBytes(EveryRecord().bytes()), 3);
    GFILE_DATA entry(0, "E.KFM", "", -1, 3), form(0, "F.KFM", "", -1, 2);
    struct Case {
        const char* what;
        GFILE_DATA* entry;
        GFILE_DATA* form;
        bool entryChanged, formChanged;
        std::vector<uint16_t> ids;
    };
    const Case cases[] = {
        {"data-only export: no layers, no attached files",
         nullptr,
         nullptr,
         false,
         false,
         {0x0501, 0x0701, 0x0101, 0x0201, 0x0301, 0x0401, 0x0601, 0x0801, 0x0901, 0x0A01, 0x0B01, 0x1101, 0x1201,
          0x7F01, 0x1301}},
        {"layers unchanged: attached files appended",
         &entry,
         &form,
         false,
         false,
         {0x0501, 0x0701, 0x0101, 0x0201, 0x0301, 0x0401, 0x0601, 0x0801, 0x0901, 0x0A01, 0x0B01, 0x1101, 0x1201,
          0x7F01, 0x0401, 0x0401, 0x1301}},
        {"both layers changed: written anew behind the values",
         &entry,
         &form,
         true,
         true,
         {0x0501, 0x0701, 0x0101, 0x0201, 0x0301, 0x0401, 0x0601, 0x0801, 0x0A01, 0x0B01, 0x1101, 0x7F01, 0x0401,
          0x0401, 0x0901, 0x1201, 0x1301}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry.SetChanged(c.entryChanged);
        form.SetChanged(c.formChanged);
        std::vector<Rec> recs = RewriteRecords(nullptr, c.entry, c.form);
        EXPECT_EQ(Ids(recs), c.ids);
        // The attribute list kept is the one marked to be kept; the sample
        // mark does not survive; other records are copied as they were.
        const Rec* atr = Find(recs, 0x0B01);
        ASSERT_NE(atr, nullptr);
        EXPECT_EQ(atr->attr, 1);
        EXPECT_EQ(Find(recs, 0x0101)->attr, 0);
        EXPECT_EQ(Find(recs, 0x0101)->payload, SendPayload());
        EXPECT_EQ(Find(recs, 0x7F01)->attr, 3);
        EXPECT_EQ(Find(recs, 0x7F01)->payload, "other");
        EXPECT_EQ(Find(recs, 0x1301)->payload, Stored("KEEP.TXT", "kept"));
    }
}

TEST_F(RewritePackage, SealRecordsComeFirstWithTheCurrentDocumentsNameAndTitle) {
    PackageBytes p;
    p.Doc(0, "first", "First title").Doc(0, "second", std::string(59, 'T')).Seals(0x0501, kSealA);
    ASSERT_EQ(OpenBytes(p.bytes()), 2);
    WriteFile(kPackagePath, p.bytes());
    int h = FioOpenRead(kPackagePath);
    ASSERT_EQ(SeekAttachment(h, 1), 0);
    FioClose(h);
    XHan placed;
    placed.UID = "new";
    placed.state = 0;
    GetEditingSealList().entries.push_back(placed);

    std::vector<Rec> recs = RewriteRecords(nullptr, nullptr, nullptr);
    ASSERT_GE(recs.size(), 2u);
    ASSERT_EQ(recs[0].id, 0x0501);
    ASSERT_EQ(recs[1].id, 0x0701);
    std::string list;
    GetEditingSealList().ToText(list, false);
    EXPECT_EQ(recs[1].payload, Field("second", 32) + Field(std::string(59, 'T'), 64) + U32(uint32_t(list.size() + 1)) +
                                   list + std::string(1, '\0'));
    EXPECT_EQ(recs[0].payload.substr(100), std::string(kSealA) + std::string(1, '\0'));

    // Without seals of the document the first record is the editing list,
    // written also when empty.
    ResetPackageState();
    GetEditingSealList() = XHanAry();
    PackageBytes q;
    q.Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(q.bytes()), 1);
    recs = RewriteRecords(nullptr, nullptr, nullptr);
    EXPECT_EQ(Ids(recs), (std::vector<uint16_t>{0x0701, 0x0401}));
    EXPECT_EQ(recs[0].payload.size(), 101u);
}

TEST_F(RewritePackage, SendStampAndSampleMark) {
    PackageBytes p;
    p.Record(0x0101, 2, SendPayload()).Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    EXPECT_EQ(Package().SampleMark, 1);
    std::vector<Rec> recs = RewriteRecords(nullptr, nullptr, nullptr, true);
    const Rec* send = Find(recs, 0x0101);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->attr, 0);
    SendStampBytes now;
    MakeSendStamp(now, false);
    EXPECT_EQ(send->payload.substr(32, 8), std::string(reinterpret_cast<const char*>(now.data()), 8));
    EXPECT_EQ(send->payload.substr(0, 32), Field("sender", 32));
    EXPECT_EQ(send->payload.substr(40), Field("text", 256));
}

TEST_F(RewritePackage, HeaderTextKeptOnlyWhenReEditingIsAvailable) {
    const std::string text = "WQDOPTION=/E\n*LMTTIME=2020/01/01 00:00:00\n";
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, text);
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    EXPECT_EQ(Find(RewriteRecords(nullptr, nullptr, nullptr), 0x1001), nullptr);

    InstallUnitProgram();
    ResetPackageState();
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    ASSERT_EQ(Package().ReEditAvailable, 1);
    const std::vector<Rec> recs = RewriteRecords(nullptr, nullptr, nullptr);
    const Rec* kept = Find(recs, 0x1001);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->attr, 1);
    EXPECT_EQ(kept->payload, text + std::string(1, '\0'));
}

TEST_F(RewritePackage, PictureRecordsKeptUntilTheirPictureIsPlaced) {
    PackageBytes p;
    p.Doc(0, "d", "t")
        .Record(0x0A01, 0, U32(0) + U32(0) + U32(0) + "one")
        .Record(0x0A01, 0, U32(0) + U32(7) + U32(1) + "two");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    ASSERT_EQ(Package().KJpgAry.size(), 2u);
    GFILE_DATA form(0, "F.KFM", "", -1, 2);
    auto pictures = [&](GFILE_DATA* f) {
        std::vector<std::string> out;
        for (const Rec& r : RewriteRecords(nullptr, nullptr, f))
            if (r.id == 0x0A01) out.push_back(r.payload.substr(12));
        return out;
    };
    EXPECT_EQ(pictures(nullptr), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(pictures(&form), (std::vector<std::string>{"one", "two"}));
    Package().KJpgAry[0].pending = 0;  // placed into the entry layer
    EXPECT_EQ(pictures(&form), (std::vector<std::string>{"two"}));
    EXPECT_EQ(pictures(nullptr), (std::vector<std::string>{"one", "two"}));
}

TEST_F(RewritePackage, RewritingTwiceAppendsValuesAndTheLaterOnesWin) {
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    Tkdats items(0, 0, 5);
    Tkdat a;
    a.name = "A";
    a.content = "1";
    a.flags = ITEM_CHANGED;
    items.items.push_back(a);
    ASSERT_EQ(Rewrite(kPackagePath, kOutPath, &items), 1);

    const std::string second = "C:\\OUT\\second.wqd";
    ResetPackageState();
    ASSERT_GT(Open(kOutPath), 0);
    items.items[0].content = "2";
    ASSERT_EQ(Rewrite(kOutPath, second, &items), 1);
    std::vector<std::string> values;
    for (const Rec& r : Records(ReadFile(second)))
        if (r.id == 0x0801) values.push_back(r.payload);
    EXPECT_EQ(values, (std::vector<std::string>{std::string("A\x01"
                                                            "1\x01",
                                                            4) +
                                                    std::string(1, '\0'),
                                                std::string("A\x01"
                                                            "2\x01",
                                                            4) +
                                                    std::string(1, '\0')}));
    ResetPackageState();
    ASSERT_GT(Open(second), 0);
    items.items[0].content.clear();
    ApplyAdTxtList(items, false);
    EXPECT_EQ(items.items[0].content, "2");
}

TEST_F(RewritePackage, AttachedFilesInDisplayOrderWithNamesThatFit) {
    const std::string longName = std::string(36, 'n') + ".abc";
    const std::string longTitle = std::string(70, 't');
    PackageBytes p;
    p.Doc(0, "d", "t")
        .Text(0x1001, 1, kTakesEdits)
        .Doc(1, "first.abc", "short", "first body")
        .Doc(1, "b.txt", longTitle, "second body", "K=V\n");
    ASSERT_EQ(OpenBytes(p.bytes()), 3);
    Package().KDocAry[1].name = longName;      // as a file attached in this session may be named
    Package().AttachmentOrder = {0, 2, 1, 9};  // an index past the list is passed over
    GFILE_DATA entry(0, "E.KFM", "", -1, 3);
    std::vector<Rec> recs = RewriteRecords(nullptr, &entry, nullptr);
    std::vector<Rec> attached;
    for (const Rec& r : recs)
        if (r.id == 0x0401 && r.attr == 1) attached.push_back(r);
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].payload, Field("b.txt", 32) + Field(std::string(59, 't'), 60) + U32(5) + "second body" +
                                       std::string("K=V\n") + std::string(1, '\0'));
    EXPECT_EQ(attached[1].payload,
              Field(std::string(27, 'n') + ".abc", 32) + Field("short", 60) + U32(0) + "first body");

    // Read back: the documents first, then the attached files in that order.
    ResetPackageState();
    ASSERT_EQ(Open(kOutPath), 3);
    const PackageState& s = Package();
    EXPECT_EQ(s.KDocAry[1].name, "b.txt");
    EXPECT_EQ(s.KDocAry[1].settings, "K=V\n");
    EXPECT_EQ(s.KDocAry[2].name, std::string(27, 'n') + ".abc");
}

TEST_F(RewritePackage, AttachedFileWithoutItsCopyIsWrittenFromThePackage) {
    PackageBytes p;
    p.Doc(0, "d", "t").Doc(1, "gone.txt", "gone", "body of gone", "APPVER=1\n").Doc(1, "b.txt", "B", "bee");
    // A write error while the package is read: the first attached file gets no copy.
    FioFailWriteAfterForTest(1);
    ASSERT_EQ(OpenBytes(p.bytes()), 3);
    FioFailWriteAfterForTest(0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("gone.txt"), std::string::npos);
    EXPECT_TRUE(Package().KDocAry[1].tempName.empty());
    ASSERT_FALSE(Package().KDocAry[2].tempName.empty());
    // The other copy is removed after the read; its settings were changed.
    ASSERT_TRUE(qrx::DeleteFileAt(TempPathOf(Package().KDocAry[2].tempName)));
    Package().KDocAry[1].settings = "APPVER=2\n";
    GFILE_DATA entry(0, "E.KFM", "", -1, 3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Rewrite(kPackagePath, kOutPath, nullptr, &entry, nullptr), 1);
        std::vector<Rec> attached;
        for (const Rec& r : Records(ReadFile(kOutPath)))
            if (r.id == 0x0401 && r.attr == 1) attached.push_back(r);
        ASSERT_EQ(attached.size(), 2u);
        EXPECT_EQ(attached[0].payload, Field("gone.txt", 32) + Field("gone", 60) + U32(10) + "body of gone" +
                                           std::string("APPVER=2\n") + std::string(1, '\0'));
        EXPECT_EQ(attached[1].payload, Field("b.txt", 32) + Field("B", 60) + U32(0) + "bee");
    }
}

TEST_F(RewritePackage, AMissingCopyWithoutItsRecordFailsTheRewrite) {
    PackageBytes p;
    p.Doc(0, "d", "t").Doc(1, "gone.txt", "gone", "body");
    ASSERT_EQ(OpenBytes(p.bytes()), 2);
    GFILE_DATA entry(0, "E.KFM", "", -1, 3);
    ASSERT_TRUE(qrx::DeleteFileAt(TempPathOf(Package().KDocAry[1].tempName)));
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a file attached in this session", [] { Package().TkmxAry[1].bodyOffset = -1; }},
        {"another source whose record differs",
         [&] {
             PackageBytes other;
             other.Doc(0, "d", "t").Doc(1, "else.txt", "gone", "body");
             WriteFile(kPackagePath, other.bytes());
         }},
        {"a source cut before the record",
         [&] { WriteFile(kPackagePath, p.bytes().substr(0, p.bytes().size() - 10)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t body = Package().TkmxAry[1].bodyOffset;
        WriteFile(kPackagePath, p.bytes());
        c.make();
        WriteFile(kOutPath, "old");
        EXPECT_EQ(Rewrite(kPackagePath, kOutPath, nullptr, &entry, nullptr), 0);
        EXPECT_NE(FioError, 0);
        EXPECT_EQ(ReadFile(kOutPath), "old");
        EXPECT_EQ(OutFolder(), std::vector<std::string>{"out.wqd"});
        Package().TkmxAry[1].bodyOffset = body;
    }
    // Without an entry layer no attached file is written: the export works.
    WriteFile(kPackagePath, p.bytes());
    EXPECT_EQ(Rewrite(kPackagePath, kOutPath), 1);
}

TEST_F(RewritePackage, StoredFilesOfTheWorkingFolder) {
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, kTakesEdits);
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    const std::string folder = GetSessionTempFolder();
    WriteFile(folder + "\\b.txt", "bee");
    WriteFile(folder + "\\A.DAT", "a");
    WriteFile(folder + "\\empty.txt", "");
    WriteFile(folder + "\\.hidden", "h");
    // Names like the rewrite's own files are stored like any other.
    WriteFile(folder + "\\CFP12AB.TMP", "c");
    WriteFile(folder + "\\ZU_DOC.WQD", "z");
    WriteFile(folder + "\\out.wqd", "o");
    WriteFile(folder + "\\~WQ0001.TMP", "w");
    qrx::CreateFolder(folder + "\\sub");
    std::vector<std::string> stored;
    for (const Rec& r : RewriteRecords(nullptr, nullptr, nullptr))
        if (r.id == 0x1301) stored.push_back(r.payload);
    EXPECT_EQ(stored,
              (std::vector<std::string>{Stored("A.DAT", "a"), Stored("CFP12AB.TMP", "c"), Stored("ZU_DOC.WQD", "z"),
                                        Stored("b.txt", "bee"), Stored("out.wqd", "o"), Stored("~WQ0001.TMP", "w")}));
    qrx::RemoveFolder(folder + "\\sub");

    // Read back, every stored file comes back.
    for (const char* name : {"A.DAT", "CFP12AB.TMP", "ZU_DOC.WQD", "b.txt", "out.wqd", "~WQ0001.TMP"})
        qrx::DeleteFileAt(folder + "\\" + name);
    ResetPackageState();
    ASSERT_EQ(Open(kOutPath), 1);
    EXPECT_EQ(ReadFile(folder + "\\ZU_DOC.WQD"), "z");
    EXPECT_EQ(ReadFile(folder + "\\out.wqd"), "o");
    EXPECT_EQ(ReadFile(folder + "\\CFP12AB.TMP"), "c");
}

// Many stored files that cannot come out: the box names a screenful of them
// and says how many more, so its button stays on the screen.
TEST_F(RewritePackage, ManyStoredFilesNotExtractedAreNamedAScreenfulAtMost) {
    PackageBytes p;
    p.Doc(0, "d", "t");
    std::string named;
    for (int i = 1; i <= 23; ++i) {
        const std::string name = "c" + std::to_string(i) + "\x81";  // a lead byte at the end
        p.Record(0x1301, 0, name + std::string(1, '\0') + "lost");
        if (i <= 20) named += "\n" + name;
    }
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              qrx::SJ("格納ファイルを取り出せませんでした。このファイルは書類の保存に含まれません。\n") + named +
                  qrx::SJ("\nほか3件"));
}

// A stored file whose name is no plain name of the code page is not written
// into the working folder: the open says which, the others come out and
// are stored again, and nothing lands outside the folder.
TEST_F(RewritePackage, StoredFilesWithDamagedNamesAreToldAtTheOpen) {
    const std::string damaged[] = {
        std::string("a\x85\x5C"
                    "b.txt"),       // a pair the code page leaves unassigned, ending in 0x5C
        std::string("\x81/x.txt"),  // a lead byte before a slash
        std::string("c\x81"),       // a lead byte at the end
    };
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, kTakesEdits);
    for (const std::string& name : damaged) p.Record(0x1301, 0, name + std::string(1, '\0') + "lost");
    p.Record(0x1301, 0, std::string("ok.txt\0", 7) + "kept");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    const std::string folder = GetSessionTempFolder();
    std::vector<std::string> there;
    for (const qrx::FindEntry& e : qrx::FindFiles(folder + "\\*.*"))
        if (!e.isDirectory && e.name[0] != '.') there.push_back(e.name);
    EXPECT_EQ(there, std::vector<std::string>{"ok.txt"});
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string& text = Boxes()[0].text;
    EXPECT_EQ(text.rfind(qrx::SJ("格納ファイルを取り出せませんでした。"), 0), 0u) << qrx::Cp932ToUtf8(text);
    for (const std::string& name : damaged) EXPECT_NE(text.find(name), std::string::npos) << qrx::Cp932ToUtf8(name);

    std::vector<std::string> stored;
    ASSERT_EQ(Rewrite(kPackagePath, kOutPath), 1);
    for (const Rec& r : Records(ReadFile(kOutPath)))
        if (r.id == 0x1301) stored.push_back(r.payload);
    EXPECT_EQ(stored, std::vector<std::string>{Stored("ok.txt", "kept")});
}

// A file of the working folder that cannot be read back by its name (here
// a name on disk that holds a backslash) fails the rewrite, which says so,
// rather than leaving the file out of the package.
TEST_F(RewritePackage, AStoredFileThatCannotBeReadFailsTheRewrite) {
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, kTakesEdits);
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    const std::string folder = GetSessionTempFolder();
    WriteFile(folder + "\\ok.txt", "kept");
    {
        std::ofstream odd(qrx::ToLinuxPath(folder) + "/a\\b.txt", std::ios::binary);
        odd << "data";
    }
    FreshBoxes();
    qrx::DeleteFileAt(kOutPath);
    EXPECT_EQ(Rewrite(kPackagePath, kOutPath), 0);
    EXPECT_NE(FioError, 0);
    EXPECT_FALSE(qrx::FileExists(kOutPath));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find(qrx::SJ("格納ファイルを読み込めないため書類を保存出来ませんでした。")),
              std::string::npos);
    EXPECT_NE(Boxes()[0].text.find("a\\b.txt"), std::string::npos) << qrx::Cp932ToUtf8(Boxes()[0].text);
    std::remove((qrx::ToLinuxPath(folder) + "/a\\b.txt").c_str());
    EXPECT_EQ(Rewrite(kPackagePath, kOutPath), 1);
}

TEST_F(RewritePackage, WorkingFolderTargetNeverStoresItself) {
    PackageBytes p;
    p.Doc(0, "d", "t").Text(0x1001, 1, kTakesEdits);
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    WriteFile(std::string(GetSessionTempFolder()) + "\\note.txt", "n");
    const std::string target = std::string(GetSessionTempFolder()) + "\\copy.wqd";
    ASSERT_EQ(Rewrite(kPackagePath, target), 1);
    ASSERT_EQ(Rewrite(kPackagePath, target), 1);  // over the copy already there
    std::vector<std::string> stored;
    for (const Rec& r : Records(ReadFile(target)))
        if (r.id == 0x1301) stored.push_back(r.payload);
    EXPECT_EQ(stored, std::vector<std::string>{Stored("note.txt", "n")});
}

TEST_F(RewritePackage, OpenFailuresAreShownAndWriteNothing) {
    auto Shown = [](const char* winPath) { return qrx::Utf8ToCp932(qrx::ToLinuxPath(winPath)); };
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    struct Case {
        const char* what;
        std::string source, target;
        const char* caption;
        std::string text;
    };
    WriteFile("C:\\OUT\\ro.wqd", "read-only");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\OUT\\ro.wqd", true));
    const Case cases[] = {
        {"missing source", "C:\\DOCS\\none.wqd", kOutPath, "ropen err", "C:\\DOCS\\none.wqd"},
        // A target that cannot be made: its Linux path and why.
        {"target is the source", kPackagePath, "c:\\docs\\IN.WQD", "wopen err",
         Shown("c:\\docs\\IN.WQD") + "\n" + qrx::SJ("ファイルを作成できません")},
        {"target folder missing", kPackagePath, "C:\\NOWHERE\\x.wqd", "wopen err",
         Shown("C:\\NOWHERE\\x.wqd") + "\n" + qrx::SJ("フォルダがありません")},
        {"target read-only", kPackagePath, "C:\\OUT\\ro.wqd", "wopen err",
         Shown("C:\\OUT\\ro.wqd") + "\n" + qrx::SJ("書き込む権限がありません")},
        // Said before anything is written, never as a refused rename.
        {"target name too long", kPackagePath, "C:\\OUT\\" + std::string(252, 'n') + ".wqd", "wopen err",
         Shown(("C:\\OUT\\" + std::string(252, 'n') + ".wqd").c_str()) + "\n" + qrx::SJ("名前が長すぎます")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoxes();
        EXPECT_EQ(Rewrite(c.source, c.target), 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].caption, c.caption);
        EXPECT_EQ(Boxes()[0].text, c.text);
        EXPECT_EQ(ReadFile(kPackagePath), p.bytes());
    }
    EXPECT_EQ(ReadFile("C:\\OUT\\ro.wqd"), "read-only");
    EXPECT_EQ(OutFolder(), std::vector<std::string>{"ro.wqd"});
    qrx::SetFileReadOnly("C:\\OUT\\ro.wqd", false);
}

// The work file beside the target is listed in the temporary folder as it
// is made. When that list cannot be written, the save says so and names the
// temporary folder: the target's folder is there and not at fault.
TEST_F(RewritePackage, AListThatCannotBeWrittenNamesTheTemporaryFolder) {
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    // The open's working folder keeps its way out on a list; let go of it
    // here, so the list the save needs is one the save makes.
    qrx::LetGoWorkFolder(qrx::ToLinuxPath(GetSessionTempFolder()));
    qrx::testing::MakeFolders("C:\\OUT");
    const std::string lists = qrx::ToLinuxPath(qrx::TempFolder() + "QRXOWN");
    const std::string temp = qrx::Utf8ToCp932(qrx::ToLinuxPath(qrx::TempFolder()));
    const std::string shown = qrx::Utf8ToCp932(qrx::ToLinuxPath(kOutPath));
    struct Case {
        const char* what;
        std::function<void(bool on)> fault;
        std::string why;
    } cases[] = {
        // What is in the way is named, and why it is.
        {"its folder blocked by a file",
         [&](bool on) {
             std::filesystem::remove_all(lists);
             if (on) std::ofstream(lists) << "in the way";
         },
         qrx::SJ("一時フォルダの作業ファイル一覧のフォルダがフォルダではないため使えません。\n") +
             qrx::Utf8ToCp932(lists)},
        {"no room for it",
         [](bool on) {
             // Every file of the process stops growing at once, as on a full disk.
             static std::optional<qrx::testing::FileSizeLimit> limit;
             if (on)
                 limit.emplace(0);
             else
                 limit.reset();
         },
         qrx::SJ("一時フォルダのディスクの空きが足りません\n") + temp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No list of this process is open yet: the save's own makes it.
        ASSERT_TRUE(qrx::FindFiles(qrx::TempFolder() + "QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN").empty());
        FreshBoxes();
        c.fault(true);
        const int written = Rewrite(kPackagePath, kOutPath);
        c.fault(false);
        EXPECT_EQ(written, 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].caption, "wopen err");
        EXPECT_EQ(Boxes()[0].text, shown + "\n" + c.why);
        EXPECT_EQ(OutFolder(), std::vector<std::string>());
        EXPECT_EQ(ReadFile(kPackagePath), p.bytes());
    }
    // The list writable again: the save goes through.
    FreshBoxes();
    EXPECT_EQ(Rewrite(kPackagePath, kOutPath), 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(RewritePackage, CopyWithTheEditingSealListInFront) {
    PackageBytes p;
    p.Doc(0, "d", "t").Seals(0x0701, kSealA).Record(0x7F01, 9, "x");
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    XHan placed;
    placed.UID = "new";
    GetEditingSealList().entries.push_back(placed);
    ASSERT_EQ(CopyPackageWithStampList(kPackagePath, kOutPath), 1);
    bool ok = false;
    std::vector<Rec> recs = Records(ReadFile(kOutPath), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Ids(recs), (std::vector<uint16_t>{0x0701, 0x0401, 0x0701, 0x7F01}));
    EXPECT_NE(recs[0].payload.find("UID=new"), std::string::npos);
    EXPECT_EQ(recs[2].payload, Records(p.bytes())[1].payload);
    EXPECT_EQ(recs[3].attr, 9);

    // A source cut inside a record copies nothing.
    WriteFile(kPackagePath, p.bytes().substr(0, p.size() - 1));
    qrx::DeleteFileAt(kOutPath);
    EXPECT_EQ(CopyPackageWithStampList(kPackagePath, kOutPath), 0);
    EXPECT_FALSE(qrx::FileExists(kOutPath));
}

TEST_F(RewritePackage, SecondSendRecordIsStampedOnce) {
    PackageBytes p;
    p.Doc(0, "d", "t").Record(0x0201, 0, SendPayload()).Record(0x0201, 0, SendPayload());
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    Package().Send2Stamp = SendStampBytes{};
    ASSERT_TRUE(StampSend2Record(kPackagePath));
    SendStampBytes now;
    MakeSendStamp(now, false);
    EXPECT_EQ(Package().Send2Stamp, now);
    std::vector<Rec> recs = Records(ReadFile(kPackagePath));
    EXPECT_EQ(recs[1].payload.substr(32, 8), std::string(reinterpret_cast<const char*>(now.data()), 8));
    EXPECT_EQ(recs[2].payload, SendPayload());
    // Stamped already: nothing more is written.
    const std::string after = ReadFile(kPackagePath);
    qrx::SetFixedTimeForTest(LocalUnix(2025, 1, 1, 0, 0, 0));
    EXPECT_TRUE(StampSend2Record(kPackagePath));
    EXPECT_EQ(ReadFile(kPackagePath), after);

    Package().Send2Stamp = SendStampBytes{};
    PackageBytes none;
    none.Doc(0, "d", "t");
    WriteFile(kPackagePath, none.bytes());
    EXPECT_FALSE(StampSend2Record(kPackagePath));
}

TEST_F(RewritePackage, ShortenFileNameFitsItsField) {
    const std::string sj = qrx::SJ("日本語");  // 6 bytes, three double-byte characters
    struct Case {
        std::string text;
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"short.txt", 32, "short.txt"},
        {std::string(31, 'a'), 32, std::string(31, 'a')},
        {std::string(36, 'a') + ".abc", 32, std::string(27, 'a') + ".abc"},
        {std::string(40, 'a'), 32, std::string(31, 'a')},
        // The stem never ends inside a double-byte character.
        {"a" + sj + sj + sj + sj + sj + ".txt", 15, "a" + sj + sj.substr(0, 2) + ".txt"},
        // An extension too long for the field is cut with the rest.
        {"A." + std::string(70, 'x'), 60, "A." + std::string(57, 'x')},
        {"." + std::string(40, 'x'), 32, "." + std::string(30, 'x')},
        {"", 32, ""},
        {"abc", 0, ""},
        {"abcd", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = ShortenFileName(c.text, c.size);
        EXPECT_EQ(out, c.expected);
        EXPECT_LT(out.size(), std::max<size_t>(c.size, 1));
    }
}

}  // namespace
