#include <algorithm>
#include <string>
#include <vector>

#include "idlookup/tests/jet4_writer.h"
#include "idlookup/xwidchk/id_database.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/mdb/mdb_database.h"
#include "testing/qrx_test.h"

namespace {

using jet4::I;
using jet4::Null;
using jet4::R;
using jet4::T;
using qrx::MdbType;
using qrx::SJ;

// Access files written by the tests' own Jet 4 writer, read back through the
// platform's reader (the library underneath is the real one).
class MdbFileTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kPath = "C:\\JOV\\XWIDCHK.MDB";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        jet4::Table ids{"MAINDB",
                        {{"UID", MdbType::Text},
                         {"PSW", MdbType::Text},
                         {"NAME", MdbType::Text},
                         {"PIX", MdbType::Text},
                         {"CMNT1", MdbType::Text},
                         {"CMNT2", MdbType::Memo}},
                        {{T("abc01"), T("Secret"), T("山田太郎"), T("yamada.pix"), T("課長"), T("工事部")},
                         {T("nocmnt"), T("pw"), T("Name"), T("p"), Null(), Null()},
                         {T("ABC01"), T("other"), T("Second"), T("s"), Null(), Null()}}};
        jet4::Table types{
            "Types",
            {{"TXT", MdbType::Text},
             {"MEM", MdbType::Memo},
             {"LNG", MdbType::Long},
             {"SGL", MdbType::Single},
             {"DBL", MdbType::Double},
             {"CUR", MdbType::Currency},
             {"DAT", MdbType::DateTime},
             {"INT", MdbType::Integer},
             {"BYT", MdbType::Byte},
             {"BOO", MdbType::Boolean}},
            {{T("ｶﾅ全角"), T("memo text"), I(-5), R(1.5), R(-2.25), I(12345600), R(45000.5), I(-300), I(200), I(1)},
             {Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), I(0)}}};
        jet4::Table empty{"EMPTY", {{"A", MdbType::Text}}, {}};
        WriteFile(kPath, jet4::BuildFile({ids, types, empty}));
    }

    std::unique_ptr<qrx::MdbDatabase> Open() {
        std::string error;
        auto db = qrx::OpenMdbDatabase(kPath, error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
};

TEST_F(MdbFileTest, ListsTablesAndColumns) {
    auto db = Open();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"MAINDB", "Types", "EMPTY"}));

    std::string error;
    EXPECT_EQ(db->OpenTable("NoSuchTable", error), nullptr);
    EXPECT_FALSE(error.empty());

    auto t = db->OpenTable("types", error);
    ASSERT_NE(t, nullptr) << error;
    const std::vector<MdbType> expected = {MdbType::Text,   MdbType::Memo,     MdbType::Long,     MdbType::Single,
                                           MdbType::Double, MdbType::Currency, MdbType::DateTime, MdbType::Integer,
                                           MdbType::Byte,   MdbType::Boolean};
    ASSERT_EQ(t->Columns().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t->Columns()[i].type, expected[i]) << i;
    EXPECT_EQ(t->Columns()[0].name, "TXT");

    auto e = db->OpenTable("EMPTY", error);
    ASSERT_NE(e, nullptr);
    std::vector<qrx::MdbValue> row;
    EXPECT_FALSE(e->Fetch(row));
}

TEST_F(MdbFileTest, ReadsTypedValues) {
    auto db = Open();
    ASSERT_NE(db, nullptr);
    std::string error;
    auto t = db->OpenTable("Types", error);
    ASSERT_NE(t, nullptr);
    std::vector<qrx::MdbValue> row;

    ASSERT_TRUE(t->Fetch(row));
    ASSERT_EQ(row.size(), 10u);
    for (size_t i = 0; i < row.size(); ++i) EXPECT_FALSE(row[i].isNull) << i;
    EXPECT_EQ(row[0].text, SJ("ｶﾅ全角"));  // stored as UCS-2, handed out as CP932
    EXPECT_EQ(row[1].text, "memo text");
    EXPECT_EQ(row[2].integer, -5);
    EXPECT_EQ(row[3].real, 1.5);
    EXPECT_EQ(row[4].real, -2.25);
    EXPECT_EQ(row[5].integer, 12345600);
    EXPECT_EQ(row[6].real, 45000.5);
    EXPECT_EQ(row[7].integer, -300);
    EXPECT_EQ(row[8].integer, 200);
    EXPECT_EQ(row[9].integer, 1);

    ASSERT_TRUE(t->Fetch(row));
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(row[i].isNull) << i;
    EXPECT_FALSE(row[9].isNull);  // Yes/No is never null
    EXPECT_EQ(row[9].integer, 0);
    EXPECT_FALSE(t->Fetch(row));
}

TEST_F(MdbFileTest, IdLookupOverARealFile) {
    struct Case {
        const char* id;
        const char* pw;
        int result;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"abc01", "Secret", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        {"Abc01", "Secret", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        // The first row of an ID decides, in any case of its letters.
        {"ABC01", "other", 2, ""},
        {"abc01", "SECRET", 2, ""},
        {"nocmnt", "pw", 0, "UID=nocmnt,NAME=Name,PIX=p,CMNT1=,CMNT2="},
        {"nobody", "pw", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CIdDatabase db(kPath, qrx::OpenMdbDatabase);
        std::string reply;
        EXPECT_EQ(db.FindUser(c.id, c.pw, reply), c.result);
        EXPECT_EQ(reply, c.reply);
    }
    // A file without the table.
    WriteFile(kPath, jet4::BuildFile({jet4::Table{"OTHER", {{"UID", MdbType::Text}}, {{T("a")}}}}));
    CIdDatabase other(kPath, qrx::OpenMdbDatabase);
    std::string reply;
    EXPECT_EQ(other.FindUser("a", "", reply), -3);
}

TEST_F(MdbFileTest, GetDataWithTheDefaultDatabase) {
    char reply[kReplyBufferSize];
    EXPECT_EQ(GetData(kPath, "nocmnt", "pw", reply), 0);
    EXPECT_STREQ(reply, "UID=nocmnt,NAME=Name,PIX=p,CMNT1=,CMNT2=");
    // The settings name another database, which does not open.
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\JOV\\none.mdb\r\n");
    EXPECT_EQ(GetData(kPath, "nocmnt", "pw", reply), -1);
    EXPECT_STREQ(reply, "");
}

// An Access list cut short anywhere in its table's pages: the ID is there,
// the list is damaged, so the lookup answers -3 (whose text says the list
// is not right), never 1 (no such ID); the whole file finds it.
TEST_F(MdbFileTest, AListCutShortIsDamagedNotWithoutTheId) {
    jet4::Table ids{"MAINDB",
                    {{"UID", MdbType::Text}, {"PSW", MdbType::Text}, {"NAME", MdbType::Text}, {"PIX", MdbType::Text}},
                    {{T("kakunin01"), T("pw"), T("Name"), T("p")}, {T("kakunin02"), T("hanko02"), T("N2"), T("p2")}}};
    const std::string whole = jet4::BuildFile({ids});
    ASSERT_EQ(whole.size(), 6u * 4096);  // header, maps, catalogue, then the list's definition and rows
    struct Case {
        size_t length;
        int result;
        bool cut;  // the reader notes the file as cut short, for the message
    } cases[] = {
        {whole.size(), 0, false},
        // Cut in the list's row page, or without it.
        {24575, -3, true},
        {22000, -3, true},
        {20481, -3, true},
        {20480, -3, true},
        // Cut in the list's definition.
        {20000, -3, false},
        {16384, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        WriteFile(kPath, whole.substr(0, c.length));
        qrx::ForgetFailuresForTest();
        char reply[kReplyBufferSize] = "x";
        EXPECT_EQ(GetData(kPath, "kakunin02", "hanko02", reply), c.result);
        EXPECT_STREQ(reply, c.result == 0 ? "UID=kakunin02,NAME=N2,PIX=p2,CMNT1=,CMNT2=" : "");
        if (c.cut) {
            EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(qrx::FailureFor(kPath))),
                      std::string(kPath) + "（途中で切れています）");
        }
    }
    // Whole, an ID it does not hold is no damage.
    WriteFile(kPath, whole);
    char reply[kReplyBufferSize];
    EXPECT_EQ(GetData(kPath, "nobody", "pw", reply), 1);
}

// A file that is no whole database is said so for the message (failure.h),
// and the library's own complaints stay off the terminal: what a page
// cut away, a head that is no database's, or nothing at all makes it say.
TEST_F(MdbFileTest, AFileThatIsNoWholeDatabaseIsNotedAndTheLibraryKeepsQuiet) {
    const std::string whole = ReadFile(kPath);
    ASSERT_GE(whole.size(), 4u * 4096);
    std::string version = whole;
    version[0x14] = 0x0E;
    std::string noCatalogue = whole.substr(0, 3 * 4096);
    std::fill(noCatalogue.begin() + 2 * 4096, noCatalogue.end(), '\xFF');
    const std::string notAccess = "（内容が壊れています：Access データベースの形式ではありません）";
    struct Case {
        const char* what;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"empty", "", "（空のファイルです）"},
        {"no database's head", std::string(8192, 'x'), notAccess},
        {"a version the reader does not know", version, notAccess},
        {"cut in its first page", whole.substr(0, 1000), "（途中で切れています）"},
        {"cut to two pages", whole.substr(0, 2 * 4096), "（途中で切れています）"},
        {"a catalogue page that does not read", noCatalogue, "（内容が壊れています：データベースの目録）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kPath, c.bytes);
        qrx::ForgetFailuresForTest();
        ::testing::internal::CaptureStderr();
        std::string error;
        const auto db = qrx::OpenMdbDatabase(kPath, error);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(db, nullptr);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(qrx::FailureFor(kPath))), std::string(kPath) + c.cause);
    }
}

}  // namespace
