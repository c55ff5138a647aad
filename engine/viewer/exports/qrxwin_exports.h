#pragma once
// Exported entry points of the engine library (C linkage, names as the host binds them).
#define QRX_EXPORT extern "C" __attribute__((visibility("default")))
