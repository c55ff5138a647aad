#pragma once
// A listing of what a package holds, record by record, for a person.
#include <string>

namespace wqdtool {

// One line per record (offset, id, name, attribute, length) followed by
// indented lines that say what the record holds, then the engine reader's
// verdict ("engine: ..."). UTF-8. False, with the listing up to the fault
// and a line naming it, when the package is damaged or the engine's
// reader refuses it (its reasons on "engine: refused:" lines).
bool InspectPackage(const std::string& winPath, std::string& listing);

}  // namespace wqdtool
