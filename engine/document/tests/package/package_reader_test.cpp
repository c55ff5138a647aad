/*
 * Builds package files byte by byte with PackageBytes, opens them through the fixture's Read and
 * checks what ends up in the state that Package() returns, in the temp folders and in the position
 * of handle_. Read gives the number of documents found, 0 when the header is refused or no
 * document is there. A successful Read leaves the handle open, so a test may seek with it and then
 * calls CloseHandle. The state is shared by the whole process and filled anew by each Read, which
 * is why a test can open several packages in a row and keep one reference to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/document/package/library_services.h"
#include "engine/document/tests/package/package_fixture.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "platform/profile.h"
#include "platform/winpath.h"

namespace {

using namespace package_test;

// A seal entry closes with its own semicolon, so kSeal followed directly by kSeal2 is a valid list
// of two. The UIDs differ to let the tests see which list an entry came from.
const char* kSeal = "UID=u1,PAGE=0,CPOSX=100,CPOSY=200,TYPE=0,HKIND=0,PIX=AB,NAME=n,CMNT1=,CMNT2=,PTIME=;";
const char* kSeal2 = "UID=u2,PAGE=1,CPOSX=300,CPOSY=400,TYPE=0,HKIND=1,PIX=CD,NAME=m,CMNT1=,CMNT2=,PTIME=;";

// Gives the eight bytes of a send time: two for the year, low byte first, one each for month, day,
// hour, minute and second, and a closing zero. The year 2021 is 0x07E5 and so starts the stamp
// with E5 07.
std::string Stamp(uint16_t year, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    std::string b = U16(year);
    b += char(mo);
    b += char(d);
    b += char(h);
    b += char(mi);
    b += char(s);
    b += '\0';
    return b;
}

using PackageReader = PackageTest;

// The smallest package that opens: a header and one document record with no body.
TEST_F(PackageReader, HeaderAndOneEmptyDocumentOpen) {
    PackageBytes p;
    p.Doc(0, "doc1", "Title 1");
    ASSERT_EQ(Read(p.bytes()), 1);
    const PackageState& s = Package();
    ASSERT_EQ(s.KDocAry.size(), 1u);
    EXPECT_EQ(s.KDocAry[0].name, "doc1");
    EXPECT_EQ(s.KDocAry[0].title, "Title 1");
    EXPECT_EQ(s.KDocAry[0].tempName, "");
    EXPECT_EQ(s.TkmxAry[0].icon, 0u);
    // The body begins after 4 bytes of file header, 8 of record header and 96 that the document
    // record itself takes, so at 108. Later offsets in these tests count this whole empty document
    // as 104.
    EXPECT_EQ(s.TkmxAry[0].bodyOffset, 4 + 8 + 96);
    // The display order starts out as the order in the file, held as indexes into KDocAry.
    EXPECT_EQ(s.AttachmentOrder, std::vector<uint16_t>{0});
    // The handle is left at the end of the file.
    EXPECT_EQ(FioTell(handle_), int64_t(p.size()));
    CloseHandle();
}

// A document record with attribute 1 is an attached file: its body is written out to a temp file
// on reading, and the bytes after the name and title also carry its settings.
TEST_F(PackageReader, AttachedFileIsExtractedWithItsSettings) {
    PackageBytes p;
    p.Doc(0, "doc", "t").Doc(1, "data.bin", "Data", "0123456789", "A=1\0");
    // Attached files count as documents, so the result is 2 and not 1.
    ASSERT_EQ(Read(p.bytes()), 2);
    CloseHandle();
    const KDoc& d = Package().KDocAry[1];
    EXPECT_EQ(d.attribute, 1);
    EXPECT_EQ(d.tempName, "data.bin");
    EXPECT_EQ(d.settings, "A=1");
    EXPECT_EQ(ReadFile(TempPathOf(d.tempName)), "0123456789");
    // The plain document of the test above has icon 0; an attached file gets a real one, whose
    // type is the extension in capitals, here BIN from data.bin.
    EXPECT_NE(Package().TkmxAry[1].icon, 0u);
    EXPECT_EQ(AttachmentIconType(Package().TkmxAry[1].icon), "BIN");
}

// A link put at a stored file's name in the working folder, the user's own
// as it may be: the stored file is never written where it leads.
TEST_F(PackageReader, AStoredFileIsNeverWrittenThroughALinkInTheWorkingFolder) {
    // The session folder has to exist before the link is made, since the link's path is built from
    // its name.
    CreateSessionTempFolder();
    ASSERT_STRNE(GetSessionTempFolder(), "");
    WriteFile("C:\\DOCS\\thesis.odt", "thesis");
    const std::string note = qrx::ToLinuxPath(std::string(GetSessionTempFolder()) + "\\NOTE.TXT");
    // Asserted, because without the link in place the last check would pass without testing
    // anything.
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\DOCS\\thesis.odt").c_str(), note.c_str()), 0);
    PackageBytes p;
    // The length 9 keeps the NUL that ends the file name; the content to store starts right after
    // it. The name is the same as the link's, so the two meet in the folder.
    p.Doc(0, "doc", "t").Record(0x1301, 0, std::string("NOTE.TXT\0", 9) + "stored note");
    Read(p.bytes());
    CloseHandle();
    EXPECT_EQ(ReadFile("C:\\DOCS\\thesis.odt"), "thesis");
}

// Runs one package per record kind. Each case adds its records behind a first document and then
// looks at the state they should have filled.
TEST_F(PackageReader, EachRecordKindFillsItsState) {
    // The stored-file case looks for its result in this folder by the name GetSessionTempFolder
    // returns.
    CreateSessionTempFolder();
    struct Case {
        const char* what;
        std::function<void(PackageBytes&)> add;
        std::function<void()> check;
    };
    const std::string stamp = Stamp(2023, 12, 24, 18, 30, 5);
    const Case cases[] = {
        {"send record with the sample bit", [&](PackageBytes& p) { p.Send(0x0101, 2, "sender", stamp, "hello"); },
         [&] {
             EXPECT_EQ(Package().SendName, "sender");
             EXPECT_EQ(Package().SendText, "hello");
             EXPECT_EQ(std::string(Package().SendStamp.begin(), Package().SendStamp.end()), stamp);
             // The sample mark comes from the attribute 2 of this 0x0101 record.
             EXPECT_EQ(Package().SampleMark, 1);
         }},
        {"second send record", [&](PackageBytes& p) { p.Send(0x0201, 2, "s2", stamp, "t2"); },
         [&] {
             EXPECT_EQ(Package().Send2Name, "s2");
             EXPECT_EQ(Package().Send2Text, "t2");
             EXPECT_EQ(std::string(Package().Send2Stamp.begin(), Package().Send2Stamp.end()), stamp);
             // The same attribute 2 on a 0x0201 record does not set the mark. The 1 that the case
             // before left is gone as well, since each read starts from a cleared state.
             EXPECT_EQ(Package().SampleMark, 0);
         }},
        {"site record with trailing bytes",
         [&](PackageBytes& p) { p.Record(0x0301, 0, Field("", 32) + Field("Site A", 256) + U32(3) + "xyz"); },
         [&] { EXPECT_EQ(Package().SiteName, "Site A"); }},
        {"document seals", [&](PackageBytes& p) { p.Seals(0x0501, std::string(kSeal) + kSeal2); },
         [&] {
             // One record may hold several seals; both entries of the text are counted.
             EXPECT_EQ(GetDocumentSealList().Count(), 2);
             // Seals of a 0x0501 record belong to the document alone and leave the received lists
             // and their flag untouched.
             EXPECT_TRUE(Package().ReceivedSealLists.empty());
             EXPECT_EQ(Package().SealListReceived, 0);
         }},
        {"received seal lists go to both",
         [&](PackageBytes& p) { p.Seals(0x0501, kSeal).Seals(0x0701, kSeal2).Seals(0x0701, kSeal); },
         [&] {
             // Each 0x0701 record makes a list of its own, kept in file order, so u2 comes before
             // u1 here.
             ASSERT_EQ(Package().ReceivedSealLists.size(), 2u);
             EXPECT_EQ(Package().ReceivedSealLists[0].entries.at(0).UID, "u2");
             EXPECT_EQ(Package().ReceivedSealLists[1].entries.at(0).UID, "u1");
             // One seal from the 0x0501 record and one from each of the two 0x0701 records make 3.
             EXPECT_EQ(GetDocumentSealList().Count(), 3);
             EXPECT_EQ(Package().SealListReceived, 1);
         }},
        {"mail header",
         [&](PackageBytes& p) {
             // A field is a key, 0x02, a value and 0x01. OTHER is a key without a field to fill
             // and BARE has no value at all; neither may disturb the rest. The literals are split
             // where the next character is a hexadecimal digit, because the escape would otherwise
             // swallow it: 0x02 followed by 2024 in one literal is a single, far too large escape.
             p.Text(0x0601, 0,
                    std::string("GNBNAME\x02site\x01USRDIR\x02u\\d\x01KSXNAME\x02k\x01") +
                        "DOCNAME\x02n\x01LIBNAME\x02l\x01" + "DOCDATE\x02" + "2024\x01" + "DOCCMNT\x02" +
                        "c\x01SENDER\x02s@x\x01OTHER\x02z\x01" + "BARE");
         },
         [&] {
             const MailHeaderFields& m = Package().MailHeader;
             EXPECT_EQ(m.gnbName, "site");
             EXPECT_EQ(m.usrDir, "u\\d");
             EXPECT_EQ(m.ksxName, "k");
             EXPECT_EQ(m.docName, "n");
             EXPECT_EQ(m.libName, "l");
             EXPECT_EQ(m.docDate, "2024");
             EXPECT_EQ(m.docCmnt, "c");
             EXPECT_EQ(m.sender, "s@x");
             EXPECT_EQ(Package().MailHeaderPresent, 1);
         }},
        {"text values kept as read", [&](PackageBytes& p) { p.Text(0x0801, 0xFFFF, "item\x01value\x01"); },
         [&] {
             ASSERT_EQ(Package().TADTXTARY.size(), 1u);
             // The attribute is read as a signed 16-bit number, so 0xFFFF becomes -1.
             EXPECT_EQ(Package().TADTXTARY[0].attribute, -1);
             // The separators are still in the text. Reading only stores it; ParseAdTxtText takes
             // it apart later.
             EXPECT_EQ(Package().TADTXTARY[0].text, "item\x01value\x01");
         }},
        {"attribute list kept as read",
         [&](PackageBytes& p) {
             p.Text(0x0B01, 1,
                    "*\x02"
                    "DESLOCK\x02"
                    "0\x02");
         },
         [&] {
             ASSERT_EQ(Package().TADATRARY.size(), 1u);
             EXPECT_EQ(Package().TADATRARY[0].attribute, 1);
             EXPECT_EQ(Package().TADATRARY[0].text,
                       "*\x02"
                       "DESLOCK\x02"
                       "0\x02");
         }},
        {"entry and form layers located, short ones not",
         [&](PackageBytes& p) { p.Record(0x0901, 0, std::string(16, 'e')).Record(0x1201, 0, std::string(15, 'f')); },
         [&] {
             // The offset points at the layer's data: 4 bytes of file header, 104 of the first
             // document and 8 of this record's header give 116. Sixteen bytes of data are enough
             // to be located.
             EXPECT_EQ(Package().EntryLayerOffset, 4 + 104 + 8);
             // The form layer's record has only 15 bytes, so its offset stays 0, which means there
             // is none.
             EXPECT_EQ(Package().FormLayerOffset, 0);
         }},
        {"picture record", [&](PackageBytes& p) { p.Record(0x0A01, 0, U32(8) + U32(0) + U32(3) + "JPEGDATA"); },
         [&] {
             ASSERT_EQ(Package().KJpgAry.size(), 1u);
             const KJpg& j = Package().KJpgAry[0];
             EXPECT_EQ(j.pending, 1);
             EXPECT_EQ(j.kind, 8u);
             EXPECT_EQ(j.key, 0u);
             EXPECT_EQ(j.frame, 3u);
             // Three 32-bit numbers, 12 bytes in all, stand before the picture, so its data starts
             // at 128. The entry keeps the place and the size, here the 8 bytes of JPEGDATA.
             EXPECT_EQ(j.offset, 4 + 104 + 8 + 12);
             EXPECT_EQ(j.size, 8);
         }},
        {"item map", [&](PackageBytes& p) { p.Text(0x1101, 0, "a=b"); },
         [&] { EXPECT_EQ(Package().PackageItemMap, "a=b"); }},
        {"stored working-folder file",
         [&](PackageBytes& p) { p.Record(0x1301, 0, std::string("photo.jpg\0", 10) + "PIXELS"); },
         [&] { EXPECT_EQ(ReadFile(std::string(GetSessionTempFolder()) + "\\photo.jpg"), "PIXELS"); }},
        {"unknown record skipped by its length",
         [&](PackageBytes& p) { p.Record(0x7F01, 0, "12345").Doc(0, "doc2", "t2"); },
         [&] {
             // The second document is found only if the five bytes of the unknown record were
             // stepped over exactly.
             ASSERT_EQ(Package().KDocAry.size(), 2u);
             EXPECT_EQ(Package().KDocAry[1].name, "doc2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageBytes p;
        // Every case needs this document, as a package without one gives 0. It also fixes the
        // offsets that the layer and picture cases expect.
        p.Doc(0, "doc", "title");
        c.add(p);
        // Only more than 0 is asked for, because the last case adds a document and gives 2.
        ASSERT_GT(Read(p.bytes()), 0);
        CloseHandle();
        c.check();
    }
}

TEST_F(PackageReader, LaterSendRecordWinsAndHeaderTextStampsTheRead) {
    PackageBytes p;
    p.Doc(0, "doc", "t")
        .Send(0x0101, 0, "first", Stamp(2020, 1, 1, 0, 0, 0), "one")
        .Send(0x0101, 0, "second", Stamp(2021, 2, 2, 0, 0, 0), "two");
    // Send records are not documents, so the count stays 1 with two of them.
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(Package().SendName, "second");
    EXPECT_EQ(Package().SendText, "two");
    // Puts the year together from its two bytes, low byte first.
    EXPECT_EQ(Package().SendStamp[0] | (Package().SendStamp[1] << 8), 2021);

    // Added to the same bytes, so the second read sees both send records again and the header text
    // after them.
    p.Text(0x1001, 0, "*LMTTIME=2030/01/01 00:00:00\n");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(Package().SendName, "NORVEL");
    // The header text replaces the sender's name and the time, but the message of the last send
    // record stays.
    EXPECT_EQ(Package().SendText, "two");
    // The stamp is the test's present time, not the 2030 that stands in the header text.
    const std::string now = Stamp(2024, 5, 1, 12, 0, 0);
    EXPECT_EQ(std::string(Package().SendStamp.begin(), Package().SendStamp.end()), now);
}

TEST_F(PackageReader, SeekAttachmentFollowsTheDisplayOrder) {
    PackageBytes p;
    p.Doc(0, "a", "A", "").Doc(0, "b", "B", "").Doc(1, "c.txt", "C", "body");
    ASSERT_EQ(Read(p.bytes()), 3);
    const PackageState& s = Package();
    // An index below the list goes to its first entry. The result is the attribute of the document
    // reached: 0 for a document, 1 for an attached file.
    EXPECT_EQ(SeekAttachment(handle_, -1), 0);
    EXPECT_EQ(s.CurrentDocName, "a");
    EXPECT_EQ(FioTell(handle_), s.TkmxAry[0].bodyOffset);
    // An index past the end goes to the last entry, so 7 reaches c.txt, the third of three.
    EXPECT_EQ(SeekAttachment(handle_, 7), 1);
    EXPECT_EQ(s.CurrentDocName, "c.txt");
    EXPECT_EQ(s.CurrentDocTitle, "C");
    EXPECT_STREQ(CurrentLibraryNote().GetTitle(), "C");
    EXPECT_EQ(FioTell(handle_), s.TkmxAry[2].bodyOffset);
    // A reordered display order is followed.
    Package().AttachmentOrder = {2, 0, 1};
    // Position 2 of the order 2, 0, 1 holds index 1, which is document b.
    EXPECT_EQ(SeekAttachment(handle_, 2), 0);
    EXPECT_EQ(s.CurrentDocName, "b");
    std::string name, title;
    GetCurrentDocumentName(name, title);
    EXPECT_EQ(name, "b");
    EXPECT_EQ(title, "B");
    // An index the list does not hold.
    Package().AttachmentOrder = {9};
    // Position 0 exists in the order, but the 9 it holds is no index into the three documents, so
    // the seek fails instead of reading past them.
    EXPECT_EQ(SeekAttachment(handle_, 0), -1);
    CloseHandle();
    ResetPackageState();
    // With no documents in the state there is nothing to seek to.
    EXPECT_EQ(SeekAttachment(-1, 0), -1);
}

TEST_F(PackageReader, NothingOfAnEarlierPackageCarriesOver) {
    PackageBytes first;
    // Fills as many parts of the state as one package can, so that the plain package read next has
    // something to clear.
    first.Doc(1, "x.txt", "x", "data")
        .Send(0x0101, 2, "s", Stamp(2020, 1, 1, 0, 0, 0), "t")
        .Record(0x0A01, 0, U32(8) + U32(0) + U32(0) + "J")
        .Text(0x0B01, 0,
              "a\x02"
              "DESLOCK\x02"
              "1\x02")
        .Text(0x0801, 0, "a\x01v\x01")
        .Text(0x0601, 0, "SENDER\x02s")
        .Seals(0x0701, kSeal)
        .Record(0x1201, 0, std::string(20, 'f'))
        .Text(0x1001, 5, "WQDUTYPE=U\nAPPVERMODE=1\n*UPMODE=DATAONLY\n*LMTTIME=2030/01/01 00:00:00\n");
    ASSERT_EQ(Read(first.bytes()), 1);
    CloseHandle();
    // The reference stays good over the second read, which changes this same object.
    const PackageState& s = Package();
    // These are asserted first, since a later zero proves a reset only if the value was set
    // before.
    ASSERT_EQ(s.EditingAllowed, 1);
    ASSERT_EQ(s.ConfirmationWanted, 1);
    ASSERT_EQ(s.SampleMark, 1);
    ASSERT_EQ(s.KJpgAry.size(), 1u);

    PackageBytes second;
    second.Doc(0, "plain", "p");
    ASSERT_EQ(Read(second.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(s.EditingAllowed, 0);
    EXPECT_EQ(s.ConfirmationWanted, 0);
    EXPECT_EQ(s.SampleMark, 0);
    EXPECT_EQ(s.VersionCheckMode, 0);
    EXPECT_EQ(s.DataOnlyMode, 0);
    EXPECT_EQ(s.MailHeaderPresent, 0);
    EXPECT_EQ(s.SealListReceived, 0);
    EXPECT_TRUE(s.KJpgAry.empty());
    EXPECT_TRUE(s.TADATRARY.empty());
    EXPECT_TRUE(s.TADTXTARY.empty());
    EXPECT_TRUE(s.ReceivedSealLists.empty());
    EXPECT_EQ(GetDocumentSealList().Count(), 0);
    EXPECT_EQ(s.FormLayerOffset, 0);
    EXPECT_EQ(s.PackageUserType, "");
    EXPECT_EQ(s.ServerInfoText, "");
    EXPECT_EQ(s.MailHeader.sender, "");
    EXPECT_EQ(s.SendName, "");
    ASSERT_EQ(s.KDocAry.size(), 1u);
    // The first package's copy is still this process's to delete.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"x.txt"});
    // The list of files to delete outlives the package that made them. Reading the second package
    // did not remove x.txt; this call does.
    DeleteExtractedAttachments();
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PackageReader, UnitSettingsGiveOwnAddressAndElectronicSeal) {
    WriteFile("C:\\JOV\\RENDAK.INI", "[RIVEV]\r\nGUAdr=me@example.jp\r\nPasoKetsuFlag=1\r\n");
    // Called after the file is written, so the settings are there when the environment is set up.
    SysEnvInit(0, nullptr, 0);
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(Package().OwnMailAddress, "me@example.jp");
    EXPECT_EQ(GetEngineState().electronicSeal, 1);

    // SysEnvInit is not called again, and still the next read shows the new values: Read takes
    // them from the files each time.
    WriteFile("C:\\JOV\\RENDAK.INI", "[RIVEV]\r\nPasoKetsuFlag=0\r\n");
    // Used for the address only because the first file no longer has a GUAdr line.
    WriteFile("C:\\WINDOWS\\xxxRENDAK.INI", "[RIVEV]\r\nGUAdr=fallback@example.jp\r\n");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    EXPECT_EQ(Package().OwnMailAddress, "fallback@example.jp");
    EXPECT_EQ(GetEngineState().electronicSeal, 0);
}

TEST_F(PackageReader, RefusedHeadersAndPackagesWithoutDocuments) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The number 2901 is 0x0B55, so the three-byte case is a right beginning cut one byte short of
    // the 4-byte header. The last two cases have a good header and give 0 because they hold no
    // document.
    const Case cases[] = {
        {"empty file", ""},
        {"three bytes", std::string("\x55\x0B\x01", 3)},
        {"wrong magic", PackageBytes(2900, 1).Doc(0, "d", "t").bytes()},
        {"wrong version", PackageBytes(2901, 2).Doc(0, "d", "t").bytes()},
        {"header only", PackageBytes().bytes()},
        {"no document record", PackageBytes().Text(0x1101, 0, "map").bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), 0);
        EXPECT_TRUE(Package().KDocAry.empty());
    }
}

TEST_F(PackageReader, OperationLogFollowsTheEditingFlag) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=E:\\PKGLOG\\\r\n");
    SysEnvInit(0, nullptr, 0);
    PackageBytes p;
    p.Doc(0, "d", "t");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    InitOpeLog();
    // Searching backwards from position 0 can match only at the start, so a result other than 0
    // means the name does not lie in the configured folder.
    EXPECT_NE(OpeLogFileName().rfind("E:\\PKGLOG\\", 0), 0u) << "no log for a document that cannot be edited";
    // This header text with attribute 1 allows editing. InitOpeLog has to run again after the
    // read, as it goes by the flag it finds then.
    p.Text(0x1001, 1, "*LMTTIME=2030/01/01 00:00:00\n");
    ASSERT_EQ(Read(p.bytes()), 1);
    CloseHandle();
    InitOpeLog();
    EXPECT_TRUE(IsOpeLogOn());
    EXPECT_EQ(OpeLogFileName(), "E:\\PKGLOG\\OpeLog_20240501.txt");
}

TEST_F(PackageReader, MakeSendStampGivesLocalTimeOrZeros) {
    SendStampBytes s;
    MakeSendStamp(s, false);
    EXPECT_EQ(std::string(s.begin(), s.end()), Stamp(2024, 5, 1, 12, 0, 0));
    // The same buffer is used again, so all eight bytes of the earlier time must be overwritten
    // with zeros.
    MakeSendStamp(s, true);
    EXPECT_EQ(std::string(s.begin(), s.end()), std::string(8, '\0'));
}

}  // namespace
