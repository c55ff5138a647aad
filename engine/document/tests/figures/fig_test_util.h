#pragma once
// Helpers of the figure tests: bytes as hex, a drawing environment with
// known view colours, and a recorder of invalidated window areas.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/document/figures/fig_env.h"
#include "platform/gdi/gdi_types.h"

namespace figtest {

inline std::string Hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

// Bytes from "01 0A FF ..."; a quoted run 'AB' stands for its characters.
inline std::string Bytes(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
        } else if (hex[i] == '\'') {
            size_t end = hex.find('\'', i + 1);
            out.append(hex.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Known view colours, the coloured display off and not printing; the
// previous values come back afterwards.
class DrawEnv {
public:
    static constexpr qrx::ColorRef kEntryText = 0x0000AA;
    static constexpr qrx::ColorRef kEntryArea = 0x00BB00;
    static constexpr qrx::ColorRef kSelectedText = 0xCC0000;
    static constexpr qrx::ColorRef kSelectedFace = 0xDD00DD;

    DrawEnv() : printing_(PrintingFlag) {
        SysSettings* s = GetSysSettings();
        savedColored_ = s->coloredDisplay;
        for (int i = 0; i < 4; ++i) savedColors_[i] = s->viewColors[i];
        s->coloredDisplay = 0;
        s->viewColors[0] = kEntryText;
        s->viewColors[1] = kEntryArea;
        s->viewColors[2] = kSelectedText;
        s->viewColors[3] = kSelectedFace;
        PrintingFlag = 0;
    }
    ~DrawEnv() {
        SysSettings* s = GetSysSettings();
        s->coloredDisplay = savedColored_;
        for (int i = 0; i < 4; ++i) s->viewColors[i] = savedColors_[i];
        PrintingFlag = printing_;
    }
    void Colored(bool on) { GetSysSettings()->coloredDisplay = on ? 1 : 0; }
    void Printing(bool on) { PrintingFlag = on ? 1 : 0; }

private:
    int savedColored_;
    qrx::ColorRef savedColors_[4];
    unsigned char printing_;
};

// Records what figures ask to repaint while alive.
class InvalidationRecorder {
public:
    struct Call {
        qrx::Hwnd window;
        qrx::Rect rect;
        bool erase;
    };
    InvalidationRecorder() {
        SetWindowInvalidator([this](qrx::Hwnd w, const qrx::Rect& r, bool e) { calls.push_back({w, r, e}); });
    }
    ~InvalidationRecorder() { SetWindowInvalidator(nullptr); }
    std::vector<Call> calls;
};

}  // namespace figtest
