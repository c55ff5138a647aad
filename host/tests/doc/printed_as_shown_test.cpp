// What is printed is what is shown: the PDF "qrxweb /pt" writes of a
// sample, drawn by poppler at the screen's 96 dots per inch, against the
// same page drawn by "wqdtool render" as the screen draws it. A picture
// keeps its colours (no second lossy encoding on its way into the PDF);
// a dashed line keeps its dashes at the paper's scale.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "testing/qrx_test.h"

namespace {

class PrintedAsShownTest : public qrx::testing::QrxTest {
protected:
    // Page 1 of a sample as shown and as printed; false with the reason
    // when poppler's pdftoppm is not installed.
    void DrawBoth(const char* sample, QImage& shown, QImage& printed, bool& noTool) {
        noTool = QStandardPaths::findExecutable("pdftoppm").isEmpty();
        if (noTool) return;
        const std::string package = std::string(QRX_SOURCE_ROOT) + "/samples/" + sample;
        const std::string pdf = Root() + "/printed.pdf", png = Root() + "/shown.png";
        hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), "/pt '" + package + "' '" + pdf + "'");
        ASSERT_EQ(run.rc, 0) << run.out;
        run = hosttest::RunBuiltProgram("wqdtool", Root(), "render '" + package + "' '" + png + "' 1");
        ASSERT_EQ(run.rc, 0) << run.out;
        QProcess p;
        p.start("pdftoppm", {"-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf),
                             QString::fromStdString(Root() + "/printed")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        shown = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
        printed = QImage(QString::fromStdString(Root() + "/printed.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull());
        ASSERT_FALSE(printed.isNull());
        // The same page: at most a pixel's rounding apart.
        ASSERT_LE(std::abs(shown.width() - printed.width()), 1);
        ASSERT_LE(std::abs(shown.height() - printed.height()), 1);
    }
};

bool Saturated(QRgb c) {
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo >= 128;
}

int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

bool Dark(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) < 100; }

// The runs of dark and light pixels along a row, from x0 to x1.
struct PixelRun {
    bool dark;
    int from, length;
};
std::vector<PixelRun> RunsOf(const QImage& img, int y, int x0, int x1) {
    std::vector<PixelRun> runs;
    for (int x = x0; x < x1; ++x) {
        const bool d = Dark(img.pixel(x, y));
        if (!runs.empty() && runs.back().dark == d)
            ++runs.back().length;
        else
            runs.push_back({d, x, 1});
    }
    return runs;
}

// The second sample's picture (rows of red, green and blue) comes out in
// those colours, not merged into olive and khaki by a JPEG's halved colour.
TEST_F(PrintedAsShownTest, APictureKeepsTheColoursShown) {
    QImage shown, printed;
    bool noTool = false;
    ASSERT_NO_FATAL_FAILURE(DrawBoth("sample2.wqd", shown, printed, noTool));
    if (noTool) GTEST_SKIP() << "poppler-utils are not installed";
    // Every pixel inside a patch of one strong colour (5 x 5 the same),
    // where a pixel's rounding at an edge does not count.
    int compared = 0, wrong = 0;
    std::string first;
    for (int y = 2; y + 2 < std::min(shown.height(), printed.height()); ++y)
        for (int x = 2; x + 2 < std::min(shown.width(), printed.width()); ++x) {
            const QRgb c = shown.pixel(x, y);
            if (!Saturated(c)) continue;
            bool patch = true;
            for (int dy = -2; dy <= 2 && patch; ++dy)
                for (int dx = -2; dx <= 2 && patch; ++dx) patch = Distance(shown.pixel(x + dx, y + dy), c) <= 4;
            if (!patch) continue;
            ++compared;
            const QRgb p = printed.pixel(x, y);
            if (Distance(p, c) > 24 && wrong++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " shown " +
                        QColor(c).name().toStdString() + ", printed " + QColor(p).name().toStdString();
        }
    // The picture covers thousands of pixels of the page.
    ASSERT_GT(compared, 5000);
    EXPECT_EQ(wrong, 0) << wrong << " of " << compared << " pixels; first " << first;
}

// The first sample's table rows are parted by dashed lines: on paper they
// are dashed as on the screen, dashes and gaps of the lengths shown.
TEST_F(PrintedAsShownTest, ADashedLineKeepsTheDashesShown) {
    QImage shown, printed;
    bool noTool = false;
    ASSERT_NO_FATAL_FAILURE(DrawBoth("sample1.wqd", shown, printed, noTool));
    if (noTool) GTEST_SKIP() << "poppler-utils are not installed";
    const int width = std::min(shown.width(), printed.width());
    int lines = 0;
    for (int y = 1; y + 1 < std::min(shown.height(), printed.height()); ++y) {
        // A dashed line as shown: runs of at least five dashes, each
        // followed by its gap; from its first dash to its last.
        const std::vector<PixelRun> runs = RunsOf(shown, y, 0, width);
        int dashes = 0, from = -1, to = -1, gaps = 0;
        for (size_t i = 0; i + 1 < runs.size(); ++i) {
            const PixelRun& r = runs[i];
            const PixelRun& next = runs[i + 1];
            if (r.dark && r.length >= 12 && r.length <= 24 && next.length >= 3 && next.length <= 9) {
                if (from < 0) from = r.from;
                to = r.from + r.length;
                ++dashes;
                gaps += i + 2 < runs.size() && runs[i + 2].dark ? 1 : 0;
            }
        }
        if (dashes < 5) continue;
        ++lines;
        SCOPED_TRACE("the dashed line at y " + std::to_string(y));
        // The printed line is the darkest of the row and its neighbours.
        int best = y, bestDark = -1;
        for (int py = y - 1; py <= y + 1; ++py) {
            int n = 0;
            for (int x = from; x < to; ++x) n += Dark(printed.pixel(x, py)) ? 1 : 0;
            if (n > bestDark) bestDark = n, best = py;
        }
        // A dash is a dark run of some length: a table's upright line
        // crossing a gap is no dash and does not close the gap.
        int printedDashes = 0, printedGaps = 0, longest = 0, lastEnd = -1;
        for (const PixelRun& r : RunsOf(printed, best, from, to)) {
            if (!r.dark || r.length < 6) continue;
            ++printedDashes;
            longest = std::max(longest, r.length);
            if (lastEnd >= 0 && r.from - lastEnd >= 3) ++printedGaps;
            lastEnd = r.from + r.length;
        }
        EXPECT_GE(printedGaps, gaps - 1) << "gaps shown " << gaps;
        EXPECT_NEAR(printedDashes, dashes, 2);
        EXPECT_LE(longest, 26);
        EXPECT_GE(bestDark, (to - from) / 2) << "the line is not on the paper";
    }
    // The sample's table has three dashed row lines across three columns.
    EXPECT_GE(lines, 3);
}

}  // namespace
