#pragma once
// What a reader of a file handle (fio.h) says of the file it reads, for the
// one place that words failures (platform/failure.h): the file the handle
// was opened on, and what was wrong with its bytes.
#include <string>

#include "platform/failure.h"

// The file a handle of FioOpenRead reads, as it was named; empty for any
// other handle.
std::string FioPathOf(int handle);
// A reader that found the bytes of the handle's file wrong: damaged, empty
// or cut, and where (CP932).
void FioNoteDamaged(int handle, qrx::Cause cause, const std::string& where = std::string());
