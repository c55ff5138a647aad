#pragma once
// Named texts of a module's version block ("ProductName", "FileVersion",
// ...), read as from the system's version resource.
#include <cstdint>
#include <string>
#include <string_view>

// Registers the engine's own version block under the engine's module
// (done once; also at load).
void RegisterEngineVersionTexts();

class ProjectRCVersion {
public:
    // Reads the module's version block and its first translation; without
    // a translation the block counts as missing.
    explicit ProjectRCVersion(std::string_view module);
    virtual ~ProjectRCVersion();

    bool HasBlock() const { return hasBlock_; }
    // The first translation, language in the high half, code page in the
    // low half, so that "%08lx" prints it as the block's key.
    std::uint32_t Translation() const { return translation_; }
    const std::string& ModuleName() const { return module_; }

    // Each answers false (out untouched) when there is no block or no such text.
    bool GetProductName(std::string& out) const { return Lookup("ProductName", out); }
    bool GetProductVersion(std::string& out) const { return Lookup("ProductVersion", out); }
    bool GetCopyright(std::string& out) const { return Lookup("LegalCopyright", out); }
    bool GetCompanyName(std::string& out) const { return Lookup("CompanyName", out); }
    bool GetFileDescription(std::string& out) const { return Lookup("FileDescription", out); }
    bool GetFileVersion(std::string& out) const { return Lookup("FileVersion", out); }
    bool GetSpecialBuild(std::string& out) const { return Lookup("SpecialBuild", out); }

private:
    bool Lookup(const char* name, std::string& out) const;

    std::string module_;
    bool hasBlock_ = false;
    std::uint32_t translation_ = 0;
};
