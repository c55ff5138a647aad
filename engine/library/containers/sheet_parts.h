#pragma once
// The parts a sheet reads into, owned together, for readers that list or
// keep what they read (SSDSheet only points at parts its caller owns).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/common/items/items.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tree/mtree.h"

class SSDlib;

struct SheetParts {
    // Held by pointer: a reader may hand the note on.
    std::unique_ptr<MNote> note = std::make_unique<MNote>();
    TDicAry groups;
    VCnames names;
    Tkdats items{5, 0, 5};
    std::string description;
    int32_t headWord = -1;
};

// Reads the member FindMember opened into the parts; ReadSheet's result.
int ReadSheetParts(SSDlib& lib, SheetParts& parts);
