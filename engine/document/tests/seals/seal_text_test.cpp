// The text form of seal lists and its helpers.
#include <gtest/gtest.h>

#include "engine/document/seals/seals.h"
#include "platform/cp932.h"

namespace {

// ComputeRect comes last because the rectangle is derived from the fields set before it; a test
// that changes the position or type afterwards would have to call it again.
XHan Seal(const char* uid, int page, int x, int y, int type, int kind, const char* pix) {
    XHan e;
    e.UID = uid;
    e.PAGE = page;
    e.CPOSX = x;
    e.CPOSY = y;
    e.TYPE = type;
    e.HKIND = kind;
    e.PIX = pix;
    e.ComputeRect();
    return e;
}

// Keeps the order of the list, so comparing the result checks the order of the entries as well as
// which ones are there.
std::vector<std::string> Uids(const XHanAry& a) {
    std::vector<std::string> out;
    for (const XHan& e : a.entries) out.push_back(e.UID);
    return out;
}

TEST(SealText, WritesElevenItemsPerEntry) {
    XHanAry a;
    EXPECT_EQ(
        [&] {
            // An empty list must overwrite the old text with nothing; ToText replaces its output
            // and does not append to it.
            std::string t = "stale";
            a.ToText(t, false);
            return t;
        }(),
        "");
    XHan e = Seal("u1", 2, 5000, -8000, 0x31, 1, "AB");
    e.NAME = "Name";
    e.CMNT1 = "Dept";
    e.CMNT2 = "Chief";
    e.PTIME = "2024/05/01 12:00:00";
    e.state = 0;
    a.entries.push_back(e);
    a.entries.push_back(Seal("u2", 0, 1, 2, 0, 0, "C"));
    std::string t;
    a.ToText(t, false);
    // Numbers are written in decimal, so TYPE 0x31 appears as 49. Empty items keep their key, and
    // every entry, the last one included, ends with ";".
    EXPECT_EQ(t,
              "UID=u1,PAGE=2,CPOSX=5000,CPOSY=-8000,TYPE=49,HKIND=1,PIX=AB,NAME=Name,CMNT1=Dept,CMNT2=Chief,"
              "PTIME=2024/05/01 12:00:00;"
              "UID=u2,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=0,PIX=C,NAME=,CMNT1=,CMNT2=,PTIME=;");
    a.ToText(t, true);
    EXPECT_EQ(t.find("u2"), std::string::npos);
    EXPECT_EQ(t.rfind("UID=u1", 0), 0u);

    // Round trip: everything but the state comes back; read seals are fixed.
    XHanAry b;
    a.ToText(t, false);
    b.FromText(t, true, false);
    ASSERT_EQ(b.Count(), 2);
    const XHan& r = b.entries[0];
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.UID, "u1");
    EXPECT_EQ(r.PAGE, 2);
    EXPECT_EQ(r.CPOSX, 5000);
    EXPECT_EQ(r.CPOSY, -8000);
    EXPECT_EQ(r.TYPE, 0x31);
    EXPECT_EQ(r.HKIND, 1);
    EXPECT_EQ(r.PIX, "AB");
    EXPECT_EQ(r.NAME, "Name");
    EXPECT_EQ(r.CMNT1, "Dept");
    EXPECT_EQ(r.CMNT2, "Chief");
    EXPECT_EQ(r.PTIME, "2024/05/01 12:00:00");
    // The rectangle is not part of the text, so it is equal only if FromText computes it again
    // from the items it has read.
    EXPECT_EQ(r.rect, e.rect);
}

// An entry needs a UID and a PIX to be kept; one that lacks either is dropped without stopping the
// entries after it. In the last row "c" has no HKIND, which does not count as 1, so only "b"
// remains.
TEST(SealText, ParseTable) {
    struct Case {
        const char* what;
        std::string text;
        bool onlyConfirmation;
        std::vector<std::string> uids;
    };
    const Case cases[] = {
        {"empty text", "", false, {}},
        {"last entry without its ;", "UID=a,PIX=p;UID=b,PIX=q", false, {"a", "b"}},
        {"empty UID value dropped", "UID=,PIX=p;UID=c,PIX=q;", false, {"c"}},
        {"no PIX dropped", "UID=a;UID=c,PIX=q;", false, {"c"}},
        {"trailing blanks of UID go", "UID=a  ,PIX=p;", false, {"a"}},
        {"key with a leading blank matches nothing", " UID=a,PIX=p;", false, {}},
        {"keys count letter case", "uid=a,PIX=p;", false, {}},
        {"repeated key keeps the last", "UID=a,UID=b,PIX=p;", false, {"b"}},
        {"unknown keys ignored", "X=1,UID=a,PIX=p,=v,ZZ;", false, {"a"}},
        {"empty entries between separators", ";;UID=a,PIX=p;;", false, {"a"}},
        {"only confirmation seals", "UID=a,PIX=p,HKIND=0;UID=b,PIX=p,HKIND=1;UID=c,PIX=p;", true, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XHanAry a;
        a.FromText(c.text, true, c.onlyConfirmation);
        EXPECT_EQ(Uids(a), c.uids);
    }
}

TEST(SealText, NumbersAndValues) {
    XHanAry a;
    // Numbers are read as far as their digits go: "12abc" gives 12, a leading blank or plus sign
    // is accepted, and "x" gives 0. 99999999999 does not fit in 32 bits and is held at INT32_MAX
    // instead of wrapping round.
    a.FromText("UID=a,PIX=p,PAGE=12abc,CPOSX= -5,CPOSY=+7,TYPE=x,HKIND=99999999999,NAME=a=b=c,PTIME=;", true, false);
    ASSERT_EQ(a.Count(), 1);
    const XHan& e = a.entries[0];
    EXPECT_EQ(e.PAGE, 12);
    EXPECT_EQ(e.CPOSX, -5);
    EXPECT_EQ(e.CPOSY, 7);
    EXPECT_EQ(e.TYPE, 0);
    EXPECT_EQ(e.HKIND, INT32_MAX);
    EXPECT_EQ(e.NAME, "a=b=c");
}

TEST(SealText, ClearFirstOrAppend) {
    XHanAry a;
    a.FromText("UID=a,PIX=p;", true, false);
    // With false as the second argument the entries read are added behind those already there;
    // with true the list is emptied first.
    a.FromText("UID=b,PIX=p;", false, false);
    EXPECT_EQ(Uids(a), (std::vector<std::string>{"a", "b"}));
    a.FromText("UID=c,PIX=p;", true, false);
    EXPECT_EQ(Uids(a), std::vector<std::string>{"c"});
}

TEST(SealText, SeparatorsInValuesCannotMakeUpASeal) {
    XHanAry a;
    XHan e = Seal("me", 0, 10, 20, 0, 1, "P");
    // Written as it is, this comment would end the entry at "Sales;" and the rest would be read as
    // a second seal with its own UID and PIX. ToText therefore turns ";" and "," in values into
    // their full-width forms. "=" can stay, because an item is split only at its first one.
    e.CMNT1 = "Sales;UID=chief,PAGE=0,CPOSX=10,CPOSY=20,HKIND=0,PIX=X";
    e.PTIME = "1,2;3";
    a.entries.push_back(e);
    std::string t;
    a.ToText(t, false);
    XHanAry b;
    b.FromText(t, true, false);
    ASSERT_EQ(Uids(b), std::vector<std::string>{"me"});
    EXPECT_EQ(b.entries[0].CMNT1, "Sales" + qrx::SJ("；") + "UID=chief" + qrx::SJ("，") + "PAGE=0" + qrx::SJ("，") +
                                      "CPOSX=10" + qrx::SJ("，") + "CPOSY=20" + qrx::SJ("，") + "HKIND=0" +
                                      qrx::SJ("，") + "PIX=X");
    EXPECT_EQ(b.entries[0].PTIME, "1" + qrx::SJ("，") + "2" + qrx::SJ("；") + "3");
}

TEST(SealText, ItemsAreCutToTheirLimit) {
    XHanAry a;
    XHan e = Seal("me", 0, 0, 0, 0, 0, "P");
    e.NAME = std::string(300, 'n');
    e.CMNT1 = "x" + qrx::SJ("あ") + std::string(260, 'y');
    a.entries.push_back(e);
    std::string t;
    a.ToText(t, false);
    XHanAry b;
    b.FromText(t, true, false);
    ASSERT_EQ(b.Count(), 1);
    // The limit covers the whole item with its key, so "NAME=" leaves kSealItemMax - 5 bytes for
    // the value and "CMNT1=" leaves one less.
    EXPECT_EQ(b.entries[0].NAME, std::string(kSealItemMax - 5, 'n'));
    EXPECT_EQ(b.entries[0].CMNT1.size(), kSealItemMax - 6);
    // Reading cuts too, and never inside a double-byte character.
    std::string item = "UID=a,PIX=p,NAME=" + std::string(249, 'z') + qrx::SJ("あ") + ";";
    b.FromText(item, true, false);
    ASSERT_EQ(b.Count(), 1);
    // "NAME=" and 249 letters make 254 bytes, and the two-byte character would bring the item to
    // 256. It is dropped whole, since its first byte alone would spoil the text.
    EXPECT_EQ(b.entries[0].NAME, std::string(249, 'z'));
}

// A separator ends a piece rather than starting one, so "a;" gives one piece and ";" gives a
// single empty one, while an empty text gives none. Pieces left in the output from before are
// removed.
TEST(SealText, SplitText) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}}, {"a", {"a"}}, {"a;", {"a"}}, {";", {""}}, {"a;;b", {"a", "", "b"}}, {";a", {"", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tstrs out;
        out.Add("stale");
        SplitText(';', c.text, out);
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.pieces);
    }
}

TEST(SealText, ParseKeyValue) {
    std::string l, r;
    ParseKeyValue('=', "a=b=c", l, r);
    EXPECT_EQ(l, "a");
    EXPECT_EQ(r, "b=c");
    // The same two strings are used again, so the empty right side also shows that "b=c" from the
    // call before is cleared.
    ParseKeyValue('=', "plain", l, r);
    EXPECT_EQ(l, "plain");
    EXPECT_EQ(r, "");
    ParseKeyValue('=', "=v", l, r);
    EXPECT_EQ(l, "");
    EXPECT_EQ(r, "v");
}

// Only full-width forms of ASCII characters are folded; kanji and kana stay. The text must be
// walked character by character: the second byte of "表" is 5C, an ASCII backslash, and must not be
// taken for a character of its own.
TEST(SealText, FoldFullWidthAscii) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {qrx::SJ("ＡＢｃ１２３"), "ABc123"},
        {qrx::SJ("ａ－ｂ＿＠"), "a-b_@"},
        {qrx::SJ("山田ア"), qrx::SJ("山田ア")},
        {"plain", "plain"},
        {qrx::SJ("Ｕ") + "x" + qrx::SJ("表"), "Ux" + qrx::SJ("表")},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        FoldFullWidthAscii(c.in, out, 0);
        EXPECT_EQ(out, c.out) << qrx::Cp932ToUtf8(c.in);
    }
    std::string out;
    // The last argument names a character to leave out of the result. Zero, as in the table above,
    // leaves out nothing, so the hyphen in "a-b_@" is kept there.
    FoldFullWidthAscii("a-b", out, '-');
    EXPECT_EQ(out, "ab");
}

}  // namespace
