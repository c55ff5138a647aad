#pragma once
// Validators of edit controls: each change of the text is offered to
// IsValidInput (which may refuse it); before a dialog closes with OK the
// whole text goes to IsValid, and a refusal shows Error and keeps the
// dialog open.
#include <bitset>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qrx {

class Validator {
public:
    virtual ~Validator() = default;
    // The text after a change (CP932); may be adjusted in place. false
    // refuses the change.
    virtual bool IsValidInput(std::string& text, bool suppressFill);
    virtual bool IsValid(const std::string& text);
    virtual void Error(Hwnd owner);
};

// Admits only texts whose bytes all belong to a set.
class FilterValidator : public Validator {
public:
    explicit FilterValidator(std::string_view allowed);
    explicit FilterValidator(const std::bitset<256>& allowed) : allowed_(allowed) {}
    bool IsValidInput(std::string& text, bool suppressFill) override;
    bool IsValid(const std::string& text) override;
    void Error(Hwnd owner) override;

protected:
    std::bitset<256> allowed_;
};

// Whole numbers from min to max (digits, with '+' or '-' in front).
class RangeValidator : public FilterValidator {
public:
    RangeValidator(long min, long max);
    bool IsValid(const std::string& text) override;
    void Error(Hwnd owner) override;
    long Min() const { return min_; }
    long Max() const { return max_; }

private:
    long min_, max_;
};

}  // namespace qrx
