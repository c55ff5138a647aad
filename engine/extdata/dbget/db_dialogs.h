#pragma once
// The dialogs of the import window: which entry takes which column (the
// query dialog), search texts per column (the search dialog), the column
// names of a table the user creates, and one such name.
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"
#include "engine/extdata/csvdb/nstr.h"
#include "platform/ui/controls.h"

class DB_LIB;

// Dialog templates and help contexts.
enum : int {
    kDbEditDlgId = 2012,
    kDbSearchDlgId = 2029,
    kMakeNewCsvDlgId = 3017,
    kCsvYosoDlgId = 3026,
};
inline constexpr size_t kCsvElementNameMax = 127;

// An edit whose Up and Down keys go to its parent as the commands 10 and
// 11 instead.
class TEditXX : public qrx::EditControl {
public:
    TEditXX(qrx::Window* parent, int resourceId) : qrx::EditControl(parent, resourceId) {}

protected:
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
};

// The "★ " mark of a linked entry or of a column with a search text, or
// three blanks.
std::string DbListMark(bool marked);

class DBEditDlg : public T3DDialog {
public:
    DBEditDlg(qrx::Hwnd parent, DB_LIB* db, Nstrs* items);

    // The working value (column + 1, 0 unlinked) of each entry.
    const Nstrs& Working() const { return working_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void Fill();
    void ShowSelection();
    void LinkSelection();
    void SaveBack();
    void RefillFromFirst();
    std::string ColumnName(int columnPlusOne) const;

    DB_LIB* db_;
    Nstrs* items_;
    Nstrs working_;
    qrx::ListBoxControl* entries_;
    qrx::ListBoxControl* columns_;
};

class DBSearchDlg : public T3DDialog {
public:
    DBSearchDlg(qrx::Hwnd parent, DB_LIB* db, Nstrs* conditions, int* substring, std::string csvPath, bool tablePaste);
    // Conditions changed and not saved.
    bool Changed() const { return changed_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ShowSelection();
    void TextChanged();
    void SetMark(int index);
    void SaveState();

    DB_LIB* db_;
    Nstrs* conditions_;
    int* substring_;
    std::string csvPath_;
    bool tablePaste_;
    Nstrs working_;
    bool changed_ = false;
    bool updating_ = false;
    qrx::ListBoxControl* columns_;
    TEditXX* text_;
};

class TMakeNewCsv : public T3DDialog {
public:
    TMakeNewCsv(qrx::Hwnd parent, std::vector<std::string>* names, const Nstrs* items, std::string csvPath);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void UpdateButtons();
    void Move(int by);
    void AddOrChange(bool change);
    void Remove();

    std::vector<std::string>* names_;
    const Nstrs* items_;
    std::string csvPath_;
    qrx::ListBoxControl* list_;
};

class TCsvYosoDialog : public T3DDialog {
public:
    enum : int { kAdd = 1, kChange = 2 };
    TCsvYosoDialog(qrx::Hwnd parent, std::string* name, const Nstrs* items, int mode);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    std::string* name_;
    const Nstrs* items_;
    int mode_;
    qrx::EditControl* edit_;
    qrx::ListBoxControl* list_;
};
