// The seal ID lookups: through the real ID lookup library, through the
// server call-back, the encoding of what is sent and the reading of what
// comes back, and the message for each result.
#include <filesystem>

#include "engine/document/tests/seals/seal_login_fixture.h"
#include "platform/dynlib.h"
#include "platform/http.h"
#include "platform/msgbox.h"

namespace seal_login_test {
namespace {

using qrx::SJ;

// Each row goes through both entry points, and the reply starts as "stale", so a row that expects
// an empty reply proves that a failed lookup clears the caller's string instead of leaving the
// previous text in it.
TEST_F(SealLoginTest, LocalLookupThroughTheLibrary) {
    struct Case {
        const char* id;
        const char* password;
        int code;
        std::string reply;
    } cases[] = {
        {"yamada", "Pass1", 0, "UID=yamada,NAME=" + SJ("山田太郎") + ",PIX=YA,CMNT1=Sales,CMNT2=Chief"},
        {"SUZUKI", "Pw2", 0, "UID=suzuki,NAME=Suzuki,PIX=SU,CMNT1=,CMNT2="},  // IDs ignore case
        // A CSV list compares passwords as it compares IDs.
        {"yamada", "pASS1", 0, "UID=yamada,NAME=" + SJ("山田太郎") + ",PIX=YA,CMNT1=Sales,CMNT2=Chief"},
        {"yamada", "Pass2", 2, ""},
        {"nobody", "x", 1, ""},
        {"", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string reply = "stale";
        EXPECT_EQ(LookupSealIdLocal(c.id, c.password, reply), c.code);
        EXPECT_EQ(reply, c.reply);
        // Without a server user the lookup is the local one.
        reply = "stale";
        EXPECT_EQ(LookupSealId(c.id, c.password, reply), c.code);
        EXPECT_EQ(reply, c.reply);
    }
    // No server call may have been recorded. This shows that LookupSealId reached its results
    // through the local library and did not ask the server first.
    EXPECT_TRUE(FakeServer::Calls().empty());

    // The list named in the settings is gone.
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\JOV\\gone.csv\r\n");
    std::string reply;
    // The settings file was rewritten after several successful lookups, so this result also shows
    // that the list path is taken from the file anew and not kept from the earlier calls.
    EXPECT_EQ(LookupSealIdLocal("yamada", "Pass1", reply), SEAL_ID_LIST_NOT_OPENED);
}

TEST_F(SealLoginTest, MissingLibraryOrEntryPointIsMinusTen) {
    // A library that loads but has no GetData: the platform layer.
    ASSERT_TRUE(std::filesystem::exists(qrx::LibraryFileFor("QRXPLATFORM.DLL")));
    // The two names fail at different steps: the first cannot be loaded at all, the second loads
    // but has no entry point to call. Both must give the same code, and the reply must come back
    // empty. The ASSERT above keeps the second case from quietly turning into a copy of the first.
    for (const char* name : {"NOSUCHLIB.DLL", "QRXPLATFORM.DLL"}) {
        SCOPED_TRACE(name);
        SetSealLookupLibraryForTest(name);
        std::string reply = "stale";
        EXPECT_EQ(LookupSealIdLocal("yamada", "Pass1", reply), SEAL_ID_NO_LIBRARY);
        EXPECT_EQ(reply, "");
    }
}

// The order of checks matters here. A failed call gives -1 even when the reply text looks good.
// Next a nonzero ECODE is returned as it stands and the data is dropped, even if IDDATA is filled.
// Only when ECODE is zero, missing, empty or not a number does IDDATA decide: filled gives 0,
// empty or missing gives -20.
TEST_F(SealLoginTest, ServerLookupByTable) {
    ServerUser("boss");
    const std::string found = "UID=boss,NAME=Boss,PIX=BO,CMNT1=c1,CMNT2=c2";
    const std::string longData = "UID=clerk,NAME=" + std::string(600, 'n') + ",PIX=CL";
    struct Case {
        const char* what;
        const char* id;
        const char* password;
        // What the faked call-back returns, as opposed to code, which is what the lookup makes of
        // it together with the reply.
        int rc;
        std::string reply;
        int code;
        std::string data;
        // The password as it stands in the request, after encoding. For the server user's own ID
        // it is the server code, whatever was typed; the comparison counts letter case, so "BOSS"
        // sends "typed" although the server user is "boss".
        std::string sentPassword;
    } cases[] = {
        {"own user: the server code", "boss", "typed", 0, "STATUS=OK\nECODE=0\nIDDATA=" + found + "\n", 0, found,
         "%FFsvrseal"},
        {"ID of another case", "BOSS", "typed", 0, "STATUS=OK\nIDDATA=" + found, 0, found, "typed"},
        {"another user", "clerk", "pw 1", 0, "STATUS=OK\nIDDATA=" + found, 0, found, "pw+1"},
        {"wrong password", "clerk", "bad", 0, "STATUS=OK\nECODE=2\n", 2, "", "bad"},
        {"unknown, CR LF lines", "clerk", "x", 0, "STATUS=OK\r\nECODE=1\r\nIDDATA=\r\n", 1, "", "x"},
        {"failed call", "clerk", "x", -1, "ECODE=0\nIDDATA=" + found, -1, "", "x"},
        {"server error", "clerk", "x", 0, "STATUS=OK\nECODE=-3\nIDDATA=" + found, -3, "", "x"},
        {"other server code", "clerk", "x", 0, "STATUS=OK\nECODE=17\n", 17, "", "x"},
        {"no IDDATA", "clerk", "x", 0, "STATUS=OK\n", -20, "", "x"},
        {"empty IDDATA", "clerk", "x", 0, "STATUS=OK\nECODE=\nIDDATA=\n", -20, "", "x"},
        {"not key=value", "clerk", "x", 0, "<html>error</html>", -20, "", "x"},
        {"ECODE not a number", "clerk", "x", 0, "ECODE=abc\nIDDATA=" + found, 0, found, "x"},
        {"long data read whole", "clerk", "x", 0, "STATUS=OK\nIDDATA=" + longData + "\n", 0, longData, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded calls are cleared for each row; otherwise the count of one below would fail
        // from the second row on, and Calls()[0] would be the request of an earlier row.
        FakeServer::Reset();
        FakeServer::Reply() = c.reply;
        FakeServer::Result() = c.rc;
        std::string reply = "stale";
        EXPECT_EQ(LookupSealId(c.id, c.password, reply), c.code);
        EXPECT_EQ(reply, c.data);
        ASSERT_EQ(FakeServer::Calls().size(), 1u);
        const FakeServer::Call& call = FakeServer::Calls()[0];
        EXPECT_EQ(call.program, "BROVEK.DLL");
        EXPECT_FALSE(call.upload);
        EXPECT_FALSE(call.download);
        EXPECT_EQ(SentParam(call.params, "UID"), qrx::UrlEncode(c.id));
        EXPECT_EQ(SentParam(call.params, "PSW"), c.sentPassword);
    }
}

TEST_F(SealLoginTest, ServerCodeIsASetting) {
    ServerUser("boss");
    // The reply carries no ECODE, which counts as success, so the lookup below returns 0.
    FakeServer::Reply() = "IDDATA=UID=boss";
    std::string reply;
    EXPECT_EQ(SealServerCode(), "\xFFsvrseal");
    WriteFile(kViewerIni, "[RIVEV]\r\nSVRCODE=site-code\r\n");
    // The setting is written after SealServerCode has already been asked once, so the new code
    // must take effect without a restart. "site-code" has only letters and a hyphen, and so
    // appears unchanged in the request.
    EXPECT_EQ(LookupSealId("boss", "typed", reply), 0);
    ASSERT_EQ(FakeServer::Calls().size(), 1u);
    EXPECT_EQ(SentParam(FakeServer::Calls()[0].params, "PSW"), "site-code");
    // An empty value is no code: the default is sent.
    WriteFile(kViewerIni, "[RIVEV]\r\nSVRCODE=\r\n");
    EXPECT_EQ(SealServerCode(), "\xFFsvrseal");
}

TEST_F(SealLoginTest, ServerReplyThatDoesNotFitIsRefusedWhole) {
    ServerUser("boss");
    // The head is 24 bytes and the tail 7. The filler makes up the rest, so the first reply is
    // kSealReplySize - 1 bytes long and its NUL takes the last place. The second reply is
    // kSealReplySize bytes long and leaves no room for the NUL.
    const std::string head = "IDDATA=UID=clerk,NAME=n,";
    const std::string tail = "PIX=pic";
    // Exactly the lookup buffer with its NUL: read whole, picture and all.
    FakeServer::Reply() = head + std::string(kSealReplySize - 1 - head.size() - tail.size(), 'a') + tail;
    std::string reply;
    EXPECT_EQ(LookupSealId("clerk", "x", reply), 0);
    // The picture field is the last thing in the reply, so finding it at the end proves that
    // nothing was cut off.
    EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
    // One byte more: cut, it would lose the picture field; refused instead.
    FakeServer::Reply() = head + std::string(kSealReplySize - head.size() - tail.size(), 'a') + tail;
    EXPECT_EQ(LookupSealId("clerk", "x", reply), SEAL_ID_LIST_NOT_OPENED);
    EXPECT_EQ(reply, "");
}

TEST_F(SealLoginTest, NoServerCallBackIsAFailedCall) {
    ServerUser("boss");
    // With a server user set the lookup goes to the call-back, so it has to check the pointer
    // before calling. The result is the same code as for a list that cannot be opened.
    GetHostCallbacks().callSprog = nullptr;
    std::string reply;
    EXPECT_EQ(LookupSealId("boss", "x", reply), SEAL_ID_LIST_NOT_OPENED);
}

// Encoding works on the CP932 bytes, not on characters. "山田" is 8E 52 93 63: 8E and 93 are
// escaped, while 52 and 63 are the letters R and c and stay, giving "%8ER%93c". The second byte of
// "ソ" is 5C, a backslash, so it is escaped too. Letters, digits and "-._*" stay as they are, and a
// blank becomes "+".
TEST_F(SealLoginTest, ParametersAreEncodedAsTheExchangeEncodesItsForms) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a&b", "a%26b"},
        {"k=v", "k%3Dv"},
        {"100%", "100%25"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"x?y#z/", "x%3Fy%23z%2F"},
        {SJ("山田"), "%8ER%93c"},
        {SJ("ソ"), "%83%5C"},
        {"Az09-._*~", "Az09-._*%7E"},
        {"\xFF\x01\n", "%FF%01%0A"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SealLoginParams(c.in, c.in), "&UID=" + c.out + "&PSW=" + c.out) << c.in;

    // An ID cannot add or change parameters of the request.
    ServerUser("boss");
    FakeServer::Reply() = "ECODE=1";
    std::string reply;
    // The result is of no interest here; only the recorded request counts. Each "&" and "=" of the
    // input must arrive escaped, so that the request still holds exactly one UID and one PSW.
    LookupSealId("x&PSW=y&DATA=OTHER.DLL", "p&w", reply);
    ASSERT_EQ(FakeServer::Calls().size(), 1u);
    EXPECT_EQ(FakeServer::Calls()[0].params, "&UID=x%26PSW%3Dy%26DATA%3DOTHER.DLL&PSW=p%26w");
}

TEST_F(SealLoginTest, AnIdAndPasswordThatDoNotFitTheRequestAreRefused) {
    ServerUser("boss");
    FakeServer::Reply() = "IDDATA=UID=clerk";
    std::string reply;
    // 127 bytes encoded: sent.
    const std::string fits(kSealParamsMax - 10 - 3, 'a');
    // The names "&UID=" and "&PSW=" take 10 bytes and the password "&" becomes the 3 bytes "%26".
    // With the 114 bytes of the ID that makes 127, exactly kSealParamsMax.
    EXPECT_EQ(LookupSealId(fits, "&", reply), 0);
    ASSERT_EQ(FakeServer::Calls().size(), 1u);
    EXPECT_EQ(FakeServer::Calls()[0].params.size(), kSealParamsMax);
    // One byte more once encoded: refused before anything is sent.
    EXPECT_EQ(LookupSealId(fits, "&a", reply), SEAL_ID_TOO_LONG);
    // The limit applies to the encoded text: 40 "&" grow to 120 bytes, and with the 10 bytes of
    // names and the password the request would be 131 bytes, although the ID itself is short.
    EXPECT_EQ(LookupSealId(std::string(40, '&'), "p", reply), SEAL_ID_TOO_LONG);
    EXPECT_EQ(FakeServer::Calls().size(), 1u);
    // The login says so and offers the dialog again.
    XHan entry;
    entry.UID = std::string(40, '&');
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(LoadSealInfo(0, entry, "p"), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("ＩＤまたはパスワードが長すぎます"));
}

// Keys match whole and count letter case, and the first match wins. The value runs from the first
// "=" to the next control character, so the "=" and "," inside IDDATA survive. A missing key and a
// key without "=" both give an empty value, so callers cannot tell them apart.
TEST_F(SealLoginTest, ReplyValuesAreFoundByTheirExactKey) {
    struct Case {
        const char* reply;
        const char* key;
        std::string value;
    } cases[] = {
        {"A=1\nIDDATA=UID=a,NAME=b\n", "IDDATA", "UID=a,NAME=b"},
        {"iddata=x\nIDDATA=y", "IDDATA", "y"},
        {"IDDATA=first\nIDDATA=second", "IDDATA", "first"},
        {"IDDATA=a\r\n", "IDDATA", "a"},
        {"X=1\x1FIDDATA=b", "IDDATA", "b"},
        {"IDDATA\nB=1", "IDDATA", ""},
        {"IDDATAX=1", "IDDATA", ""},
        {"", "IDDATA", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyValue(c.reply, c.key), c.value) << c.reply;
}

// The UID of the entry is both input and output: it names the ID to look up and is then replaced
// by the spelling in the reply.
TEST_F(SealLoginTest, LoadSealInfoFillsTheEntryOrSaysWhy) {
    qrx::testing::MessageBoxRecorder boxes;
    XHan e;
    e.UID = "YAMADA";
    e.PIX = "old";
    e.CMNT2 = "old";
    EXPECT_EQ(LoadSealInfo(55, e, "Pass1"), 0);
    EXPECT_EQ(e.UID, "yamada");  // as the list spells it
    EXPECT_EQ(e.NAME, SJ("山田太郎"));
    EXPECT_EQ(e.PIX, "YA");
    EXPECT_EQ(e.CMNT1, "Sales");
    EXPECT_EQ(e.CMNT2, "Chief");
    EXPECT_TRUE(boxes.Calls().empty());

    // Items with an empty key or an unknown key are passed over; "=" in a
    // value stays.
    ServerUser("boss");
    FakeServer::Reply() = "IDDATA=UID=boss,=x,NAME=a=b,COLOR=red,PIX=BO,CMNT1";
    XHan s;
    s.UID = "boss";
    // The reply below has no CMNT2 item, so the old value must be cleared by the load itself.
    // Otherwise the entry would mix the data of two users.
    s.CMNT2 = "old";
    EXPECT_EQ(LoadSealInfo(55, s, ""), 0);
    EXPECT_EQ(s.NAME, "a=b");
    EXPECT_EQ(s.PIX, "BO");
    EXPECT_EQ(s.CMNT1, "");
    EXPECT_EQ(s.CMNT2, "");

    struct Case {
        int code;
        int result;
        std::string text;
    } cases[] = {
        {1, 1, SJ("指定のＩＤは登録されていません")},
        {2, 1, SJ("指定のＩＤのパスワードが正しくありません")},
        {-10, -1, SJ("ＩＤを取得するためのプログラムが正しくありません")},
        {-1, -1, SJ("ＩＤ管理ファイルが指定の場所に正しくありません")},
        {-2, -1, SJ("ＩＤ管理ファイルの内容が異常です")},
        {-3, -1, SJ("ＩＤ管理ファイルの内容が異常です")},
        {-20, -1, SJ("不明なエラーによりＩＤデータベースにアクセスできません")},
        {-7, -1, SJ("不明なエラーによりＩＤデータベースにアクセスできません")},
        {9, 1, SJ("不明なエラーによりＩＤデータベースにアクセスできません")},
    };
    // The sign of the code decides the result: positive codes give 1, negative ones -1. The text
    // is chosen separately, so the unknown codes 9 and -7 share a message but differ in their
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Codes are passed through from ECODE, so even the message for a missing library can be
        // tested without removing one. Only -20 is brought about by a reply without IDDATA.
        FakeServer::Reply() = c.code == -20 ? "STATUS=OK" : "ECODE=" + std::to_string(c.code);
        // A new recorder for each row, so that the count of one box holds for this row alone.
        qrx::testing::MessageBoxRecorder box;
        XHan x;
        x.UID = "clerk";
        EXPECT_EQ(LoadSealInfo(55, x, "pw"), c.result);
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].owner, 55u);
        EXPECT_EQ(box.Calls()[0].caption, SJ("はんこの選択"));
        EXPECT_EQ(box.Calls()[0].text, c.text);
        EXPECT_EQ(box.Calls()[0].style, unsigned(qrx::MB_OK));
    }
}

}  // namespace
}  // namespace seal_login_test
