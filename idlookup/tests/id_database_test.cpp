/*
 * Checks the user lookup and the table-reading class beneath it against in-memory tables, so no
 * database file is needed. The fixture's opener holds the tables; a test fills them or sets its
 * failure flag, and Find then runs a fresh lookup over them and hands back the result code and
 * reply. The codes seen here are 0 for a match, 1 for an unknown ID, 2 for a wrong password, -1
 * for a database that does not open and -3 for an unusable table. The last two tests leave Find
 * aside and drive CAdoDatabase directly.
 */
#include "idlookup/xwidchk/id_database.h"

#include <string>
#include <vector>

#include "idlookup/tests/fake_mdb.h"
#include "idlookup/xwidchk/ado_database.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using fake_mdb::Int;
using fake_mdb::Null;
using fake_mdb::Real;
using fake_mdb::Text;
using qrx::MdbType;

class IdDatabaseTest : public qrx::testing::QrxTest {
protected:
    int Find(std::string_view id, std::string_view pw, std::string* reply = nullptr) {
        CIdDatabase db("C:\\JOV\\XWIDCHK.MDB", opener.Get());
        // Starts out non-empty, so that a lookup which fails without clearing the reply shows up
        // in the tests that expect an empty one.
        std::string r = "stale";
        int rc = db.FindUser(id, pw, r);
        if (reply) *reply = r;
        return rc;
    }
    fake_mdb::Opener opener;
};

TEST_F(IdDatabaseTest, LooksUpByTable) {
    // The dup and DUP rows differ only in letter case: the first one decides, so dup with the
    // password second gives 2 although a later row would match. Rows with four values leave both
    // comments null.
    opener.tables["MAINDB"] = fake_mdb::IdTable({
        {"abc01", "Secret", qrx::SJ("山田"), "y.pix", "c1", "c2"},
        {"nopw", "", "Empty", "e.pix"},
        {"dup", "first", "One", "p1"},
        {"DUP", "second", "Two", "p2"},
        {"x\" OR \"1\"=\"1", "pw", "Quoted", "q"},
    });
    // A row whose key is null is no entry, not even for an empty ID.
    opener.tables["MAINDB"].rows.push_back(
        {Null(MdbType::Text), Text(""), Text("N"), Text("P"), Null(MdbType::Text), Null(MdbType::Text)});

    struct Case {
        const char* id;
        const char* pw;
        int result;
        std::string reply;
    };
    // The ID matches in any letter case but the password only exactly, and the reply carries the
    // stored spelling: ABC01 is answered with UID=abc01.
    const std::vector<Case> cases = {
        {"abc01", "Secret", 0, qrx::SJ("UID=abc01,NAME=山田,PIX=y.pix,CMNT1=c1,CMNT2=c2")},
        {"ABC01", "Secret", 0, qrx::SJ("UID=abc01,NAME=山田,PIX=y.pix,CMNT1=c1,CMNT2=c2")},
        {"abc01", "secret", 2, ""},
        {"abc01", "Secre", 2, ""},
        {"nobody", "x", 1, ""},
        // Null comments give empty values.
        {"nopw", "", 0, "UID=nopw,NAME=Empty,PIX=e.pix,CMNT1=,CMNT2="},
        {"nopw", "x", 2, ""},
        {"dup", "first", 0, "UID=dup,NAME=One,PIX=p1,CMNT1=,CMNT2="},
        {"dup", "second", 2, ""},
        {"", "", 1, ""},
        // A typed ID is compared as a whole, never read as query text.
        {"\" OR \"1\"=\"1", "pw", 1, ""},
        {"abc01\" OR \"1\"=\"1", "Secret", 1, ""},
        {"x\" OR \"1\"=\"1", "pw", 0, "UID=x\" OR \"1\"=\"1,NAME=Quoted,PIX=q,CMNT1=,CMNT2="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.pw);
        std::string reply;
        EXPECT_EQ(Find(c.id, c.pw, &reply), c.result);
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(IdDatabaseTest, ListsThatCannotBeUsed) {
    std::string reply;
    opener.fail = true;
    EXPECT_EQ(Find("a", "1", &reply), -1);
    EXPECT_EQ(reply, "");
    opener.fail = false;

    // No table MAINDB.
    opener.tables["OTHER"] = fake_mdb::IdTable({{"a", "1", "A", "p"}});
    EXPECT_EQ(Find("a", "1", &reply), -3);
    EXPECT_EQ(reply, "");

    // Key or password columns missing, or of a type that cannot hold them.
    struct Case {
        const char* name;
        std::vector<qrx::MdbColumnInfo> columns;
        std::vector<qrx::MdbValue> row;
    };
    const std::vector<Case> cases = {
        {"no UID", {{"ID", MdbType::Text}, {"PSW", MdbType::Text}}, {Text("a"), Text("1")}},
        {"no PSW", {{"UID", MdbType::Text}, {"NAME", MdbType::Text}}, {Text("a"), Text("A")}},
        {"numeric UID", {{"UID", MdbType::Long}, {"PSW", MdbType::Text}}, {Int(MdbType::Long, 7), Text("1")}},
        {"16-bit PSW", {{"UID", MdbType::Text}, {"PSW", MdbType::Integer}}, {Text("a"), Int(MdbType::Integer, 1)}},
        {"date PSW", {{"UID", MdbType::Text}, {"PSW", MdbType::DateTime}}, {Text("a"), Real(MdbType::DateTime, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.tables["MAINDB"] = fake_mdb::Table{c.columns, {c.row}};
        // An empty password is the telling case: a missing column and a 16-bit or date value all
        // read as empty text, which would equal it. The column check therefore has to answer -3
        // before passwords are compared.
        EXPECT_EQ(Find("a", "", &reply), -3);
        EXPECT_EQ(Find("a", "1", &reply), -3);
        EXPECT_EQ(reply, "");
    }

    // An empty table answers "no such ID".
    opener.tables["MAINDB"] = fake_mdb::IdTable({});
    EXPECT_EQ(Find("a", "1", &reply), 1);
}

TEST_F(IdDatabaseTest, FieldsOfOtherTypesInTheReply) {
    fake_mdb::Table t;
    t.columns = {{"uid", MdbType::Memo},   {"psw", MdbType::Long},       {"NAME", MdbType::Double},
                 {"PIX", MdbType::Single}, {"CMNT1", MdbType::Currency}, {"CMNT2", MdbType::DateTime}};
    qrx::MdbValue memoId = Text("m1");
    memoId.type = MdbType::Memo;
    // Currency counts ten-thousandths, so 12345600 comes out as 1234.56; a date has no text form
    // and leaves CMNT2 empty.
    t.rows.push_back({memoId, Int(MdbType::Long, 1234), Real(MdbType::Double, 2.5), Real(MdbType::Single, 0.1f),
                      Int(MdbType::Currency, 12345600), Real(MdbType::DateTime, 45000.5)});
    opener.tables["maindb"] = t;
    std::string reply;
    // A numeric password column compares its text form.
    EXPECT_EQ(Find("M1", "1234", &reply), 0);
    EXPECT_EQ(reply, "UID=m1,NAME=2.500000,PIX=0.100000,CMNT1=1234.56,CMNT2=");
    // Compared as text, 01234 differs from 1234 even though the numbers are equal.
    EXPECT_EQ(Find("m1", "01234", &reply), 2);
}

TEST(AdoDatabaseValueText, ByType) {
    struct Case {
        qrx::MdbValue value;
        std::string text;
    };
    // Singles and doubles get six decimals, so -0.0000004 rounds to zero but keeps its sign.
    // Currency drops trailing zeros, and the point too when nothing follows it: 10000 gives 1, -5
    // gives -0.0005. INT64_MIN is a case of its own because its magnitude does not fit a signed
    // 64-bit integer, so plain negation would overflow.
    const std::vector<Case> cases = {
        {Int(MdbType::Long, -42), "-42"},
        {Int(MdbType::Long, 2147483647), "2147483647"},
        {Real(MdbType::Single, 1.5), "1.500000"},
        {Real(MdbType::Double, -0.0000004), "-0.000000"},
        {Real(MdbType::Double, 1234567.891), "1234567.891000"},
        {Int(MdbType::Currency, 10000), "1"},
        {Int(MdbType::Currency, -5), "-0.0005"},
        {Int(MdbType::Currency, 123450000), "12345"},
        {Int(MdbType::Currency, INT64_MIN), "-922337203685477.5808"},
        {Text(qrx::SJ("全角")), qrx::SJ("全角")},
        // Types without a text form, and nulls.
        {Int(MdbType::Integer, 5), ""},
        {Int(MdbType::Byte, 5), ""},
        {Int(MdbType::Boolean, 1), ""},
        {Real(MdbType::DateTime, 45000), ""},
        {Null(MdbType::Long), ""},
        {Null(MdbType::Text), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CAdoDatabase::ValueText(c.value), c.text);
    }
}

TEST_F(IdDatabaseTest, AdoDatabaseStates) {
    opener.tables["T"] = fake_mdb::Table{{{"A", MdbType::Text}}, {}};
    opener.tables["U"] = fake_mdb::IdTable({{"a", "1"}, {"b", "2"}});

    // The braces matter: with parentheses this line would declare a function instead of an object.
    CAdoDatabase notReady{qrx::MdbOpener()};
    EXPECT_FALSE(notReady.IsReady());
    EXPECT_EQ(notReady.Open("x.mdb"), 0);
    EXPECT_EQ(notReady.Execute("T"), 0);
    // Without an open table IsEOF answers false here, so a read loop must check the result of
    // Execute first.
    EXPECT_FALSE(notReady.IsEOF());

    CAdoDatabase db(opener.Get());
    EXPECT_EQ(db.Execute("T"), 0);  // not connected
    EXPECT_NE(db.ErrorText().find("Error\n\tCode = "), std::string::npos);
    ASSERT_EQ(db.Open("C:\\x.mdb"), 1);
    EXPECT_TRUE(db.IsConnected());

    // An empty table opens at its end.
    ASSERT_EQ(db.Execute("T"), 1);
    EXPECT_TRUE(db.IsRecordsetOpen());
    EXPECT_TRUE(db.IsEOF());
    std::string text = "stale";
    EXPECT_EQ(db.GetFieldString("A", text), 0);
    EXPECT_EQ(text, "");

    // A failed Execute also drops the table opened before it, so its rows cannot be read by
    // mistake.
    EXPECT_EQ(db.Execute("missing"), 0);
    EXPECT_FALSE(db.IsRecordsetOpen());
    EXPECT_NE(db.ErrorText().find("missing"), std::string::npos);

    ASSERT_EQ(db.Execute("u"), 1);
    EXPECT_EQ(db.GetFieldString("uid", text), 1);
    EXPECT_EQ(text, "a");
    text = "stale";
    EXPECT_EQ(db.GetFieldString("NOPE", text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(db.MoveNext(), 1);
    EXPECT_EQ(db.GetFieldString("PSW", text), 1);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(db.IsFieldNull("NAME"), 1);
    // Stepping off the last row still succeeds and sets the end state; only a further step from
    // there gives 0.
    EXPECT_EQ(db.MoveNext(), 1);
    EXPECT_TRUE(db.IsEOF());
    EXPECT_EQ(db.MoveNext(), 0);
    EXPECT_EQ(db.CloseRecordset(), 1);
    EXPECT_EQ(db.CloseRecordset(), 0);
    EXPECT_EQ(db.Close(), 1);
    EXPECT_FALSE(db.IsConnected());

    opener.fail = true;
    EXPECT_EQ(db.Open("C:\\x.mdb"), 0);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_NE(db.ErrorText().find("cannot open"), std::string::npos);
}

}  // namespace
