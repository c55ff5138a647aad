/*
 * Checks the text helpers behind the server exchange: cutting "NAME=value" lines into pairs,
 * looking pairs up and removing them, writing them out as a query, percent-encoding, picking one
 * value from a raw reply, and joining queries to addresses. Most tests run a table of inputs and
 * label a failure with its row. No state is shared, since each test builds its own lists and
 * strings. Japanese text goes through qrx::SJ first, so the encoders are judged on code page 932
 * bytes.
 */
#include "host/net/param_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the entries in list order, so one comparison covers order, repeated names and empty
// values.
Pairs Parsed(std::string_view text) {
    CParamList list;
    list.Parse(text);
    Pairs out;
    for (const auto& e : list.Entries()) out.emplace_back(e.name, e.value);
    return out;
}

TEST(ParamListTest, ParsesLinesOfServerTexts) {
    const std::string longValue(300, 'v');
    // 9 + 290 + 4 = 303 bytes, with a "=" near the end that must not start a new pair.
    const std::string longUrl = "http://h/" + std::string(290, 'a') + "?x=1";
    // Two rows depend on how their literals are written: the NUL row passes its length, 7, or the
    // string would end before B, and the control byte row is split because "\x012" would be read
    // as a single escape.
    struct Case {
        const char* what;
        std::string text;
        Pairs want;
    } cases[] = {
        {"LF lines", "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        {"CR LF lines", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"status word without =", "SAVED\nWQDFNAME=x.wqd", {{"SAVED", ""}, {"WQDFNAME", "x.wqd"}}},
        {"leading = gives nothing", "=v\nA=1", {{"A", "1"}}},
        {"second = belongs to the value", "URL=a=b=c", {{"URL", "a=b=c"}}},
        {"stops at NUL", std::string("A=1\0B=2", 7), {{"A", "1"}}},
        {"empty lines skipped", "\n\nA=\n", {{"A", ""}}},
        {"control bytes dropped",
         "A\t=1\x01"
         "2",
         {{"A", "12"}}},
        // A long value stays whole: its tail never becomes a pair of its own.
        {"300-byte value", "V=" + longValue + "\nW=1", {{"V", longValue}, {"W", "1"}}},
        {"long address with a query", "RURL=" + longUrl, {{"RURL", longUrl}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.want) << c.what;
}

TEST(ParamListTest, LooksUpRemovesAndTakes) {
    CParamList list;
    list.Parse("SID=1\nsid=2\nSID=3\n*HLPURL=h\n*X=y\nRURL=r\n");
    std::string v;
    EXPECT_TRUE(list.GetValue("SID", v));
    EXPECT_EQ(v, "1");
    EXPECT_EQ(list.GetValue("sid"), "2");  // case matters
    // A miss empties the output: v still held "1" from the lookup above.
    EXPECT_FALSE(list.GetValue("GID", v));
    EXPECT_EQ(v, "");
    EXPECT_EQ(list.Take("SID"), "1");
    EXPECT_EQ(list.GetValue("SID"), "3");  // the next of the name
    // Take has removed SID=1, so this removes SID=3 and the next call finds none; "sid" is another
    // name and stays.
    EXPECT_TRUE(list.Remove("SID"));
    EXPECT_FALSE(list.Remove("SID"));
    list.RemoveStarred();
    EXPECT_EQ(list.ToQuery(), "sid=2&RURL=r");
}

TEST(ParamListTest, ToQueryEncodesAndLeavesOutEmptySides) {
    CParamList list;
    // The "&" and "=" inside K's value must come out encoded, or the value would add a CMD
    // parameter of its own.
    list.Parse("*NAME=a b\nEMPTY=\nK=x&CMD=y\nJ=" + qrx::SJ("表") + "\n");
    EXPECT_EQ(list.ToQuery(), "*NAME=a+b&K=x%26CMD%3Dy&J=%95%5C");
    CParamList none;
    EXPECT_EQ(none.ToQuery(), "");
}

// A blank becomes "+", so a real "+" has to become "%2B" to stay distinct.
TEST(ParamListTest, UrlEncodesByteByByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a b", "a+b"},
        {"*-._09AZaz", "*-._09AZaz"},
        {"/", "%2F"},
        {"~", "%7E"},
        {"&=?%+", "%26%3D%3F%25%2B"},
        {qrx::SJ("表"), "%95%5C"},
        {std::string("\x00\xff", 2), "%00%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(ParamListTest, AppendsFormFields) {
    std::string form;
    AppendFormField(form, "CMD", "CALCCALL");
    AppendFormField(form, "DATA", "a&SID=evil");
    // Unlike ToQuery, a field with an empty value is kept here.
    AppendFormField(form, "EMPTY", "");
    EXPECT_EQ(form, "CMD=CALCCALL&DATA=a%26SID%3Devil&EMPTY=");
}

TEST(ParamListTest, ReplyValuesOnlyAtLineStarts) {
    const std::string reply = "SAVED\r\nSIDX=wrong\r\nA=SID=mid\r\nSID=right\r\nWQDFNAME=x.wqd\r\n";
    struct Case {
        const char* name;
        int result;
        const char* value;
    } cases[] = {
        {"SID", 0, "right"},       // not SIDX, not mid-line
        {"WQDFNAME", 0, "x.wqd"},  // ends at the CR
        {"SAVED", -1, ""},         // the status word is no name
        {"GID", -1, ""},          {"A", 0, "SID=mid"},
    };
    for (const Case& c : cases) {
        // Starts out filled, so the rows with -1 prove that a failed lookup empties it.
        std::string v = "old";
        EXPECT_EQ(GetReplyValue(reply, c.name, v), c.result) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    std::string v;
    EXPECT_EQ(GetReplyValue("STATUS=0\n\n\nFTIME=1", "FTIME", v), 0);
    EXPECT_EQ(v, "1");
    // Reading stops at the NUL, so B behind it is not found.
    EXPECT_EQ(GetReplyValue(std::string("A=1\0B=2", 7), "B", v), -1);
}

// The joining character depends on how the address ends: "?" if it has no query yet, "&" after a
// query, nothing after a trailing "?" or "&".
TEST(ParamListTest, AddsQueriesToAddresses) {
    struct Case {
        const char* url;
        const char* query;
        const char* want;
    } cases[] = {
        {"http://h/next", "WQDFNAME=a", "http://h/next?WQDFNAME=a"},
        {"http://h/next?p=1", "WQDFNAME=a", "http://h/next?p=1&WQDFNAME=a"},
        {"http://h/next?", "WQDFNAME=a", "http://h/next?WQDFNAME=a"},
        {"http://h/next?p=1&", "q=2", "http://h/next?p=1&q=2"},
        {"http://h/next", "", "http://h/next"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppendQueryTo(c.url, c.query), c.want) << c.url;
}

// The scheme is matched without regard to case, a host must follow it, and a blank anywhere
// refuses the text.
TEST(ParamListTest, OnlyAbsoluteWebAddressesPass) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"http://example.invalid/a", true},
        {"HTTPS://example.invalid", true},
        {"https://127.0.0.1:8080/x?y=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"\\\\server\\share\\x.exe", false},
        {"C:\\Windows\\notepad.exe", false},
        {"http://", false},
        {"http:///path", false},
        {"http://host/a b", false},
        {"ftp://host/x", false},
        {"/relative", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.ok) << c.text;
}

}  // namespace
