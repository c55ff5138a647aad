/*
 * Turns Windows DLL names into Linux library files and loads them with dlopen. The program's own
 * folder is preferred to the lib folder beside it.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/cp932.h"
#include "platform/process.h"

namespace qrx {

std::string LibraryFileIn(std::string_view linuxFolder, std::string_view dllName) {
    std::string name(dllName);
    size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) name = name.substr(sep + 1);
    std::string lower = LowerAscii(name);
    // "Foo.DLL" in "/opt/app/" becomes "/opt/app/libfoo.so". A name that is only ".dll" is left
    // whole, as nothing would remain of it.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) lower.resize(lower.size() - 4);
    std::string folder(linuxFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/lib" + lower + ".so";
}

std::string LibraryFileFor(std::string_view dllName) {
    std::string own = LibraryFileIn(ProgramFolderLinux(), dllName);
    if (::access(own.c_str(), F_OK) == 0) return own;
    std::string installed = LibraryFileIn(ProgramFolderLinux() + "/../lib", dllName);
    // When neither file exists the path in the program's folder is returned, and loading it then
    // fails.
    return ::access(installed.c_str(), F_OK) == 0 ? installed : own;
}

LibraryHandle LoadLibraryFrom(std::string_view linuxFolder, std::string_view dllName) {
    std::string file = LibraryFileIn(linuxFolder, dllName);
    // RTLD_NOW makes a missing function fail the load here and not at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryHandle LoadLibraryByName(std::string_view dllName) {
    std::string file = LibraryFileFor(dllName);
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryHandle LoadLibraryFile(const std::string& linuxFile) {
    return ::dlopen(linuxFile.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddressByName(LibraryHandle lib, const char* name) {
    if (!lib || !name) return nullptr;
    return ::dlsym(lib, name);
}

void FreeLibraryHandle(LibraryHandle lib) {
    if (lib) ::dlclose(lib);
}

}  // namespace qrx
