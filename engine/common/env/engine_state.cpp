/*
 * Hands out one process-wide EngineState, built on the first call.
 */
#include "engine/common/env/engine_state.h"

EngineState& GetEngineState() {
    static EngineState state;
    return state;
}
