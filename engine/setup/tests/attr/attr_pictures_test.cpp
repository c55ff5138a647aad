// The three attribute dialogs drawn offscreen: each picture has the size
// its template asks for, and the closed pattern lists show the sample of
// their chosen entry. With QRX_SETUP_PICTURES set to a folder the
// pictures are kept there for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/attr/face_setup.h"
#include "engine/setup/attr/line_setup.h"
#include "engine/setup/attr/text_setup.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_picture.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::testing::DialogDriver;

std::string PictureFolder(const std::string& fallback) {
    const char* dir = std::getenv("QRX_SETUP_PICTURES");
    return dir && *dir ? std::string(dir) : fallback;
}

// The longest horizontal run of dark pixels in the strip at the list's left.
int LongestDarkRun(const QImage& image, const qrx::Rect& list) {
    int best = 0;
    for (int y = list.top; y < list.top + 30 && y < image.height(); ++y) {
        int run = 0;
        for (int x = list.left; x < list.left + 64 && x < image.width(); ++x) {
            run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
            if (run > best) best = run;
        }
    }
    return best;
}

class AttrPicturesTest : public DlgTest {
protected:
    // Opens the dialog, keeps its picture and cancels it. `place` gets the
    // pixel rectangle of the control `id`.
    QImage Shoot(int templateId, const std::string& name, const std::function<void()>& run, int id = 0,
                 qrx::Rect* place = nullptr) {
        const std::string file = PictureFolder(Root()) + "/setup_" + name + ".png";
        DialogDriver driver(DialogDriver::Mode::Strict);
        qrx::Rect client;
        bool saved = false;
        driver.When(templateId)
            .Do([&](qrx::Dialog& d) {
                client = d.MapDialogRect(qrx::Rect{0, 0, d.Template()->w, d.Template()->h});
                if (place) {
                    const qrx::ControlTemplate* c = d.Template()->Control(id);
                    if (c) *place = d.MapDialogRect(qrx::Rect{c->x, c->y, c->x + c->w, c->y + c->h});
                }
                saved = qrx::SaveWindowPicture(d.Handle(), file);
            })
            .Press(qrx::IDCANCEL);
        run();
        EXPECT_TRUE(saved) << file;
        QImage image(QString::fromStdString(file));
        EXPECT_FALSE(image.isNull());
        EXPECT_NEAR(image.width(), client.Width(), 2);
        EXPECT_NEAR(image.height(), client.Height(), 2);
        return image;
    }
};

TEST_F(AttrPicturesTest, EachDialogDrawsAtItsTemplateSize) {
    GLIN_ATR line{AttrInit::BuiltIn};
    line.width = 40;
    line.style = (ARROW_FILLED_BOTH << 8) | 3;
    GFAS_ATR fill{AttrInit::BuiltIn};
    GTXT_ATR text{AttrInit::BuiltIn};
    text.charSpacing = -20;
    Shoot(2500, "line", [&] {
        int mask = LINE_MASK_WIDTH | LINE_MASK_PATTERN;
        RunLineSetup(Owner(), line, mask, 2);
    });
    Shoot(2501, "face", [&] {
        int fm = FACE_MASK_KIND, lm = 15;
        RunFaceSetup(Owner(), fill, fm, line, lm, 2);
    });
    Shoot(2502, "text", [&] {
        int mask = kTextAttrFullMask & ~TEXT_MASK_REVERSE;
        RunTextSetup(Owner(), text, mask, 0);
    });
}

TEST_F(AttrPicturesTest, ClosedPatternListShowsTheChosenSample) {
    GLIN_ATR solid{AttrInit::BuiltIn};
    GLIN_ATR dashDot = solid;
    dashDot.style = 3;
    qrx::Rect list;
    const QImage a = Shoot(
        2500, "line_solid",
        [&] {
            int mask = 15;
            RunLineSetup(Owner(), solid, mask, 1);
        },
        701, &list);
    const QImage b = Shoot(2500, "line_dash_dot", [&] {
        int mask = 15;
        RunLineSetup(Owner(), dashDot, mask, 1);
    });
    ASSERT_GT(list.Width(), 64);
    // Only the sample's strip of the list differs; its text does too.
    int inSample = 0, elsewhere = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y) {
        for (int x = 0; x < a.width() && x < b.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            const bool inList = y >= list.top && y < list.top + 30 && x >= list.left && x < list.right;
            if (inList && x < list.left + 64) ++inSample;
            if (!inList) ++elsewhere;
        }
    }
    EXPECT_GT(inSample, 5);
    EXPECT_EQ(elsewhere, 0);
    // The solid sample is one long dark run; the dash-dot one has none as long.
    EXPECT_GE(LongestDarkRun(a, list), 40);
    EXPECT_LT(LongestDarkRun(b, list), 20);
}

}  // namespace
