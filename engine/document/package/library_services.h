#pragma once
// What the document model uses of the document library and its hand-offs:
// temporary paths, resetting item values, the box types of a key list, the
// current library note and the values of the current library record. The
// library's dialogs are registered by the library code; until then the
// document model runs without them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/common/items/items.h"
#include "platform/types.h"

// The system temporary folder (a backslash added when missing) + name.
void MakeTempPath(std::string& out, std::string_view name);

// Sets items back to their initial contents (toInitial) or empties them.
// which < 0 chooses every item (-2 protected ones too), which >= 0 the
// item of that index (byIndex) or, without byIndex, that item when none is
// marked. Afterwards exactly the reset items are marked. Answers 0.
int ResetItemValues(Tkdats& items, int toInitial, int which, int byIndex);

// The two box types of the "SYSTEMATTR" text value.
struct BoxTypePair {
    int32_t tbType = 0;  // "TB_TYPE"
    int32_t rbType = 0;  // "RB_TYPE"
};
// Reads "TB_TYPE" and "RB_TYPE" of a key=value text; an absent key leaves
// its number as it was.
void ParseBoxTypes(BoxTypePair& types, std::string_view keyList);

// The library note in use is the open document's MNote
// (engine/library/open_library.h).

// The values of the library record chosen last (its "T-" lines: "check",
// "stamp", ...), filled by the library's record reader.
TDicAry& RecordKeyValues();

// The application-version dialog: extension, then the version and the
// document title in and out; true on OK.
using AppVerDialog =
    std::function<bool(qrx::Hwnd owner, const std::string& extension, std::string& appVer, std::string& docTitle)>;
void SetAppVerDialog(AppVerDialog dialog);
// Without a registered dialog nothing can be confirmed: false.
bool ExecuteAppVerDlg(qrx::Hwnd owner, const std::string& extension, std::string& appVer, std::string& docTitle);

// Shows the text of an authentication file (".KCI") modally.
using AuthInfoViewer = std::function<void(qrx::Hwnd owner, const std::string& path, const std::string& title)>;
void SetAuthInfoViewer(AuthInfoViewer viewer);
void ShowAuthInfoFile(qrx::Hwnd owner, const std::string& path, const std::string& title);
