/*
 * Shares one EngineState among all callers, built on first call.
 */
#include "engine/common/engine_state.h"

EngineState& GetEngineState() {
    static EngineState state;
    return state;
}
