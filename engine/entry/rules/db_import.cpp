/*
 * Holds the one replaceable pair of functions through which the import window is opened and
 * closed.
 */
#include "engine/entry/rules/db_import.h"

#include "engine/extdata/dbget/db_get_dlg.h"

DbImportWindow DefaultDbImportWindow() {
    DbImportWindow w;
    w.open = [](qrx::Hwnd owner, TSWin&, DbImportCache& c, bool singleRecord, bool design, bool tablePaste) {
        // The dialog gets pointers into the cache, so the cache has to outlive the open window.
        return OpenDBGetDlg(owner, 0, &c.db, &c.links, &c.linkText, singleRecord, design, tablePaste);
    };
    w.close = [] { CloseDBGetDlg(); };
    return w;
}

namespace {
DbImportWindow& Slot() {
    static DbImportWindow w = DefaultDbImportWindow();
    return w;
}
}  // namespace

void SetDbImportWindow(DbImportWindow window) { Slot() = std::move(window); }
const DbImportWindow& GetDbImportWindow() { return Slot(); }
