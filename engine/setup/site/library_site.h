#pragma once
// The site of a library save (2041) or fill (2044): the user confirms the
// site the document belongs to (or has it created), and chooses how the
// save takes it in or which record the fill reads.
#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

struct TrnsGnbAttr {
    uint8_t newSite = 0;   // in: create the site named siteName on OK; 0 after a choice
    std::string reserved;  // not read
    std::string libName;   // sheet library
    std::string libTitle;  // its title
    std::string formName;  // the form (member) name
    std::string rootDir;   // in: empty for the unit settings' root; out: with one backslash
    std::string siteDir;   // out: the site's folder below the root ("" the root itself)
    std::string siteName;  // in: the name looked for; out: the chosen site's name
    int mode = 0;          // save: 0 fixed record, 1 normal record, 2 update information
    std::string comment;   // save: the record comment; fill: the note's record base name
    int recordIndex = -1;  // fill: -1 the update document, else the imported record
};

// Longest record comment, in bytes.
inline constexpr size_t kRecordCommentMax = 127;

class TrnsGnbDlgBase : public qrx::Dialog {
public:
    TrnsGnbDlgBase(qrx::Hwnd parent, int templateId, TrnsGnbAttr& rec, bool fill);
    bool SiteChosen() const { return chosen_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ChooseSite();
    void FillRecords();
    bool CreateNewSite();
    int Message(const std::string& text, const std::string& caption, unsigned style);

    TrnsGnbAttr& rec_;
    bool fill_;
    std::string root_;
    std::string dir_;
    bool chosen_ = false;
};

class GetTrnsGnbDlg : public TrnsGnbDlgBase {
public:
    GetTrnsGnbDlg(qrx::Hwnd parent, TrnsGnbAttr& rec) : TrnsGnbDlgBase(parent, 2041, rec, false) {}
};

class GetTrnsGnbDlg2 : public TrnsGnbDlgBase {
public:
    GetTrnsGnbDlg2(qrx::Hwnd parent, TrnsGnbAttr& rec) : TrnsGnbDlgBase(parent, 2044, rec, true) {}
};

bool RunSaveToSiteDialog(qrx::Hwnd parent, TrnsGnbAttr& rec);
bool RunFillFromSiteDialog(qrx::Hwnd parent, TrnsGnbAttr& rec);
