// Tagged text documents ("<WQD>") and their header values.
#include <gtest/gtest.h>

#include "engine/document/package/library_services.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/document/package/tagged_file.h"
#include "engine/document/tests/package/package_fixture.h"

namespace {

using namespace package_test;

// Each case writes its own bytes to this one path, replacing those of the case before.
constexpr const char* kTagged = "C:\\DOCS\\doc.txt";

using PackageTagged = PackageTest;

TEST_F(PackageTagged, TagTest) {
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // The tag must be the very first bytes, complete and in capitals. What follows it, or whether
    // anything does, makes no difference to this test.
    const Case cases[] = {
        {"tag and records", "<WQD>\r\n/=T,N\r\n", 0},
        {"tag alone", "<WQD>", 0},
        {"tag cut", "<WQD", -1},
        {"other case", "<wqd>\r\n", -1},
        {"blank first", " <WQD>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kTagged, c.bytes);
        EXPECT_EQ(IsTaggedItemFile(kTagged), c.expected);
    }
    // A file that cannot be opened gives the same answer as one without the tag.
    EXPECT_EQ(IsTaggedItemFile("C:\\DOCS\\missing.txt"), -1);
}

TEST_F(PackageTagged, HeaderRecordsTable) {
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::vector<std::string> values;  // title, name, genba, sName, gnbMode, cnvMode
    };
    // Header values stand on lines of a starred key and a value, and count only before the item
    // part, which opens with /= and must have both title and name. A failure does not empty values
    // read before it, as the end mark case shows with S. In quotes, a comma is text, a doubled
    // quote is one quote, and a line break becomes 0x1F.
    const Case cases[] = {
        {"all values",
         "<WQD>\r\n*genba,Site\r\n*s_name,Sender\r\n*gnbmode,NEW\r\n*cnvmode,3\r\n/=Title,Name\r\nitem,v\r\n",
         0,
         {"Title", "Name", "Site", "Sender", "NEW", "3"}},
        {"values after the item part are not read", "<WQD>\r\n/=T,N\r\n*genba,Late\r\n", 0, {"T", "N", "", "", "", ""}},
        {"end mark before the item part", "<WQD>\r\n*genba,S\r\n/=/\r\n/=T,N\r\n", -1, {"", "", "S", "", "", ""}},
        {"item part without second field", "<WQD>\r\n/=\r\n", -1, {"", "", "", "", "", ""}},
        {"no tag", "X\r\n/=T,N\r\n", -1, {"", "", "", "", "", ""}},
        {"quoted fields",
         "<WQD>\n\"*genba\",\"A,B\"\"C\"\n/=T,\"Line1\nLine2\"\n",
         0,
         {"T", "Line1\x1FLine2", "A,B\"C", "", "", ""}},
        {"header value without its field is passed over",
         "<WQD>\r\n*genba\r\n\r\n,x\r\n/=T,N\r\n",
         0,
         {"T", "N", "", "", "", ""}},
        {"Ctrl-Z ends the data", "<WQD>\r\n\x1A/=T,N\r\n", -1, {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kTagged, c.bytes);
        // Filled with a marker so that a value the reader forgets to clear shows up, also when it
        // returns -1.
        std::vector<std::string> v(6, "stale");
        EXPECT_EQ(ReadTaggedFileHeader(kTagged, v[0], v[1], v[2], v[3], v[4], v[5]), c.result);
        EXPECT_EQ(v, c.values);
    }
}

TEST_F(PackageTagged, ReadWqdTextHeaderSetsTheDocument) {
    WriteFile(kTagged, "<WQD>\r\n*genba,Site\r\n*s_name,S\r\n*gnbmode,NEW\r\n*cnvmode,12\r\n/=Title,Name\r\n");
    // What an earlier package left must not stay.
    Package().EditingAllowed = 1;
    Package().SampleMark = 1;
    ASSERT_EQ(ReadWqdTextHeader(kTagged), 0);
    const PackageState& s = Package();
    EXPECT_EQ(s.CurrentDocName, "Name");
    EXPECT_EQ(s.CurrentDocTitle, "Title");
    EXPECT_STREQ(CurrentLibraryNote().GetTitle(), "Title");
    EXPECT_EQ(s.SiteName, "Site");
    // The s_name value goes into the send text, not into SendName.
    EXPECT_EQ(s.SendText, "S");
    EXPECT_EQ(s.NewSiteFlag, 1);
    EXPECT_EQ(s.ConversionMode, 12);
    EXPECT_EQ(s.EditingAllowed, 0);
    EXPECT_EQ(s.SampleMark, 0);

    // The item part lacks its second field, so the read fails. The mode 7 in the file must not be
    // taken over, and the flag and mode of the good read before must not stay.
    WriteFile(kTagged, "<WQD>\r\n*gnbmode,OLD\r\n*cnvmode,7\r\n/=T\r\n");
    EXPECT_EQ(ReadWqdTextHeader(kTagged), -1);
    EXPECT_EQ(s.NewSiteFlag, 0);
    EXPECT_EQ(s.ConversionMode, 0);
}

TEST_F(PackageTagged, AFailedHeaderLeavesTheOpenPackage) {
    const std::string seal = "UID=u1,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=0,PIX=AB,NAME=n,CMNT1=,CMNT2=,PTIME=;";
    // Opens a real package with a seal, so there is something a failed read could destroy.
    ASSERT_EQ(Read(PackageBytes().Doc(0, "DOC1", "First").Seals(0x0501, seal).bytes()), 1);
    CloseHandle();
    PackageState& s = Package();
    ASSERT_EQ(GetDocumentSealList().Count(), 1);
    s.CurrentDocName = "DOC1";
    s.SiteName = "Site";
    s.EditingAllowed = 1;
    s.NewSiteFlag = 1;
    s.ConversionMode = 4;
    // The first text fails late, after a header value was read; the second fails at once for want
    // of the tag. Both must leave the package alone.
    for (const char* bytes : {"<WQD>\r\n*genba,Other\r\n/=T\r\n", "plain text\r\n"}) {
        SCOPED_TRACE(bytes);
        WriteFile(kTagged, bytes);
        EXPECT_EQ(ReadWqdTextHeader(kTagged), -1);
        ASSERT_EQ(s.KDocAry.size(), 1u);
        EXPECT_EQ(s.KDocAry[0].name, "DOC1");
        EXPECT_EQ(s.AttachmentOrder.size(), 1u);
        EXPECT_EQ(GetDocumentSealList().Count(), 1);
        EXPECT_EQ(s.CurrentDocName, "DOC1");
        // The first file's Other was read but must not get here, so values may be taken over only
        // once the whole header is known to be good.
        EXPECT_EQ(s.SiteName, "Site");
        EXPECT_EQ(s.EditingAllowed, 1);
        // These two are the exception: they are cleared even when the header fails.
        EXPECT_EQ(s.NewSiteFlag, 0);
        EXPECT_EQ(s.ConversionMode, 0);
    }
    EXPECT_EQ(ReadWqdTextHeader("C:\\DOCS\\missing.txt"), -1);
    EXPECT_EQ(s.KDocAry.size(), 1u);
}

}  // namespace
