// The paste, paper, zoom, grid and view-colour dialogs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/common/env/sysenv.h"
#include "engine/common/text/units.h"
#include "engine/common/ui/color_button.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/setup/common/setup_shared.h"
#include "engine/setup/view/view_dialogs.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"

namespace {

enum : int { ID_HELP = 9 };

bool Checked(const qrx::Dialog& d, int id) { return d.IsButtonChecked(id) == qrx::BST_CHECKED; }

// Handlers call this first and stop when it returns true. It swallows every notification from the
// help button but opens the help only on a click, so the other notifications never reach the base
// class.
bool HelpPressed(qrx::Dialog& d, int id, unsigned notify, unsigned long context) {
    if (id != ID_HELP) return false;
    if (notify == qrx::BN_CLICKED) ShowHelpContext(d.Handle(), context);
    return true;
}

// ---- paste
enum : int { ID_CLIP_PICTURE = 201, ID_CLIP_EMBED = 202, ID_CLIP_LINK = 203, ID_CLIP_JPEG = 204 };

// ---- paper
enum : int { ID_PAPER_FIRST = 601, ID_PORTRAIT = 606, ID_LANDSCAPE = 607, ID_NO_BACKGROUND = 801 };
// Shares PaperSettings::orientation with the direction, which sits in the low two bits. Code that
// compares the direction has to mask this bit away first.
constexpr int kBackgroundFlag = 0x100;

// ---- zoom
enum : int { ID_ZOOM_FIRST = 601, ID_ZOOM_OWN = 609, ID_ZOOM = 301, ID_ZOOM_REGISTER = 201, ID_ZOOM_REGISTERED = 901 };
// Indexed by button id minus ID_ZOOM_FIRST, so the order must follow ids 601 to 608. The leading 0
// is no percentage: it selects the whole-page display, and ShowRegistered words it that way.
const int kZoomValues[] = {0, 400, 300, 200, 100, 75, 50, 25};
constexpr int kZoomMin = 10, kZoomMax = 400;

// ---- grid
enum : int {
    ID_GRID_PITCH = 301,
    ID_GRID_X = 302,
    ID_GRID_Y = 303,
    ID_DOTS = 601,
    ID_LINES = 602,
    ID_DARK = 603,
    ID_NORMAL = 604,
    ID_LIGHT = 605,
    ID_SHOW = 801,
    ID_SNAP = 802,
};
// Two choices have a state without a bit of its own: GRID_LINES clear means dots, and GRID_DARK
// and GRID_LIGHT both clear mean the normal shade.
enum : int { GRID_SHOW = 0x1, GRID_SNAP = 0x2, GRID_LINES = 0x10, GRID_DARK = 0x100, GRID_LIGHT = 0x200 };

// ---- view colours
enum : int { ID_COLORED = 801, ID_SWATCH_FIRST = 201, ID_STANDARD = 205 };
const qrx::ColorRef kStandardColors[4] = {0xFF0000, 0xECECEC, 0x0000FF, 0xFF00FF};

}  // namespace

// Rows hold code, width and height in portrait. The paper dialog pairs row i with button
// ID_PAPER_FIRST + i, and row 2 (code 9) is the fallback for unknown codes, so reordering the rows
// changes both.
const PaperSize PaperSizeTable[5] = {
    {8, 16838, 23811}, {12, 14570, 20636}, {9, 11906, 16838}, {13, 10318, 14570}, {11, 8391, 11906},
};

// An unknown code gets the size of row 2. The orientation is compared with exactly 2, so pass it
// without other flag bits; any other value gives portrait. Code 8 with orientation 2 yields 23811
// by 16838.
void LookUpPaperSize(int code, int orientation, int& width, int& height) {
    const PaperSize* p = &PaperSizeTable[2];
    for (const PaperSize& s : PaperSizeTable)
        if (s.code == code) p = &s;
    width = orientation == 2 ? p->height : p->width;
    height = orientation == 2 ? p->width : p->height;
}

// A grid length keeps its unit kind in its sign: negative values are tenths of a millimetre,
// positive ones are twips. That way a metric entry is stored without conversion to twips. On a
// false return the caller's value is untouched.
bool ReadGridLength(const std::string& text, int& value) {
    int unit = 0;
    double n = ParseLengthValue(text, unit);
    // A negative length would come back in the other kind of unit.
    if (n < 0) return false;
    if (unit == 0 || unit == 1 || unit == 2) {
        // Unit 2 is ten times larger than the other two, hence 100 instead of 10: 2.5 in unit 2
        // becomes 250 tenths and is stored as -250. The cast drops whatever lies beyond a tenth.
        double tenths = n * (unit == 2 ? 100 : 10);
        if (tenths > kMaxLengthTwips) return false;
        value = -int(tenths);
        return true;
    }
    // The remaining units go through the common parser, which delivers twips and reports a range
    // violation in flags rather than by its result.
    int flags = 0;
    int twips = ParseLength(text, flags, unit);
    if (flags & (UNIT_ABOVE_MAX | UNIT_BELOW_MIN)) return false;
    value = twips;
    return true;
}

// Inverse of ReadGridLength: -50 gives "5.0mm" and 200 gives "10.0pt", at 20 twips to a point. A
// zero carries no unit, so an origin shows it in millimetres. Origins in points are also padded to
// four characters, which makes the same value read differently with the flag on and off.
std::string GridLengthText(int value, bool origin) {
    char buf[64];
    if (value < 0)
        std::snprintf(buf, sizeof buf, "%3.1f%s", value * -0.1, "mm");
    else if (value == 0 && origin)
        std::snprintf(buf, sizeof buf, "0.0%s", "mm");
    else
        std::snprintf(buf, sizeof buf, origin ? "%4.1f%s" : "%3.1f%s", value / 20.0, "pt");
    return buf;
}

// ---- paste ------------------------------------------------------------------

TClipSel::TClipSel(qrx::Hwnd parent, int kinds, int& result, const qrx::ResId& resId)
    : T3DDialog(parent, resId), kinds_(kinds), result_(result) {}

void TClipSel::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(qrx::SJ("形式を選択して貼り付け"));
    // Each of the low three bits of kinds_ releases one format; the fourth button does not depend
    // on kinds_.
    qrx::EnableWindow(ItemHandle(ID_CLIP_PICTURE), kinds_ & 1);
    qrx::EnableWindow(ItemHandle(ID_CLIP_EMBED), kinds_ & 2);
    qrx::EnableWindow(ItemHandle(ID_CLIP_LINK), kinds_ & 4);
    qrx::EnableWindow(ItemHandle(ID_CLIP_JPEG), true);
}

bool TClipSel::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (HelpPressed(*this, id, notify, 402)) return true;
    if (id >= ID_CLIP_PICTURE && id <= ID_CLIP_JPEG) {
        if (notify == qrx::BN_CLICKED) {
            // Indexed by button id, so the order must match ids 201 to 204. The click itself
            // closes the dialog, with no separate OK step.
            const int types[] = {0, 1, 2, 8};
            result_ = types[id - ID_CLIP_PICTURE];
            EndDialog(qrx::IDOK);
        }
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

// Returns -1 both when none of the three low bits is set, in which case no dialog opens, and when
// the dialog is left without a choice. Since 0 is a valid format, callers must compare with -1 and
// not test for zero.
int RunClipSel(qrx::Hwnd parent, int kinds) {
    if (!(kinds & 7)) return -1;
    int result = -1;
    TClipSel dlg(parent, kinds, result);
    if (dlg.Execute() != qrx::IDOK) return -1;
    return result;
}

// ---- paper ------------------------------------------------------------------

TPaperSetup::TPaperSetup(qrx::Hwnd parent, PaperSettings& paper, const qrx::ResId& resId)
    : T3DDialog(parent, resId), paper_(paper) {}

void TPaperSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(qrx::SJ("用紙設定"));
    // Starts from the button of row 2, so a stored code missing from the table shows the same
    // paper that LookUpPaperSize would fall back to.
    int button = ID_PAPER_FIRST + 2;
    for (int i = 0; i < 5; ++i)
        if (PaperSizeTable[i].code == paper_.paper) button = ID_PAPER_FIRST + i;
    CheckButton(button, qrx::BST_CHECKED);
    CheckButton((paper_.orientation & 3) == 2 ? ID_LANDSCAPE : ID_PORTRAIT, qrx::BST_CHECKED);
    CheckButton(ID_NO_BACKGROUND, paper_.orientation & kBackgroundFlag ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
}

bool TPaperSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (HelpPressed(*this, id, notify, 415)) return true;
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TPaperSetup::CmOk() {
    int code = 9;
    for (int i = 0; i < 5; ++i)
        if (Checked(*this, ID_PAPER_FIRST + i)) code = PaperSizeTable[i].code;
    int orientation = Checked(*this, ID_LANDSCAPE) ? 2 : 1;
    // Replaces only the direction and the background bit; other bits in the field survive. From
    // 0x101, choosing landscape with the background box cleared gives 2.
    int flags = (paper_.orientation & ~3 & ~kBackgroundFlag) | orientation;
    if (Checked(*this, ID_NO_BACKGROUND)) flags |= kBackgroundFlag;
    paper_.paper = code;
    paper_.orientation = flags;
    // Takes the bare orientation, not flags: with the background bit set, 0x102 would not equal 2
    // and landscape would get portrait measures.
    LookUpPaperSize(code, orientation, paper_.width, paper_.height);
    EndDialog(qrx::IDOK);
}

// The caller's settings are written only in CmOk, so leaving the dialog any other way keeps them
// as they were.
int RunPaperSetup(qrx::Hwnd parent, PaperSettings& paper) {
    TPaperSetup dlg(parent, paper);
    return dlg.Execute() > 0 ? 1 : 0;
}

// ---- zoom -------------------------------------------------------------------

TZoomSetup::TZoomSetup(qrx::Hwnd parent, int& zoom, const qrx::ResId& resId) : T3DDialog(parent, resId), zoom_(zoom) {
    new qrx::EditControl(this, ID_ZOOM, 3);
}

// Shows the zoom held by the shared setting, which can differ from the value in the edit box until
// the register button is pressed.
void TZoomSetup::ShowRegistered() {
    int z = GetZoomPercent();
    char buf[32];
    if (z == 0)
        std::snprintf(buf, sizeof buf, "%s", qrx::SJ("(全体表示)").c_str());
    else
        std::snprintf(buf, sizeof buf, "(%d%%)", z);
    SetItemText(ID_ZOOM_REGISTERED, buf);
}

void TZoomSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    // Setting the buttons and the text below can raise the same notifications as a user's action.
    // While busy_ is set, OnCommand ignores preset clicks and text changes.
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ("ズーム"));
    int z = zoom_;
    // Zero is exempt because it means whole page; clamping would turn it into 10. A stored 500
    // becomes 400 and then matches a preset button.
    if (z != 0) z = std::clamp(z, kZoomMin, kZoomMax);
    int button = ID_ZOOM_OWN;
    for (int i = 0; i < 8; ++i)
        if (kZoomValues[i] == z) button = ID_ZOOM_FIRST + i;
    CheckButton(button, qrx::BST_CHECKED);
    shown_ = std::to_string(z);
    SetItemText(ID_ZOOM, shown_);
    if (button == ID_ZOOM_OWN) qrx::SetFocus(ItemHandle(ID_ZOOM));
    ShowRegistered();
    busy_ = false;
}

// The range test is waived while the first button is checked, because its box holds 0, which lies
// below kZoomMin. The value is written even when the answer is false, so callers must not use it
// then.
bool TZoomSetup::ReadZoom(int& value) {
    value = ParsePlainNumber(GetItemText(ID_ZOOM));
    if ((value >= kZoomMin && value <= kZoomMax) || Checked(*this, ID_ZOOM_FIRST)) return true;
    MessageBox(qrx::SJ("正しく入力してください。\n指定できる範囲は 10 ～ 400 です。").c_str(),
               qrx::SJ("ズーム").c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    return false;
}

bool TZoomSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (HelpPressed(*this, id, notify, 407)) return true;
    if (id >= ID_ZOOM_FIRST && id < ID_ZOOM_OWN) {
        if (notify == qrx::BN_CLICKED && !busy_) {
            // shown_ is set before the box, so the change notification finds equal text and does
            // not move the selection to the own-value button.
            shown_ = std::to_string(kZoomValues[id - ID_ZOOM_FIRST]);
            SetItemText(ID_ZOOM, shown_);
        }
        return true;
    }
    switch (id) {
        case ID_ZOOM_OWN:
            if (notify == qrx::BN_CLICKED) qrx::SetFocus(ItemHandle(ID_ZOOM));
            return true;
        case ID_ZOOM:
            if (notify == qrx::EN_CHANGE && !busy_) {
                std::string text = GetItemText(ID_ZOOM);
                if (text != shown_) {
                    shown_ = text;
                    // Typing differs from shown_ and therefore selects the own-value button, but
                    // only once: later keystrokes find it checked already.
                    if (!Checked(*this, ID_ZOOM_OWN)) ItemAs<qrx::ButtonControl>(ID_ZOOM_OWN)->Click();
                }
            }
            return true;
        case ID_ZOOM_REGISTER:
            if (notify == qrx::BN_CLICKED) {
                int z = 0;
                if (ReadZoom(z)) {
                    // Takes effect at once in the shared setting and leaves the dialog open. zoom_
                    // is not touched, and closing without OK does not undo the registration.
                    SetZoomPercent(z);
                    ShowRegistered();
                }
            }
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TZoomSetup::CmOk() {
    int z = 0;
    // A refused value keeps the dialog open with the caller's zoom unchanged.
    if (!ReadZoom(z)) return;
    zoom_ = z;
    EndDialog(qrx::IDOK);
}

int RunZoomSetup(qrx::Hwnd parent, int& zoom) {
    TZoomSetup dlg(parent, zoom);
    return dlg.Execute() > 0 ? 1 : 0;
}

// ---- grid -------------------------------------------------------------------

TGridSetup::TGridSetup(qrx::Hwnd parent, GridSettings& grid, const qrx::ResId& resId)
    : T3DDialog(parent, resId), grid_(grid) {
    for (int id : {ID_GRID_PITCH, ID_GRID_X, ID_GRID_Y}) new qrx::EditControl(this, id, kSetupLengthChars);
}

void TGridSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(qrx::SJ("グリッド設定"));
    const int f = grid_.displayFlags;
    CheckButton(ID_SHOW, f & GRID_SHOW ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    CheckButton(ID_SNAP, f & GRID_SNAP ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    CheckButton(f & GRID_LINES ? ID_LINES : ID_DOTS, qrx::BST_CHECKED);
    // If both shade bits are set, dark wins; CmOk then stores dark alone.
    CheckButton(f & GRID_DARK ? ID_DARK : f & GRID_LIGHT ? ID_LIGHT : ID_NORMAL, qrx::BST_CHECKED);
    // An interval of 0 is shown as the smallest in twips; the record keeps
    // its 0 unless OK stores the box.
    SetItemText(ID_GRID_PITCH, GridLengthText(grid_.gridPitch == 0 ? 10 : grid_.gridPitch, false));
    SetItemText(ID_GRID_X, GridLengthText(grid_.gridOriginX, true));
    SetItemText(ID_GRID_Y, GridLengthText(grid_.gridOriginY, true));
    ApplyEnabling();
}

// The interval also matters to snapping, so its box stays usable when the grid is hidden but
// snapping is on. The loop relies on ids 601 to 605 being consecutive.
void TGridSetup::ApplyEnabling() {
    bool show = Checked(*this, ID_SHOW);
    for (int id = ID_DOTS; id <= ID_LIGHT; ++id) qrx::EnableWindow(ItemHandle(id), show);
    qrx::EnableWindow(ItemHandle(ID_GRID_PITCH), show || Checked(*this, ID_SNAP));
}

bool TGridSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (HelpPressed(*this, id, notify, 416)) return true;
    if (id == ID_SHOW || id == ID_SNAP) {
        if (notify == qrx::BN_CLICKED) ApplyEnabling();
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TGridSetup::CmOk() {
    // Everything is read and checked first: a refusal stores nothing.
    const struct {
        int id;
        const char* message;
    } boxes[] = {
        {ID_GRID_PITCH, "ｸﾞﾘｯﾄﾞ間隔を正しく記入してください"},
        {ID_GRID_X, "ｸﾞﾘｯﾄﾞ原点Ｘを正しく記入してください"},
        {ID_GRID_Y, "ｸﾞﾘｯﾄﾞ原点Ｙを正しく記入してください"},
    };
    // A box left as shown keeps its exact value (the text shows one decimal).
    const int shown[3] = {grid_.gridPitch == 0 ? 10 : grid_.gridPitch, grid_.gridOriginX, grid_.gridOriginY};
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string text = GetItemText(boxes[i].id);
        bool ok = true;
        // The origin flag has to match the one SetupWindow used for the box. Without this
        // comparison an odd twip count would drift: 205 is 10.25pt, which one decimal cannot hold.
        if (text == GridLengthText(shown[i], i != 0))
            values[i] = shown[i];
        else
            ok = ReadGridLength(text, values[i]);
        // Only the interval has this limit: 0.1 to 100 mm as -1 to -1000, or 9 to 2880 twips. Zero
        // falls between the two ranges and is refused.
        if (ok && i == 0) ok = (values[0] >= -1000 && values[0] <= -1) || (values[0] >= 9 && values[0] <= 2880);
        if (!ok) {
            MessageBox(qrx::SJ(boxes[i].message).c_str(), qrx::SJ("グリッド設定").c_str(),
                       qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            qrx::SetFocus(ItemHandle(boxes[i].id));
            return;
        }
    }
    grid_.gridPitch = values[0];
    grid_.gridOriginX = values[1];
    grid_.gridOriginY = values[2];
    // Clears just the five bits this dialog owns, so other display flags pass through. The normal
    // shade needs no line below, being the absence of dark and light.
    int f = grid_.displayFlags & ~(GRID_SHOW | GRID_SNAP | GRID_LINES | GRID_DARK | GRID_LIGHT);
    if (Checked(*this, ID_SHOW)) f |= GRID_SHOW;
    if (Checked(*this, ID_SNAP)) f |= GRID_SNAP;
    if (Checked(*this, ID_LINES)) f |= GRID_LINES;
    if (Checked(*this, ID_DARK)) f |= GRID_DARK;
    if (Checked(*this, ID_LIGHT)) f |= GRID_LIGHT;
    grid_.displayFlags = f;
    EndDialog(qrx::IDOK);
}

int RunGridSetup(qrx::Hwnd parent, GridSettings& grid) {
    TGridSetup dlg(parent, grid);
    return dlg.Execute() > 0 ? 1 : 0;
}

// ---- view colours -----------------------------------------------------------

TViewColor::TViewColor(qrx::Hwnd parent, const qrx::ResId& resId) : T3DDialog(parent, resId) {
    // Index i ties together the button id, viewColors[i] and kStandardColors[i]; the three must
    // keep the same order.
    for (int i = 0; i < 4; ++i) swatches_[i] = new TColorButton(this, ID_SWATCH_FIRST + i);
}

void TViewColor::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(qrx::SJ("システム色設定"));
    const SysSettings* s = GetSysSettings();
    for (int i = 0; i < 4; ++i) swatches_[i]->SetColor(s->viewColors[i]);
    CheckButton(ID_COLORED, s->coloredDisplay ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
}

bool TViewColor::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (HelpPressed(*this, id, notify, 417)) return true;
    if (id >= ID_SWATCH_FIRST && id < ID_SWATCH_FIRST + 4) {
        if (notify == qrx::BN_CLICKED) {
            TColorButton* b = swatches_[id - ID_SWATCH_FIRST];
            qrx::ColorRef c = b->GetColor();
            // An accepted colour stays in the swatch until CmOk copies it to the settings, so
            // cancelling the dialog discards it.
            if (ChooseSetupColor(Handle(), c)) {
                b->SetColor(c);
                b->Invalidate(false);
            }
        }
        return true;
    }
    if (id == ID_STANDARD) {
        if (notify == qrx::BN_CLICKED) {
            // The standard colours also switch coloured display on. The click is made only when
            // the box is clear, since clicking a checked box would clear it.
            if (!Checked(*this, ID_COLORED)) ItemAs<qrx::ButtonControl>(ID_COLORED)->Click();
            for (int i = 0; i < 4; ++i) {
                swatches_[i]->SetColor(kStandardColors[i]);
                swatches_[i]->Invalidate(false);
            }
        }
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TViewColor::OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) { DrawOwnerDrawnButton(item, dc); }

// Writes straight into the shared system settings. The page view reads coloredDisplay from there
// for the state of its emphasis button.
void TViewColor::CmOk() {
    SysSettings* s = GetSysSettings();
    s->coloredDisplay = Checked(*this, ID_COLORED) ? 1 : 0;
    for (int i = 0; i < 4; ++i) s->viewColors[i] = swatches_[i]->GetColor();
    EndDialog(qrx::IDOK);
}

int RunViewColor(qrx::Hwnd parent) {
    TViewColor dlg(parent);
    return dlg.Execute() > 0 ? 1 : 0;
}
