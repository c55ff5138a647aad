/*
 * Keeps one version block per module in a map and answers queries in the path form of the Windows
 * version resource. Registration and look-up both pass the name through ModuleKey, so a path, a
 * library name and a bare module name meet at one entry; registering again replaces the block.
 */
#include "platform/ui/version_info.h"

#include <cstdio>

#include "platform/cp932.h"

namespace qrx {

namespace {

// Built on first use, so registrars that run during static initialisation find it ready.
std::map<std::string, VersionBlock>& Blocks() {
    static std::map<std::string, VersionBlock> b;
    return b;
}

// "C:\PATH\QRXWIN.DLL", "libqrxwin.so" and "qrxwin" all name the module qrxwin.
std::string ModuleKey(std::string_view module) {
    std::string s(module);
    size_t slash = s.find_last_of("\\/:");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    size_t dot = s.find('.');
    if (dot != std::string::npos) s = s.substr(0, dot);
    s = LowerAscii(s);
    if (s.rfind("lib", 0) == 0 && s.size() > 3) s = s.substr(3);
    return s;
}

const VersionBlock* Find(std::string_view module) {
    auto it = Blocks().find(ModuleKey(module));
    return it == Blocks().end() ? nullptr : &it->second;
}

}  // namespace

void RegisterVersionBlock(std::string_view module, const VersionBlock& block) { Blocks()[ModuleKey(module)] = block; }

bool HasVersionBlock(std::string_view module) { return Find(module) != nullptr; }

bool QueryVersionTranslation(std::string_view module, std::uint32_t& translation) {
    const VersionBlock* b = Find(module);
    if (!b) return false;
    // The defaults 0x0411 and 932 (0x03A4) give 0x03A40411.
    translation = std::uint32_t(b->language) | (std::uint32_t(b->codePage) << 16);
    return true;
}

bool QueryVersionString(std::string_view module, std::string_view subBlock, std::string& out) {
    const VersionBlock* b = Find(module);
    if (!b) return false;
    static const std::string_view prefix = "\\StringFileInfo\\";
    // Ten more characters are eight hex digits, a backslash and at least one of the name, which
    // keeps rest[8] and substr(9) in range. The defaults ask for "041103a4".
    if (subBlock.size() < prefix.size() + 10 || !EqualsNoCase(subBlock.substr(0, prefix.size()), prefix)) return false;
    std::string_view rest = subBlock.substr(prefix.size());
    char want[16];
    std::snprintf(want, sizeof want, "%04x%04x", b->language, b->codePage);
    if (!EqualsNoCase(rest.substr(0, 8), want) || rest[8] != '\\') return false;
    std::string name(rest.substr(9));
    for (const auto& [k, v] : b->strings)
        if (EqualsNoCase(k, name)) {
            out = v;
            return true;
        }
    return false;
}

}  // namespace qrx
