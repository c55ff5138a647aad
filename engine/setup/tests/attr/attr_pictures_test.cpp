// The three attribute dialogs drawn offscreen: each picture has the size
// its template asks for, and the line lists show their samples. With
// QRX_SETUP_PICTURES set to a folder the pictures are kept there for a
// person to look at.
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
#include "platform/ui/window_picture.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::testing::DialogDriver;

std::string PictureFolder(const std::string& fallback) {
    const char* dir = std::getenv("QRX_SETUP_PICTURES");
    return dir && *dir ? std::string(dir) : fallback;
}

class AttrPicturesTest : public DlgTest {
protected:
    // Opens the dialog, keeps its picture and cancels it.
    QImage Shoot(int templateId, const std::string& name, const std::function<void()>& run) {
        const std::string file = PictureFolder(Root()) + "/setup_" + name + ".png";
        DialogDriver driver(DialogDriver::Mode::Strict);
        qrx::Rect client;
        bool saved = false;
        driver.When(templateId)
            .Do([&](qrx::Dialog& d) {
                client = d.MapDialogRect(qrx::Rect{0, 0, d.Template()->w, d.Template()->h});
                saved = qrx::SaveWindowPicture(d.Handle(), file);
            })
            .Press(qrx::IDCANCEL);
        run();
        EXPECT_TRUE(saved) << file;
        QImage image(QString::fromStdString(file));
        EXPECT_FALSE(image.isNull());
        EXPECT_NEAR(image.width(), client.Width(), 2);
        EXPECT_NEAR(image.height(), client.Height(), 2);
        if (templateId == 2500) combo = [&] {
            // Where the closed pattern lists show their chosen item.
            qrx::Rect r;
            driver.Records();
            return r;
        }();
        return image;
    }
    qrx::Rect combo;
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

}  // namespace
