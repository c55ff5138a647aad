#pragma once
// Loading a deliverable by its Windows library name: "QRXWIN.DLL" is the file
// libqrxwin.so in the program's own folder.
#include <string>
#include <string_view>

namespace qrx {

using LibraryHandle = void*;

// File a library name maps to (Linux path): lib<name>.so in the program's
// folder, else in "../lib" beside it (an installed tree keeps programs in
// bin/ and libraries in lib/).
std::string LibraryFileFor(std::string_view dllName);
// The same name looked up in one Linux folder only.
std::string LibraryFileIn(std::string_view linuxFolder, std::string_view dllName);
// nullptr when the file is missing or does not load.
LibraryHandle LoadLibraryByName(std::string_view dllName);
// The library of that name in one Linux folder (nullptr as above).
LibraryHandle LoadLibraryFrom(std::string_view linuxFolder, std::string_view dllName);
// The library at a Linux path (nullptr as above).
LibraryHandle LoadLibraryFile(const std::string& linuxFile);
// nullptr when the library does not export the name.
void* GetProcAddressByName(LibraryHandle lib, const char* name);
void FreeLibraryHandle(LibraryHandle lib);

}  // namespace qrx
