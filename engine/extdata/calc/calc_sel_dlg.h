#pragma once
// The choice of one calculation function that a document declares in an
// attribute text ("V" entries: program, label, parameter).
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

struct CalcChoice {
    std::string program;
    std::string label;      // "　＜印刷計算＞" for an empty label
    std::string parameter;  // "" for none
};

// The declaring entries in order. An entry without a comma after its
// program is listed with the stand-in label, so the lists stay parallel.
std::vector<CalcChoice> ParseCalcDeclarations(std::string_view declarationText);

// Modal dialog 2013. True on OK with program and parameter filled.
class CalcSelDlg {
public:
    CalcSelDlg(qrx::Hwnd parent, std::string_view declarationText, std::string& program, std::string& parameter);
    bool Execute();

private:
    qrx::Hwnd parent_;
    std::string text_;
    std::string& program_;
    std::string& parameter_;
};
