#pragma once
// Internals of the formula evaluator shared by its source files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/formula/formula_value.h"

enum class ByteClass { End, Blank, LineBreak, ErrorChar, Quote, Operator, Digit, NameChar, Lead };
ByteClass FormulaByteClass(unsigned char c);

// Token kinds carry the codes DumpTokens prints.
enum class TokKind : int { End = 0x200, Operator = 0x1000, Number = 0x2000, Name = 0x4000, String = 0x7000 };

struct Token {
    TokKind kind = TokKind::End;
    std::string text;
};

inline constexpr size_t kFormulaMaxTokens = 1000;
// Nested formulas one evaluation may run. Token release after each nested
// success keeps the token limit from bounding items that refer to each
// other twice over (A = B+B, B = C+C, ...); this bounds that fan-out.
inline constexpr long kFormulaMaxNested = 200000;

// The evaluator's process-wide state, emptied when an evaluation starts.
struct FormulaState {
    std::vector<Token> tokens;
    Stk stack;
    std::string error;
    long nestedRuns = 0;
};
FormulaState& Formula();

inline void SetFormulaError(std::string_view text) { Formula().error.assign(text); }

// Appends the tokens of text (ending with an end token) to the token
// array. False, with the error text set, on an error character or when the
// array fills.
bool TokenizeFormula(std::string_view text);

// Lead byte of a double-byte character as the evaluator reads text
// (0x81-0x9F, 0xE0-0xFF); the pair is taken only when a trail byte follows.
bool FormulaPairAt(std::string_view s, size_t i);

// Day of the week of a date text: 1 Monday through 7 Sunday; false when the
// text is not a complete date.
bool FormulaWeekdayOf(std::string_view text, int& weekday);
