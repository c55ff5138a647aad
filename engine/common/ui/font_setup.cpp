/*
 * Shows and edits the text attributes of a font record, with a live sample, and runs the colour
 * dialog between rounds of the font dialog. SetupWindow fills the controls from the state object,
 * which knows by its flags which values are common to the selection. OnCommand then marks what the
 * person changes and updates a working logical font for the sample; the caller's record is written
 * only by Accept. The colour button closes the dialog as OK does, and ExecuteFontSetup picks the
 * colour and opens a new dialog on the updated record.
 */
#include "engine/common/ui/font_setup.h"

#include "engine/common/ui/color_button.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/gdi/font_map.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"

namespace {

enum : int {
    ID_COLOR = 201,
    ID_SAMPLE = 202,
    ID_SIZE = 701,
    ID_MIXED_COLOR = 901,
    ID_STRIKE = 1040,
    ID_UNDERLINE = 1041,
    ID_FACES = 1136,
    ID_STYLES = 1137,
    ID_HELP = 1038,
};
constexpr unsigned long kHelpContext = 411;

// The blank before 8 and 9 matches what FormatFontSize puts before values below 10, so that " 8"
// with ".0pt" added can be found by exact comparison with the state's size text.
const char* const kSizes[] = {" 8", " 9", "10", "11", "12", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};
// The order is that of FontStyleIndex; OnCommand and FontSetupState::Accept also compute bold and
// italic from the position, so entries can't be moved alone.
const char* const kStyles[] = {"標準", "斜体", "太字", "太字 斜体"};

bool IsChecked(const qrx::ButtonControl* b) { return b->GetCheck() == qrx::BST_CHECKED; }

}  // namespace

std::vector<std::string> FontDialogFaces(const std::vector<std::string>& installed) {
    std::vector<std::string> out = qrx::DocumentFaceNames();
    const size_t documentFaces = out.size();
    auto listedOrStandIn = [&](const std::string& f) {
        for (size_t i = 0; i < documentFaces; ++i) {
            if (qrx::EqualsNoCase(f, out[i])) return true;
            if (qrx::EqualsNoCase(f, qrx::Utf8ToCp932(qrx::MapFaceName(out[i]).family))) return true;
        }
        return false;
    };
    for (const std::string& f : installed)
        if ((f.empty() || f[0] != '@') && !listedOrStandIn(f)) out.push_back(f);
    return out;
}

TFontSetup::TFontSetup(qrx::Hwnd parent, ChooseFontSetup& data, FontSetupRecord& font, int flags, int& changeFlags,
                       bool& colorRequested, bool forSelection, const qrx::ResId& resId, const char* module)
    : T3DDialog(parent, resId, module),
      data_(data),
      font_(font),
      changeFlags_(changeFlags),
      colorRequested_(colorRequested),
      forSelection_(forSelection),
      state_(font, flags),
      logFont_(data.logFont) {
    // Sample changes go to logFont_, a copy, so the caller's logical font stays untouched.
    color_ = new TColorButton(this, ID_COLOR);
    sample_ = new TSampleFontStatic(this, ID_SAMPLE);
    faces_ = new qrx::ComboBoxControl(this, ID_FACES);
    styles_ = new qrx::ComboBoxControl(this, ID_STYLES);
    size_ = new qrx::ComboBoxControl(this, ID_SIZE);
    strike_ = new qrx::ButtonControl(this, ID_STRIKE);
    underline_ = new qrx::ButtonControl(this, ID_UNDERLINE);
}

TFontSetup::~TFontSetup() = default;

void TFontSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    // While busy_ is set, OnCommand ignores notifications from the lists, the size field and the
    // effect boxes. Otherwise filling the controls could set change flags for values nobody
    // touched.
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ("フォント設定") + (forSelection_ ? qrx::SJ("(選択図形)") : qrx::SJ("(ﾃﾞﾌｫﾙﾄ)")));

    // Effects: shown when common to the selection, else undecided.
    if (state_.EffectsMixed()) {
        for (qrx::ButtonControl* b : {strike_, underline_}) {
            b->SetButtonType(qrx::BS_AUTO3STATE);
            b->SetCheck(qrx::BST_INDETERMINATE);
        }
    } else {
        strike_->SetCheck(font_.strikeOut ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
        underline_->SetCheck(font_.underline ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    }
    logFont_.strikeOut = state_.ShownStrikeOut();
    logFont_.underline = state_.ShownUnderline();

    if (!state_.ColorLabelShown()) qrx::ShowWindow(ItemHandle(ID_MIXED_COLOR), qrx::SW_HIDE);
    color_->SetColor(state_.ShownColor());
    sample_->SetColor(state_.ShownColor());

    // The sample font is measured in twips; a negative height in a logical font means the
    // character height. 12pt is 240 twips and gives -240. With sizes that differ in the selection
    // the state answers 0, which asks for the default height.
    logFont_.height = -state_.SizeTwips();

    // Faces: a face the record names stays choosable even where it is not
    // installed, so that it is kept as it stands.
    // The document faces show in the fonts that draw them here.
    const size_t documentFaces = qrx::DocumentFaceNames().size();
    for (const std::string& f : FontDialogFaces(qrx::FontFaceNames())) {
        int at = faces_->AddString(f);
        // The document faces come first in the list, so the position tells them apart. This must
        // run before the record's own face is inserted at the top below, which moves every entry
        // down by one.
        if (size_t(at) < documentFaces) faces_->SetItemFace(at, f);
    }
    if (state_.FaceSelected()) {
        int i = faces_->FindStringExact(font_.faceName);
        if (i < 0 && !font_.faceName.empty()) i = faces_->InsertString(font_.faceName, 0);
        faces_->SetSelIndex(i);
        logFont_.faceName = font_.faceName;
    }

    for (const char* s : kStyles) styles_->AddString(qrx::SJ(s));
    // Without a common style the index is -1 and no entry is selected.
    styles_->SetSelIndex(state_.StyleIndex());
    logFont_.weight = state_.ShownWeight();
    logFont_.italic = state_.ShownItalic();

    for (const char* s : kSizes) {
        std::string text = std::string(s) + ".0pt";
        if (size_->FindStringExact(text) < 0) size_->AddString(text);
    }
    // A size outside the list, or one shown in a unit other than points, is put into the field as
    // plain text.
    int i = size_->FindStringExact(state_.SizeText());
    if (i >= 0 && !state_.SizeText().empty())
        size_->SetSelIndex(i);
    else
        size_->SetText(state_.SizeText());
    busy_ = false;
    UpdateSample();
}

void TFontSetup::UpdateSample() {
    sample_->SetLogFont(logFont_);
    sample_->Invalidate(false);
}

void TFontSetup::SizeChanged(const std::string& text) {
    // Text that gives no usable size answers 0, and the sample then keeps its last good size while
    // the person is still typing.
    int twips = state_.SizeEdited(text);
    if (twips > 0) {
        logFont_.height = -twips;
        UpdateSample();
    }
}

bool TFontSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_FACES:
            if (!busy_ && notify == qrx::CBN_SELCHANGE) {
                state_.FaceChanged();
                logFont_.faceName = faces_->GetString(faces_->GetSelIndex());
                UpdateSample();
            }
            return true;
        case ID_STYLES:
            if (!busy_ && notify == qrx::CBN_SELCHANGE) {
                state_.StyleChanged();
                int s = styles_->GetSelIndex();
                // Entries 2 and 3 are bold, 1 and 3 italic: choosing entry 3 gives weight 700 with
                // italic on.
                logFont_.weight = s >= 2 ? 700 : 400;
                logFont_.italic = s == 1 || s == 3;
                UpdateSample();
            }
            return true;
        case ID_STRIKE:
        case ID_UNDERLINE:
            if (!busy_ && notify == qrx::BN_CLICKED) {
                // One flag covers both effects, so the first click on either box ends the
                // undecided state of both. A box still indeterminate counts as off, because
                // IsChecked accepts only the checked state.
                if (state_.EffectClicked()) {
                    strike_->SetButtonType(qrx::BS_AUTOCHECKBOX);
                    underline_->SetButtonType(qrx::BS_AUTOCHECKBOX);
                }
                logFont_.strikeOut = IsChecked(strike_);
                logFont_.underline = IsChecked(underline_);
                UpdateSample();
            }
            return true;
        case ID_SIZE:
            if (busy_) return true;
            if (notify == qrx::CBN_EDITCHANGE) SizeChanged(size_->GetText());
            if (notify == qrx::CBN_SELCHANGE) {
                // The text is taken from the list by position and put into the field as well,
                // since Accept reads the size from the field.
                std::string text = size_->GetString(size_->GetSelIndex());
                size_->SetText(text);
                SizeChanged(text);
            }
            return true;
        case ID_COLOR:
            if (notify == qrx::BN_CLICKED) {
                colorRequested_ = true;
                // A value the dialog refuses keeps it open: the request is
                // then not left behind for a later OK.
                if (!AcceptAndClose()) colorRequested_ = false;
            }
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), kHelpContext);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TFontSetup::OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) { DrawOwnerDrawnButton(item, dc); }

bool TFontSetup::Accept() {
    FontSetupState::Controls c;
    c.sizeText = size_->GetText();
    // No selected face gives an empty name here; it reaches the record only if the face flag is
    // set.
    int face = faces_->GetSelIndex();
    c.faceName = face < 0 ? std::string() : faces_->GetString(face);
    c.styleIndex = styles_->GetSelIndex();
    c.strikeOut = IsChecked(strike_);
    c.underline = IsChecked(underline_);
    return state_.Accept(c, font_);
}

void TFontSetup::CmOk() { AcceptAndClose(); }

bool TFontSetup::AcceptAndClose() {
    if (!Accept()) {
        // Left open on a size out of range or a missing style.
        if (state_.Flags() & FONT_FLAG_SIZE) size_->SetFocus();
        return false;
    }
    // The flags are handed over only after the values were accepted, so a refused OK leaves the
    // caller's flags alone. They include the bits passed in on entry.
    changeFlags_ = state_.Flags();
    T3DDialog::CmOk();
    return true;
}

int ExecuteFontSetup(qrx::Hwnd parent, ChooseFontSetup& data, FontSetupRecord& font, int initialFlags, int& changeFlags,
                     bool forSelection, std::array<qrx::ColorRef, 16>& customColors) {
    // Each round closed with OK or the colour button writes straight into font and changeFlags.
    // These copies let a Cancel in a later round undo the earlier rounds too, including a colour
    // already picked.
    const FontSetupRecord savedFont = font;
    const int savedFlags = changeFlags;
    bool colorChanged = false;
    int result;
    for (;;) {
        // Worked out anew for each round, so that values set earlier are shown again. With initial
        // flags 2 (size) and changeFlags 0, a colour picked after the first round makes them 3,
        // and the next dialog shows both size and colour.
        int flags = initialFlags | changeFlags;
        bool colorRequested = false;
        TFontSetup dlg(parent, data, font, flags, changeFlags, colorRequested, forSelection);
        result = dlg.Execute();
        if (result != qrx::IDOK || !colorRequested) break;
        // The colour dialog starts from the colour the swatch showed.
        qrx::ColorRef color = flags & FONT_FLAG_COLOR ? font.color : kMixedColor;
        // Cancelling the colour dialog changes nothing and still leads back to the font dialog.
        if (qrx::ChooseColor(parent, color, customColors)) {
            colorChanged = true;
            changeFlags |= FONT_FLAG_COLOR;
            font.color = color;
        }
    }
    if (result == qrx::IDOK) {
        if (colorChanged) changeFlags |= FONT_FLAG_COLOR;
    } else {
        font = savedFont;
        changeFlags = savedFlags;
    }
    return result;
}
