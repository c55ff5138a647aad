// The arithmetic of printing: scale and paper per page, the margins of a
// magnified page, copies per pass, the matching of user sizes to a
// device's papers, and the texts of print errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/print/printout.h"
#include "platform/cp932.h"
#include "platform/gdi/muldiv.h"
#include "platform/print/printer.h"

namespace {

// The entries stand for A3, B4, A4 and B5 in that order, each holding the Windows paper code to
// print on. The default maps each size to itself; kA3OnA4 changes the first entry from 8 to 9.
constexpr int kDefaultMapping[4] = {8, 12, 9, 13};
constexpr int kA3OnA4[4] = {9, 12, 9, 13};

TEST(PrintScale, PaperAndScalePerPage) {
    struct Case {
        const char* what;
        int code, orientation, w, h;
        const int* mapping;
        int magnification;
        int scaleX, scaleY, paper;
    };
    // The scale is in units per inch, 1440 for twips at full size, so a larger number prints
    // smaller. A3 on A4 gives about 2036.5 across and 2036.3 down before rounding; a landscape
    // page needs the two exchanged.
    const int a3x = qrx::MulDiv(1440, 16838, 11906), a3y = qrx::MulDiv(1440, 23811, 16838);
    // Magnification divides the scale: 1440 * 100 / 80 = 1800, and at 150 it is 960. Values
    // outside 50 to 150 count as 100. A mapping to -1 leaves the page on its own paper, 12, at
    // full scale.
    const Case cases[] = {
        {"A4 at the defaults", 9, 1, 11906, 16838, kDefaultMapping, 100, 1440, 1440, 9},
        {"A3 mapped to A4", 8, 1, 16838, 23811, kA3OnA4, 100, a3x, a3y, 9},
        {"A3 landscape mapped to A4 swaps", 8, 2, 23811, 16838, kA3OnA4, 100, a3y, a3x, 9},
        {"own size", 256, 1, 5000, 7000, kDefaultMapping, 100, 1440, 1440, 256},
        {"unknown paper on its own", 5, 1, 0, 0, kDefaultMapping, 100, 1440, 1440, 5},
        {"magnification 80", 9, 1, 11906, 16838, kDefaultMapping, 80, 1800, 1800, 9},
        {"magnification 50", 9, 1, 11906, 16838, kDefaultMapping, 50, 2880, 2880, 9},
        {"magnification 150", 9, 1, 11906, 16838, kDefaultMapping, 150, 960, 960, 9},
        {"magnification 49 ignored", 9, 1, 11906, 16838, kDefaultMapping, 49, 1440, 1440, 9},
        {"magnification 151 ignored", 9, 1, 11906, 16838, kDefaultMapping, 151, 1440, 1440, 9},
        {"B4 mapped to a code without size", 12, 1, 14570, 20636, (const int[4]){8, -1, 9, 13}, 100, 1440, 1440, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintScale s = ComputePrintScale(c.code, c.orientation, c.w, c.h, c.mapping, c.magnification);
        EXPECT_EQ(s.scaleX, c.scaleX);
        EXPECT_EQ(s.scaleY, c.scaleY);
        EXPECT_EQ(s.paper, c.paper);
    }
}

TEST(PrintScale, MarginsCentreAMagnifiedPage) {
    EXPECT_EQ(PrintMarginFor(1000, 80), 100);  // 10 % each side
    // An enlarged page is wider than the paper: 1000 at 120 % is 1200, so it starts 100 before the
    // edge and overhangs by the same on the other side.
    EXPECT_EQ(PrintMarginFor(1000, 120), -100);
    EXPECT_EQ(PrintMarginFor(1000, 100), 0);
    // 40 and 160 lie outside 50 to 150, where the scale ignores the magnification, so the margin
    // has to stay 0 as well.
    EXPECT_EQ(PrintMarginFor(1000, 40), 0);
    EXPECT_EQ(PrintMarginFor(1000, 160), 0);
    EXPECT_EQ(PrintMarginFor(0, 80), 0);
}

TEST(PrintCopies, PassesFollowCollationAndTheDevice) {
    struct Case {
        int copies;
        bool collate;
        int device;
        int perPass;
    };
    const Case cases[] = {
        {3, false, 3, 3},  // the device makes them: one pass
        {3, false, 1, 1},  // the device cannot: three passes
        {3, true, 3, 1},   // collated: one copy a pass
        {0, false, 0, 1},  // never less than one, so a loop always ends
        {2, false, 5, 2},  // never more than asked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopiesPerPass(c.copies, c.collate, c.device), c.perPass)
            << c.copies << " " << c.collate << " " << c.device;
        int passes = 0;
        // Counts passes by taking away the copies of each pass: 3 collated copies need three
        // rounds, 2 copies on a device that can make 5 need one, and 0 copies need none.
        for (int left = c.copies; left > 0; left -= CopiesPerPass(c.copies, c.collate, c.device)) ++passes;
        EXPECT_LE(passes, std::max(0, c.copies));
    }
}

TEST(PrintPaperMatch, NearestWithinHalfAMillimetre) {
    // Sizes are in tenths of a millimetre, so the tolerance is 5. Against 2100 x 2970, "Wide" is 6
    // too wide and drops out, while "Near" is off by 3 and 2 and fits.
    std::vector<qrx::PaperInfo> papers = {
        {0, "Wide", 2106, 2970},
        {0, "Near", 2103, 2968},
        {0, "Far", 2150, 2970},
    };
    const qrx::PaperInfo* p = MatchUserPaper(papers, 2100, 2970);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, "Near");
    EXPECT_EQ(MatchUserPaper(papers, 2300, 2970), nullptr);
    // The first within tolerance is taken unless a later one is nearer both ways.
    std::vector<qrx::PaperInfo> two = {{0, "First", 2102, 2970}, {0, "Second", 2101, 2974}};
    // "First" is off by 2 and 0, "Second" by 1 and 4: nearer in width but farther in length, so it
    // does not replace the first.
    EXPECT_EQ(MatchUserPaper(two, 2100, 2970)->name, "First");
}

TEST(PrintPaperMatch, UserSizeSetsTheDeviceSettings) {
    TPrintDialogX::TData data;
    data.SetDevNames("", "PDF", "C:\\OUT.PDF");
    // The user size 256 is looked up among the device's papers, and 2100 x 2970 becomes the
    // standard code 9.
    data.SetPageSetup(256, 1, 2100, 2970);  // A4 of the page's own
    ASSERT_TRUE(data.devMode);
    EXPECT_EQ(data.devMode->paperSize, 9);
    EXPECT_EQ(data.devMode->fields, 0x10203u);
    data.SetPageSetup(256, 2, 2970, 2100);  // landscape: swapped back
    EXPECT_EQ(data.devMode->paperWidth, 2100);
    EXPECT_EQ(data.devMode->paperLength, 2970);
    // No paper is near 1000 x 1000, so the code stays 256. The same data object is used
    // throughout, so each call must also replace what the one before it set.
    data.SetPageSetup(256, 1, 1000, 1000);
    EXPECT_EQ(data.devMode->paperSize, 256);
    // A standard code needs no size: the zeros are accepted, and the code and orientation are
    // passed on as given.
    data.SetPageSetup(8, 2, 0, 0);
    EXPECT_EQ(data.devMode->paperSize, 8);
    EXPECT_EQ(data.devMode->orientation, 2);
}

TEST(PrintErrors, TextsOfSpoolerResults) {
    EXPECT_EQ(PrintErrorTextId(qrx::SP_ERROR), IDS_PRINT_ERROR);
    EXPECT_EQ(PrintErrorTextId(qrx::SP_APPABORT), IDS_PRINT_APPABORT);
    EXPECT_EQ(PrintErrorTextId(qrx::SP_USERABORT), IDS_PRINT_USERABORT);
    EXPECT_EQ(PrintErrorTextId(qrx::SP_OUTOFDISK), IDS_PRINT_OUTOFDISK);
    EXPECT_EQ(PrintErrorTextId(qrx::SP_OUTOFMEMORY), IDS_PRINT_OUTOFMEMORY);
    // Neither an unlisted negative code nor a positive result, which is no error, has a text; both
    // give 0.
    EXPECT_EQ(PrintErrorTextId(-7), 0);
    EXPECT_EQ(PrintErrorTextId(1), 0);

    const std::string templ = qrx::SJ("'%s' は印刷されません。\n%s");
    EXPECT_EQ(FormatPrintError(templ, "DOC P2", qrx::SJ("印刷はｷｬﾝｾﾙされました。")),
              qrx::SJ("'DOC P2' は印刷されません。\n印刷はｷｬﾝｾﾙされました。"));
    // A long title is cut to 79 bytes, never inside a double-byte character.
    std::string title(60, 'a');
    // The title has 61 bytes, 64 with the quotes and the space. Two-byte characters follow, so
    // byte 79 would be the first half of one, and the cut has to fall at 78.
    const std::string msg = FormatPrintError(templ, title + "b", qrx::SJ("印刷はｷｬﾝｾﾙされました。"));
    EXPECT_LE(msg.size(), 79u);
    // A safe cut at the message's own length changes nothing exactly when its last character is
    // whole.
    EXPECT_EQ(qrx::SafeCutLength(msg, msg.size()), msg.size());
    const std::string odd = FormatPrintError(templ, std::string(61, 'a'), qrx::SJ("印刷"));
    EXPECT_LE(odd.size(), 79u);
    EXPECT_EQ(qrx::SafeCutLength(odd, odd.size()), odd.size());
}

}  // namespace
