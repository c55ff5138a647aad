#pragma once
// What the rewrite lock asks of the operation that runs on its thread.
#include <string>

namespace qrx::write_operation_detail {

// How long a lock on the file (a Linux path) may be waited for: full
// outside an operation and for the first lock kept elsewhere in it; 0 for
// a file the operation already waited for in vain, a short grace for any
// other file after that.
int WaitMsFor(const std::string& linuxPath, int full);
// The wait for the file ran out.
void WaitedInVain(const std::string& linuxPath);

}  // namespace qrx::write_operation_detail
