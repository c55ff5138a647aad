#pragma once
// The lock block: while the engine runs a command, the host's auto-save
// (which asks QeltoOpeLock with 0 first) is refused. Every raise is paired
// with exactly one lower on every path, so a lost release, an exception or
// a modal dialog inside a command never leaves the count up for the rest
// of the session.

// 0 raises the count by one; any other value lowers it, never below 0.
void BlockOpeLock(int release);
int LockBlockCount();

// Raises the count for its lifetime (a button command, a modal dialog).
class LockBlock {
public:
    LockBlock() { BlockOpeLock(0); }
    ~LockBlock() { BlockOpeLock(1); }
    LockBlock(const LockBlock&) = delete;
    LockBlock& operator=(const LockBlock&) = delete;
};

// A raise that may end before its owner does (a button press until its
// release or the loss of the capture, an open editor until it answers).
// Raise and Lower are idempotent, and the destructor lowers what is held.
class LockHold {
public:
    LockHold() = default;
    ~LockHold() { Lower(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

    void Raise() {
        if (held_) return;
        BlockOpeLock(0);
        held_ = true;
    }
    void Lower() {
        if (!held_) return;
        held_ = false;
        BlockOpeLock(1);
    }
    bool Held() const { return held_; }

private:
    bool held_ = false;
};
