#pragma once
// Hand-offs to programs of the same family that are installed beside the
// engine but are not part of it: the filing program's box (through its
// registration library) and the tray program. Each is used only where it
// is installed; without it nothing is started.
#include <cstdint>
#include <string>

#include "platform/types.h"

// What the registration library's BoxIn receives: 19 pointer-sized fields.
struct BoxInRecord {
    const char* sendName;         // 0: the 32-byte name field of record 0x0101
    const uint8_t* sendStamp;     // 1: its 8-byte date-time stamp
    const char* sendText;         // 2: its text
    const char* send2Name;        // 3: record 0x0201 likewise
    const uint8_t* send2Stamp;    // 4
    const char* send2Text;        // 5
    const char* siteName;         // 6
    const void* reserved7;        // 7: 0
    const void* reserved8;        // 8: 0
    const char* docTitle;         // 9: the form name
    const char* docName;          // 10: the library name
    const char* setting1;         // 11: box settings field 1, or null
    const char* packagePath;      // 12
    const char* setting2;         // 13
    const char* value2;           // 14
    const char* setting3;         // 15
    const char* value3;           // 16
    const char* setting4;         // 17
    const char* value4;           // 18
};
static_assert(sizeof(BoxInRecord) == 19 * sizeof(void*));

extern "C" {
using BoxInFn = int (*)(qrx::Hwnd owner, BoxInRecord* record, char* buffer1, char* buffer2);
}

// The registration library's name, and where the tray settings say it lies.
inline constexpr const char* kBoxLibraryName = "FENRAIN.DLL";

// Asks, then hands the package file to the box: -1 when the user declines,
// else 0 (also when the library is missing: nothing is reported).
int StoreInBox(qrx::Hwnd window, const char* packagePath);

// The tray program "Solvat.exe" beside the engine, else in the unit
// settings' Install/SystemPath folder: 0 started, -1 missing or not started.
int StartTrayProgram(qrx::Hwnd window);
// Where it would be started from; empty when neither place holds it.
std::string FindTrayProgram();
