/*
 * Counts nested lock requests in the shared host call-back record; surplus releases leave it at
 * zero.
 */
#include "engine/viewer/engine/lock_block.h"

#include "engine/common/env/host_callbacks.h"

void BlockOpeLock(int release) {
    int& count = GetHostCallbacks().lockBlockCount;
    if (release == 0) {
        ++count;
    } else if (count > 0) {
        --count;
    }
}

int LockBlockCount() { return GetHostCallbacks().lockBlockCount; }
