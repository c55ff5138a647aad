/*
 * Lets the user place and size a pasted picture or object on the page, and writes its data out to
 * a file. SetupWindow measures the natural size, hides the commands that do not apply and shows
 * the present frame; OnCommand keeps the size boxes and the size buttons in step; CmOk checks the
 * input and sets the frame. Lengths are twips inside and millimetres in the boxes. Freezing,
 * activating and exporting work on the figure directly and then end the dialog with Cancel, so
 * typed values are dropped.
 */
#include "engine/setup/pasted/ole_setup.h"

#include <algorithm>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/text/units.h"
#include "engine/common/ui/file_dialogs_x.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/pictures/ole_binding.h"
#include "engine/document/pictures/single_object_file.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/gdi/muldiv.h"
#include "platform/metafile/metafile.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/work_files.h"

namespace {

enum : int {
    ID_LEFT = 301,
    ID_TOP = 302,
    ID_WIDTH = 303,
    ID_HEIGHT = 304,
    // The four factor buttons are 601 to 604, so the id less 601 is the factor index. ID_OWN_SIZE
    // follows directly and closes the range that OnCommand tests.
    ID_FACTOR_FIRST = 601,
    ID_OWN_SIZE = 605,
    ID_TYPE = 901,
    ID_NATURAL_W = 902,
    ID_NATURAL_H = 903,
    ID_UPDATE = 201,
    ID_FREEZE = 202,
    ID_ACTIVATE = 203,
    ID_EXPORT = 204,
    ID_HELP = 9,
};
constexpr int kMillimetres = 1;
const char* const kSubtitle = "貼付データ設定";

bool HasPictureBytes(const GOLE_DATA* f) {
    return f->PictureType() == PIC_TYPE_JPEG || f->PictureType() == PIC_TYPE_EMF;
}
// The type alone does not show that an object is there, so the pointer is tested as well.
bool HasLiveObject(const GOLE_DATA* f) {
    return (f->PictureType() == PIC_TYPE_EMBEDDED || f->PictureType() == PIC_TYPE_LINK) && f->Object();
}

}  // namespace

int ScaledSize(int natural, int factorIndex) {
    // Index 3 doubles in whole numbers, 1000 to 2000, without the table; the other factors go
    // through floating point and lose their fraction.
    if (factorIndex == 3) return natural * 2;
    return int(float(natural * kAreaFactors[factorIndex]));
}

TOleSetup::TOleSetup(qrx::Hwnd parent, GOLE_DATA* figure, const qrx::ResId& resId)
    : T3DDialog(parent, resId), figure_(figure) {
    for (int id : {ID_LEFT, ID_TOP, ID_WIDTH, ID_HEIGHT}) new qrx::EditControl(this, id, 15);
}

TOleSetup::~TOleSetup() = default;

void TOleSetup::FindNaturalSize() {
    // Cleared first because the update command measures again, and old values must not survive
    // when nothing can be measured.
    naturalW_ = naturalH_ = cornerX_ = cornerY_ = 0;
    const qrx::Rect frame = figure_->Frame();
    if (const qrx::Dib* dib = figure_->DibPicture(); dib && HasPictureBytes(figure_)) {
        // The resolution is taken from the dialog's window, so the window must exist before this
        // runs.
        const qrx::Size ppi = WindowResolution(Handle());
        // Pixels to twips at 1440 an inch: 192 pixels at 96 per inch give 192 * 1440 / 96 = 2880.
        naturalW_ = qrx::MulDiv(dib->width, 1440, ppi.cx);
        naturalH_ = qrx::MulDiv(dib->height, 1440, ppi.cy);
    } else if (figure_->PictureType() == PIC_TYPE_EMF) {
        // A metafile has no bitmap: its own frame (0.01 mm) is its size.
        if (auto h = qrx::ReadEnhMetafileHeader(figure_->PictureBytes())) {
            // An inch is 2540 hundredths of a millimetre, so a frame 5080 wide gives 2880 twips.
            naturalW_ = qrx::MulDiv(h->frame.right - h->frame.left, 1440, 2540);
            naturalH_ = qrx::MulDiv(h->frame.bottom - h->frame.top, 1440, 2540);
        }
    } else if (figure_->Object()) {
        // Starts as zeros, so bounds that are not filled in lead to the fallback below.
        qrx::Rect b{};
        OleQueryBounds(figure_->Object(), &b);
        naturalW_ = qrx::MulDiv(b.right, 1440, 2540);
        // The sign is turned because y runs upwards in the object's bounds: a bottom of -5080
        // gives a height of 2880 twips.
        naturalH_ = -qrx::MulDiv(b.bottom, 1440, 2540);
        cornerX_ = b.left;
        cornerY_ = b.top;
    }
    // Nothing to measure (a placeholder): the frame stands for it.
    if (naturalW_ <= 0 || naturalH_ <= 0) {
        naturalW_ = frame.right - frame.left;
        naturalH_ = frame.bottom - frame.top;
        // The corner may already hold values from the object's bounds, which do not belong to the
        // frame's size.
        cornerX_ = cornerY_ = 0;
    }
    // Shown from here so that measuring again after an update also refreshes both fields.
    SetItemText(ID_NATURAL_W, FormatSetupLength(naturalW_, kMillimetres));
    SetItemText(ID_NATURAL_H, FormatSetupLength(naturalH_, kMillimetres));
}

// Serves both the first display and the factor buttons. OnCommand compares each changed box with
// shownW_ or shownH_; if these were set after the boxes, a click on a factor button would switch
// the choice to own size.
void TOleSetup::ShowSizes(int width, int height) {
    // Remembered first: the boxes' changes then do not count as typing.
    shownW_ = FormatSetupLength(width, kMillimetres);
    shownH_ = FormatSetupLength(height, kMillimetres);
    SetItemText(ID_WIDTH, shownW_);
    SetItemText(ID_HEIGHT, shownH_);
}

void TOleSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    // Stays true until the boxes and buttons are filled, so that OnCommand does not take the
    // set-up changes for user input.
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ("貼付データ設定"));
    const int type = figure_->PictureType();
    SetItemText(ID_TYPE, qrx::SJ(type == PIC_TYPE_EMBEDDED ? "埋め込みデータ"
                                 : type == PIC_TYPE_LINK   ? "リンクデータ"
                                                           : "貼付データ"));
    // The object commands need a live object.
    if (!HasLiveObject(figure_))
        for (int id : {ID_UPDATE, ID_FREEZE, ID_ACTIVATE}) qrx::ShowWindow(ItemHandle(id), qrx::SW_HIDE);
    // Data that did not load has nothing that could be written out.
    if (!HasPictureBytes(figure_) && !figure_->Object()) qrx::ShowWindow(ItemHandle(ID_EXPORT), qrx::SW_HIDE);

    FindNaturalSize();
    // The longer side decides which enlargements would pass the limit. The tests go from the
    // largest factor down and stop at the first that fits, which relies on the table rising with
    // its index. The button of index 0 stays visible in any case.
    const int m = std::max(naturalW_, naturalH_);
    if (2.0 * m > kMaxLengthTwips) {
        qrx::ShowWindow(ItemHandle(ID_FACTOR_FIRST + 3), qrx::SW_HIDE);
        if (m * kAreaFactors[2] > kMaxLengthTwips) {
            qrx::ShowWindow(ItemHandle(ID_FACTOR_FIRST + 2), qrx::SW_HIDE);
            if (m * kAreaFactors[1] > kMaxLengthTwips) qrx::ShowWindow(ItemHandle(ID_FACTOR_FIRST + 1), qrx::SW_HIDE);
        }
    }
    const qrx::Rect f = figure_->Frame();
    const int w = f.right - f.left, h = f.bottom - f.top;
    // Stays the choice when the frame matches none of the factors.
    int button = ID_OWN_SIZE;
    // Runs downwards without stopping, so when two factors round to the same size the lower index
    // wins.
    for (int i = 3; i >= 0; --i)
        if (w == ScaledSize(naturalW_, i) && h == ScaledSize(naturalH_, i)) button = ID_FACTOR_FIRST + i;
    CheckButton(button, qrx::BST_CHECKED);
    SetItemText(ID_LEFT, FormatSetupLength(f.left, kMillimetres));
    SetItemText(ID_TOP, FormatSetupLength(f.top, kMillimetres));
    ShowSizes(w, h);
    busy_ = false;
}

bool TOleSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id >= ID_FACTOR_FIRST && id < ID_OWN_SIZE) {
        if (notify == qrx::BN_CLICKED && !busy_) {
            int i = id - ID_FACTOR_FIRST;
            // Only the boxes change here; the figure keeps its frame until OK.
            ShowSizes(ScaledSize(naturalW_, i), ScaledSize(naturalH_, i));
        }
        return true;
    }
    switch (id) {
        case ID_OWN_SIZE:
            // Returns the cursor to the size box edited last, also when the click comes from the
            // code below.
            if (notify == qrx::BN_CLICKED) qrx::SetFocus(ItemHandle(lastSizeBox_));
            return true;
        case ID_WIDTH:
        case ID_HEIGHT:
            if (notify == qrx::EN_CHANGE && !busy_) {
                std::string& shown = id == ID_WIDTH ? shownW_ : shownH_;
                std::string text = GetItemText(id);
                // Text equal to the remembered string was put there by ShowSizes; anything else
                // was typed and means the user wants a size of their own.
                if (text != shown) {
                    shown = text;
                    // Must be set before Click(), which comes back through the ID_OWN_SIZE case
                    // and moves the focus to this box. Otherwise typing a height could send the
                    // cursor to the width.
                    lastSizeBox_ = id;
                    if (IsButtonChecked(ID_OWN_SIZE) != qrx::BST_CHECKED)
                        ItemAs<qrx::ButtonControl>(ID_OWN_SIZE)->Click();
                }
            }
            return true;
        case ID_UPDATE:
            if (notify == qrx::BN_CLICKED && figure_->Object()) {
                OleUpdate(figure_->Object());
                // An update may change the object's bounds, and the factor buttons work from the
                // size measured here.
                FindNaturalSize();
            }
            return true;
        case ID_FREEZE:
            if (notify == qrx::BN_CLICKED &&
                MessageBox(qrx::SJ("ピクチャ化します。\nよろしいですか？").c_str(), qrx::SJ("ピクチャ化確認").c_str(),
                           qrx::MB_YESNO | qrx::MB_ICONQUESTION) == qrx::IDYES) {
                figure_->FreezeToStatic();
                // Ending with Cancel passes CmOk by, so the frame is not set from the boxes.
                EndDialog(qrx::IDCANCEL);
            }
            return true;
        case ID_ACTIVATE:
            if (notify == qrx::BN_CLICKED) {
                // Activate receives this dialog's handle, so it has to run before the dialog ends.
                figure_->Activate(Handle());
                EndDialog(qrx::IDCANCEL);
            }
            return true;
        case ID_EXPORT:
            // The frame is not changed once a file was chosen.
            if (notify == qrx::BN_CLICKED && ExportPastedObject(Handle(), figure_)) EndDialog(qrx::IDCANCEL);
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 403);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

// Returns nothing, which lets CmOk leave with "return Refuse(...)". EndDialog is then not reached,
// and the dialog stays open with the cursor in the box to correct.
void TOleSetup::Refuse(const char* text, int focusId) {
    MessageBox(qrx::SJ(text).c_str(), qrx::SJ(kSubtitle).c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    qrx::SetFocus(ItemHandle(focusId));
}

void TOleSetup::CmOk() {
    // A box left as shown keeps its exact value: the one decimal shown
    // would otherwise move the figure a little on every OK.
    const qrx::Rect f = figure_->Frame();
    // For example, 1000 twips show as 17.6 mm, and reading 17.6 back would give about 998.
    // Comparing the text with the formatted exact value keeps the 1000; only edited text is
    // parsed.
    auto read = [this](int id, int exact) {
        std::string text = GetItemText(id);
        return text == FormatSetupLength(exact, kMillimetres) ? exact : ReadSetupLengthFixed(text, kMillimetres);
    };
    const int x = read(ID_LEFT, f.left);
    const int y = read(ID_TOP, f.top);
    double w = 0, h = 0;
    if (IsButtonChecked(ID_OWN_SIZE) == qrx::BST_CHECKED) {
        w = read(ID_WIDTH, f.right - f.left);
        h = read(ID_HEIGHT, f.bottom - f.top);
        // A frame of no size, or turned inside out, cannot be drawn or picked.
        if (w <= 0) return Refuse("変更後のｻｲｽﾞが正しくありません。", ID_WIDTH);
        if (h <= 0) return Refuse("変更後のｻｲｽﾞが正しくありません。", ID_HEIGHT);
    } else {
        // Tests the first three buttons; if none is checked the index ends at 3, so the last one
        // is taken without a test.
        int i = 0;
        while (i < 3 && IsButtonChecked(ID_FACTOR_FIRST + i) != qrx::BST_CHECKED) ++i;
        const double nw = naturalW_ - cornerX_, nh = naturalH_ - cornerY_;
        // Index 0 is taken unscaled and index 3 doubled; the two between use the table and drop
        // the fraction.
        w = i == 0 ? nw : i == 3 ? 2 * nw : int(nw * kAreaFactors[i]);
        h = i == 0 ? nh : i == 3 ? 2 * nh : int(nh * kAreaFactors[i]);
    }
    // Page coordinates are 16-bit in the file: a frame beyond them would wrap.
    if (x + w > kMaxLengthTwips) return Refuse("貼付位置またはｻｲｽﾞが大きすぎます。", ID_LEFT);
    // The far edge is tested, not the size alone: a height that fits at the top of the page can be
    // refused further down.
    if (y + h > kMaxLengthTwips) return Refuse("貼付位置またはｻｲｽﾞが大きすぎます。", ID_TOP);
    // Reached only after the checks above, so a refused input leaves the figure as it was.
    // CalcBounds comes second so that it works from the new frame.
    figure_->SetFrame(qrx::Rect{x, y, x + int(w), y + int(h)});
    figure_->CalcBounds();
    EndDialog(qrx::IDOK);
}

int RunOleSetup(qrx::Hwnd parent, GOLE_DATA* figure) {
    if (!figure) return 0;
    TOleSetup dlg(parent, figure);
    // The test is for a positive result, not for IDOK. With the Win32 ids, Cancel (2) gives 1 just
    // as OK (1) does, which includes the commands that change the figure and then cancel. A null
    // figure gives 0.
    return dlg.Execute() > 0 ? 1 : 0;
}

// ---- export -------------------------------------------------------------------

bool WritePictureFile(qrx::Hwnd owner, const std::string& winPath, const std::string& bytes) {
    const std::string subtitle = qrx::SJ("画像ﾌｧｲﾙ出力");
    // A complete new copy replaces the file, so a failed write leaves the old one.
    // The work file is this process's own, made anew and listed while it exists.
    std::string work;
    // Creates the file and puts its name into work; if that fails there is nothing to remove.
    int fd = qrx::NewWorkFile(winPath, ".~cp", work);
    if (fd < 0) {
        AppMessageBox(owner, qrx::SJ("ﾌｧｲﾙ が開けませんでした。").c_str(), subtitle.c_str(),
                      qrx::MB_OK | qrx::MB_ICONSTOP);
        return false;
    }
    long written = qrx::FileWrite(fd, bytes.data(), bytes.size());
    // The close stands first in the test so that the file is closed even after a short write. Its
    // result counts too, as a write error may show up only there.
    bool ok = qrx::FileClose(fd) == 0 && written == long(bytes.size());
    if (ok) ok = qrx::ReplaceFileWith(work, winPath);
    if (!ok) {
        // Also reached when the complete copy could not replace the target, so no work file is
        // left in either case.
        qrx::DeleteFileAt(work);
        AppMessageBox(owner, qrx::SJ("ﾌｧｲﾙ 書き込みにｴﾗｰが発生しました。").c_str(), subtitle.c_str(),
                      qrx::MB_OK | qrx::MB_ICONSTOP);
    }
    return ok;
}

// True means that a target file was chosen, not that the write succeeded; WritePictureFile reports
// its own errors. False means there was nothing to export or the user cancelled.
bool ExportPastedObject(qrx::Hwnd owner, GOLE_DATA* figure) {
    const int type = figure->PictureType();
    if (!HasPictureBytes(figure) && !figure->Object()) return false;
    FileDialogData data;
    // The overwrite prompt flag is left out because the loop below asks about an existing file
    // itself.
    data.flags = qrx::OFN_HIDEREADONLY;
    std::string title = GetAppName();
    if (type == PIC_TYPE_JPEG) {
        data.filter = qrx::SJ("画像ﾌｧｲﾙ (*.JPG)|*.JPG|すべてのﾌｧｲﾙ (*.*)|*.*|");
        data.defExt = "JPG";
        title += qrx::SJ(" : 画像ファイル出力");
    } else if (type == PIC_TYPE_EMF) {
        // Metafile bytes are no JPEG: they go out under their own kind.
        data.filter = qrx::SJ("拡張ﾒﾀﾌｧｲﾙ (*.EMF)|*.EMF|すべてのﾌｧｲﾙ (*.*)|*.*|");
        data.defExt = "EMF";
        title += qrx::SJ(" : 画像ファイル出力");
    } else {
        data.filter = qrx::SJ("図形ﾌｧｲﾙ (*.KGG)|*.KGG|すべてのﾌｧｲﾙ (*.*)|*.*|");
        data.defExt = "KGG";
        title += qrx::SJ(" : 図形ファイル出力");
    }
    // The dialog opens in the system folder; the process's current folder
    // is left alone (other parts rely on it).
    MakeSysPathStr(data.initialDir, SP_DIR_SYSTEM, nullptr, nullptr);
    StripBackslashStr(data.initialDir);
    // Ends on cancel, on a name not yet in use or on a confirmed overwrite. Declining the
    // overwrite goes back to the file dialog with an empty name.
    for (;;) {
        data.fileName.clear();
        TFileSaveDlgX dlg(owner, data, title.c_str());
        if (dlg.Execute() != qrx::IDOK) return false;
        if (!qrx::FileExists(data.fileName)) break;
        if (AppMessageBox(
                owner, qrx::SJ("指定のファイルは既に存在します。\n既存のファイルを削除して出力しますか？").c_str(),
                qrx::SJ("図形ファイル出力確認").c_str(), qrx::MB_OKCANCEL | qrx::MB_ICONQUESTION) == qrx::IDOK)
            break;
    }
    // Picture bytes are written unchanged. For the other types the test at the top has made sure
    // that there is an object, and PIC_TYPE_EMBEDDED_EXTRA is written as an ordinary embedded one.
    if (type == PIC_TYPE_JPEG || type == PIC_TYPE_EMF)
        WritePictureFile(owner, data.fileName, figure->PictureBytes());
    else
        ExportOleObjectFile(owner, data.fileName.c_str(), type == PIC_TYPE_EMBEDDED_EXTRA ? PIC_TYPE_EMBEDDED : type,
                            figure->Object());
    return true;
}
