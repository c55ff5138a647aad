/*
 * Registers the engine's own version block and reads named texts out of a module's block. The
 * constructor fetches the module's translation once, and each Lookup builds its key from the
 * stored value. Registration runs during static initialization; the local static in
 * RegisterEngineVersionTexts makes later calls do nothing.
 */
#include "engine/common/env/version_texts.h"

#include <cstdio>

#include "engine/common/ui/dialog_base.h"
#include "platform/cp932.h"
#include "platform/ui/version_info.h"

namespace {

qrx::VersionBlock EngineBlock() {
    qrx::VersionBlock b;
    b.language = 0x0411;
    b.codePage = 932;
    b.strings["ProductName"] = "QrxView";
    b.strings["ProductVersion"] = "1.0.0.0";
    b.strings["LegalCopyright"] = "Copyright (C) NORVEL";
    b.strings["CompanyName"] = "NORVEL";
    b.strings["FileDescription"] = qrx::SJ("QrxView 書類エンジン");
    b.strings["FileVersion"] = "1.0.0.0";
    return b;
}

// The block is there as soon as the library is loaded.
const bool kRegistered = (RegisterEngineVersionTexts(), true);

}  // namespace

void RegisterEngineVersionTexts() {
    static const bool once = [] {
        qrx::RegisterVersionBlock(kEngineResModule, EngineBlock());
        return true;
    }();
    (void)once;
    (void)kRegistered;
}

ProjectRCVersion::ProjectRCVersion(std::string_view module) : module_(module) {
    if (!qrx::HasVersionBlock(module_)) return;
    std::uint32_t t = 0;
    if (!qrx::QueryVersionTranslation(module_, t)) return;
    // Language and code page arrive as the low and high halves.
    translation_ = (t << 16) | (t >> 16);
    hasBlock_ = true;
}

ProjectRCVersion::~ProjectRCVersion() = default;

bool ProjectRCVersion::Lookup(const char* name, std::string& out) const {
    if (!hasBlock_) return false;
    char key[96];
    // For language 0x0411 and code page 932 (0x03A4) the stored value is 0x041103A4, so
    // ProductName is asked for as \StringFileInfo\041103a4\ProductName.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%08lx\\%s", static_cast<unsigned long>(translation_), name);
    std::string value;
    if (!qrx::QueryVersionString(module_, key, value)) return false;
    out = value;
    return true;
}
