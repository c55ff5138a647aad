// A note's attachment pack: its bytes, its reader on damaged packs, and the
// package's attachments stored into a note and loaded back.
#include "engine/library/notes/note_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/engine_state.h"
#include "engine/document/archive/archive.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/library/tests/library_fixture.h"
#include "platform/files.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace {

using librarytest::LibraryTest;
using qrx::SJ;

// Low byte first: 0xA5B6 becomes the bytes B6 A5. The packs are spelled out by hand here so that
// the writer and the reader are checked against fixed bytes and not against each other.
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// A tag is two bytes of number, four bytes of data length, then the data; the length does not
// count the six bytes before it.
std::string Tag(uint16_t tag, const std::string& data) { return U16(tag) + U32(uint32_t(data.size())) + data; }
// One file of a pack: the entry mark, the title with its NUL counted in the length, the body, and
// a zero word that closes the entry. Entry("a", "1") is 2 + 8 + 7 + 2 = 19 bytes.
std::string Entry(const std::string& title, const std::string& body) {
    return U16(0xAA55) + Tag(0x0101, title + '\0') + Tag(0x0204, body) + U16(0);
}

// The host's view: records the engine's messages.
class RecordingView : public qrx::Window {
public:
    using qrx::Window::Window;
    std::vector<unsigned> messages;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        // The message is noted and still handed on, so the window behaves as it would without the
        // recording.
        if (m.message >= 0x2000 && m.message < 0x2010) messages.push_back(m.message);
        return qrx::Window::WindowProc(m);
    }
};

// Starts with an empty package and a note "日報" whose archive is NOTE1. Tests fill the package with
// Attach, move it through the note's archive, and look at the result with Shown. Those that check
// messages to the host call Record first and read them with Posted.
class NoteArchiveTest : public LibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        ResetPackageState();
        note.SetArchivePath("NOTE1");
        note.SetName(SJ("日報"));
    }
    void TearDown() override {
        // The engine keeps the bare window handle, so it is cleared before the window goes;
        // otherwise later engine messages would be aimed at a destroyed window.
        if (recorder) GetEngineState().hostView = 0;
        recorder.reset();
        ResetPackageState();
        LibraryTest::TearDown();
    }
    void Record() {
        recorder = std::make_unique<RecordingView>(static_cast<qrx::Window*>(nullptr), "HOSTVIEW");
        ASSERT_TRUE(recorder->Create());
        GetEngineState().hostView = recorder->Handle();
    }
    std::vector<unsigned> Posted() {
        // Messages wait in the queue until pumped, so the recorder has nothing to show before
        // this. The list is emptied afterwards, which makes a second call return only what came in
        // between. Record must have run, as the recorder is used unchecked.
        qrx::PumpMessages();
        std::vector<unsigned> out = recorder->messages;
        recorder->messages.clear();
        return out;
    }
    // Reads a pack file whole: (name, bytes) of each file.
    std::vector<std::pair<std::string, std::string>> Read(const std::string& bytes, int* result = nullptr) {
        WriteFile("C:\\T\\P.BIN", bytes);
        std::vector<std::pair<std::string, std::string>> out;
        const int fd = qrx::FileOpen("C:\\T\\P.BIN", qrx::kOpenRead);
        // The callback gets the open handle standing at the body and the body's length, and takes
        // exactly that many bytes from it. The name and the bytes are copied out, so the result
        // outlives the handle.
        const int r = ReadAttachmentPack(fd, int64_t(bytes.size()), [&](const std::string& name, int h, uint32_t n) {
            std::string body(n, '\0');
            if (n) {
                EXPECT_EQ(qrx::FileRead(h, body.data(), n), long(n));
            }
            out.emplace_back(name, body);
        });
        qrx::FileClose(fd);
        if (result) *result = r;
        return out;
    }
    // An attachment of the open package with a body in the temporary folder.
    void Attach(const std::string& title, const std::string& body, int attribute = 1) {
        PackageState& p = Package();
        // Slot 0 of the package is the document itself, and attachments begin at 1. The first
        // Attach after a reset has to make that slot, or its attachment would be taken for the
        // document and Shown would pass over it.
        if (p.KDocAry.empty()) {
            KDoc d0;
            d0.title = "doc";
            p.KDocAry.push_back(d0);
            p.TkmxAry.emplace_back();
            p.AttachmentOrder.push_back(0);
        }
        KDoc d;
        d.attribute = attribute;
        d.name = title;
        d.title = title;
        // Bit 0 of the attribute says that the attachment has a body. Without it no temporary copy
        // is made and tempName stays empty.
        if (attribute & 1) {
            const int fd = CreateAttachmentCopy(title, d.tempName);
            EXPECT_GE(fd, 0);
            qrx::FileWrite(fd, body.data(), body.size());
            qrx::FileClose(fd);
        }
        // The index is read before the push, so it names the entry about to be added. KDocAry and
        // TkmxAry grow by one together, because one index serves both.
        p.AttachmentOrder.push_back(uint16_t(p.KDocAry.size()));
        p.KDocAry.push_back(d);
        p.TkmxAry.emplace_back();
    }
    std::vector<std::pair<std::string, std::string>> Shown() {
        std::vector<std::pair<std::string, std::string>> out;
        const PackageState& p = Package();
        // Goes by the order and not by the list: an entry that is still in KDocAry but no longer
        // in AttachmentOrder is not shown.
        for (size_t i = 1; i < p.AttachmentOrder.size(); ++i) {
            const KDoc& d = p.KDocAry[p.AttachmentOrder[i]];
            out.emplace_back(d.title, ReadFile(TempPathOf(d.tempName)));
        }
        return out;
    }
    MNote note;
    std::unique_ptr<RecordingView> recorder;
};

TEST_F(NoteArchiveTest, PackBytesRoundTrip) {
    qrx::testing::MakeFolders("C:\\T\\");
    WriteFile("C:\\T\\a.txt", "alpha");
    // The length is given because the text begins with a NUL; without it the string would be
    // empty.
    WriteFile("C:\\T\\b.bin", std::string("\0\x01\x02", 3));
    const int fd = qrx::FileOpen("C:\\T\\OUT.BIN", qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    ASSERT_EQ(WriteAttachmentPack(fd, {{SJ("工程表"), "C:\\T\\a.txt"}, {"gone", "C:\\T\\none"}, {"b", "C:\\T\\b.bin"}}),
              0);
    qrx::FileClose(fd);
    // The count says three; the file that did not open is left out.
    const std::string expected =
        U16(0xA5B6) + U16(3) + Entry(SJ("工程表"), "alpha") + Entry("b", std::string("\0\x01\x02", 3)) + U16(0);
    EXPECT_EQ(ReadFile("C:\\T\\OUT.BIN"), expected);
    const auto files = Read(expected);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], std::make_pair(SJ("工程表"), std::string("alpha")));
    EXPECT_EQ(files[1], std::make_pair(std::string("b"), std::string("\0\x01\x02", 3)));
}

TEST_F(NoteArchiveTest, DamagedPacksAreReadAsFarAsTheyHold) {
    qrx::testing::MakeFolders("C:\\T\\");
    // The name's data is 32002 bytes with its NUL. In the case that uses it the name is passed
    // over while the name of the entry before is still held, so the body "2" comes out under "a".
    const std::string longName = Tag(0x0101, std::string(32001, 'n') + '\0');
    // The result is 0 once the magic was right, however little follows, -1 for a wrong magic and
    // -2 for an empty file. In the last case 20 bytes are kept: 4 of pack header, 2 of entry mark,
    // 8 of name tag and 6 of body tag number and length. The body announces 5 bytes and has none,
    // so no file is reported. In the same way 1000 announced bytes with 2 present give nothing
    // rather than a short file.
    const struct {
        const char* what;
        std::string bytes;
        int result;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"count above the entries",
         U16(0xA5B6) + U16(3) + Entry("a", "1") + Entry("b", "22") + U16(0),
         0,
         {{"a", "1"}, {"b", "22"}}},
        {"unknown tag skipped",
         U16(0xA5B6) + U16(1) + U16(0xAA55) + Tag(0x0777, "zzzz") + Tag(0x0101, std::string("a\0", 2)) +
             Tag(0x0204, "x") + U16(0) + U16(0),
         0,
         {{"a", "x"}}},
        {"over-long name skipped, the name before stays",
         U16(0xA5B6) + U16(2) + Entry("a", "1") + U16(0xAA55) + longName + Tag(0x0204, "2") + U16(0) + U16(0),
         0,
         {{"a", "1"}, {"a", "2"}}},
        {"wrong magic", U16(0xA5B7) + U16(1) + Entry("a", "1") + U16(0), -1, {}},
        {"empty", "", -2, {}},
        {"file longer than the pack",
         U16(0xA5B6) + U16(1) + U16(0xAA55) + Tag(0x0101, std::string("a\0", 2)) + U16(0x0204) + U32(1000) + "xy",
         0,
         {}},
        {"name without its NUL",
         U16(0xA5B6) + U16(1) + U16(0xAA55) + Tag(0x0101, "abc") + Tag(0x0204, "1") + U16(0),
         0,
         {{"abc", "1"}}},
        {"bad entry mark", U16(0xA5B6) + U16(2) + Entry("a", "1") + U16(0x1234) + Entry("b", "2"), 0, {{"a", "1"}}},
        {"cut inside a tag", (U16(0xA5B6) + U16(1) + Entry("a", "12345")).substr(0, 20), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects 99, so a result left unset would show.
        int r = 99;
        EXPECT_EQ(Read(c.bytes, &r), c.files);
        EXPECT_EQ(r, c.result);
    }
}

TEST_F(NoteArchiveTest, AttachmentsGoIntoTheNoteAndComeBack) {
    Attach(SJ("工程表.xls"), "sheet");
    Attach("memo", "", 0);                         // no body of its own: not packed
    Attach("photo.jpg", std::string(70000, 'p'));  // more than one copy block
    // With no stamp the pack is stored under the note's own name. With one, the member is the
    // name, a 0x01 byte and the stamp, so the packs of a note and of its records lie side by side
    // in one archive.
    ASSERT_EQ(SaveAttachmentsToNote(note, nullptr), 0);
    ASSERT_EQ(SaveAttachmentsToNote(note, "2024/03/05 14:07"), 0);
    // The archive calls work on the kind selected at the moment, so the attachment kind is
    // selected around the queries and the former one put back before other code runs.
    SelectArchiveKind(ARCHIVE_KIND_ATTACH);
    EXPECT_TRUE(ArchiveHasMember("NOTE1", SJ("日報").c_str()));
    EXPECT_TRUE(ArchiveHasMember("NOTE1", (SJ("日報") + "\x01" + "2024/03/05 14:07").c_str()));
    RestoreArchiveKind();
    EXPECT_TRUE(qrx::FileExists(Site("NOTE1.KFZ")));
    // No pack file is left in the temporary folder.
    for (const auto& fe : qrx::FindFiles(TempPathOf("KFZ*"))) ADD_FAILURE() << fe.name;

    // The recorder starts only after the saves, so the messages checked below come from the load
    // alone.
    ASSERT_NO_FATAL_FAILURE(Record());
    ResetPackageState();
    Attach("old", "o");
    LoadAttachmentsFromNote("C:\\LIB\\SITE\\NOTE1", (SJ("日報") + "\x01" + "2024/03/05 14:07").c_str());
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::string>>{{SJ("工程表.xls"), "sheet"},
                                                                         {"photo.jpg", std::string(70000, 'p')}}));
    EXPECT_EQ(Package().KDocAry.size(), 4u);  // the old one stays in the list, out of the order
    // Document, "old" and the two loaded files make 4. Index 3 is therefore the last file loaded,
    // photo.jpg, whose body offset must be -1.
    EXPECT_EQ(Package().TkmxAry.size(), 4u);
    EXPECT_EQ(Package().TkmxAry[3].bodyOffset, -1);
    EXPECT_EQ(Posted(), std::vector<unsigned>{0x2008});
}

TEST_F(NoteArchiveTest, PackedNamesBecomePlainFilesOfTheTemporaryFolder) {
    qrx::testing::MakeFolders("C:\\T\\");
    // A lead byte before "/" is no character: the title stays, the copy
    // gets a plain name of its own.
    const std::vector<std::string> titles = {"..\\..\\evil.txt", "a\x92/b.txt", "/etc/passwd", "KFZ.TMP", "CON"};
    // The pack is built by hand and put into the archive directly, so that the titles reach the
    // loader just as they stand here.
    std::string pack = U16(0xA5B6) + U16(uint16_t(titles.size()));
    for (const std::string& t : titles) pack += Entry(t, "x");
    WriteFile("C:\\T\\P.BIN", pack + U16(0));
    SelectArchiveKind(ARCHIVE_KIND_ATTACH);
    ASSERT_EQ(ArchiveStoreMember("NOTE3", "M", "C:\\T\\P.BIN", nullptr), 0);
    RestoreArchiveKind();
    LoadAttachmentsFromNote("C:\\LIB\\SITE\\NOTE3", "M");
    const PackageState& p = Package();
    // Every title must arrive, none dropped for its form: five titles and the document's slot make
    // 6. This also guards the titles[i - 1] below.
    ASSERT_EQ(p.AttachmentOrder.size(), titles.size() + 1);
    for (size_t i = 1; i < p.AttachmentOrder.size(); ++i) {
        const KDoc& d = p.KDocAry[p.AttachmentOrder[i]];
        EXPECT_EQ(d.title, titles[i - 1]);
        // The title is kept for show, while the file name must hold no separator and no drive
        // colon, so that TempPathOf cannot lead out of the temporary folder.
        EXPECT_EQ(d.tempName.find_first_of("\\/:"), std::string::npos) << d.tempName;
        EXPECT_EQ(ReadFile(TempPathOf(d.tempName)), "x") << d.tempName;
    }
    EXPECT_FALSE(qrx::FileExists("C:\\LIB\\evil.txt"));
}

TEST_F(NoteArchiveTest, NoAttachmentsRemoveTheNotesOwnPackOnly) {
    Attach("a", "1");
    ASSERT_EQ(SaveAttachmentsToNote(note, nullptr), 0);
    ASSERT_EQ(SaveAttachmentsToNote(note, "K"), 0);
    ResetPackageState();
    // An attachment without a body leaves nothing to pack, which counts here as having no
    // attachments at all.
    Attach("memo", "", 0);
    EXPECT_EQ(SaveAttachmentsToNote(note, "K"), 0);  // a record: untouched
    // Only the save without a stamp removes a member. A record's pack belongs to a past state of
    // the note, and emptying the present one must not take it away.
    EXPECT_EQ(SaveAttachmentsToNote(note, nullptr), 0);
    SelectArchiveKind(ARCHIVE_KIND_ATTACH);
    EXPECT_FALSE(ArchiveHasMember("NOTE1", SJ("日報").c_str()));
    EXPECT_TRUE(ArchiveHasMember("NOTE1", (SJ("日報") + "\x01K").c_str()));
    RestoreArchiveKind();
}

TEST_F(NoteArchiveTest, MissingOrDamagedPacksTellTheHostOnlyOfChanges) {
    ASSERT_NO_FATAL_FAILURE(Record());
    // The order of the cases matters: the first two run before anything is stored in NOTE2, so
    // they meet a missing archive and not only a missing member.
    const struct {
        const char* what;
        bool hadAttachments;
        bool damaged;
        std::vector<unsigned> posted;
    } cases[] = {
        {"missing, nothing before", false, false, {}},
        {"missing, attachments before", true, false, {0x2008}},
        {"wrong magic, nothing before", false, true, {}},
        {"wrong magic, attachments before", true, true, {0x2008}},  // never 0x200A, the upload
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPackageState();
        if (c.damaged) {
            // The first word is not 0xA5B6, so the reader refuses the pack although the entry
            // after it is whole.
            WriteFile("C:\\T\\BAD.BIN", U16(0x200A) + U16(1) + Entry("a", "1") + U16(0));
            SelectArchiveKind(ARCHIVE_KIND_ATTACH);
            ASSERT_EQ(ArchiveStoreMember("NOTE2", "M", "C:\\T\\BAD.BIN", nullptr), 0);
            RestoreArchiveKind();
        }
        Attach("x", "1");
        // Cuts the order back to the document alone, so "x" no longer counts as an attachment
        // while its entry stays in the list.
        if (!c.hadAttachments) Package().AttachmentOrder.resize(1);
        LoadAttachmentsFromNote("C:\\LIB\\SITE\\NOTE2", c.damaged ? "M" : "NONE");
        // Attachments held before are dropped even when nothing could be loaded; the host hears of
        // it only if there were some.
        EXPECT_EQ(Package().AttachmentOrder.size(), 1u);
        EXPECT_EQ(Posted(), c.posted);
    }
}

}  // namespace
