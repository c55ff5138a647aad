// Record-document files: the input is a note record file (first byte: the
// note name and whether a common record file is read instead). Every
// reader runs over it; then an import, a save of the individual record and
// a stamp rewrite it, and what was written must read back.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/package/library_services.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/earlier_records.h"
#include "engine/library/records/record_file.h"
#include "engine/library/records/record_import.h"
#include "engine/library/records/record_load.h"
#include "engine/library/tree/mtree.h"
#include "fuzz/fuzz_env.h"
#include "platform/cp932.h"

namespace {

// These two paths must agree with the root, site, archive name BASE and common name REC set up
// below; the checks open them directly.
constexpr const char* kRecord = "C:\\LIB\\SITE\\BASE.KSX";
constexpr const char* kCommon = "C:\\LIB\\SITE\\REC.KYX";

// Builds a fresh set on each call, with every content still unset. The read-back checks rely on
// this: a value found there can only have come from the file.
Tkdats Items() {
    Tkdats items(5, 0, 5);
    const char* names[] = {"a", "b", "a:b", "//PARA"};
    for (const char* n : names) {
        Tkdat k;
        k.name = n;
        k.initial = "init";
        items.items.push_back(k);
    }
    Tkdat t;
    t.name = "T";
    t.flags = ITEM_TABLE;
    for (const char* c : {"c1", "c2"}) {
        Tarry col;
        col.name = c;
        col.initials.Add("i");
        // Pushed before the column itself, so the size is the index that column is about to get: 0
        // for c1, 1 for c2.
        t.table.order.push_back(uint16_t(t.table.columns.size()));
        t.table.columns.push_back(col);
    }
    items.items.push_back(t);
    Tkdat linked;
    linked.name = "lnk";
    linked.flags = ITEM_LINKED;
    linked.group = 0;
    items.items.push_back(linked);
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    SetRootAndSite("C:\\LIB\\", "SITE");
    // Bits 0-1 choose the note name, bit 2 also stores the input as the common file, bit 3 allows
    // the common save. For example 13 (binary 1101) means note BASE with both extras on.
    const uint8_t mode = data[0];
    const std::string_view body = qrxfuzz::Bytes(data + 1, size - 1);
    const char* noteNames[] = {"NOTE", "BASE", "", "N"};
    auto note = std::make_unique<MNote>(noteNames[mode & 3], nullptr);
    note->SetArchivePath("BASE");
    note->SetCommonRecords(1);
    VCnames names;
    names.emplace_back(-1, 0, "REC");
    if (!qrxfuzz::WriteInput(kRecord, body)) return 0;
    if ((mode & 4) && !qrxfuzz::WriteInput(kCommon, body)) return 0;

    RecordLineTable t;
    for (int occurrence : {-1, 0, 1, 5}) {
        // The length returned by this first call must equal the text the second call leaves in the
        // table. Negative results are ruled out before the cast to size_t, which would turn them
        // into huge lengths.
        const int measured = ReadRecordSection(0, kRecord, t, note->GetName(), occurrence);
        const int lines = ReadRecordSection(1, kRecord, t, note->GetName(), occurrence);
        if (lines < 0 || measured < 0 || size_t(measured) != t.text.size()) std::abort();
        // The results are dropped; the point is that the accessors can be called for each line the
        // table counts.
        for (int i = 0; i < t.lineCount; ++i) (void)(t.Key(i), t.Value(i), t.Kind(i));
    }
    const int check = ReadCheckState(kRecord, note->GetName());
    if (check < 0 || check > 3) std::abort();
    Tstrs list;
    ListRecordEntries(list, kRecord, note->GetName());
    // Even a file without a usable record must leave at least one entry in the list.
    if (list.empty()) std::abort();
    std::string stamp;
    FindRecordStamp(kRecord, note->GetName(), 0, stamp);
    ListRecordMemberKeys(*note, nullptr, list);

    Tkdats items = Items();
    LoadRecordIntoItems(*note, items, 0, nullptr, 0, false, names);
    ReadKsxRecord(*note, items, 0, 0, nullptr);
    std::string para;
    earlier::LoadRecordSection(0, items, kRecord, "CULC", -2, &para, true);
    for (Tkdat& k : items.items)
        for (int r = 0; r < 3; ++r) LoadTableItemFromRecord(*note, k, nullptr, 0, r, &names);

    // Rewrites: each either fails and leaves the file, or reads back.
    items = Items();
    // The line break is followed by text shaped like a stamp line. A writer that let the break
    // through would create a line of its own; the value must instead come back with the CR LF pair
    // as the single byte 0x1F.
    items.items[0].content = "v:1%\r\nT-stamp:forged";
    if ((mode & 8) && SaveCommonRecords(*note, items, names) == 0) {
        // The common record keeps its header, whatever the old file held.
        RecordFileLines lines;
        std::string_view first;
        bool ended = false;
        // A common file that cannot be opened passes; one that opens must have :REC: as its first
        // line.
        if (lines.Open(kCommon) && (!lines.Next(first, ended) || first != ":REC:")) std::abort();
    }
    if (ImportRecordIntoNote(0, *note, items, "L", -1, nullptr) == 0) {
        // The newest imported record is the first one and holds the value whole.
        Tkdats back = Items();
        ReadKsxRecord(*note, back, 0, 0, nullptr);
        // Compared only when the low two bits are 0, the note named NOTE. With the other names the
        // same calls run but their result is not judged.
        if (!(mode & 3) && back.items[0].content != "v:1%\x1fT-stamp:forged") std::abort();
    }
    if (SaveIndividualRecord(*note, items) == 0) {
        Tkdats back = Items();
        LoadRecordIntoItems(*note, back, 0, nullptr, 0, false, names);
        if (!(mode & 3) && back.items[0].content != "v:1%\x1fT-stamp:forged") std::abort();
        if (StampConfirmation(*note, -1, "UID=x;") == 0) {
            LoadRecordIntoItems(*note, back, 0, nullptr, 0, false, names);
            // The load just above must leave the new stamp in the shared key values. If the forged
            // text inside the first item's value were taken for the stamp, this comparison would
            // abort.
            std::string value;
            if (!(mode & 3) && (!RecordKeyValues().Find("stamp", value) || value != "UID=x;")) std::abort();
        }
    }
    SetCheckState("BASE", note->GetName(), mode % 4);
    return 0;
}
