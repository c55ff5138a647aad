#pragma once
// Two small validators of the engine's edit controls.
#include <bitset>
#include <string>

#include "platform/ui/validators.h"

// Refuses a text that holds a single-byte blank.
class TValidatorSpace : public qrx::Validator {
public:
    explicit TValidatorSpace(const char* title = nullptr, int value = 0);
    ~TValidatorSpace() override;
    bool IsValid(const std::string& text) override;
    void Error(qrx::Hwnd owner) override;
    const std::string& Title() const { return title_; }
    int Value() const { return value_; }

private:
    std::string title_;
    int value_;
};

// Refuses a text when any of its bytes is in the set (one bit a byte value;
// bit k of byte k / 8 stands for the value k).
class TFilterNotValidator : public qrx::FilterValidator {
public:
    explicit TFilterNotValidator(const unsigned char set[32]);
    ~TFilterNotValidator() override;
    bool IsValidInput(std::string& text, bool suppressFill) override;
    bool IsValid(const std::string& text) override;
    bool InSet(unsigned char c) const { return refused_.test(c); }

private:
    std::bitset<256> refused_;
};
