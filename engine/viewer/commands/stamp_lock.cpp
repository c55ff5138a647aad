/*
 * Combines both seal lists with the seal-lock mode into one lock state.
 */
#include "engine/viewer/commands/stamp_lock.h"

#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/view/page_view.h"

int GetStampLockState() {
    if (!GetDocumentSealList().AnyEntryNotKind1() && !GetEditingSealList().AnyEntryNotKind1()) return 0;
    return SealLockMode;
}

// A positive lock still lets the page take edits.
bool PageTakesEdits() { return Package().EditingAllowed != 0 && GetStampLockState() >= 0; }
