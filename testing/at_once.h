#pragma once
// Several programs writing at once: forked processes that start together,
// each making its own run of writes, while one more process reads over and
// over. What the processes saw comes back to the test.
#include <functional>
#include <string>
#include <vector>

namespace qrx::testing {

struct AtOnce {
    int processes = 3;
    int each = 150;
    // One write: process p's i-th; false when it answered failure.
    std::function<bool(int p, int i)> write;
    // One read while the writers run (none when empty); false when it met
    // something wrong.
    std::function<bool()> read;
};

struct AtOnceOutcome {
    // Per writer: its writes that answered false; -1 when the process did
    // not end normally.
    std::vector<int> refused;
    int reads = 0;           // reads made while the writers ran
    bool readsRight = true;  // every one of them answered true
};

AtOnceOutcome RunAtOnce(const AtOnce& run);

// Another program that keeps a file's rewrite lock (as one hung in the
// middle of a write would) from its making until its end: a forked process
// takes the lock and holds it until this object goes.
class LockKeptElsewhere {
public:
    explicit LockKeptElsewhere(const std::string& winPath);
    ~LockKeptElsewhere();
    LockKeptElsewhere(const LockKeptElsewhere&) = delete;
    LockKeptElsewhere& operator=(const LockKeptElsewhere&) = delete;
    // The other process has the lock.
    bool Kept() const { return kept_; }

private:
    int pid_ = -1;
    int release_ = -1;  // closed to let the other process go
    bool kept_ = false;
};

}  // namespace qrx::testing
