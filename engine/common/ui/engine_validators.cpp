#include "engine/common/ui/engine_validators.h"

#include "engine/common/env/applog.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace {

std::bitset<256> SetOf(const unsigned char set[32]) {
    std::bitset<256> b;
    if (!set) return b;
    for (int k = 0; k < 256; ++k)
        if (set[k / 8] & (1u << (k % 8))) b.set(size_t(k));
    return b;
}

}  // namespace

TValidatorSpace::TValidatorSpace(const char* title, int value)
    : title_(title && *title ? title : qrx::SJ("文字入力")), value_(value) {}

TValidatorSpace::~TValidatorSpace() = default;

bool TValidatorSpace::IsValid(const std::string& text) {
    // A trail byte is never 0x20, so a plain byte search is exact.
    return text.find(' ') == std::string::npos;
}

void TValidatorSpace::Error(qrx::Hwnd owner) {
    AppMessageBox(owner, qrx::SJ("空白は入力できません。").c_str(), title_.c_str(),
                  qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

// The base filter admits the bytes outside the set, so its own message
// reports a refusal.
TFilterNotValidator::TFilterNotValidator(const unsigned char set[32])
    : qrx::FilterValidator(~SetOf(set)), refused_(SetOf(set)) {}

TFilterNotValidator::~TFilterNotValidator() = default;

bool TFilterNotValidator::IsValidInput(std::string& text, bool) {
    for (unsigned char c : text)
        if (refused_.test(c)) return false;
    return true;
}

bool TFilterNotValidator::IsValid(const std::string& text) {
    for (unsigned char c : text)
        if (refused_.test(c)) return false;
    return true;
}
