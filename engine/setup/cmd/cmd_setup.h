#pragma once
// The setup dialogs of the data-bound figures: the command record of
// command figures (dialog 2510) and the picture placement record of
// picture frames (dialog 2513). Both edit what the selected figures share,
// or the document default when none is selected, and give back a mask of
// the field groups the user changed.
#include <string>

#include "engine/common/ui/dialog_base.h"

class GCMD_ATR;
class GGCMD_ATR;

// Mask bits of the command record.
enum : int {
    CMDSET_ARRAY = 0x1,
    CMDSET_FORMAT = 0x2,
    CMDSET_PREFIX = 0x4,
    CMDSET_SUFFIX = 0x8,
    CMDSET_NO_NARROWING = 0x10,
    CMDSET_ALL = 0x1F,
};
// Mask bits of the picture placement record.
enum : int {
    GCMDSET_FIT = 0x1,
    GCMDSET_HORZ = 0x2,
    GCMDSET_VERT = 0x4,
    GCMDSET_LEFT = 0x1000,
    GCMDSET_RIGHT = 0x2000,
    GCMDSET_TOP = 0x4000,
    GCMDSET_BOTTOM = 0x8000,
    GCMDSET_ALL = 0xF007,
};

class TCmdSetup : public T3DDialog {
public:
    // mask: the groups all selected figures agree on; on OK it gets the
    // groups changed, and the record their values.
    TCmdSetup(qrx::Hwnd parent, GCMD_ATR& record, int& mask, int count, const qrx::ResId& resId = 2510);
    ~TCmdSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    GCMD_ATR& record_;
    int& mask_;
    int count_;
    int change_ = 0;
    int value_ = 0;
    std::string format_, prefix_, suffix_;
    std::string shownFormat_;
    bool busy_ = true;
};

class TGCmdSetup : public T3DDialog {
public:
    TGCmdSetup(qrx::Hwnd parent, GGCMD_ATR& record, int& mask, int count, const qrx::ResId& resId = 2513);
    ~TGCmdSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ApplyFitRule();

    GGCMD_ATR& record_;
    int& mask_;
    int count_;
    int change_ = 0;
    bool busy_ = true;
};

// True when the dialog ended with OK; the record and the mask then hold
// the result. On any other end both are as they were.
bool RunCmdSetup(qrx::Hwnd parent, GCMD_ATR& record, int& mask, int count);
bool RunGCmdSetup(qrx::Hwnd parent, GGCMD_ATR& record, int& mask, int count);
