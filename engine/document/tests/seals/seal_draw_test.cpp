// Drawing of seals, checked on the calls a recording device receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/document/figures/fig_attr.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

class SealDraw : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The text defaults are shared between tests, so they are cleared to keep an earlier
        // test's font settings out of the seals drawn here.
        CurrentAttrDefaults().text.reset();
    }
    // Makes a list of one seal centred on 5000,8000. ComputeRect comes after the type and centre
    // are set, because the outline is worked out from them.
    XHanAry One(int type, int kind, const char* pix, const char* ptime = "") {
        XHan e;
        e.UID = "u";
        e.PIX = pix;
        e.TYPE = type;
        e.HKIND = kind;
        e.CPOSX = 5000;
        e.CPOSY = 8000;
        e.PTIME = ptime;
        e.ComputeRect();
        XHanAry a;
        a.entries.push_back(e);
        return a;
    }
    qrx::RecordingDc dc_;
};

// What a drawing left: outlines, fonts (face and height) and glyphs.
struct Drawn {
    std::vector<std::string> outlines;  // "Ellipse l,t,r,b" / "Rectangle ..."
    std::vector<std::string> pens;      // "style,width,colour" of each selection
    std::vector<std::pair<std::string, int>> fonts;
    std::string glyphs;  // the texts of ExtTextOut, joined (UTF-8)
};

// Sorts the recorded lines by the call they start with, keeping their order within each group. It
// reads the recorder's text format, so a change there must be followed here.
Drawn Parse(const qrx::RecordingDc& dc) {
    Drawn d;
    for (const std::string& l : dc.Lines()) {
        if (l.rfind("Ellipse ", 0) == 0 || l.rfind("Rectangle ", 0) == 0) {
            d.outlines.push_back(l);
        } else if (l.rfind("SelectPen ", 0) == 0) {
            d.pens.push_back(l.substr(10));
        } else if (l.rfind("SelectFont \"", 0) == 0) {
            // The face starts at 12, just behind the opening quote; q is the closing quote, and
            // the height follows one separator later. Selections with an empty face are left out,
            // so they do not count as fonts of the seal.
            size_t q = l.find('"', 12);
            std::string face = l.substr(12, q - 12);
            if (!face.empty()) d.fonts.emplace_back(face, std::atoi(l.c_str() + q + 2));
        } else if (l.rfind("ExtTextOut ", 0) == 0) {
            // The text runs from the first quote to the one ending the line, so quotes inside it
            // are kept.
            size_t q = l.find('"');
            d.glyphs += l.substr(q + 1, l.size() - q - 2);
        }
    }
    return d;
}

TEST_F(SealDraw, OvalApprovalSealWithItsFaceUpright) {
    XHanAry a = One(0, SEAL_APPROVAL, "AB");
    // Taken before drawing, to be compared with what is selected afterwards.
    const qrx::Pen pen = dc_.GetPen();
    const qrx::Brush brush = dc_.GetBrush();
    a.DrawSeal(dc_, 0);
    Drawn d = Parse(dc_);
    // The oval is 360 x 450 around the centre: 5000 -/+ 180 and 8000 -/+ 225.
    EXPECT_EQ(d.outlines, std::vector<std::string>{"Ellipse 4820,7775,5180,8225"});
    ASSERT_FALSE(d.pens.empty());
    EXPECT_EQ(d.pens[0], "0,20,0x0000FF");  // red, 20 units
    EXPECT_NE(std::find(dc_.Lines().begin(), dc_.Lines().end(), "SelectBrush hollow"), dc_.Lines().end());
    // Two letters become two full-width ones, 4 bytes: (450 / 4) x 2.
    ASSERT_EQ(d.fonts.size(), 1u);
    // The division comes first and drops its remainder: 450 / 4 = 112, doubled 224, not 225. The @
    // before the face name picks the Windows font variant for vertical writing.
    EXPECT_EQ(d.fonts[0], std::make_pair(std::string("@ＭＳ 明朝"), 224));
    EXPECT_EQ(d.glyphs, "ＡＢ");
    EXPECT_NE(std::find(dc_.Lines().begin(), dc_.Lines().end(), "SetTextColor 0x0000FF"), dc_.Lines().end());
    // The device context is left as it was found.
    EXPECT_EQ(dc_.GetPen(), pen);
    EXPECT_EQ(dc_.GetBrush(), brush);
}

TEST_F(SealDraw, SquareConfirmationSeal) {
    XHanAry a = One(SEAL_SQUARE | SEAL_SIZE_SMALL, SEAL_CONFIRMATION, qrx::SJ("山田").c_str());
    a.DrawSeal(dc_, 0);
    Drawn d = Parse(dc_);
    // The small square is 400 on each side around the same centre.
    EXPECT_EQ(d.outlines, std::vector<std::string>{"Rectangle 4800,7800,5200,8200"});
    EXPECT_EQ(d.pens.at(0), "0,20,0xFF0000");  // blue
    ASSERT_EQ(d.fonts.size(), 1u);
    // Two ninths of the side: 800 / 9 = 88. The oval's rule would give 400 / 4 x 2 = 200 for these
    // four bytes.
    EXPECT_EQ(d.fonts[0].second, 400 * 2 / 9);
    EXPECT_EQ(d.glyphs, "山田");
}

TEST_F(SealDraw, FaceTextHeights) {
    struct Case {
        const char* what;
        std::string pix;
        int height;
        const char* glyphs;
    };
    // The height is the outline's 450 divided by the bytes of the converted text, then doubled.
    // The kana and its mark join into one character of 2 bytes: 225 x 2 = 450. Twelve letters
    // become 24 bytes, and the 19-byte limit would split the tenth, so nine remain with 18 bytes:
    // 25 x 2 = 50.
    const Case cases[] = {
        {"half-width kana with its voicing mark", "\xB6\xDE", 450 / 2 * 2, "ガ"},
        {"cut to 19 bytes, whole characters", "ABCDEFGHIJKL", 450 / 18 * 2, "ＡＢＣＤＥＦＧＨＩ"},
        {"one double-byte character", qrx::SJ("印"), 450, "印"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device is shared by the cases; without this, fonts[0] would still be that of the
        // first case.
        dc_.Clear();
        One(0, 0, c.pix.c_str()).DrawSeal(dc_, 0);
        Drawn d = Parse(dc_);
        ASSERT_FALSE(d.fonts.empty());
        EXPECT_EQ(d.fonts[0].second, c.height);
        EXPECT_EQ(d.glyphs, c.glyphs);
    }
}

TEST_F(SealDraw, DateUnderTheOutline) {
    struct Case {
        const char* what;
        int type;
        const char* ptime;
        const char* date;
    };
    // A date needs both the type bit and a time that can be read as a date. Its time of day is
    // dropped, and month and day are padded to two digits: 2013/5/7 gives 2013.05.07.
    const Case cases[] = {
        {"seal time", SEAL_WITH_DATE, "2013/05/07 09:00:00", "2013.05.07"},
        {"typed date", SEAL_WITH_DATE, "2013/5/7", "2013.05.07"},
        {"no date bit", 0, "2013/05/07 09:00:00", ""},
        {"empty time", SEAL_WITH_DATE, "", ""},
        {"not a date", SEAL_WITH_DATE, "approved", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc_.Clear();
        One(c.type, 0, "AB", c.ptime).DrawSeal(dc_, 0);
        Drawn d = Parse(dc_);
        ASSERT_FALSE(d.fonts.empty());
        EXPECT_EQ(d.glyphs, std::string("ＡＢ") + c.date);
        if (*c.date) {
            ASSERT_EQ(d.fonts.size(), 2u);
            EXPECT_EQ(d.fonts[1], std::make_pair(std::string("ＭＳ ゴシック"), 100));
            // The box: 600 wide, centred, 100 high under the outline.
            bool inBox = false;
            // The box starts at the oval's bottom, 8000 + 225, and spans 5000 -/+ 300. The spaces
            // around the numbers keep a longer number from matching.
            for (const std::string& l : dc_.Lines())
                inBox = inBox || l.find(" 4700,8225,5300,8325 ") != std::string::npos;
            EXPECT_TRUE(inBox);
        } else {
            EXPECT_EQ(d.fonts.size(), 1u);
        }
    }
}

TEST_F(SealDraw, DrawPageDrawsThatPageOnlyInOrder) {
    XHanAry a;
    // The centres lie at x = 1000, 2000, 3000 and 4000, so an outline tells which entry was drawn.
    // On page 0 those are the first and third, from 820 and 2820; the entry with page -1 belongs
    // to no drawn page.
    for (int page : {0, 1, 0, -1}) {
        XHan e;
        e.UID = "u";
        e.PIX = "P";
        e.PAGE = page;
        e.CPOSX = 1000 * (int(a.entries.size()) + 1);
        e.CPOSY = 1000;
        e.ComputeRect();
        a.entries.push_back(e);
    }
    a.DrawPage(dc_, 0);
    EXPECT_EQ(Parse(dc_).outlines,
              (std::vector<std::string>{"Ellipse 820,775,1180,1225", "Ellipse 2820,775,3180,1225"}));
    dc_.Clear();
    // Index 7 lies beyond the four entries and must draw nothing; the device was cleared so that
    // only this call could leave a line.
    a.DrawSeal(dc_, 7);
    EXPECT_TRUE(dc_.Lines().empty());
}

}  // namespace
