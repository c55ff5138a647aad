#pragma once
// "名前を付けて保存": a copy of the open package written where the user chooses.
#include <string>
#include <string_view>

#include "platform/types.h"

inline constexpr int kCmdSaveCopyAs = 32811;

// The proposed file name: the document title without the single-byte
// characters a file name cannot hold ("*", ":", "?", "\"), with ".wqd".
std::string CopyAsDefaultName(std::string_view title);
// Where the save dialog starts: "folder"/"wqdsave" of the user's settings,
// else of the machine file, else the user's documents folder.
std::string CopyAsStartFolder();
// The file name an address of a document ends in ("a.wqd" of
// "http://h/docs/a.wqd?x=1"); empty when it names no plain file.
std::string FileNameOfAddress(std::string_view address);
