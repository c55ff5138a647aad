#pragma once
// Shared set-up of the fuzz targets: one fresh QRX_ROOT per process, the
// application object offscreen, message boxes answered with their default
// button, and the root emptied between inputs so no run sees another's files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrxfuzz {

// LLVMFuzzerInitialize ran: the private root is QRX_ROOT and the engine is
// started. WriteInput and ResetRoot abort before that.
bool Started();
// The private root (a Linux path).
std::string Root();
// Removes the roots that runs which are gone left in the folder.
void RemoveStaleRoots(const char* folder);
// Empties the root and makes the folders the targets write into again.
void ResetRoot();
// Ends the working folders a run before left, ResetRoot, then the
// engine's document state as at a fresh start: the settings, the package,
// the figure stream version, the editing seals and a session working folder.
void ResetDocumentRun();
// Writes the bytes to a Windows path (its folder is made). False on failure.
bool WriteInput(std::string_view winPath, std::string_view bytes);

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace qrxfuzz
