#pragma once
// The external-database import window: a frame over the grid of a CSV
// table, opened by an entry screen for one of its lists. It marks the
// chosen records and the linked columns and tells its owner (8103 ready,
// 8104 closed); the owner takes the values over. It behaves like a modal
// window: the owner is disabled while it is open, and at most one exists.
#include <functional>
#include <string>

#include "engine/extdata/csvdb/nstr.h"
#include "platform/dynlib.h"
#include "platform/file_lock.h"
#include "platform/ui/frame.h"

class DB_LIB;
class TDBWin;

enum : int {
    kCmdDbGetReady = 8103,
    kCmdDbGetClosed = 8104,
    // the window's commands
    kCmdDbExecute = 3010,
    kCmdDbCancel = 3000,
    kCmdDbChangeFile = 2180,
    kCmdDbQuery = 2210,
    kCmdDbSearch = 2200,
    kCmdDbDelete = 2170,
    kCmdDbExternalEdit = 3480,
    kCmdDbReload = 3510,
    kCmdDbServerCsv = 3490,
    kCmdDbInsert = 3380,
    kCmdDbOverwrite = 3390,
    kCmdDbFitColumns = 2150,
    kCmdDbHelp = 3070,
};

// GetCsv(window, forceOnline, base name, program folder, address, sid).
using DbGetCsvFn = std::function<int(int, int, const char*, const char*, const char*, const char*)>;

class DBGetDlg : public qrx::FrameWindow {
public:
    DBGetDlg(qrx::Hwnd owner, DB_LIB* db, Nstrs* items, std::string* link, bool singleRecord, bool designMode,
             bool tablePaste);
    ~DBGetDlg() override;

    void ChangeCsvFile();
    int MatchColumns();
    void EditQuery();
    void EditSearch();
    void DeleteRecords();
    void CmExternalEdit();
    void CmReload();
    void CmServerCsv();
    void CmExecute();
    void SetOverwrite(bool on);
    void LoadSearchState();
    void SaveSearchState();

    const std::string& Path() const { return path_; }
    const std::string& BaseName() const { return baseName_; }
    int OpenMode() const { return openMode_; }
    bool Overwrite() const { return overwrite_; }
    bool ReadOnlyTable() const { return readOnly_; }
    const std::string& AssociatedProgram() const { return program_; }
    const Nstrs& Conditions() const { return conditions_; }
    int Substring() const { return substring_; }
    bool ConditionsChanged() const { return changed_; }
    TDBWin* Grid() const { return grid_; }
    bool HasGetCsv() const { return static_cast<bool>(getCsv_); }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    void BindGetCsv();
    void BuildBars();
    bool SetUp();
    // The table of the path opened, locked and indexed with the conditions;
    // false when it does not open.
    bool OpenTable();
    void CloseTable();
    bool InUse(const std::string& path);
    void FindProgram();
    void Fail();
    std::string DataFolder() const;
    bool PlainBaseName() const;
    int CallGetCsv(int forceOnline);
    // False, and said, when a row the owner would take is not read whole.
    bool TakesWholeRows();
    // The status line: the rows the grid does not list, those it shows cut,
    // and the part of the table a Ctrl-Z leaves unread.
    void ShowTableState();

    qrx::Hwnd owner_;
    qrx::Hwnd msgParent_;
    DB_LIB* db_;
    Nstrs* items_;
    std::string* link_;
    bool single_, design_, tablePaste_;
    Nstrs conditions_;
    int substring_ = 1;
    bool changed_ = false;
    int openMode_ = 2;
    size_t pairsPos_ = 0;
    bool overwrite_ = false;
    bool readOnly_ = false;
    std::string path_, baseName_, program_;
    qrx::LibraryHandle library_ = nullptr;
    DbGetCsvFn getCsv_;
    TDBWin* grid_ = nullptr;
    qrx::FileReadLock lock_;
};

// Opens the window (a kept one is deleted first, without asking); answers
// whether it was made. The second argument is not used.
bool OpenDBGetDlg(qrx::Hwnd owner, int unused, DB_LIB* db, Nstrs* items, std::string* link, bool singleRecord,
                  bool designMode, bool tablePaste);
// Deletes the kept window, if any.
void CloseDBGetDlg();
// The open window, or null.
DBGetDlg* CurrentDBGetDlg();
// Tests put a stand-in in place of the library's GetCsv; null restores it.
void SetDbGetCsvForTest(DbGetCsvFn fn);
// Tests name another library file (a missing one: no download); null
// restores "QrxCsv.dll".
void SetDbGetCsvLibraryForTest(const char* dllName);
