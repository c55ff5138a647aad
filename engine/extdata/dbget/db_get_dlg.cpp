/*
 * Runs the window in which a user opens a CSV table, links its columns to the caller's entries and
 * picks the records to take. The constructor parses the link text, SetupWindow builds the window,
 * and SetUp settles the path, opens the table and matches the columns. openMode_ steers the start:
 * 2 means a file must still be chosen, 1 that the links must still be edited, 0 that the table is
 * ready. The table, entries and link belong to the caller and are shared by pointer with the grid
 * and dialogs. Results go back as commands posted to the owner, one when records are ready and one
 * when the window closes.
 */
#include "engine/extdata/dbget/db_get_dlg.h"

#include <algorithm>
#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/file_dialogs_x.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_dialogs.h"
#include "engine/extdata/dbget/db_grid.h"
#include "engine/extdata/dbget/db_link.h"
#include "engine/extdata/dbget/table_state.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/macro/server_ids.h"
#include "platform/cp932.h"
#include "platform/desktop_apps.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/common_dialogs.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

using namespace qrx;

namespace {

constexpr int kToolBarId = 0xE800;
constexpr int kStatusPane = 3;
// Serves both as the width of the pane and as the length limit given to DbTableStateText, so the
// text is cut to what the pane was made for.
constexpr int kStatusPaneChars = 80;
constexpr int kAcceleratorsId = 1004;

// Holds the one window that can be open at a time. It returns a reference to the pointer, so
// callers assign through the call as well as read it.
DBGetDlg*& OpenWindow() {
    static DBGetDlg* window = nullptr;
    return window;
}

// Empty unless a test has set it; BindGetCsv then uses it and loads no library.
DbGetCsvFn& StandIn() {
    static DbGetCsvFn fn;
    return fn;
}

std::string& LibraryName() {
    static std::string name = "QrxCsv.dll";
    return name;
}

// In CP932 the second byte of a double-byte character can have the value of a backslash, so such
// trail bytes must not count as separators. For "C:\data\a.csv" the last cut is 8 and the result
// is "a.csv"; a path that ends in a separator gives an empty string.
std::string LastComponent(const std::string& path) {
    size_t cut = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if ((path[i] == '\\' || path[i] == ':') && !IsTrailPosition(path, i)) cut = i + 1;
    return path.substr(cut);
}

// Keeps the closing separator: "C:\data\a.csv" gives "C:\data\". A bare file name gives an empty
// string.
std::string FolderOf(const std::string& path) { return path.substr(0, path.size() - LastComponent(path).size()); }

bool HasCsvExtension(const std::string& path) {
    // Looking only at the last component keeps a dot in a folder name from being taken for the
    // extension. "LIST.CSV" passes, "list.csv.bak" does not.
    const std::string name = LastComponent(path);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && EqualsNoCase(name.substr(dot), ".csv");
}

// The table at the path did not open: the box says why, "in use" only
// when another program holds it; else its cause after the file (cause
// empty: what the file layer met).
void TellCannotOpen(Hwnd owner, const std::string& path, bool inUse, const std::string& cause = std::string()) {
    std::string text = SJ("次のﾌｧｲﾙが開けません\n\n[") + path + "]";
    if (inUse)
        text += SJ("\n\n他のｱﾌﾟﾘｹｰｼｮﾝで使用中の可能性があります。");
    else
        text += cause.empty() ? CauseText(FailureFor(path)) : cause;
    AppMessageBox(owner, text.c_str(), nullptr, MB_OK);
}

// A table that may be there but cannot be reached (a folder on its way
// closed to the user) is not a missing one: it is opened, and said.
bool Unreachable(const std::string& path) {
    const Cause c = FailureFor(path).cause;
    return c != Cause::None && c != Cause::NotThere && c != Cause::MissingFolder;
}

// Not there, and nothing keeps it from being looked at: a table that may
// be there behind a folder closed to the user is said, not passed over.
bool Missing(const std::string& path) { return !FileExists(path) && !Unreachable(path); }

// Why the table's Open failed: a file that holds no header holds no
// table; else what the file layer met (not readable, a folder ...).
std::string OpenFailureText(const DB_LIB& db, const std::string& path) {
    if (db.NoHeader()) {
        // The size tells the two cases apart: exactly 0 bytes is an empty file, while other
        // results are reported as a missing line of column names.
        const int fd = FileOpen(path, kOpenRead);
        const int64_t size = fd >= 0 ? FileSize(fd) : -1;
        if (fd >= 0) FileClose(fd);
        Failure f;
        f.file = path;
        f.cause = size == 0 ? Cause::Empty : Cause::Damaged;
        if (size != 0) f.where = SJ("項目名の行がありません");
        return CauseText(f);
    }
    return CauseText(FailureFor(path));
}

// A table another's link keeps from being read is neither missing (to be
// chosen or made anew) nor one another program holds: said as not read.
bool TellIfRefused(Hwnd owner, const ReadRefusalWatch& reads) {
    if (!reads.Met()) return false;
    AppMessageBox(owner, reads.TakeText().c_str(), nullptr, MB_OK);
    return true;
}

}  // namespace

// db, items and link stay the caller's: the destructor frees none of them, so they must outlive
// the window. A null link is parsed as an empty one, but design mode writes through the pointer in
// CmExecute and needs a real string.
DBGetDlg::DBGetDlg(Hwnd owner, DB_LIB* db, Nstrs* items, std::string* link, bool singleRecord, bool designMode,
                   bool tablePaste)
    : FrameWindow(owner, "DBGET"),
      owner_(owner),
      msgParent_(owner),
      db_(db),
      items_(items),
      link_(link),
      single_(singleRecord),
      design_(designMode),
      tablePaste_(tablePaste) {
    SetClassName("DBGetDlg");
    Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
    SetAcceleratorTable(ModuleResources(kEngineResModule).Accelerators(kAcceleratorsId));
    SetHintModule(kEngineResModule);
    BindGetCsv();
    DbLink parsed;
    ParseDbLink(link_ ? *link_ : std::string(), parsed);
    openMode_ = parsed.openMode;
    path_ = parsed.path;
    baseName_ = parsed.baseName;
    overwrite_ = parsed.overwrite;
    pairsPos_ = parsed.pairsPos;
    substring_ = 1;
    grid_ = new TDBWin(this, db_, single_);
    // The grid calls this back on reload, so code that changes the table only has to reload the
    // grid for the status pane to follow.
    grid_->SetReloadNotice([this] { ShowTableState(); });
}

DBGetDlg::~DBGetDlg() {
    lock_.Release();
    if (library_) FreeLibraryHandle(library_);
    conditions_.clear();
    // Cleared only when it still points here, because CloseDBGetDlg has already emptied it before
    // its delete. A window destroyed another way must not leave a dangling pointer behind.
    if (OpenWindow() == this) OpenWindow() = nullptr;
}

// Leaves getCsv_ empty when the library or its export is not found. That is a normal state: SetUp
// then skips the server exchange and the server command is disabled.
void DBGetDlg::BindGetCsv() {
    if (StandIn()) {
        getCsv_ = StandIn();
        return;
    }
    // From the program's own folder, never by a search order.
    library_ = LoadLibraryByName(LibraryName());
    if (!library_) return;
    using Fn = int (*)(int, int, const char*, const char*, const char*, const char*);
    auto fn = reinterpret_cast<Fn>(GetProcAddressByName(library_, "GetCsv"));
    if (!fn) {
        // Without the function the library is of no use, and resetting the handle keeps the
        // destructor from freeing it a second time.
        FreeLibraryHandle(library_);
        library_ = nullptr;
        return;
    }
    getCsv_ = fn;
}

void DBGetDlg::BuildBars() {
    ToolBar* bar = AddToolBar(kToolBarId);
    if (bar) {
        auto add = [&](int cmd, ToolBar::Kind kind = ToolBar::Kind::Command) {
            // A command without a picture still gets its button, with -1 as the image index.
            if (const ImageResource* img = ModuleResources(kEngineResModule).Bitmap(cmd))
                bar->AddButtonWithImage(cmd, img->file, kind);
            else
                bar->AddButton(cmd, -1, kind);
        };
        const int order[] = {kCmdDbExecute, kCmdDbCancel,       kCmdDbChangeFile, kCmdDbQuery,    kCmdDbSearch,
                             kCmdDbDelete,  kCmdDbExternalEdit, kCmdDbReload,     kCmdDbServerCsv};
        for (int cmd : order) {
            add(cmd);
            // The wide gap closes a group of buttons, the narrow one only parts neighbours within
            // a group.
            const bool wide = cmd == kCmdDbCancel || cmd == kCmdDbDelete || cmd == kCmdDbServerCsv;
            bar->AddSeparator(wide ? 16 : 2);
        }
        // Inserting or overwriting is a choice only when several records may be taken, so a
        // single-record window has no such buttons.
        if (!single_) {
            add(kCmdDbInsert, ToolBar::Kind::Exclusive);
            bar->AddSeparator(2);
            add(kCmdDbOverwrite, ToolBar::Kind::Exclusive);
        }
    }
    if (StatusBar* status = CreateStatusBar()) status->AddPane(kStatusPane, kStatusPaneChars);
}

// Ends in a backslash, so callers can append "cdata\\" directly.
std::string DBGetDlg::DataFolder() const {
    std::string dir;
    MakeSysPathStr(dir, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(dir);
    return dir;
}

// Must hold before baseName_ is handed to the server exchange or joined to the table folder; both
// SetUp and CmServerCsv test it first.
bool DBGetDlg::PlainBaseName() const { return IsPlainDataFileName(baseName_); }

// getCsv_ must be bound and the base name plain; the callers check both. SetUp passes 0 for
// forceOnline, the user's own server command passes 1. A result of 0 means the table now lies in
// the cdata folder, and SetUp takes -1 as a reason to give up.
int DBGetDlg::CallGetCsv(int forceOnline) {
    std::string rcv, sid, gid, uid;
    GetServerIds(rcv, sid, gid, uid);
    const std::string prg = DataFolder();
    return getCsv_(int(Handle()), forceOnline, baseName_.c_str(), prg.c_str(), rcv.c_str(), sid.c_str());
}

// Posted rather than carried out at once, because it is called from within SetupWindow, which must
// return before the window can close.
void DBGetDlg::Fail() { PostCommand(Handle(), kCmdDbCancel); }

// Shows the message itself, so a caller that gets true only has to turn back.
bool DBGetDlg::InUse(const std::string& path) {
    if (!IsFileLockedByOther(path)) return false;
    TellCannotOpen(msgParent_, path, true);
    return true;
}

// Opens path_, so callers set that first. It shows no message on failure, because the callers
// differ in what they say. The search conditions must be loaded before BuildIndex, which uses them
// to decide the rows listed.
bool DBGetDlg::OpenTable() {
    db_->SetOwner(msgParent_);
    if (db_->Open(path_.c_str()) < 0) {
        // A lock from an earlier opening may still be held; it must not outlive the table it
        // belonged to.
        lock_.Release();
        return false;
    }
    lock_.Take(path_);
    readOnly_ = IsFileReadOnly(path_);
    grid_->SetDeleteAllowed(!readOnly_);
    changed_ = false;
    LoadSearchState();
    db_->BuildIndex(&conditions_, substring_ != 0);
    return true;
}

// Drops the lock along with the table, so that an outside editor or the server exchange can get at
// the file afterwards.
void DBGetDlg::CloseTable() {
    db_->Close();
    lock_.Release();
}

// An early return keeps the program found for an earlier table, which is why the external edit
// command tests the extension of path_ again.
void DBGetDlg::FindProgram() {
    // Only a CSV file, and only with the desktop's program for CSV files.
    if (!HasCsvExtension(path_)) return;
    const std::string program = DefaultProgramForType("text/csv");
    if (!program.empty()) program_ = program;
}

void DBGetDlg::SetupWindow() {
    FrameWindow::SetupWindow();
    SetIcon(kEngineResModule, ResId(1));
    BuildBars();
    // Eight tenths of the screen, over the window it belongs to.
    const Size screen = ScreenSize();
    // A screen of 1920 by 1080 gives a window of 1536 by 864.
    Move(0, 0, screen.cx * 4 / 5, screen.cy * 4 / 5);
    CenterDialog(Handle());
    SetClientWindow(grid_);
    // Until SetUp succeeds the window is not shown and the owner not disabled. Message boxes
    // therefore belong to the owner at this stage, and msgParent_ moves to this window only after
    // Show.
    if (!SetUp()) {
        Fail();
        return;
    }
    DisableWhileAlive(owner_);
    FindProgram();
    Show(SW_SHOWNA);
    msgParent_ = Handle();
    db_->SetOwner(msgParent_);
    // Overwriting takes one record, so several cannot be selected in that mode.
    if (!single_ && overwrite_) grid_->SetSingleSelect(true);
    grid_->SetFocus();
}

// Returns false when there is nothing to show, be it a refusal, a failure already told or a user
// who cancelled; SetupWindow then closes the window.
bool DBGetDlg::SetUp() {
    if (getCsv_) {
        std::string rcv, sid, gid, uid;
        GetServerIds(rcv, sid, gid, uid);
        if (!PlainBaseName()) {
            // A name that is not one plain file name never reaches the server
            // exchange nor the table folder.
            WriteDbgLog("DBGET: table name refused for download");
        } else if (rcv.empty()) {
            // A document that names no server (one opened from a file) has
            // nobody to ask: the exchange could only fail with its address
            // boxes. The local copy serves when there is one, else the
            // link's own file.
            WriteDbgLog("DBGET: no server address, local tables only");
            const std::string local = DataFolder() + "cdata\\" + baseName_;
            // When neither the local copy nor the link's file exists, path_ still becomes the
            // local one. The test for a missing file below then sets mode 2, and the file dialog
            // starts in the cdata folder.
            if (FileExists(local) || Unreachable(local) || Missing(path_)) path_ = local;
        } else {
            const std::string local = DataFolder() + "cdata\\" + baseName_;
            const int r = CallGetCsv(0);
            if (r == 0) {
                path_ = local;
            } else if (r == -1) {
                // -1 ends the start without falling back to a local copy; other failures go on to
                // the same choice as without a server.
                return false;
            } else if (FileExists(local) || Unreachable(local) || Missing(path_)) {
                path_ = local;
            }
        }
    }
    // Created ahead of the existence test and the opening, so that a read refused in either is
    // reported as such.
    ReadRefusalWatch reads;
    if (path_.empty() || Missing(path_)) {
        openMode_ = 2;
        // Missing where the unit settings were not read, or where their
        // system folder was passed over: said as that, not chosen anew.
        reads.Add(UnitSettingsReads());
    }
    if (TellIfRefused(msgParent_, reads)) return false;
    if (openMode_ == 2) {
        ChangeCsvFile();
        // ChangeCsvFile lowers the mode to 1 once a table is open, so a 2 here means that the user
        // gave up.
        if (openMode_ == 2) return false;
        // With at least one entry matched the query dialog is not needed; with none the mode stays
        // 1 and the dialog opens below.
        if (MatchColumns() > 0) openMode_ = 0;
    } else {
        if (InUse(path_)) return false;
        if (!OpenTable()) {
            if (!TellIfRefused(msgParent_, reads))
                TellCannotOpen(msgParent_, path_, false, OpenFailureText(*db_, path_));
            return false;
        }
        MatchColumns();
    }
    if (openMode_ == 1) {
        EditQuery();
        // EditQuery sets 0 on OK and leaves 1 on cancel, and a start without confirmed links is
        // abandoned.
        if (openMode_ != 0) return false;
        // In mode 1 EditQuery does not mark the linked columns itself, so the matching runs once
        // more with the entries as the user left them.
        MatchColumns();
    }
    LoadSearchState();
    db_->BuildIndex(&conditions_, substring_ != 0);
    grid_->Reload();
    return true;
}

// Also renews the caption, since it runs whenever another table may have been opened. The saved
// pairs are read from the link text at pairsPos_. Callers take a result of 0 to mean that no entry
// found its column, and most then open the query dialog.
int DBGetDlg::MatchColumns() {
    std::string caption = GetAppName();
    caption += SJ(tablePaste_ ? " : 表データ貼付" : " : 外部ＤＢ取込");
    if (design_) caption += SJ("編集");
    caption += " (" + path_ + ")";
    SetText(caption);
    const std::string link = link_ ? *link_ : std::string();
    return MatchDbColumns(db_->header, *items_, ReadDbLinkPairs(link, pairsPos_), db_->columnMarks);
}

void DBGetDlg::ChangeCsvFile() {
    FileDialogData data;
    data.flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    data.filter = SJ("ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.CSV)|*.csv|すべてのﾌｧｲﾙ (*.*)|*.*|");
    data.defExt = "CSV";
    // Fewer than three characters cannot even hold a root such as "C:\", so the dialog starts in
    // the system folder.
    if (path_.size() < 3) {
        MakeSysPathStr(data.initialDir, SP_DIR_SYSTEM, nullptr, nullptr);
    } else {
        data.initialDir = FolderOf(path_);
    }
    data.fileName = HasCsvExtension(path_) ? LastComponent(path_) : std::string("*.csv");
    // The loop overwrites path_ with each file it tries, so the former path is kept for a cancel.
    const std::string before = path_;
    // The table is closed before the dialog appears; a cancel has to open it again.
    CloseTable();
    const std::string title = std::string(GetAppName()) + SJ(" : 外部ＤＢ取込 ファイル指定");
    auto opened = [&]() {
        // Steps after a table has opened: the conditions, then the links.
        if (openMode_ == 2) {
            openMode_ = 1;
            return;
        }
        // Column numbers of the former table mean nothing in the new one, so each entry is reset
        // before matching.
        for (Nstr& item : *items_) item.number = -1;
        if (MatchColumns() == 0) EditQuery();
        grid_->Reload();
    };
    for (;;) {
        TFileOpenDlgX dlg(msgParent_, data, title.c_str());
        if (dlg.Execute() != IDOK) {
            // The table that was open before comes back when it still opens.
            path_ = before;
            if (!path_.empty() && FileExists(path_) && !IsFileLockedByOther(path_) && OpenTable()) opened();
            break;
        }
        const std::string chosen = data.fileName;
        // Made anew in each round, so a refusal met with one file is not reported for the next.
        const ReadRefusalWatch reads;
        // A name that does not exist leads to a new table: the user confirms, agrees again if the
        // file lies outside the engine's folders, and names the columns. Saying no at any of these
        // steps returns to the file dialog.
        if (!FileExists(chosen)) {
            if (TellIfRefused(msgParent_, reads)) continue;
            if (AppMessageBox(msgParent_, SJ("新規に作成しますか？").c_str(), SJ("外部ＤＢファイル指定").c_str(),
                              MB_OKCANCEL) != IDOK)
                continue;
            if (!IsInEngineFolders(chosen)) {
                // A file outside our folders is written only when the user agrees.
                const std::string text = "<" + chosen + ">\n" + SJ("このファイルを作成します。よろしいですか？");
                if (AppMessageBox(msgParent_, text.c_str(), SJ("外部ＤＢ").c_str(),
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                    continue;
            }
            std::vector<std::string> names;
            TMakeNewCsv make(msgParent_, &names, items_, chosen);
            if (make.Execute() != IDOK) continue;
            std::string line;
            // The new file holds just its header line: the names "No" and "Name" become "No,Name"
            // and a line end.
            for (size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + names[i];
            line += "\r\n";
            // Not written, the table does not open below, and the choice goes on.
            qrx::RewriteSharedFile(chosen, line);
        }
        if (InUse(chosen)) continue;
        path_ = chosen;
        baseName_ = LastComponent(chosen);
        if (!OpenTable()) {
            // A file chosen that holds no table is said, then chosen again.
            if (!TellIfRefused(msgParent_, reads))
                TellCannotOpen(msgParent_, path_, false, OpenFailureText(*db_, path_));
            continue;
        }
        opened();
        break;
    }
    // Runs after a cancel too, since path_ may have changed in the loop.
    FindProgram();
}

// What OK does depends on openMode_. In a running window (0) the new links are marked and shown at
// once; during the start the mode only becomes 0, and SetUp carries on from there. A cancel never
// turns a ready window back into an unready one.
void DBGetDlg::EditQuery() {
    DBEditDlg dlg(msgParent_, db_, items_);
    if (dlg.Execute() != IDOK) {
        if (openMode_ != 0) openMode_ = 1;
        return;
    }
    if (openMode_ == 0) {
        MarkLinkedColumns(*items_, db_->header.size(), db_->columnMarks);
        grid_->Reload();
    } else {
        openMode_ = 0;
    }
}

void DBGetDlg::EditSearch() {
    // The dialog gets the window's own conditions and substring flag by pointer, so after OK the
    // index has only to be rebuilt from them.
    DBSearchDlg dlg(msgParent_, db_, &conditions_, &substring_, path_, tablePaste_);
    if (dlg.Execute() != IDOK) return;
    // Remembered for CanClose, which offers to save the conditions.
    changed_ = dlg.Changed();
    db_->BuildIndex(&conditions_, substring_ != 0);
    grid_->Reload();
}

void DBGetDlg::DeleteRecords() {
    if (readOnly_) return;
    grid_->Main()->DeleteAtCursor();
}

void DBGetDlg::SetOverwrite(bool on) {
    overwrite_ = on;
    if (!single_) grid_->SetSingleSelect(on);
}

// In design mode the result is the rebuilt link text and no records are checked. Otherwise the
// table must be open and the chosen rows readable in full before the owner is told; if not, the
// window stays open.
void DBGetDlg::CmExecute() {
    if (design_) *link_ = RebuildDbLink(path_, overwrite_, *items_, db_->header);
    db_->overwrite = overwrite_;
    if (!design_ && !db_->IsOpen()) {
        // Closed for an outside edit or by a failed read: read it again, so
        // the owner never takes values from a table that is not there.
        const std::vector<uint8_t> marks = db_->recordMarks;
        const int current = db_->currentRecord;
        const int rows = db_->rowCount;
        const ReadRefusalWatch reads;
        const bool inUse = IsFileLockedByOther(path_);
        // A file in use is not even tried, and the flag then selects the message.
        if (inUse || !OpenTable()) {
            if (!TellIfRefused(msgParent_, reads))
                TellCannotOpen(msgParent_, path_, inUse, inUse ? std::string() : OpenFailureText(*db_, path_));
            grid_->Reload();
            return;
        }
        // Marks and cursor are row positions and fit only a table of the same length. If 120 rows
        // have become 119, the old marks could point at other records, so they are dropped.
        if (db_->rowCount == rows) {
            db_->recordMarks = marks;
            db_->currentRecord = current;
        }
        grid_->Main()->Invalidate();
    }
    if (!design_ && !TakesWholeRows()) return;
    // Posted before WM_CLOSE, so the owner is told of the records ahead of the command that
    // CanClose posts.
    PostCommand(owner_, kCmdDbGetReady);
    qrx::PostMessage(Handle(), WM_CLOSE);
}

bool DBGetDlg::TakesWholeRows() {
    // The rows the owner takes: the chosen ones, and the one under the
    // cursor when none is chosen or only it is taken.
    std::vector<int> taken;
    for (size_t r = 0; r < db_->recordMarks.size(); ++r)
        if (db_->recordMarks[r] & DB_MARK) taken.push_back(int(r));
    // With rows 2 and 5 marked and the cursor on 7, inserting checks 2 and 5, while overwriting
    // checks 2, 5 and 7. With nothing marked only 7 is checked.
    if (taken.empty() || single_ || overwrite_) taken.push_back(db_->currentRecord);
    // A row not read whole would be taken cut, or without the rest of its
    // values.
    const std::string text = DbRefusedRowsText(*db_, taken, path_);
    if (text.empty()) return true;
    AppMessageBox(msgParent_, text.c_str(), SJ("外部ＤＢ取込").c_str(), MB_OK);
    return false;
}

void DBGetDlg::ShowTableState() {
    StatusBar* status = GetStatusBar();
    if (!status) return;
    status->SetPaneText(kStatusPane, DbTableStateText(*db_, kStatusPaneChars));
}

// Never refuses to close; the question only decides whether the conditions are saved. Pasted table
// data is not asked about.
bool DBGetDlg::CanClose() {
    if (!tablePaste_ && changed_) {
        if (AppMessageBox(msgParent_, SJ("検索条件に変更がありますが、保存しますか？").c_str(), SJ("外部ＤＢ").c_str(),
                          MB_YESNO) == IDYES)
            SaveSearchState();
    }
    // Undoes the disabling from SetupWindow before the owner handles the closed command.
    EnableWindow(owner_, true);
    PostCommand(owner_, kCmdDbGetClosed);
    return true;
}

// The leading colons reach the free function; without them the member of the same name would hide
// it.
void DBGetDlg::LoadSearchState() { ::LoadSearchState(path_, conditions_, substring_); }

void DBGetDlg::SaveSearchState() {
    if (::SaveSearchState(path_, conditions_, substring_)) return;
    AppMessageBox(msgParent_, SJ("状態保存ファイルが作成できません。").c_str(), SJ("ＤＢ検索").c_str(), MB_OK);
}

// Tests again what OnCommandEnable tests, since the file may have changed in the meantime. The
// table stays closed after the program starts, until CmReload or CmExecute opens it again.
void DBGetDlg::CmExternalEdit() {
    if (program_.empty() || !FileExists(path_) || readOnly_ || !HasCsvExtension(path_)) return;
    CloseTable();
    // Redraws the grid, whose table has just been closed.
    grid_->Main()->Invalidate();
    if (!StartDetached(program_, {ToLinuxPath(path_)}))
        AppMessageBox(msgParent_, SJ("外部プログラムを起動出来ませんでした。").c_str(), SJ("外部編集").c_str(), MB_OK);
}

// On failure no box appears; the grid is reloaded, and its notice brings the status pane up to
// date.
void DBGetDlg::CmReload() {
    if (IsFileLockedByOther(path_) || !OpenTable()) {
        grid_->Reload();
        return;
    }
    if (openMode_ == 2) {
        openMode_ = 1;
        return;
    }
    // The header may have changed since the last reading, for instance after an outside edit, so
    // the links are found anew by matching.
    for (Nstr& item : *items_) item.number = -1;
    if (MatchColumns() == 0) EditQuery();
    grid_->Reload();
}

void DBGetDlg::CmServerCsv() {
    if (!getCsv_) return;
    if (!PlainBaseName()) {
        const std::string text = "[" + baseName_ + "]\n" + SJ("このファイルはサーバから取り込めません。");
        AppMessageBox(msgParent_, text.c_str(), SJ("サーバCSV取込").c_str(), MB_OK);
        return;
    }
    // Closed first so that our own lock does not stand in the way of a new copy. If the exchange
    // fails, path_ is unchanged and CmReload opens the former table again.
    CloseTable();
    if (CallGetCsv(1) == 0) path_ = DataFolder() + "cdata\\" + baseName_;
    CmReload();
}

bool DBGetDlg::OnCommand(int id, unsigned notify, Hwnd ctl) {
    switch (id) {
        case kCmdDbExecute:
            CmExecute();
            return true;
        case kCmdDbCancel:
            qrx::PostMessage(Handle(), WM_CLOSE);
            return true;
        case kCmdDbChangeFile:
            if (!tablePaste_) ChangeCsvFile();
            return true;
        case kCmdDbQuery:
            EditQuery();
            return true;
        case kCmdDbSearch:
            EditSearch();
            return true;
        case kCmdDbDelete:
            DeleteRecords();
            return true;
        case kCmdDbExternalEdit:
            CmExternalEdit();
            return true;
        case kCmdDbReload:
            CmReload();
            return true;
        case kCmdDbServerCsv:
            CmServerCsv();
            return true;
        case kCmdDbInsert:
            SetOverwrite(false);
            return true;
        case kCmdDbOverwrite:
            SetOverwrite(true);
            return true;
        case kCmdDbFitColumns:
            grid_->FitColumns();
            return true;
        case kCmdDbHelp:
            ShowHelpContext(Handle(), design_ ? 207 : 206);
            return true;
        default:
            return FrameWindow::OnCommand(id, notify, ctl);
    }
}

// The conditions for enabling mirror the guards in the command handlers; change both together.
void DBGetDlg::OnCommandEnable(CommandEnabler& ce) {
    switch (ce.Id()) {
        case kCmdDbChangeFile:
            ce.Enable(!tablePaste_);
            break;
        case kCmdDbDelete:
            ce.Enable(!readOnly_);
            break;
        case kCmdDbExternalEdit:
            ce.Enable(!program_.empty() && !readOnly_ && HasCsvExtension(path_) && FileExists(path_));
            break;
        case kCmdDbServerCsv:
            ce.Enable(static_cast<bool>(getCsv_));
            break;
        case kCmdDbInsert:
            // Both buttons are derived from overwrite_, so exactly one of the pair shows as
            // chosen.
            ce.SetCheck(overwrite_ ? BST_UNCHECKED : BST_CHECKED);
            break;
        case kCmdDbOverwrite:
            ce.SetCheck(overwrite_ ? BST_CHECKED : BST_UNCHECKED);
            break;
        default:
            FrameWindow::OnCommandEnable(ce);
            break;
    }
}

// An earlier window is deleted first, so there is never more than one. The result is that of
// Create; the object stays registered in either case until CloseDBGetDlg deletes it.
bool OpenDBGetDlg(Hwnd owner, int, DB_LIB* db, Nstrs* items, std::string* link, bool singleRecord, bool designMode,
                  bool tablePaste) {
    WriteOpeLog(SJ("外部ＤＢ取込").c_str());
    CloseDBGetDlg();
    OpenWindow() = new DBGetDlg(owner, db, items, link, singleRecord, designMode, tablePaste);
    return OpenWindow()->Create();
}

void CloseDBGetDlg() {
    DBGetDlg* w = OpenWindow();
    // Emptied before the delete, so CurrentDBGetDlg does not hand out a window that is being
    // destroyed. With no window open the delete does nothing.
    OpenWindow() = nullptr;
    delete w;
}

DBGetDlg* CurrentDBGetDlg() { return OpenWindow(); }

// Takes effect for windows created afterwards, because the function is bound in the constructor.
void SetDbGetCsvForTest(DbGetCsvFn fn) { StandIn() = std::move(fn); }

void SetDbGetCsvLibraryForTest(const char* dllName) { LibraryName() = dllName ? dllName : "QrxCsv.dll"; }
