#pragma once
// The font dialog of the text attributes (dialog 2505): face, style, size
// in the user's length unit, effects and colour, for the selected figures
// or for the defaults.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/font_setup_state.h"
#include "platform/gdi/gdi_types.h"

class TColorButton;
class TSampleFontStatic;
namespace qrx {
class ButtonControl;
class ComboBoxControl;
}  // namespace qrx

// What the caller prepares for the font dialog: its option bits and the
// logical font it starts from (face, character set).
struct ChooseFontSetup {
    std::uint32_t flags = 0;
    int fontType = 0;
    int sizeMin = 0, sizeMax = 0;
    qrx::LogFont logFont;
};

// The faces the dialog offers (CP932): first the Japanese faces by the
// names documents store, so that a face chosen here means the same to
// every client; then the other installed faces by their own names. The
// fonts that stand in for the first ones, and vertical-writing faces
// ("@..."), are left out.
std::vector<std::string> FontDialogFaces(const std::vector<std::string>& installed);

class TFontSetup : public T3DDialog {
public:
    // flags: the change flags on entry (see font_setup_state.h); on OK they
    // go to changeFlags. The colour button sets colorRequested and closes
    // the dialog as OK does.
    TFontSetup(qrx::Hwnd parent, ChooseFontSetup& data, FontSetupRecord& font, int flags, int& changeFlags,
               bool& colorRequested, bool forSelection, const qrx::ResId& resId = 2505, const char* module = nullptr);
    ~TFontSetup() override;

    const FontSetupState& State() const { return state_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) override;
    void CmOk() override;

private:
    void UpdateSample();
    void SizeChanged(const std::string& text);
    bool Accept();
    bool AcceptAndClose();

    ChooseFontSetup& data_;
    FontSetupRecord& font_;
    int& changeFlags_;
    bool& colorRequested_;
    bool forSelection_;
    FontSetupState state_;
    qrx::LogFont logFont_;
    bool busy_ = true;

    TColorButton* color_;
    TSampleFontStatic* sample_;
    qrx::ComboBoxControl* faces_;
    qrx::ComboBoxControl* styles_;
    qrx::ComboBoxControl* size_;
    qrx::ButtonControl* strike_;
    qrx::ButtonControl* underline_;
};

// Runs the font dialog, and the colour dialog whenever the colour button is
// pressed, until the font dialog closes for good. The change flags are
// added to the initial flags on every run. Answers the font dialog's
// result (1 for OK); on any other answer the record and the change flags
// are as they were.
int ExecuteFontSetup(qrx::Hwnd parent, ChooseFontSetup& data, FontSetupRecord& font, int initialFlags, int& changeFlags,
                     bool forSelection, std::array<qrx::ColorRef, 16>& customColors);
