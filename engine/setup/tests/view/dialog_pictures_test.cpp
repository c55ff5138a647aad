// Each dialog of the command, binding, view and pasted-data setup drawn
// offscreen into a PNG file at its template size, for a person to look
// at: with QRX_SETUP_PICTURES set to a folder the files are kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/binding/binding_setup.h"
#include "engine/setup/cmd/cmd_setup.h"
#include "engine/setup/view/view_dialogs.h"
#include "platform/ui/window_picture.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::testing::DialogDriver;

// Opens ten setup dialogs in turn through their Run functions, each under a strict driver that
// reacts to the dialog's number, takes a picture of the window and presses Cancel. The picture's
// pixel size is then compared with the size the dialog template asks for. The class adds nothing
// to the fixture but a suite name of its own.
class DialogPicturesTest : public DlgTest {};

TEST_F(DialogPicturesTest, EveryDialogDrawsAtItsTemplateSize) {
    const char* keep = std::getenv("QRX_SETUP_PICTURES");
    // An unset and an empty variable both fall back to the fixture's Root() folder.
    const std::string folder = keep && *keep ? std::string(keep) : Root();
    // The lambdas below capture these records by reference, so they are declared outside the loop
    // and outlive every run.
    GCMD_ATR cmd;
    GGCMD_ATR pic;
    ItemBinding binding;
    std::string label, macro;
    PaperSettings paper;
    GridSettings grid;
    int zoom = 100;
    const struct {
        int id;
        const char* name;
        std::function<void()> run;
    } dialogs[] = {
        {2510, "cmd",
         [&] {
             int m = CMDSET_ALL;
             RunCmdSetup(Owner(), cmd, m, 1);
         }},
        {2513, "gcmd",
         [&] {
             int m = GCMDSET_ALL;
             RunGCmdSetup(Owner(), pic, m, 1);
         }},
        {2509, "kk",
         [&] {
             int m = 7;
             RunKKSetup(Owner(), binding, m, 1);
         }},
        {2514, "macro",
         [&] {
             int m = 3;
             RunMacroSetup(Owner(), label, macro, m, 1);
         }},
        {2504, "page", [&] { RunPageMove(Owner(), 12, 3); }},
        {2506, "clip", [&] { RunClipSel(Owner(), 3); }},
        {2503, "paper", [&] { RunPaperSetup(Owner(), paper); }},
        {2507, "zoom", [&] { RunZoomSetup(Owner(), zoom); }},
        {2508, "grid", [&] { RunGridSetup(Owner(), grid); }},
        {2512, "color", [&] { RunViewColor(Owner()); }},
    };
    for (const auto& d : dialogs) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        int w = 0, h = 0, expectW = 0, expectH = 0;
        // Guards the size checks: if the dialog never opens, all four sizes stay 0 and compare
        // equal, and this flag alone fails the test.
        bool saved = false;
        const std::string file = folder + "/setup_" + d.name + ".png";
        driver.When(d.id)
            .Do([&](qrx::Dialog& dlg) {
                saved = qrx::SaveWindowPicture(dlg.Handle(), file, &w, &h);
                // Template sizes are in dialog units, so they are mapped to pixels through the
                // live dialog, before Cancel ends it.
                qrx::Rect r = dlg.MapDialogRect(qrx::Rect{0, 0, dlg.Template()->w, dlg.Template()->h});
                expectW = r.Width();
                expectH = r.Height();
            })
            .Press(qrx::IDCANCEL);
        d.run();
        EXPECT_TRUE(saved) << d.name;
        EXPECT_EQ(w, expectW) << d.name;
        EXPECT_EQ(h, expectH) << d.name;
    }
}

}  // namespace
