// While the values of the open document take no edits, the rewriter and the
// digest of the working state take its attached and stored files as the
// document holds them, not from the working copies a program of the
// user's may have changed: as the package brought them, or as they were
// when a seal locked a document that took edits until then. A document
// that takes edits, or takes them again, takes its working copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/state_digest.h"
#include "engine/document/seals/seals.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/read_faults.h"

namespace {

using namespace rewrite_test;
namespace fs = std::filesystem;

const char* kApproval = "UID=a,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=0,PIX=A,NAME=n,CMNT1=,CMNT2=,PTIME=;";
const char* kConfirmation = "UID=b,PAGE=0,CPOSX=3,CPOSY=4,TYPE=0,HKIND=1,PIX=B,NAME=m,CMNT1=,CMNT2=,PTIME=;";

std::string Stored(const std::string& name, const std::string& bytes) { return name + std::string(1, '\0') + bytes; }

// A document with an attached file and a stored file; editing allowed or
// not, with seal records of the texts given.
std::string Served(bool editingAllowed, const std::vector<const char*>& seals) {
    PackageBytes p;
    p.Doc(0, "doc", "Document");
    for (const char* s : seals) p.Seals(0x0501, s);
    p.Text(0x1001, editingAllowed ? 1 : 0, "*LMTTIME=2099/01/01 00:00:00\n")
        .Doc(1, "memo.txt", "Memo", "served memo", "APPVER=1\n")
        .Record(0x1301, 0, Stored("NOTE.TXT", "served note"));
    return p.bytes();
}

class RewriteHeldFiles : public RewriteTest {
protected:
    void TearDown() override {
        SealLockMode = -1;
        qrx::FailReadAfterForTest(0);
        RewriteTest::TearDown();
    }
    // The desktop's editor saves the attached file: a new file renamed over
    // the working copy.
    void EditTheMemo(const std::string& bytes) { EditAttachedFile(1, bytes); }
    void EditAttachedFile(size_t index, const std::string& bytes) {
        const PackageState& p = Package();
        ASSERT_LT(index, p.KDocAry.size());
        const std::string copy = TempPathOf(p.KDocAry[index].tempName);
        WriteFile(copy + ".new", bytes);
        ASSERT_TRUE(qrx::ReplaceFileWith(copy + ".new", copy));
    }
    // Another program rewrites the stored file in place.
    void EditTheNote(const std::string& bytes) {
        const std::string note = std::string(GetSessionTempFolder()) + "\\NOTE.TXT";
        ASSERT_TRUE(qrx::FileExists(note));
        WriteFile(note, bytes);
    }
    // The attached file's and the stored file's bytes in a rewrite.
    struct Written {
        std::string memo, note;
        std::vector<std::string> attached;  // every attached file, the memo first
        std::string placedSeals;            // the editing seal list's text
    };
    Written RewriteNow() {
        Written w;
        EXPECT_EQ(Rewrite(kPackagePath, kOutPath, nullptr, &entry_), 1);
        for (const Rec& r : Records(ReadFile(kOutPath))) {
            if (r.id == WQDID_DOC && (r.attr & 1)) {
                RecordReader settings(r.payload.data() + 92, 4);
                w.attached.push_back(r.payload.substr(96, r.payload.size() - 96 - settings.U32()));
                if (w.attached.size() == 1) w.memo = w.attached[0];
            }
            if (r.id == WQDID_ADSDIR) w.note = r.payload.substr(r.payload.find('\0') + 1);
            if (r.id == WQDID_HACK) w.placedSeals = r.payload.substr(kSealPayloadFixed);
        }
        return w;
    }
    qrx::Sha256Digest DigestNow() {
        qrx::Sha256Digest d{};
        EXPECT_EQ(DigestWorkingStateImage(kPackagePath, nullptr, &entry_, nullptr, d), 1);
        return d;
    }
    // The seal of the logged-in user placed, of the kind given.
    int PlaceSeal(int kind) {
        XHanAry& editing = GetEditingSealList();
        editing.userId = "u";
        editing.userPix = "U";
        editing.userKind = kind;
        return editing.PlaceSeal(0, 100, 100);
    }

    GFILE_DATA entry_{0, "E.KFM", "", -1, 3};
};

// Which documents hold their files, which take their working copies.
TEST_F(RewriteHeldFiles, ADocumentThatTakesNoEditsHoldsItsFilesAsServed) {
    struct Case {
        const char* what;
        bool editingAllowed;
        std::vector<const char*> seals;
        int sealLockMode;
        bool held;
    } cases[] = {
        {"an approval seal", true, {kApproval}, -1, true},
        {"an approval seal, values locked only (/S1)", true, {kApproval}, 1, true},
        {"a package that allows no editing", false, {}, -1, true},
        {"an approval seal that locks nothing (/S2)", true, {kApproval}, 0, false},
        {"a confirmation seal", true, {kConfirmation}, -1, false},
        {"no seal", true, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenBytes(Served(c.editingAllowed, c.seals)), 2);
        SealLockMode = c.sealLockMode;
        const qrx::Sha256Digest before = DigestNow();
        ASSERT_NO_FATAL_FAILURE(EditTheMemo("the editor's memo, saved again"));
        ASSERT_NO_FATAL_FAILURE(EditTheNote("another program's note"));

        const Written w = RewriteNow();
        EXPECT_EQ(w.memo, c.held ? "served memo" : "the editor's memo, saved again");
        EXPECT_EQ(w.note, c.held ? "served note" : "another program's note");
        EXPECT_EQ(DigestNow() == before, c.held) << "the digest";
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
    }
}

// A seal that locks a document that took edits holds the files as they are
// then: what was edited before goes in, what is changed after does not,
// until the seal is taken back.
TEST_F(RewriteHeldFiles, ASealHoldsTheFilesAsTheyAreWhenItLocks) {
    ASSERT_EQ(OpenBytes(Served(true, {})), 2);
    ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo before the seal"));
    ASSERT_NO_FATAL_FAILURE(EditTheNote("note before the seal"));
    // A file attached in this session: its copy is all there is of it.
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\extra.txt", "extra as attached");
    ASSERT_EQ(AttachFile(0, "C:\\IN\\extra.txt", "Extra"), 0);
    const int confirmation = PlaceSeal(SEAL_CONFIRMATION);
    ASSERT_EQ(confirmation, 0);
    ASSERT_TRUE(ValuesTakeEdits()) << "a confirmation seal locks nothing";
    ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo beside the confirmation seal"));
    const int approval = PlaceSeal(SEAL_APPROVAL);
    ASSERT_FALSE(ValuesTakeEdits());
    const qrx::Sha256Digest sealed = DigestNow();

    ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo after the seal"));
    ASSERT_NO_FATAL_FAILURE(EditTheNote("note after the seal"));
    ASSERT_NO_FATAL_FAILURE(EditAttachedFile(2, "extra after the seal"));
    Written w = RewriteNow();
    EXPECT_EQ(w.attached, (std::vector<std::string>{"memo beside the confirmation seal", "extra as attached"}));
    EXPECT_EQ(w.note, "note before the seal");
    // The seals themselves go in: both of them.
    EXPECT_EQ(std::count(w.placedSeals.begin(), w.placedSeals.end(), ';'), 2) << w.placedSeals;
    EXPECT_TRUE(DigestNow() == sealed) << "a change after the seal counts as an edit";
    // Held in a copy of its own: the package's bytes are not what it holds.
    EXPECT_TRUE(Boxes().empty());

    // Taken back, the seal lets the working copies in again.
    ASSERT_TRUE(GetEditingSealList().DeleteSeal(0, approval));
    ASSERT_TRUE(ValuesTakeEdits());
    w = RewriteNow();
    EXPECT_EQ(w.attached, (std::vector<std::string>{"memo after the seal", "extra after the seal"}));
    EXPECT_EQ(w.note, "note after the seal");
    EXPECT_EQ(std::count(w.placedSeals.begin(), w.placedSeals.end(), ';'), 1) << w.placedSeals;
}

// What a seal held is read through the descriptor it was held by, never
// by a name: another program rewriting the copy's name in place with as
// many bytes, or renaming a file of that size over it, changes nothing a
// rewrite takes or the digest sees.
TEST_F(RewriteHeldFiles, TheHeldCopyIsReachedByNoName) {
    const bool renamed[] = {false, true};
    for (const bool rename : renamed) {
        SCOPED_TRACE(rename ? "renamed over it" : "rewritten in place");
        ASSERT_EQ(OpenBytes(Served(true, {})), 2);
        ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo before the seal"));
        ASSERT_NO_FATAL_FAILURE(EditTheNote("note before the seal"));
        PlaceSeal(SEAL_APPROVAL);
        ASSERT_FALSE(ValuesTakeEdits());
        const qrx::Sha256Digest sealed = DigestNow();

        // The same bytes with the texts held in capitals: the same size.
        const std::string name = TempPathOf("QRXHELD.TMP");
        std::string other = ReadFile(name);
        for (const char* text : {"memo before the seal", "note before the seal"}) {
            const size_t at = other.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            for (size_t i = at; i < at + std::strlen(text); ++i) other[i] = char(std::toupper(other[i]));
        }
        const fs::path path = qrx::ToLinuxPath(name);
        if (rename) {
            std::ofstream(path.string() + ".other", std::ios::binary) << other;
            fs::rename(path.string() + ".other", path);
        } else {
            if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
        }
        ASSERT_EQ(fs::file_size(path), other.size());

        const Written w = RewriteNow();
        EXPECT_EQ(w.memo, "memo before the seal");
        EXPECT_EQ(w.note, "note before the seal");
        EXPECT_TRUE(DigestNow() == sealed) << "the digest";
        fs::remove(path);
        GetEditingSealList() = XHanAry();
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
    }
}

// The files cannot be held when the lock begins (a copy cannot be read):
// the user is told, and the saves take the working copies.
TEST_F(RewriteHeldFiles, FilesThatCannotBeHeldAreSaid) {
    for (const auto& fault : qrx::testing::kReadFaults) {
        SCOPED_TRACE(fault.what);
        ASSERT_EQ(OpenBytes(Served(true, {})), 2);
        ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo before the seal"));
        FreshBoxes();
        qrx::FailReadAfterForTest(1, fault.kind);
        PlaceSeal(SEAL_APPROVAL);
        qrx::FailReadAfterForTest(0);
        ASSERT_FALSE(ValuesTakeEdits());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(Boxes()[0].text),
                  "添付ファイルと格納ファイルを現在の内容で保持できませんでした。\n"
                  "この書類の保存には、保存する時点のファイルが入ります。");
        ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo after the seal"));
        EXPECT_EQ(RewriteNow().memo, "memo after the seal");
        GetEditingSealList() = XHanAry();
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
    }
}

// Another package read lets go of what the last one held.
TEST_F(RewriteHeldFiles, AnotherPackageHoldsNothingOfTheLast) {
    ASSERT_EQ(OpenBytes(Served(true, {})), 2);
    PlaceSeal(SEAL_APPROVAL);
    ASSERT_FALSE(ValuesTakeEdits());
    GetEditingSealList() = XHanAry();
    ASSERT_EQ(OpenBytes(Served(true, {kApproval})), 2);
    ASSERT_NO_FATAL_FAILURE(EditTheMemo("memo after the open"));
    EXPECT_EQ(RewriteNow().memo, "served memo");
    // Nothing of the copy is left in the temporary folder.
    for (const std::string& name : TempFiles()) EXPECT_EQ(name.find("QRXHELD"), std::string::npos) << name;
}

}  // namespace
