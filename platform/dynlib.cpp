#include "platform/dynlib.h"

#include <dlfcn.h>

#include "platform/cp932.h"
#include "platform/process.h"

namespace qrx {

std::string LibraryFileFor(std::string_view dllName) {
    std::string name(dllName);
    size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) name = name.substr(sep + 1);
    std::string lower = LowerAscii(name);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) lower.resize(lower.size() - 4);
    return ProgramFolderLinux() + "/lib" + lower + ".so";
}

LibraryHandle LoadLibraryByName(std::string_view dllName) {
    std::string file = LibraryFileFor(dllName);
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddressByName(LibraryHandle lib, const char* name) {
    if (!lib || !name) return nullptr;
    return ::dlsym(lib, name);
}

void FreeLibraryHandle(LibraryHandle lib) {
    if (lib) ::dlclose(lib);
}

}  // namespace qrx
