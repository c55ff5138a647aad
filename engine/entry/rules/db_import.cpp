#include "engine/entry/rules/db_import.h"

namespace {
DbImportWindow& Slot() {
    static DbImportWindow w;
    return w;
}
}  // namespace

void SetDbImportWindow(DbImportWindow window) { Slot() = std::move(window); }
const DbImportWindow& GetDbImportWindow() { return Slot(); }
