#pragma once
// The entry screen's side of the external-database import window. The
// screen hands the window three objects it owns (the table, one link per
// item or element, the D entry's text) and takes the current record over
// when the window answers 8103; on 8104 it frees them again.
//
// The engine's external-database window serves by default; tests put a
// stand-in in its place, and with none every import ends as when the
// window is refused.
#include <functional>
#include <memory>
#include <string>

#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/csvdb/nstr.h"
#include "platform/types.h"

class TSWin;

struct DbImportCache {
    DB_LIB db;
    Nstrs links;           // one per item or element; number: the table column, -1 none
    std::string linkText;  // the D entry the import works on
    int element = -1;      // the element of an individual table, -1 the item's own
};

struct DbImportWindow {
    // Opens the window (modeless) on the cache; false when it is refused.
    std::function<bool(qrx::Hwnd owner, TSWin& client, DbImportCache& cache, bool singleRecord, bool design,
                       bool tablePaste)>
        open;
    // Closes and forgets the window (nothing when none is open).
    std::function<void()> close;
};

// The engine's own window.
DbImportWindow DefaultDbImportWindow();
void SetDbImportWindow(DbImportWindow window);
const DbImportWindow& GetDbImportWindow();
