#pragma once
// The pasted-data dialog (2511): kind, position and size of a pasted
// picture, its size as a multiple of the natural size or as typed, the
// object commands (update, make static, edit) and the export of the
// pasted data to a file.
#include <string>

#include "engine/common/ui/dialog_base.h"

class GOLE_DATA;

// Size factors of the buttons 601-604: each doubles, triples or
// quadruples the area.
inline constexpr double kAreaFactors[4] = {1.0, 1.41421356, 1.7320508, 2.0};
// The natural size times the factor of button i (0-3) as the buttons show
// it: the product rounded to single precision, the fraction dropped.
int ScaledSize(int natural, int factorIndex);

class TOleSetup : public T3DDialog {
public:
    TOleSetup(qrx::Hwnd parent, GOLE_DATA* figure, const qrx::ResId& resId = 2511);
    ~TOleSetup() override;

    int NaturalWidth() const { return naturalW_; }
    int NaturalHeight() const { return naturalH_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void FindNaturalSize();
    void ShowSizes(int width, int height);
    void Refuse(const char* text, int focusId);

    GOLE_DATA* figure_;
    int naturalW_ = 0, naturalH_ = 0;
    int cornerX_ = 0, cornerY_ = 0;  // of the object's bounds; 0 for picture bytes
    std::string shownW_, shownH_;
    int lastSizeBox_ = 303;
    bool busy_ = true;
};

// Runs the dialog on the figure: 1 when it ran (OK or Cancel), 0 when it
// could not. OK has changed the figure's frame and bounds; marking the
// document changed and redrawing are the caller's.
int RunOleSetup(qrx::Hwnd parent, GOLE_DATA* figure);

// Writes the pasted data to a file the user chooses in the system folder:
// JPEG bytes as a JPEG file, metafile bytes as an enhanced metafile,
// objects as a single-object file (KGG). True when a file was chosen,
// whether the writing succeeded or not (failures are shown).
bool ExportPastedObject(qrx::Hwnd owner, GOLE_DATA* figure);
// Writes bytes as the whole content of a file, replacing it only once
// the new copy is complete; messages to the owner on failure.
bool WritePictureFile(qrx::Hwnd owner, const std::string& winPath, const std::string& bytes);
