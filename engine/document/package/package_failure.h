#pragma once
// What is said of a file that could not be read as a document: the
// specified "指定ファイルは形式が異常です" where the file is there but its
// bytes are wrong (with where), or where nothing else is known of it; a
// file that is not there, not readable or kept by another program is said
// by that cause in its place (platform/failure.h words it).
#include <string>

#include "platform/failure.h"

// The heading for the failure (CP932).
std::string DocumentFailureHeading(const qrx::Failure& f);
// The message (CP932): the heading, and the file with its cause. file: the
// file read (a Windows path); shown: the name the user knows it by, or
// empty for the file itself.
std::string DocumentFailureText(const std::string& file, const std::string& shown);
