// Library archives: the member list and lookups of the names it lists and
// of the reserved split-list member.
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/archive/archive.h"
#include "fuzz/fuzz_env.h"

// Writes the input as an archive in a freshly reset root and puts its own names back through the
// lookup. No result is checked, so only a crash or hang shows a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kArc = "C:\\LIB\\NOTE";
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ResetArchiveStateForTest(7);
    SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    if (!qrxfuzz::WriteInput("C:\\LIB\\NOTE.KFX", qrxfuzz::Bytes(data, size))) return 0;
    Tstrs names;
    ArchiveListMembers(kArc, names);
    int found = 0;
    for (const auto& name : names) {
        int sz = 0;
        if (ArchiveFindMember(kArc, std::string(name).c_str(), &sz) == ARCHIVE_IN_SPLIT_FILE) ++found;
        // Only split-file hits count, so the loop stops at the 17th; other results never shorten
        // it.
        if (found > 16) break;
    }
    int sz = 0;
    ArchiveFindMember(kArc, kArchiveSplitListName, &sz);
    ArchiveFindMember(kArc, "X", &sz);
    ArchiveHasMember(kArc, "X");
    return 0;
}
