/*
 * Holds the open document's library state in function-local statics made on first use, so callers
 * share the same objects by reference.
 */
#include "engine/library/open_library.h"

#include <memory>

#include "engine/common/items/items.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tree/mtree.h"

namespace {
std::unique_ptr<MNote>& Note() {
    static std::unique_ptr<MNote> note = std::make_unique<MNote>();
    return note;
}
}  // namespace

MNote& CurrentLibraryNote() { return *Note(); }

void SetCurrentLibraryNote(std::unique_ptr<MNote> note) {
    // A null pointer leaves the present note in place, because CurrentLibraryNote dereferences it
    // untested.
    if (note) Note() = std::move(note);
}

VCnames& CurrentCommonNames() {
    static VCnames names;
    return names;
}

TDicAry& CurrentLibraryList() {
    static TDicAry list;
    return list;
}

void ResetOpenLibrary() {
    Note() = std::make_unique<MNote>();
    CurrentCommonNames().clear();
    CurrentLibraryList().clear();
}
