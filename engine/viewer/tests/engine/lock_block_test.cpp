// The lock block: one raise, one lower on every path.
#include "engine/viewer/engine/lock_block.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/viewer/tests/engine/engine_fixture.h"

namespace {

using engine_test::EngineTest;
using LockBlockTest = EngineTest;

TEST_F(LockBlockTest, CountRisesAndFallsButNeverBelowZero) {
    EXPECT_EQ(LockBlockCount(), 0);
    BlockOpeLock(1);
    EXPECT_EQ(LockBlockCount(), 0);
    BlockOpeLock(0);
    BlockOpeLock(0);
    EXPECT_EQ(LockBlockCount(), 2);
    BlockOpeLock(7);  // any value but 0 lowers
    EXPECT_EQ(LockBlockCount(), 1);
    BlockOpeLock(1);
    BlockOpeLock(1);
    EXPECT_EQ(LockBlockCount(), 0);
}

TEST_F(LockBlockTest, ScopedBlockLowersOnEveryPathAndNests) {
    {
        LockBlock outer;
        EXPECT_EQ(LockBlockCount(), 1);
        {
            LockBlock inner;  // a modal dialog opened from a command
            EXPECT_EQ(LockBlockCount(), 2);
        }
        EXPECT_EQ(LockBlockCount(), 1);
    }
    EXPECT_EQ(LockBlockCount(), 0);
    try {
        LockBlock during;
        throw std::runtime_error("command failed");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(LockBlockCount(), 0);
}

TEST_F(LockBlockTest, HoldPairsOnePressWithOneRelease) {
    struct Step {
        const char* what;
        void (LockHold::*op)();
        int count;
    } steps[] = {
        {"press", &LockHold::Raise, 1},       {"second press without release", &LockHold::Raise, 1},
        {"release", &LockHold::Lower, 0},     {"release again (accepted text, then closed)", &LockHold::Lower, 0},
        {"press again", &LockHold::Raise, 1},
    };
    {
        LockBlock other;  // a count held by someone else is never taken away
        LockHold hold;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            (hold.*s.op)();
            EXPECT_EQ(LockBlockCount(), 1 + s.count);
        }
        // The capture is lost: the owner goes without a release.
    }
    EXPECT_EQ(LockBlockCount(), 0);
}

}  // namespace
