#pragma once
// The bound entry points of the engine: QeltoApi and Qelto().
#include "host/app/engine_binding.h"
