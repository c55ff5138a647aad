#pragma once
// A host's windows for the engine: a top-level window and its child view.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/ui/window.h"

namespace engine_test {

struct HostWindows {
    HostWindows() {
        top = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "HOST");
        top->Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        top->Attr().w = 640;
        top->Attr().h = 480;
        view = new qrx::Window(top.get());
        view->Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE;
        view->Attr().w = 600;
        view->Attr().h = 440;
        top->Create();
    }
    ~HostWindows() {
        if (top->IsCreated()) top->Destroy();
    }
    std::unique_ptr<qrx::Window> top;
    qrx::Window* view = nullptr;  // a child of top
};

// A program file whose version block gives product version 5.2.0.0: the
// unit program a re-editable package asks for.
inline std::string UnitProgram() {
    auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    std::string f = "MZ";
    f.resize(64, '\0');
    std::string key;
    for (const char* k = "VS_VERSION_INFO"; *k; ++k) key += std::string{*k, '\0'};
    key.append(2, '\0');
    f += u16(0x200) + u16(52) + u16(0) + key + std::string(2, '\0');
    f += u32(0xFEEF04BDu) + u32(0x10000) + u32(0x00010002) + u32(0x00030004);
    f += u32(5u << 16 | 2) + u32(0);
    f.append(28, '\0');
    return f;
}

// A sample package of the repository.
inline std::string SampleBytes(const std::string& name) {
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace engine_test
