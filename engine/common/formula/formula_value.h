#pragma once
// Values of the formula evaluator and its value stack.
#include <string>
#include <vector>

enum class ValKind {
    Number,
    Text,
    Day,         // WEEKDAY's result: its number in arithmetic, its text in joining
    Unresolved,  // a name that was not found
};

class Val {
public:
    ValKind kind = ValKind::Text;
    std::string text;
    double number = 0;

    static Val Num(double n);
    static Val Txt(std::string t);

    // A number gets its "%lf" text with trailing zeros and full stop
    // removed; the kind stays. Other kinds are left alone.
    void ToText();
    // Reads a text as a number (full-width digits and signs count, commas
    // are skipped); the kind becomes number. False when nothing was read
    // (the value is then 0 and "0").
    bool ToNumber();
    // As ToNumber without a fraction; a number is cut toward zero to a
    // 32-bit integer.
    bool ToInteger();

    // Counts as a number in + - * / (numbers and days).
    bool IsNumeric() const { return kind == ValKind::Number || kind == ValKind::Day; }
};

// The evaluator's value stack: 100 values, last in first out. Failures set
// the evaluation's error text.
class Stk {
public:
    static constexpr size_t kCapacity = 100;
    // 0 and "Push over" when full, else 1.
    int Push(Val value);
    // 0 and "Pop over" when empty, else 1.
    int Pop(Val& value);
    void Clear() { values_.clear(); }
    size_t Size() const { return values_.size(); }

private:
    std::vector<Val> values_;
};
