#pragma once
// Listings of the site library's files for a person: sheet libraries
// (".SSD"), document-set files (".SSV") and record files (".KSX", ".KYX",
// ".KKK", "GENBA.KYX"). UTF-8.
#include <string>

namespace wqdtool {

// True when the file is one of the library's kinds (by its extension).
bool IsLibraryFile(const std::string& winPath);
// The container's header and directory and each member (a sheet: its
// record base name, description, options, groups, names and items; a
// document: its items), or a record file's sections line by line. False,
// with the listing up to the fault and a line naming it, when the file is
// damaged.
bool InspectLibraryFile(const std::string& winPath, std::string& listing);

}  // namespace wqdtool
