// Archive maintenance over an archive and the split files beside it (see
// fuzz_files.h): the record's counts, moving its bodies out and back, the
// split-file check with and without repair, storing and removing members; every
// member read back after each step.
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_maint.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_files.h"

namespace {

constexpr const char* kArc = "C:\\LIB\\NOTE";

void ReadAll() {
    Tstrs names;
    ArchiveListMembers(kArc, names);
    int n = 0;
    for (const auto& name : names) {
        if (++n > 16) break;
        int sz = 0;
        ArchiveFindMember(kArc, std::string(name).c_str(), &sz);
        ArchiveExtractMember(kArc, "C:\\TMP\\OUT.BIN", std::string(name).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ResetArchiveStateForTest(5);
    SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    const uint8_t ops = data[0];
    qrxfuzz::InputFiles in = qrxfuzz::SplitInputFiles(qrxfuzz::Bytes(data + 1, size - 1));
    if (!qrxfuzz::WriteInput("C:\\LIB\\NOTE.KFX", in.main)) return 0;
    for (const auto& [name, bytes] : in.others) qrxfuzz::WriteInput("C:\\LIB\\" + name, bytes);
    qrxfuzz::WriteInput("C:\\TMP\\KEEP", "");
    // The record of the seeds is "R1"; the first byte's bits pick the steps.
    const char* prefix = (ops & 0x80) ? "R2" : "R1";
    int inArchive = 0, inSplit = 0;
    ArchiveRecordInfo(kArc, prefix, &inArchive, &inSplit);
    ReadAll();
    if (ops & 1) ArchiveExportRecord(kArc, prefix);
    if (ops & 2) ArchiveImportRecord(kArc, prefix);
    if (ops & 4) ArchiveCheckSplitFiles(kArc, false);
    ReadAll();
    if (ops & 8) ArchiveCheckSplitFiles(kArc, true);
    if (ops & 16) ArchiveRewrite(kArc, {0, uint16_t(ops & 3), 7});
    if (ops & 64) {
        // A new member of the record, and one replacing the first listed.
        qrxfuzz::WriteInput("C:\\TMP\\BODY", std::string(300, 'n'));
        ArchiveStoreMember(kArc, "R1\x01N", "C:\\TMP\\BODY", nullptr);
        Tstrs names;
        ArchiveListMembers(kArc, names);
        if (!names.empty())
            ArchiveStoreMember(kArc, std::string(names[0]).c_str(), "C:\\TMP\\BODY", std::string(names[0]).c_str());
    }
    if (ops & 32) {
        ArchiveExportRecord(kArc, prefix);
        ArchiveImportRecord(kArc, prefix);
    }
    ArchiveRecordInfo(kArc, prefix, &inArchive, &inSplit);
    ReadAll();
    return 0;
}
