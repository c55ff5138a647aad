// A second engine process for the site lock tests. It takes the lock of a
// site folder (and, asked for, registers an update list), tells the test
// by a file "ready" in the talk folder, waits for a file "go" there, then
// lets go as a process does: "lock" releases the lock, "list" ends with
// its update list still registered. The test's QRX_ROOT is inherited.
//
//   site_lock_peer lock|list SITE-FOLDER TALK-FOLDER
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/setup/site/site_lock.h"

namespace {
void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}
bool WaitFor(const std::string& path) {
    for (int i = 0; i < 3000; ++i) {  // at most a minute: a lost test never leaves us behind
        if (::access(path.c_str(), F_OK) == 0) return true;
        ::usleep(20000);
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: site_lock_peer lock|list SITE-FOLDER TALK-FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1], talk = argv[3];
    if (AcquireSiteLock(0, 1, argv[2]) != 0) return 3;
    if (mode == "list") {
        if (RegisterUpdateList("DOC", "1", nullptr, 1) != 0) return 4;
        ReleaseSiteLock(1);
    }
    Touch(talk + "/ready");
    WaitFor(talk + "/go");
    if (mode == "lock") ReleaseSiteLock(1);
    Touch(talk + "/done");
    return 0;
}
