/*
 * Checks the CP932 bytes of an edit's text and reports a refusal in a message box titled like the
 * owner's top-level window. The base class admits everything; the filter tests each byte against a
 * set; the range check admits digits and signs while typing and parses the number only in IsValid,
 * so a lone "-" can be typed but not confirmed.
 */
#include "platform/ui/validators.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace qrx {

namespace {
void ShowValidatorError(Hwnd owner, const std::string& text) {
    ShowMessageBox(owner, text, GetWindowText(GetTopLevel(owner)), MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace

bool Validator::IsValidInput(std::string&, bool) { return true; }
bool Validator::IsValid(const std::string&) { return true; }
void Validator::Error(Hwnd) {}

FilterValidator::FilterValidator(std::string_view allowed) {
    // unsigned char keeps bytes from 0x80 up at indexes 128 to 255 instead of negative ones.
    for (unsigned char c : allowed) allowed_.set(c);
}

bool FilterValidator::IsValidInput(std::string& text, bool) {
    for (unsigned char c : text)
        if (!allowed_.test(c)) return false;
    return true;
}

bool FilterValidator::IsValid(const std::string& text) {
    std::string copy = text;
    return FilterValidator::IsValidInput(copy, false);
}

void FilterValidator::Error(Hwnd owner) { ShowValidatorError(owner, SJ("入力できない文字が含まれています。")); }

RangeValidator::RangeValidator(long min, long max) : FilterValidator("0123456789+-"), min_(min), max_(max) {}

bool RangeValidator::IsValid(const std::string& text) {
    if (!FilterValidator::IsValid(text) || text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // "12-3" stops at the '-', and a number too large for long sets errno.
    if (errno != 0 || !end || *end != '\0') return false;
    return v >= min_ && v <= max_;
}

void RangeValidator::Error(Hwnd owner) {
    char text[160];
    std::snprintf(text, sizeof text, SJ("%ld から %ld までの数を入力してください。").c_str(), min_, max_);
    ShowValidatorError(owner, text);
}

}  // namespace qrx
