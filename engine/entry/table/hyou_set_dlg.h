#pragma once
// The column display dialog of a table item: which columns are shown and
// how wide they are, in millimetres.
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"

// Millimetres and pixels at d pixels per inch, to the nearest whole number.
int PixelsToMm(int pixels, int dpi);
int MmToPixels(int mm, int dpi);
// One to three digits as a number of millimetres; 0 for anything else.
int ParseMmDigits(const std::string& text);

struct HSTfStruct {
    std::vector<std::string> names;
    std::vector<int> sizes;   // millimetres; negative: hidden with that magnitude
    std::vector<bool> shown;  // the list's selection
    int defaultSize = 0;
    int current = 0;
};

// The selection change: shown columns take a positive size, hidden ones a
// negative one. Answers false when the current column was unselected (it
// is shown again).
bool ApplyShownColumns(HSTfStruct& t);

class HyouSetDlg : public T3DDialog {
public:
    HyouSetDlg(qrx::Hwnd parent, HSTfStruct& data);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;

private:
    void CmSelectAll();
    void ListChanged();
    void ShowColumnSize();
    void SizeChanged();
    int ComboColumn() const;
    HSTfStruct& data_;
    bool settingText_ = false;
};

// One entry per column in display order: its name and width in pixels
// (updated after OK; negative: hidden). 1 after OK, 0 after cancel.
int ExecuteHyouSetDlg(qrx::Hwnd parent, std::vector<std::pair<std::string, int>>& columns, int rowHeight, int current);
