/*
 * Decides whether the open document may change, from the package's permission and the placed
 * seals, and lets writers through or turns them away. The lock is worked out anew at each
 * question, so a change in the seal lists counts at once. The writable checks ask for it only when
 * the target belongs to the open document and no exemption is alive. SealChangeWatch compares the
 * answer before and after a seal change and starts or ends the holding of files.
 */
#include "engine/document/package/edit_lock.h"

#include "engine/common/env/applog.h"
#include "engine/common/items/items.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

int SealLockMode = -1;

namespace {

const Tkdats* openItems = nullptr;
std::function<bool(const FigureListDocument*)> isOpenLayer;
// A count, not a flag, so the end of a nested exemption leaves the outer one in force.
int building = 0;
int sealChanges = 0;

// The reason a package that allows no editing gives, in the words its open used.
EditLock NoEditingReason() {
    const PackageState& p = Package();
    if (p.ReEditRefused) return EditLock::ReEditRefused;
    // A saved copy has no deadline, nor did its open speak of one.
    if (!p.ServerInfoText.empty() && !CheckEditDeadline()) return EditLock::DeadlinePassed;
    return EditLock::ReadOnlyDocument;
}

}  // namespace

int GetStampLockState() {
    if (!GetDocumentSealList().AnyEntryNotKind1() && !GetEditingSealList().AnyEntryNotKind1()) return 0;
    return SealLockMode;
}

EditLock ValuesLock() {
    if (!Package().EditingAllowed) return NoEditingReason();
    return GetStampLockState() != 0 ? EditLock::Seal : EditLock::None;
}

EditLock PageLock() {
    if (!Package().EditingAllowed) return NoEditingReason();
    // Only a negative mode reaches the page: with a locking seal and mode 1, ValuesLock answers
    // Seal but this answers None.
    return GetStampLockState() < 0 ? EditLock::Seal : EditLock::None;
}

std::string EditLockText(EditLock lock) {
    switch (lock) {
        case EditLock::None:
            return std::string();
        case EditLock::Seal:
            return qrx::SJ("承認印が押されているため編集できません");
        case EditLock::ReEditRefused:
            return qrx::SJ("ポルナ台帳がインストールされていないため編集できません");
        case EditLock::DeadlinePassed:
            return qrx::SJ("編集期限が過ぎているため編集できません");
        case EditLock::ReadOnlyDocument:
            return qrx::SJ("この書類は編集できません");
    }
    return std::string();
}

bool TellEditLock(qrx::Hwnd owner, EditLock lock) {
    if (lock == EditLock::None) return false;
    WriteDbgLog(("edit refused: " + EditLockText(lock)).c_str());
    AppMessageBox(owner, EditLockText(lock).c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONINFORMATION);
    return true;
}

void SetOpenDocumentItems(const Tkdats* items) { openItems = items; }

bool IsOpenDocumentItems(const Tkdats& items) { return &items == openItems; }

void SetOpenLayerQuery(std::function<bool(const FigureListDocument*)> query) { isOpenLayer = std::move(query); }

SealChangeWatch::SealChangeWatch() : outer_(sealChanges++ == 0), lockedBefore_(!ValuesTakeEdits()) {}

SealChangeWatch::~SealChangeWatch() {
    --sealChanges;
    if (!outer_) return;
    const bool locked = !ValuesTakeEdits();
    // Acts only when the answer has changed. A second seal on a locked document therefore keeps
    // the copy taken at the first.
    if (locked && !lockedBefore_)
        HoldFilesAsTheyAre();
    else if (!locked && lockedBefore_)
        ReleaseHeldFiles();
}

// The member watch_ is built before this body and destroyed after the destructor's, so it spans
// the whole exemption.
EditLockExempt::EditLockExempt() { ++building; }

EditLockExempt::~EditLockExempt() { --building; }

bool ValuesWritable(const Tkdats& items) { return building || !IsOpenDocumentItems(items) || ValuesTakeEdits(); }

bool ValuesWritable(const Tkdat* items, int count) {
    if (building || !openItems || !items || count <= 0 || openItems->items.empty()) return true;
    const Tkdat* first = openItems->items.data();
    const Tkdat* end = first + openItems->items.size();
    // Overlap of two half-open ranges: in a set of 10, a run of 5 from item 8 is inside, one
    // starting at 10 is not.
    const bool inside = items < end && items + count > first;
    return !inside || ValuesTakeEdits();
}

bool FiguresWritable(const FigureListDocument* document) {
    if (building || !document || !isOpenLayer || !isOpenLayer(document)) return true;
    return PageTakesEdits();
}

bool AttachmentsWritable() {
    // Without an open document shown there is nothing to keep.
    return building || !openItems || ValuesTakeEdits();
}
