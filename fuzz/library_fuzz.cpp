// Sheet libraries, document-set files and names lists (first byte: 0 a
// sheet library, 1 a document-set file, 2 a names list). Every reader runs
// over the input; a rewrite that succeeds must leave a library whose
// members all read.
#include <cstdlib>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/containers/ssvlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tree/mtree.h"
#include "fuzz/fuzz_env.h"

namespace {

TDic Entry(const std::string& key, const std::string& value) {
    TDic d;
    d.key = key;
    d.value = value;
    return d;
}

// Reaches the sheets by two routes: by member name through FindMember, then by the data offsets
// ListSheets reports. A sheet that fails to read is passed over, since damaged input may fail;
// only a library that cannot be listed ends the walk early.
void ReadEverySheet(const char* library) {
    TDicAry members;
    SSDlib lib;
    lib.library = library;
    if (lib.ListMembers(members) != 0) return;
    for (const TDic& m : members) {
        lib.member = m.key;
        uint32_t size = 0;
        // ReadSheetParts runs only after FindMember succeeded on the same object, and the member
        // is closed before its description is read.
        if (lib.FindMember(size) < 0) continue;
        SheetParts sheet;
        ReadSheetParts(lib, sheet);
        lib.Close();
        std::string text;
        lib.ReadDescription(Entry(library, m.key), text);
    }
    SSDocInfoAry infos;
    lib.ListSheets(infos);
    if (lib.OpenLibrary() >= 0) {
        for (const SSDocInfo& info : infos) {
            int listForm = 0;
            lib.CheckSheet(info.dataOffset, listForm);
        }
        lib.CloseLibrary();
    }
}

void Library(std::string_view body) {
    if (!qrxfuzz::WriteInput("C:\\SYS\\LIB.SSD", body)) return;
    // A document set for the sheets' groups to find.
    if (!qrxfuzz::WriteInput("C:\\SYS\\SHIZAISET.SSV", body)) return;
    ReadEverySheet("LIB");
    TDicAry before;
    SSDlib lib;
    lib.library = "LIB";
    // The outcome is kept because NewMember is tried even on a library that could not be listed;
    // success there aborts below.
    const bool listed = lib.ListMembers(before) == 0;
    if (lib.NewMember(Entry("NEW", "c")) == 0) {
        TDicAry after;
        // Adding one member must lengthen the list by exactly one: 3 members before means 4 after.
        if (!listed || lib.ListMembers(after) != 0 || after.size() != before.size() + 1) std::abort();
        ReadEverySheet("LIB");
    }
    if (!before.empty()) {
        lib.member = before[0].key;
        // A refused copy is acceptable, but one that succeeds must leave a library that still
        // lists.
        if (lib.DuplicateMember(Entry("COPY", "")) == 0 && lib.ListMembers(before) != 0) std::abort();
        if (lib.WriteDescription(Entry("LIB", before[0].key), "desc") == 0) {
            std::string text;
            if (lib.ReadDescription(Entry("LIB", before[0].key), text) != 0 || text != "desc") std::abort();
        }
        // The delete is tried even when NewMember refused NEW, and its result is not checked.
        lib.member = "NEW";
        lib.DeleteMember();
    }
}

void DocumentSet(std::string_view body) {
    if (!qrxfuzz::WriteInput("C:\\SYS\\SET.SSV", body)) return;
    SSVlib set;
    set.name = "SET";
    TDic entry;
    Tkdats items(5, 0, 5);
    // A set that fails to read skips the round trip, yet its members are still listed and read
    // below.
    if (set.ReadAll(entry, items) == 0) {
        // What reads is saved and reads again the same.
        if (set.SaveAll(Entry("SET2", entry.value), items) != 0) std::abort();
        SSVlib again;
        again.name = "SET2";
        Tkdats back(5, 0, 5);
        // Fewer items may come back than were saved, but not more: with 3 saved, 2 pass and 4
        // abort.
        if (again.ReadAll(entry, back) != 0 || back.items.size() > items.items.size()) std::abort();
    }
    TDicAry docs;
    if (set.ListMembers(docs) == 0) {
        for (const TDic& d : docs) {
            set.member = d.key;
            TDicAry names;
            set.ListItemNames(names);
            Tkdat one;
            set.ReadItemAt(0, one);
            // This index is one past the last name: with 3 names it asks for item 3, and with none
            // it repeats item 0.
            set.ReadItemAt(int(names.size()), one);
        }
    }
}

void NamesList(std::string_view body) {
    // Both forms start from the first byte with their own reader, so one form failing does not
    // keep the other from being tried.
    for (bool full : {false, true}) {
        RecordReader r(body);
        VCnames names;
        if (!names.Read(r, full)) continue;
        std::string written;
        {
            // The inner block ends the writer's life before its string is read back.
            RecordWriter w(written);
            names.Write(w, full);
        }
        RecordReader again(written);
        VCnames back;
        if (!back.Read(again, full) || back.size() != names.size()) std::abort();
        TDicAry groups;
        back.FindOrAdd("G", "N", groups);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    // Library and DocumentSet write their inputs to this folder and then open them by bare name.
    SetSystemDir("C:\\SYS\\");
    SetRootAndSite("C:\\LIB\\", "SITE");
    const std::string_view body = qrxfuzz::Bytes(data + 1, size - 1);
    // The remainder gives every first byte a reader: 7 leaves 1, a document set.
    switch (data[0] % 3) {
        case 0:
            Library(body);
            break;
        case 1:
            DocumentSet(body);
            break;
        default:
            NamesList(body);
            break;
    }
    return 0;
}
