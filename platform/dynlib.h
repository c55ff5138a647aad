#pragma once
// Loading a deliverable by its Windows library name: "QRXWIN.DLL" is the file
// libqrxwin.so in the program's own folder.
#include <string>
#include <string_view>

namespace qrx {

using LibraryHandle = void*;

// File a library name maps to (Linux path).
std::string LibraryFileFor(std::string_view dllName);
// nullptr when the file is missing or does not load.
LibraryHandle LoadLibraryByName(std::string_view dllName);
// nullptr when the library does not export the name.
void* GetProcAddressByName(LibraryHandle lib, const char* name);
void FreeLibraryHandle(LibraryHandle lib);

}  // namespace qrx
