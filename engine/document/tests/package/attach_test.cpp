// Attachments: unique names, safe names, extraction, attaching, opening,
// the version check and the clean-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/attr_strings.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/tests/package/package_fixture.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/as_user.h"

namespace {

using namespace package_test;
namespace fs = std::filesystem;

// Reads a file by its Linux path, where the fixture's ReadFile takes Windows paths. A file that
// cannot be opened gives an empty string, which fails a comparison with any real contents.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs package tests with a recorder in place of the desktop opener: opened_ collects the Linux
// paths handed out, and opens_ is the answer the opener gives. Tests may set a version dialog or
// an authentication viewer of their own; TearDown removes these too.
class Attach : public PackageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PackageTest::SetUp());
        // opens_ is read at each call, so a test can make later openings fail.
        SetDesktopOpenerForTest([this](const std::string& p) {
            opened_.push_back(p);
            return opens_;
        });
    }
    void TearDown() override {
        SetDesktopOpenerForTest(nullptr);
        // Tests set these hooks to lambdas that refer to their own local variables, which are gone
        // once the test body ends.
        SetAppVerDialog(nullptr);
        SetAuthInfoViewer(nullptr);
        PackageTest::TearDown();
    }
    // A source file for AttachFile.
    std::string Source(const std::string& name, const std::string& bytes = "content") {
        // Sources lie in C:\SRC and working copies in C:\TEMP, so a source does not take up the
        // name its copy wants.
        std::string path = "C:\\SRC\\" + name;
        WriteFile(path, bytes);
        return path;
    }

    // A document with one attached file, "notes.txt" ("n"), read as the
    // current one.
    void OpenDocumentWithNotes() {
        // The first argument of Doc tells a document (0) from an attached file (1). The attachment
        // is therefore entry 1, and entry 0 has no working copy.
        PackageBytes p;
        p.Doc(0, "doc", "t").Doc(1, "notes.txt", "Notes", "n");
        // Read gives back the number of entries, documents and attachments together.
        ASSERT_EQ(Read(p.bytes()), 2);
        CloseHandle();
        // Tests that call this helper undo it at their end with ForgetCurrentPackagePath.
        SetCurrentPackagePath(kPackagePath);
    }

    std::vector<std::string> opened_;
    bool opens_ = true;
};

TEST_F(Attach, SanitizedNames) {
    const std::string dbcs = qrx::SJ("表.txt");  // trail byte 0x5C
    // Makes sure the converted name really has a backslash as its second byte; without it the two
    // double-byte rows below would prove nothing.
    ASSERT_EQ(dbcs[1], '\\');
    struct Case {
        std::string in, out;
    };
    // What stands before the last separator of either kind, or before a drive colon, is dropped,
    // as are leading spaces, trailing dots and spaces, control characters and the characters
    // Windows forbids. So "x.txt. . " becomes "x.txt". An empty result means that no usable name
    // is left.
    const Case cases[] = {
        {"report.doc", "report.doc"},
        {"..\\..\\x.exe", "x.exe"},
        {"C:\\a", "a"},
        {"C:a", "a"},
        {"/etc/passwd", "passwd"},
        {"a/b\\c.txt", "c.txt"},
        {"..", ""},
        {".", ""},
        {"dir\\", ""},
        {"x.txt. . ", "x.txt"},
        {"  lead.txt", "lead.txt"},
        {"a<b>c|d?e*f\"g\x01h.txt", "abcdefgh.txt"},
        {dbcs, dbcs},
        {"sub\\" + dbcs, dbcs},
        // Bytes that are no text of the code page: refused whole, so no
        // separator they hide reaches a path.
        {"\x81/x.txt", ""},
        {"a\x85\x5C"
         "b.txt",
         ""},
        {"sub\\a\x81", ""},
        {"a\x81\x01.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SanitizeFileName(c.in), c.out);
    }
}

// The number goes before the last extension, so a.b.c becomes a.b(1).c, and at the end where there
// is none, as in README(1). A name with nothing in it becomes noname and is counted in the same
// way.
TEST_F(Attach, UniqueNamesCountUp) {
    struct Case {
        const char* name;
        std::vector<std::string> expected;  // three copies in a row
    };
    const Case cases[] = {
        {"report.doc", {"report.doc", "report(1).doc", "report(2).doc"}},
        {"README", {"README", "README(1)", "README(2)"}},
        {"a.b.c", {"a.b.c", "a.b(1).c", "a.b(2).c"}},
        {"..\\..\\evil.bat", {"evil.bat", "evil(1).bat", "evil(2).bat"}},
        {"", {"noname", "noname(1)", "noname(2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& want : c.expected) {
            std::string name;
            // The call creates the file and hands back an open descriptor. Closing it leaves the
            // file in place, and that is what makes the next round find the name taken.
            int fd = CreateAttachmentCopy(c.name, name);
            ASSERT_GE(fd, 0);
            FioClose(fd);
            EXPECT_EQ(name, want);
        }
    }
    // Names that differ only in case are taken too.
    WriteFile("C:\\TEMP\\Case.TXT", "x");
    std::string name;
    // The answer keeps the spelling asked for: with Case.TXT in the folder, case.txt becomes
    // case(1).txt.
    ASSERT_TRUE(MakeUniqueAttachmentName("case.txt", name));
    EXPECT_EQ(name, "case(1).txt");
}

TEST_F(Attach, AllNamesTakenIsAFailure) {
    WriteFile("C:\\TEMP\\full.txt", "x");
    // With the plain name this takes 1000 names. Counting ends at 999, so none is left to try.
    for (int i = 1; i <= 999; ++i) WriteFile("C:\\TEMP\\full(" + std::to_string(i) + ").txt", "x");
    // The old text shows that a failure empties the name and does not leave the caller with a
    // stale one.
    std::string name = "stale";
    EXPECT_FALSE(MakeUniqueAttachmentName("full.txt", name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(CreateAttachmentCopy("full.txt", name), -1);
    // Nothing of another file was touched.
    EXPECT_EQ(ReadFile("C:\\TEMP\\full(999).txt"), "x");
}

TEST_F(Attach, HostileNamesFromAPackageLandInTheTemporaryFolder) {
    PackageBytes p;
    // Each name tries to lead out of the temporary folder: upwards, to a drive root, to an
    // absolute Linux path, or to the parent folder itself.
    p.Doc(0, "d", "t")
        .Doc(1, "..\\..\\x.exe", "a", "AAA")
        .Doc(1, "C:\\a", "b", "BBB")
        .Doc(1, "/tmp/evil", "c", "CCC")
        .Doc(1, "..", "d", "DDD");
    ASSERT_EQ(Read(p.bytes()), 5);
    CloseHandle();
    const PackageState& s = Package();
    EXPECT_EQ(s.KDocAry[1].name, "..\\..\\x.exe");  // shown as it came
    EXPECT_EQ(s.KDocAry[1].tempName, "x.exe");
    EXPECT_EQ(s.KDocAry[2].tempName, "a");
    EXPECT_EQ(s.KDocAry[3].tempName, "evil");
    EXPECT_EQ(s.KDocAry[4].tempName, "noname");
    EXPECT_EQ(ReadFile("C:\\TEMP\\x.exe"), "AAA");
    EXPECT_EQ(ReadFile("C:\\TEMP\\a"), "BBB");
    EXPECT_EQ(ReadFile("C:\\TEMP\\evil"), "CCC");
    EXPECT_FALSE(qrx::FileExists("C:\\x.exe"));
    EXPECT_FALSE(qrx::FileExists("C:\\a"));
    // The whole list is compared, so a further file in the folder would be noticed as well.
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a", "evil", "noname", "x.exe"}));
}

TEST_F(Attach, AnExistingFileIsNeverOverwritten) {
    WriteFile("C:\\TEMP\\data.bin", "someone else's");
    PackageBytes p;
    p.Doc(1, "data.bin", "t", "mine");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    // The entry remembers the name its copy really got. Opening and deleting must go by that and
    // not by the name in the package.
    EXPECT_EQ(Package().KDocAry[0].tempName, "data(1).bin");
    EXPECT_EQ(ReadFile("C:\\TEMP\\data.bin"), "someone else's");
    // Only the copy made here may go; data.bin carries the package's name for the attachment but
    // belongs to someone else.
    DeleteExtractedAttachments();
    EXPECT_EQ(ReadFile("C:\\TEMP\\data.bin"), "someone else's");
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\data(1).bin"));
}

TEST_F(Attach, ACopyThatCannotBeWrittenIsNotKept) {
    PackageBytes p;
    // One block plus 70000 bytes needs at least two writes, so the failure comes when part of the
    // copy is already on disk.
    p.Doc(1, "big.bin", "t", std::string(kPackageCopyBlock + 70000, 'b')).Doc(1, "ok.txt", "t", "fine");
    FioFailWriteAfterForTest(2);  // the second block of the first copy
    ASSERT_EQ(Read(p.bytes()), 2);
    // Zero switches the forced failure off again, so that later writes are not hit.
    FioFailWriteAfterForTest(0);
    CloseHandle();
    const PackageState& s = Package();
    EXPECT_EQ(s.KDocAry[0].name, "big.bin");  // still listed
    // An empty tempName marks an entry without a working copy. It gets no icon and cannot be
    // opened, but the attachments after it are extracted as usual.
    EXPECT_EQ(s.KDocAry[0].tempName, "");
    EXPECT_EQ(s.TkmxAry[0].icon, 0u);
    EXPECT_FALSE(OpenAttachment(0, 0, false));
    EXPECT_EQ(s.KDocAry[1].tempName, "ok.txt");
    // The half-written file has been removed and does not stay behind under the attachment's name.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"ok.txt"});
}

TEST_F(Attach, StoredFilesLandInTheWorkingFolderByBaseName) {
    // The folder has to exist before the package is read, because the stored files are written
    // into it during the reading.
    CreateSessionTempFolder();
    const std::string work = GetSessionTempFolder();
    PackageBytes p;
    // Each record holds a name, a zero byte and the contents. The lengths are given so that the
    // zero stays in the string: "..\..\evil.txt" has 14 characters and makes 15 with it. The last
    // record has an empty name.
    p.Doc(0, "d", "t")
        .Record(0x1301, 0, std::string("..\\..\\evil.txt\0", 15) + "E")
        .Record(0x1301, 0, std::string("C:\\JOV\\QRXWEB.INI\0", 18) + "I")
        .Record(0x1301, 0, std::string(".qrxowner\0", 10) + "O")
        .Record(0x1301, 0, std::string("\0", 1) + "N");
    // Stored files do not count as entries; only the document does.
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(ReadFile(work + "\\evil.txt"), "E");
    EXPECT_EQ(ReadFile(work + "\\QRXWEB.INI"), "I");
    EXPECT_FALSE(qrx::FileExists("C:\\evil.txt"));
    EXPECT_FALSE(qrx::FileExists("C:\\JOV\\QRXWEB.INI"));
    // The record must not get its contents into a file by this name. The check looks at the
    // contents and not for absence, so the folder may have such a file of its own.
    EXPECT_NE(ReadFile(work + "\\.qrxowner"), "O");
}

TEST_F(Attach, AttachFileAddsAnEntryUpToTheLimit) {
    const std::string src = Source("report.doc");
    // The same source is attached 19 times, so every copy after the first needs a number. The
    // second becomes report(1).doc, while the name shown stays report.doc.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(AttachFile(7, src.c_str(), nullptr), 0) << i;
    const PackageState& s = Package();
    EXPECT_EQ(s.KDocAry[0].name, "report.doc");
    // Without a title the file name is used as one.
    EXPECT_EQ(s.KDocAry[0].title, "report.doc");
    EXPECT_EQ(s.KDocAry[0].attribute, 1);
    EXPECT_EQ(s.KDocAry[1].tempName, "report(1).doc");
    // There is no body to find in a package, since the bytes came from a file on disk.
    EXPECT_EQ(s.TkmxAry[1].bodyOffset, -1);
    EXPECT_NE(s.TkmxAry[1].icon, 0u);
    EXPECT_EQ(ReadFile(TempPathOf("report(1).doc")), "content");

    ASSERT_EQ(AttachFile(7, Source("plan.xls").c_str(), "Plan"), 0);  // the 20th
    EXPECT_EQ(s.KDocAry[19].title, "Plan");
    EXPECT_TRUE(Boxes().empty());
    // This would be entry 21. It is refused with -2 and a message, and the list stays at 20. The
    // window number 7 given here comes back as the owner of the message box.
    EXPECT_EQ(AttachFile(7, src.c_str(), nullptr), -2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, qrx::SJ("添付ファイル数が最大ファイル数（２０）を超えました"));
    EXPECT_EQ(Boxes()[0].caption, "NORVEL");
    EXPECT_EQ(Boxes()[0].owner, 7u);
    EXPECT_EQ(s.KDocAry.size(), 20u);
}

// The second byte of the first character is itself a backslash. A split that went by single bytes
// would cut the character in two and leave ".txt".
TEST_F(Attach, AttachFileTakesTheNameBehindTheLastBackslash) {
    const std::string dbcs = qrx::SJ("表.txt");
    ASSERT_EQ(AttachFile(0, Source(dbcs).c_str(), nullptr), 0);
    EXPECT_EQ(Package().KDocAry[0].name, dbcs);
    EXPECT_EQ(Package().KDocAry[0].tempName, dbcs);
}

TEST_F(Attach, AttachFileSplitsAtEitherSeparator) {
    WriteFile("C:\\SRC\\sub\\plan.doc", "p");
    struct Case {
        const char* path;
        const char* title;
        const char* name;
        const char* wantTitle;
    } cases[] = {
        {"C:/SRC/sub/plan.doc", nullptr, "plan.doc", "plan.doc"},
        {"C:\\SRC/sub\\plan.doc", "Plan", "plan.doc", "Plan"},
        {"C:\\SRC\\sub/plan.doc", nullptr, "plan.doc", "plan.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Empties the list so that each row finds its file as entry 0.
        ResetPackageState();
        ASSERT_EQ(AttachFile(0, c.path, c.title), 0);
        ASSERT_EQ(Package().KDocAry.size(), 1u);
        EXPECT_EQ(Package().KDocAry[0].name, c.name);
        EXPECT_EQ(Package().KDocAry[0].title, c.wantTitle);
        EXPECT_EQ(ReadFile(TempPathOf(Package().KDocAry[0].tempName)), "p");
        // Removes this row's copy, so the next row finds plan.doc free again.
        DeleteExtractedAttachments();
    }
}

// A file that cannot be attached is said by its cause, not as a path too
// long: not there, a folder, nothing readable in it.
TEST_F(Attach, AttachFileOfAFileThatCannotBeReadSaysWhy) {
    // A folder with a name like a document's, to show that the kind is checked and not the name.
    // Root()/drive_c is where drive C: lies.
    fs::create_directories(std::string(Root()) + "/drive_c/SRC/folder.doc");
    WriteFile("C:\\SRC\\here.doc", "p");
    struct Case {
        const char* path;
        std::string says;
    } cases[] = {
        {"C:\\NOSRC\\nothing.doc",
         "C:\\NOSRC\\nothing.doc（フォルダがありません：" + std::string(Root()) + "/drive_c/NOSRC）"},
        {"C:\\SRC\\nothing.doc", "C:\\SRC\\nothing.doc（ファイルがありません）"},
        {"C:\\SRC\\folder.doc", "C:\\SRC\\folder.doc（フォルダです）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts a new record of messages, so the count below is for this row alone.
        FreshBoxes();
        EXPECT_EQ(AttachFile(0, c.path, nullptr), -2);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(Boxes()[0].text), "指定ファイルを添付できません。\n\n" + c.says);
        // A refusal leaves nothing half done: there is neither an entry in the list nor a copy in
        // the temporary folder.
        EXPECT_TRUE(Package().KDocAry.empty());
        EXPECT_TRUE(TempFiles().empty());
    }
    // As another user (no mode keeps root from reading): a file the user may
    // not read, and one behind a folder closed to them.
    if (::geteuid() != 0) return;
    const std::string c = std::string(Root()) + "/drive_c";
    fs::create_directories(c + "/SRC/SHUT");
    WriteFile("C:\\SRC\\locked.doc", "p");
    WriteFile("C:\\SRC\\SHUT\\inside.doc", "p");
    // 0711 lets the other user pass through these folders without listing them. If they were
    // closed, the message would name one of them and not the file or folder this test is about.
    for (const std::string& f : {std::string(Root()), c}) ASSERT_EQ(::chmod(f.c_str(), 0711), 0);
    ASSERT_EQ(::chmod((c + "/SRC").c_str(), 0755), 0);
    // The rights are taken away only after the files have been written.
    ASSERT_EQ(::chmod((c + "/SRC/locked.doc").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((c + "/SRC/SHUT").c_str(), 0000), 0);
    const Case others[] = {
        {"C:\\SRC\\locked.doc", "C:\\SRC\\locked.doc（読み取りが許可されていません）"},
        {"C:\\SRC\\SHUT\\inside.doc",
         "C:\\SRC\\SHUT\\inside.doc（フォルダの読み取りが許可されていません：" + c + "/SRC/SHUT）"},
    };
    for (const Case& k : others) {
        SCOPED_TRACE(k.path);
        std::string said;
        // The body runs as the other user and its answer comes back as text in said. Each wrong
        // outcome has words of its own, so a failure shows what happened.
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                FreshBoxes();
                if (AttachFile(0, k.path, nullptr) != -2) return std::string("attached");
                return Boxes().size() == 1 ? qrx::Cp932ToUtf8(Boxes()[0].text) : std::string("no box");
            },
            said))
            << said;
        EXPECT_EQ(said, "指定ファイルを添付できません。\n\n" + k.says);
    }
}

TEST_F(Attach, VersionCheckFillsTheSettingsOrRefuses) {
    // Switches the version check on, so that AttachFile asks the dialog before it keeps an entry.
    Package().VersionCheckMode = 1;
    std::vector<std::string> seen;
    bool ok = true;
    // The dialog gets the extension, and it can change version and title in place. Its result says
    // whether the user confirmed.
    SetAppVerDialog([&](qrx::Hwnd, const std::string& ext, std::string& ver, std::string& title) {
        seen.push_back(ext + "|" + ver + "|" + title);
        ver = "2019";
        title = "Plan B";
        return ok;
    });
    ASSERT_EQ(AttachFile(0, Source("plan.v2.xls").c_str(), nullptr), 0);
    // The extension is what follows the last dot, in capitals: plan.v2.xls gives XLS. A new entry
    // has neither version nor title yet, so both fields are empty.
    ASSERT_EQ(seen, std::vector<std::string>{"XLS||"});
    std::string v;
    GetKeyValueText(Package().KDocAry[0].settings, "APPVER", v);
    EXPECT_EQ(v, "2019");
    GetKeyValueText(Package().KDocAry[0].settings, "DOCTITLE", v);
    EXPECT_EQ(v, "Plan B");

    // The dialog starts from what the entry holds.
    ok = false;
    // A dialog that is not confirmed makes the check fail, and the entry keeps the settings it
    // had.
    EXPECT_FALSE(CheckAttachmentVersionAt(0, 0));
    EXPECT_EQ(seen.back(), "XLS|2019|Plan B");
    GetKeyValueText(Package().KDocAry[0].settings, "APPVER", v);
    EXPECT_EQ(v, "2019");

    // The refusal gives -1, unlike the -2 for a file that cannot be read or is one too many. No
    // entry is added.
    EXPECT_EQ(AttachFile(0, Source("x.doc").c_str(), nullptr), -1);
    EXPECT_EQ(Package().KDocAry.size(), 1u);
    // An index past the end of the list is answered with false.
    EXPECT_FALSE(CheckAttachmentVersionAt(0, 5));

    // Without a dialog nothing can be confirmed.
    SetAppVerDialog(nullptr);
    EXPECT_EQ(AttachFile(0, Source("y.doc").c_str(), nullptr), -1);
}

// Opened for reading, an attached file is handed out as a new read-only
// copy of its own under its name; opened for editing, as its working copy.
TEST_F(Attach, OpenAttachmentHandsOutACopyForReadingAndRemembersThePath) {
    ASSERT_NO_FATAL_FAILURE(OpenDocumentWithNotes());
    const std::string path = TempPathOf("notes.txt");
    EXPECT_FALSE(OpenAttachment(0, 0, false));  // a document entry has no copy
    // The list has the entries 0 and 1, so 2 and -1 lie just outside it on either side.
    EXPECT_FALSE(OpenAttachment(0, 2, false));
    EXPECT_FALSE(OpenAttachment(0, -1, false));
    EXPECT_TRUE(opened_.empty());

    fs::path folder;
    // The second round opens the same entry after the first copy was replaced, and it must again
    // get the attachment's own contents.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OpenAttachment(0, 1, true));
        ASSERT_EQ(opened_.size(), 1u);
        const fs::path handed = opened_[0];
        EXPECT_NE(handed, fs::path(qrx::ToLinuxPath(path)));
        EXPECT_EQ(handed.filename(), "notes.txt");
        EXPECT_EQ(Slurp(handed), "n");
        EXPECT_EQ(fs::status(handed).permissions() & fs::perms::all, fs::perms::owner_read);
        // The path remembered is the Windows form of the one handed out, here that of the copy and
        // not of the working file.
        EXPECT_EQ(qrx::ToLinuxPath(Package().LastOpenedAttachment), handed.string());
        // Nothing of it reaches the working copy.
        EXPECT_FALSE(qrx::IsFileReadOnly(path));
        // A program saved another file over the copy handed out: the next
        // opening hands out a new one.
        std::ofstream(handed.string() + ".new") << "saved by the viewer";
        // A rename replaces the folder's entry and so works although the copy itself is read-only.
        // The copy's mode alone therefore does not show that its contents are still the
        // attachment's.
        fs::rename(handed.string() + ".new", handed);
        folder = handed.parent_path();
        opened_.clear();
    }
    ASSERT_TRUE(OpenAttachment(0, 1, false));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], qrx::ToLinuxPath(path));
    EXPECT_EQ(Package().LastOpenedAttachment, path);

    opens_ = false;
    // Emptied first, so the check below shows that a failed opening does not record a path.
    Package().LastOpenedAttachment.clear();
    EXPECT_FALSE(OpenAttachment(0, 1, false));
    EXPECT_EQ(Package().LastOpenedAttachment, "");
    // The copies handed out go with the document's files.
    DeleteExtractedAttachments();
    EXPECT_FALSE(fs::exists(folder));
    ForgetCurrentPackagePath();
}

// In a data root a group shares, another member may rename any entry of
// the root or of its temporary folder: a file handed to a viewer there
// could be exchanged for the member's before the viewer reads it. A copy
// for reading is then handed from a place of the user's alone (its cache
// folder), and where there is none nothing is handed and the cause is
// said; the working copy, which the editing program writes and the save
// reads back, is not handed out through such a way at all. In a root of
// the user's alone both go as before.
TEST_F(Attach, WhatAViewerOrEditorIsHandedLiesWhereNobodyElseMayRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group";
    // The cache folder lies outside the data root, so each of the two can be shared or kept
    // private without touching the other.
    const std::string outside = OutsideRoot(), cache = outside + "/cache";
    // TempFolder() ends in a separator, so parent_path() only takes that off and still names the
    // temporary folder itself.
    const std::string temp = fs::path(qrx::ToLinuxPath(qrx::TempFolder())).parent_path().string();
    const qrx::testing::EnvFor cacheHome("XDG_CACHE_HOME", cache.c_str());
    // Removes a setting the test run may have brought along, which could otherwise influence where
    // copies are put.
    const qrx::testing::EnvFor runtime("XDG_RUNTIME_DIR", nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenDocumentWithNotes());
    const std::string working = TempPathOf("notes.txt");
    const std::string othersMay = "他のユーザも名前を付け替えられるフォルダを通ります：";
    // rootShared and cacheShared say which folders the group may write to, and readOnly how the
    // file is opened. At most one of handedIn and says is filled; both are empty where the working
    // copy itself is handed out.
    struct Case {
        const char* what;
        bool rootShared, cacheShared, readOnly;
        std::string handedIn;  // the folder whose sub-folder holds what is handed; empty: the path itself
        std::string says;      // the message, when nothing is handed
    } cases[] = {
        {"a root of the user's alone, to read", false, false, true, temp, ""},
        {"a root of the user's alone, to edit", false, false, false, "", ""},
        {"a root the group shares, to read", true, false, true, cache + "/qrx/open", ""},
        {"a root the group shares, to edit", true, false, false, "",
         "添付ファイルを開けませんでした。\nnotes.txt\n\n" + qrx::Cp932ToUtf8(working) + "（" + othersMay + Root() +
             "）"},
        {"a root and a cache folder the group shares, to read", true, true, true, "",
         "添付ファイルを開けませんでした。\nnotes.txt\n\n" + qrx::Cp932ToUtf8(qrx::ToWindowsPath(cache + "/qrx/open")) +
             "（" + othersMay + cache + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The modes are laid out anew for each row, before the opening, since the previous row may
        // have left the folders shared.
        ASSERT_TRUE(qrx::testing::LayOutSharing(Root(), c.rootShared, outside, cache, c.cacheShared));
        ASSERT_TRUE(qrx::testing::ShareWithGroup(temp, c.rootShared));
        opened_.clear();
        FreshBoxes();
        // A row without a message expects the file to be handed out, so this one value decides
        // both the result and the checks that follow.
        const bool handed = c.says.empty();
        EXPECT_EQ(OpenAttachment(0, 1, c.readOnly), handed);
        if (!handed) {
            EXPECT_TRUE(opened_.empty());
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(qrx::Cp932ToUtf8(Boxes()[0].text), c.says);
            continue;
        }
        EXPECT_TRUE(Boxes().empty());
        ASSERT_EQ(opened_.size(), 1u);
        const fs::path path = opened_[0];
        if (c.handedIn.empty()) {
            EXPECT_EQ(path, qrx::ToLinuxPath(working));
            continue;
        }
        // The helper answers with a description of what is wrong; an empty text means that the
        // copy has the expected place, name and contents.
        EXPECT_EQ(qrx::testing::HandedCopyFault(path.string(), c.handedIn, "notes.txt", "n"), "");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read);
    }
    // Takes the sharing back before the clean-up, so that the files are removed in a root of the
    // user's alone.
    for (const std::string& folder : {Root(), temp}) ASSERT_TRUE(qrx::testing::ShareWithGroup(folder, false));
    DeleteExtractedAttachments();
    ForgetCurrentPackagePath();
}

// Whatever another program of the user's put at the hand-out folder's
// name before the first opening is not taken: the copy is handed out in a
// folder made anew under another name, and the close removes that folder
// alone, leaving what was there (its files, its folders, its mode) as it was.
TEST_F(Attach, WhatIsAtTheHandOutFolderNameIsNeitherUsedNorEmptied) {
    const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
    // The name tried first is made from WQDA and the process number. When it is taken, a dot and a
    // further part are added, and the test chooses those parts itself.
    const std::string first = temp + "WQDA" + std::to_string(::getpid());
    const std::string taken = first + ".takenpart000", fresh = first + ".freshpart000";
    const std::string users = std::string(Root()) + "/users-folder";
    struct Case {
        const char* what;
        // Puts something at the first name: a folder, an open folder, a link or a plain file.
        std::function<void()> plant;
    } cases[] = {
        {"the user's own folder", [&] { fs::create_directory(first); }},
        {"a folder open to others",
         [&] {
             fs::create_directory(first);
             fs::permissions(first, fs::perms::all);
         }},
        {"a link to a folder of the user's", [&] { fs::create_symlink(users, first); }},
        {"a file", [&] { std::ofstream(first) << "another program's"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each row, because the end of the loop removes it. The link case leads here,
        // so these files show whether a link was followed.
        fs::create_directories(users + "/sub");
        std::ofstream(users + "/plan.txt") << "the user's plan";
        std::ofstream(users + "/sub/deep.txt") << "deeper";
        c.plant();
        // symlink_status looks at the link and not at its target, so only a real folder is filled
        // here. The folder behind the link has the same files already.
        if (fs::is_directory(fs::symlink_status(first))) {
            std::ofstream(first + "/plan.txt") << "the user's plan";
            fs::create_directory(first + "/sub");
            std::ofstream(first + "/sub/deep.txt") << "deeper";
        }
        // The next name is taken too.
        fs::create_directory(taken);
        std::ofstream(taken + "/other.txt") << "another program's";
        const fs::file_status before = fs::symlink_status(first);
        // Gives the parts in the order they are used. The first name is occupied, then
        // .takenpart000 is as well, and .freshpart000 is the first that is free.
        qrx::SetWorkNamePartsForTest({"takenpart000", "freshpart000"});

        PackageBytes p;
        p.Doc(0, "doc", "t").Doc(1, "notes.txt", "Notes", "n");
        ASSERT_EQ(Read(p.bytes()), 2);
        CloseHandle();
        SetCurrentPackagePath(kPackagePath);
        opened_.clear();
        FreshBoxes();
        ASSERT_TRUE(OpenAttachment(0, 1, true));
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(fs::path(opened_[0]), fs::path(fresh) / "notes.txt");
        EXPECT_EQ(Slurp(opened_[0]), "n");
        // The new folder is open to its owner alone, also in the row where the folder found at the
        // first name was open to everybody.
        EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(Boxes().empty());
        // A second opening hands out in the same folder.
        opened_.clear();
        ASSERT_TRUE(OpenAttachment(0, 1, true));
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(fs::path(opened_[0]).parent_path(), fs::path(fresh));

        DeleteExtractedAttachments();
        EXPECT_FALSE(fs::exists(fs::symlink_status(fresh)));
        // Compares the thing itself with what was noted before the opening: a link has to be a
        // link still, and the open folder must keep its wide mode.
        const fs::file_status after = fs::symlink_status(first);
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        if (fs::is_directory(after) || fs::is_symlink(after)) {
            EXPECT_EQ(Slurp(first + "/plan.txt"), "the user's plan");
            EXPECT_EQ(Slurp(first + "/sub/deep.txt"), "deeper");
        } else {
            EXPECT_EQ(Slurp(first), "another program's");
        }
        EXPECT_EQ(Slurp(users + "/plan.txt"), "the user's plan");
        EXPECT_EQ(Slurp(taken + "/other.txt"), "another program's");
        // Neither name may be on the list of work files, since neither of the two was made by this
        // process's opening.
        EXPECT_FALSE(qrx::IsListedWorkFileAt(first));
        EXPECT_FALSE(qrx::IsListedWorkFileAt(taken));
        ForgetCurrentPackagePath();
        qrx::SetWorkNamePartsForTest({});
        // For the link this removes the link only, so the folder it leads to is removed separately
        // below.
        fs::remove_all(first);
        fs::remove_all(taken);
        fs::remove_all(users);
    }
}

// A link another program put in place of an attached file's working copy
// is never followed: the document that takes no edits hands out what it
// holds, one that takes edits says it cannot open the file, and the file
// the link names keeps its bytes and its mode, also when the document's
// files go.
TEST_F(Attach, ALinkInPlaceOfTheWorkingCopyIsNeverFollowed) {
    // The three rows differ in what happens at the link. Where no edits are allowed the contents
    // can come from the package itself. Where they are, the working copy is what counts, so both
    // ways of opening fail.
    struct Case {
        const char* what;
        bool editingAllowed;
        bool readOnly;
        bool opens;
    } cases[] = {
        {"a document that takes no edits", false, true, true},
        {"for reading", true, true, false},
        {"for editing", true, false, false},
    };
    const fs::path users = fs::path(Root()) / "users-notes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageBytes p;
        // The text is the same in each row; only the number before it changes and decides whether
        // the document may be edited.
        p.Doc(0, "doc", "t").Text(0x1001, c.editingAllowed ? 1 : 0, "*LMTTIME=2099/01/01 00:00:00\n");
        p.Doc(1, "notes.txt", "Notes", "served notes");
        ASSERT_EQ(Read(p.bytes()), 2);
        CloseHandle();
        SetCurrentPackagePath(kPackagePath);
        std::ofstream(users) << "the user's own notes";
        // The mode is 0664, unlike the read-only mode of a handed-out copy, so a change of mode
        // made through the link would show.
        fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read);
        const fs::perms mode = fs::status(users).permissions();
        const fs::path copy = qrx::ToLinuxPath(TempPathOf("notes.txt"));
        // Removes the real working copy first, since a link cannot be created at a name that is in
        // use.
        ASSERT_TRUE(fs::remove(copy));
        fs::create_symlink(users, copy);
        FreshBoxes();
        opened_.clear();

        EXPECT_EQ(OpenAttachment(0, 1, c.readOnly), c.opens);
        if (c.opens) {
            ASSERT_EQ(opened_.size(), 1u);
            // The link's target holds "the user's own notes", so this text can only have come from
            // the package.
            EXPECT_EQ(Slurp(opened_[0]), "served notes");
            EXPECT_TRUE(Boxes().empty());
        } else {
            EXPECT_TRUE(opened_.empty());
            ASSERT_EQ(Boxes().size(), 1u);
            // Only the beginning of the message is compared; the cause that follows is left open
            // here.
            EXPECT_EQ(qrx::Cp932ToUtf8(Boxes()[0].text).rfind("添付ファイルを開けませんでした。\n", 0), 0u)
                << qrx::Cp932ToUtf8(Boxes()[0].text);
        }
        EXPECT_EQ(fs::status(users).permissions(), mode);
        // The clean-up has to remove the link at the copy's name without touching the file it
        // names, so contents and mode are checked again afterwards.
        DeleteExtractedAttachments();
        EXPECT_EQ(Slurp(users), "the user's own notes");
        EXPECT_EQ(fs::status(users).permissions(), mode);
        EXPECT_FALSE(fs::is_symlink(copy));
        ForgetCurrentPackagePath();
    }
    fs::remove(users);
}

TEST_F(Attach, AuthenticationFileIsShownFirst) {
    std::vector<std::string> shown;
    SetAuthInfoViewer([&](qrx::Hwnd, const std::string& path, const std::string& title) {
        shown.push_back(path + "|" + title);
        // Checked inside the viewer, at the moment it is called, because afterwards the order of
        // the two could no longer be seen.
        EXPECT_TRUE(opened_.empty());
    });
    PackageBytes p;
    // The whole extension has to match: .Kci brings up the viewer, while .kcix only begins like it
    // and is opened straight away.
    p.Doc(1, "key.Kci", "Auth", "k").Doc(1, "key.kcix", "Other", "k");
    ASSERT_EQ(Read(p.bytes()), 2);
    CloseHandle();
    ASSERT_TRUE(OpenAttachment(0, 0, false));
    EXPECT_EQ(shown, std::vector<std::string>{TempPathOf("key.Kci") + "|Auth"});
    // The viewer does not replace the opening: the file is handed to the desktop as well.
    EXPECT_EQ(opened_.size(), 1u);
    ASSERT_TRUE(OpenAttachment(0, 1, false));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Attach, ProgramsAreOpenedOnlyWhenTheUserSaysSo) {
    PackageBytes p;
    p.Doc(1, "setup.exe", "t", "MZ").Doc(1, "run.desktop", "t", "[Desktop Entry]");
    ASSERT_EQ(Read(p.bytes()), 2);
    CloseHandle();
    EXPECT_FALSE(OpenAttachment(0, 0, false));  // the default answer is No
    ASSERT_EQ(Boxes().size(), 1u);
    // The low four bits of a message box style hold its set of buttons; icon and default button
    // lie in the higher bits.
    EXPECT_EQ(Boxes()[0].style & 0xF, qrx::MB_YESNO);
    EXPECT_TRUE(opened_.empty());
    // With Yes as the answer the second program is opened. The first opening stopped at the
    // question, so opened_ holds one path in the end.
    boxes_->Answer(qrx::IDYES);
    EXPECT_TRUE(OpenAttachment(0, 1, false));
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(Attach, DeleteExtractedAttachmentsRemovesOnlyOwnCopies) {
    CreateSessionTempFolder();
    const std::string work = GetSessionTempFolder();
    WriteFile("C:\\TEMP\\foreign.txt", "keep");
    PackageBytes p;
    // a.txt becomes entry 0, the document 1 and b.txt 2; c.txt is then attached from disk as entry
    // 3. The clean-up has to deal with extracted and attached copies alike.
    p.Doc(1, "a.txt", "t", "a").Doc(0, "doc", "t").Doc(1, "b.txt", "t", "b");
    ASSERT_EQ(Read(p.bytes()), 3);
    CloseHandle();
    SetCurrentPackagePath(kPackagePath);
    ASSERT_EQ(AttachFile(0, Source("c.txt").c_str(), nullptr), 0);
    ASSERT_TRUE(OpenAttachment(0, 0, true));  // a copy handed out
    // An entry pointed at a foreign file is still not deleted.
    Package().KDocAry[1].attribute = 1;
    Package().KDocAry[1].tempName = "foreign.txt";
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "foreign.txt"}));
    DeleteExtractedAttachments();
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"foreign.txt"});
    // The session folder goes together with the copies, and its name is emptied so that no later
    // caller uses a folder that is gone.
    EXPECT_FALSE(qrx::DirectoryExists(work));
    EXPECT_STREQ(GetSessionTempFolder(), "");
    ForgetCurrentPackagePath();
}

TEST_F(Attach, IconsComeFromTheProvider) {
    // The number returned is built from both arguments, so the test can tell that module and path
    // arrived: module 3 and a path of 13 characters would give 313.
    SetAttachmentIconProvider(
        [](ModuleInstance inst, const std::string& path) { return AttachmentIcon(inst * 100 + path.size()); });
    PackageBytes p;
    p.Doc(1, "a.txt", "t", "a").Doc(0, "d", "t");
    // The package is read directly here, because the module number 3 has to be passed along.
    WriteFile(kPackagePath, p.bytes());
    int h = FioOpenRead(kPackagePath);
    ASSERT_EQ(ReadDocumentPackage(3, h), 2);
    FioClose(h);
    EXPECT_EQ(GetAttachmentIcon(0), AttachmentIcon(300 + TempPathOf("a.txt").size()));
    // A document entry has no icon, and an index past the end gives 0 in the same way.
    EXPECT_EQ(GetAttachmentIcon(1), 0u);
    EXPECT_EQ(GetAttachmentIcon(2), 0u);
}

}  // namespace
