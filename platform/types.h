#pragma once
// Small shared types of the platform layer.
#include <cstdint>

namespace qrx {

// Opaque window handle; 0 is "no window". The window layer keeps the table
// from handle to window object.
using Hwnd = std::uintptr_t;

// COLORREF: 0x00BBGGRR.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(int r, int g, int b) {
    return ColorRef(r & 0xff) | (ColorRef(g & 0xff) << 8) | (ColorRef(b & 0xff) << 16);
}

}  // namespace qrx
