#pragma once
// The two ways a read fails that a test puts in a reader's way: an error,
// or an end before the file's end.
#include "platform/files.h"

namespace qrx::testing {

struct ReadFaultCase {
    const char* what;
    qrx::ReadFault kind;
};

inline constexpr ReadFaultCase kReadFaults[] = {{"error", qrx::ReadFault::Error},
                                                {"early end", qrx::ReadFault::EarlyEnd}};

}  // namespace qrx::testing
