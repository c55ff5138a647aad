#pragma once
// Version texts compiled into each deliverable: a deliverable registers its
// block once under its module name ("qrxwin", "qrxweb", ...; a library
// name such as "QRXWIN.DLL" finds the same block), and readers ask for it
// as they would ask the system's version resource.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qrx {

struct VersionBlock {
    std::uint16_t language = 0x0411;  // Japanese
    std::uint16_t codePage = 932;
    // "ProductName", "ProductVersion", "LegalCopyright", "CompanyName",
    // "FileDescription", "FileVersion", "SpecialBuild", ... (CP932)
    std::map<std::string, std::string> strings;
};

void RegisterVersionBlock(std::string_view module, const VersionBlock& block);
bool HasVersionBlock(std::string_view module);

// "\VarFileInfo\Translation": the first translation as one number, the
// language in the low half and the code page in the high half.
bool QueryVersionTranslation(std::string_view module, std::uint32_t& translation);
// "\StringFileInfo\<language><code page>\<name>" (eight hex digits, any case).
bool QueryVersionString(std::string_view module, std::string_view subBlock, std::string& out);

// Registers a block while a deliverable loads (one static object per deliverable).
struct VersionRegistrar {
    VersionRegistrar(std::string_view module, const VersionBlock& block) { RegisterVersionBlock(module, block); }
};

}  // namespace qrx
