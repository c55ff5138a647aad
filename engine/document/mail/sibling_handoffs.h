#pragma once
// Hand-offs to programs of the same family that are installed beside the
// engine but are not part of it: the filing program's box (through its
// registration library) and the tray program. Each is used only where it
// is installed; without it nothing is started.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One (item name, content) pair of BoxIn2's item list; a null name ends it.
struct BoxInItem {
    const char* name;
    const char* content;
};
static_assert(sizeof(BoxInItem) == 2 * sizeof(void*));
// At most this many pairs, then the end pair.
inline constexpr size_t kBoxInItemMax = 500;

extern "C" {
using BoxInFn = int (*)(qrx::Hwnd owner, BoxInRecord* record, char* buffer1, char* buffer2);
using BoxIn2Fn = int (*)(qrx::Hwnd owner, BoxInRecord* record, char* buffer1, char* buffer2, const char* listName,
                         BoxInItem* items);
}

class Tkdats;

// The box settings record of a form (its fields in order); false when the
// settings file or the form's record is missing. The reader of the file
// belongs to the viewer, which has the engine's CSV reader.
using BoxSettingsReader =
    std::function<bool(qrx::Hwnd window, const std::string& form, std::vector<std::string>& fields)>;

// The file "<base>.<ext>" beside the engine, else in the folder the tray
// settings name (Install/PATH; not checked); empty when they name none.
// `namedIn` (optional) gets the tray settings file that named the folder,
// or null for the file beside the engine.
std::string FindSiblingFile(const char* base, const char* ext, const char** namedIn = nullptr);

// The registration library's name, and where the tray settings say it lies.
inline constexpr const char* kBoxLibraryName = "FENRAIN.DLL";

// Binds the registration library (by name, else in the tray settings'
// Install/PATH folder) and its BoxIn and BoxIn2: 0, or -1 when it is
// missing or has no BoxIn. One the tray settings name is loaded only when
// nobody but the user or the system can change them, the library or a
// folder on the way; -1 then with `refused` (optional, CP932) saying why.
// FreeBoxLibrary lets it go.
int LoadBoxLibrary(std::string* refused = nullptr);
void FreeBoxLibrary();

// Asks, then hands the package file to the box: -1 when the user declines,
// else 0 (also when the library is missing: nothing is reported; one that
// is refused is said). The
// settings record of the shown form adds its texts and the values of the
// items it names; one with a list name goes to BoxIn2 with the items.
int StoreInBox(qrx::Hwnd window, const char* packagePath, const Tkdats* items = nullptr,
               const BoxSettingsReader& readSettings = {});

// The content of the first entry item of that name (neither divider nor
// table), "" when there is none.
std::string GetItemValueByName(const Tkdats* items, const std::string& name);
// The (name, content) pairs of those items in order, at most max, then the
// end pair. The texts point into the items.
std::vector<BoxInItem> ListItemValues(const Tkdats* items, size_t max);

// The tray program "Solvat.exe" beside the engine or in the tray settings'
// Install/PATH folder, else in the unit settings' Install/SystemPath
// folder: 0 started, -1 missing or not started. One a settings file names
// is started only as StartProgramNamedIn allows; a refusal is said.
int StartTrayProgram(qrx::Hwnd window);
// Where it would be started from; empty when neither place holds it.
// `namedIn` (optional) gets the settings file that named its folder, or
// null for the program beside the engine.
std::string FindTrayProgram(const char** namedIn = nullptr);

// Prints the attachment at a display position through the print system,
// for the kinds it reads (PDF, PostScript, text, pictures): 0 handed over,
// -1 for another kind, no such attachment or no spooler.
int ShellPrintAttachment(qrx::Hwnd window, int position);
