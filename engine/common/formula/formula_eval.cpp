// The formula evaluator: recursive descent over the token array, values on
// the value stack.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/current_page.h"
#include "engine/common/formula/formula.h"
#include "engine/common/formula/formula_p.h"
#include "platform/cp932.h"

namespace {

const FormulaItemSource*& ItemSource() {
    static const FormulaItemSource* source = nullptr;
    return source;
}

enum class Fn { Cint, Cstr, Cdbl, Abs, Sum, Average, Min, Max, Count, Replace, Weekday };

struct FnEntry {
    const char* name;
    Fn fn;
};

constexpr FnEntry kFunctions[] = {
    {"CINT", Fn::Cint},   {"CSTR", Fn::Cstr},       {"CDBL", Fn::Cdbl},       {"ABS", Fn::Abs},
    {"SUM", Fn::Sum},     {"AVERAGE", Fn::Average}, {"MIN", Fn::Min},         {"MAX", Fn::Max},
    {"COUNT", Fn::Count}, {"REPLACE", Fn::Replace}, {"WEEKDAY", Fn::Weekday},
};

bool IsAggregate(Fn fn) {
    return fn == Fn::Sum || fn == Fn::Average || fn == Fn::Min || fn == Fn::Max || fn == Fn::Count;
}

// Values of the aggregate functions that read as numbers.
struct Aggregate {
    // The zeros are placeholders: while count is 0 the first number replaces min and max whatever
    // its sign, so MAX over -3 and -8 gives -3. When no value reads as a number, each function's
    // result is 0.
    double sum = 0, min = 0, max = 0;
    int count = 0;

    // Takes its own copy because ToNumber converts in place. A value that does not read as a
    // number leaves all four fields alone, so it does not weigh on AVERAGE or COUNT either.
    void Add(Val v) {
        if (!v.ToNumber()) return;
        if (count == 0 || v.number < min) min = v.number;
        if (count == 0 || v.number > max) max = v.number;
        sum += v.number;
        ++count;
    }
    double Result(Fn fn) const {
        switch (fn) {
            case Fn::Sum:
                return sum;
            case Fn::Average:
                return count ? sum / count : 0;
            case Fn::Min:
                return min;
            case Fn::Max:
                return max;
            default:
                return count;
        }
    }
};

// Every occurrence of search replaced, matched only at character starts;
// the search goes on after each replacement.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    // search must not be empty: it would match without i moving and the loop would not end, so
    // CallPlain refuses that case first. The replacement itself is not searched again: "aa"
    // replaced by "b" in "aaa" gives "ba".
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, search.size(), search) == 0) {
            out.append(replacement);
            i += search.size();
            continue;
        }
        // A double-byte pair is copied whole, so a search text cannot match from its second byte.
        const size_t n = FormulaPairAt(text, i) ? 2 : 1;
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

bool IsTextLike(const Val& v) { return v.kind == ValKind::Text || v.kind == ValKind::Day; }

// One walk over the shared token array with a single index. Expression, Term, Factor, Reference
// and Call, when they succeed, leave pos_ behind what they read and one more value on the shared
// stack. A false from them ends the whole evaluation, and the stack is not tidied up.
class Evaluator {
public:
    explicit Evaluator(const FormulaItemSource* items) : items_(items) {}

    bool Expression();
    // Why the evaluation ended without a value, for the debug log.
    const std::string& FailNote() const { return failNote_; }

private:
    // Past the last token this gives a default Token, so look-ahead such as pos_ + 6 needs no size
    // check. The reference can go stale once ResolveNested makes the token array grow, so text
    // needed later is copied first.
    const Token& At(size_t i) const {
        static const Token kEnd;
        const std::vector<Token>& t = Formula().tokens;
        return i < t.size() ? t[i] : kEnd;
    }
    const Token& Cur() const { return At(pos_); }
    bool IsOpAt(size_t i, char c) const {
        const Token& t = At(i);
        return t.kind == TokKind::Operator && t.text[0] == c;
    }
    bool IsOp(char c) const { return IsOpAt(pos_, c); }
    void Advance(size_t n = 1) {
        for (; n > 0 && Cur().kind != TokKind::End; --n) ++pos_;
    }
    bool Push(Val v) { return Formula().stack.Push(std::move(v)) == 1; }
    bool Pop(Val& v) { return Formula().stack.Pop(v) == 1; }
    // Notes a reason for the log only, and the formula then gives an empty value. SetFormulaError
    // is the other way to fail: it makes EvaluateFormula answer 0 with the error text.
    bool Fail(const char* why) { return Fail(why, Cur().text); }
    bool Fail(const char* why, const std::string& what) {
        if (failNote_.empty()) failNote_ = std::string(why) + " at \"" + what + "\"";
        return false;
    }

    bool Term();
    bool Factor();
    bool Apply(char op, Val& a, Val& b, Val& out);
    bool Reference();
    bool Call();
    bool CallAggregate(Fn fn);
    bool CallPlain(Fn fn);
    bool RangeArgument(Aggregate& acc, bool& wasRange);
    bool ResolveNested(Val& v);

    int FindItem(const std::string& name, bool table) const;
    int FindColumn(int item, const std::string& column) const;

    const FormulaItemSource* items_;
    size_t pos_ = 0;
    std::string failNote_;
};

// Handles +, - and &, which share one rank and group from the left: 10-4-3 first pushes 6, then 3.
// Term takes * and / first, so in 2+3*4 the second Term pushes 12 before the addition gives 14.
bool Evaluator::Expression() {
    if (!Term()) return false;
    for (;;) {
        char op;
        if (IsOp('+'))
            op = '+';
        else if (IsOp('-'))
            op = '-';
        else if (IsOp('&'))
            op = '&';
        else
            return true;
        Advance();
        if (!Term()) return false;
        Val b, a, r;
        // The right operand was pushed last, so it comes off first; swapping the two pops would
        // turn 7-2 into 2-7.
        if (!Pop(b) || !Pop(a) || !Apply(op, a, b, r) || !Push(std::move(r))) return false;
    }
}

bool Evaluator::Term() {
    if (!Factor()) return false;
    for (;;) {
        char op;
        if (IsOp('*'))
            op = '*';
        else if (IsOp('/'))
            op = '/';
        else
            return true;
        Advance();
        if (!Factor()) return false;
        Val b, a, r;
        if (!Pop(b) || !Pop(a) || !Apply(op, a, b, r) || !Push(std::move(r))) return false;
    }
}

bool Evaluator::Apply(char op, Val& a, Val& b, Val& out) {
    // & joins texts when at least one side is text-like, and a Day counts as such. Two plain
    // numbers are added instead, so 1&2 gives 3.
    if (op == '&') {
        const bool at = IsTextLike(a), bt = IsTextLike(b);
        if (!at && !bt) {
            out = Val::Num(a.number + b.number);
            return true;
        }
        if (!at) a.ToText();
        if (!bt) b.ToText();
        out = Val::Txt(a.text + b.text);
        return true;
    }
    // Unlike in Aggregate::Add, the outcome of ToNumber is not tested, so a text that does not
    // read as a number does not end the evaluation.
    if (!a.IsNumeric() && !b.IsNumeric()) {
        a.ToNumber();
        b.ToNumber();
    } else if (!b.IsNumeric()) {
        b.ToNumber();
    } else if (!a.IsNumeric()) {
        a.ToNumber();
    }
    switch (op) {
        case '+':
            out = Val::Num(a.number + b.number);
            return true;
        case '-':
            out = Val::Num(a.number - b.number);
            return true;
        case '*':
            out = Val::Num(a.number * b.number);
            return true;
        default:
            if (b.number == 0) {
                SetFormulaError(FormulaDivByZeroText());
                return false;
            }
            out = Val::Num(a.number / b.number);
            return true;
    }
}

bool Evaluator::Factor() {
    const Token& t = Cur();
    switch (t.kind) {
        case TokKind::Number: {
            Val v = Val::Txt(t.text);
            v.ToNumber();
            Advance();
            return Push(std::move(v));
        }
        case TokKind::String: {
            Val v = Val::Txt(t.text);
            Advance();
            return Push(std::move(v));
        }
        case TokKind::Name:
            return IsOpAt(pos_ + 1, '(') ? Call() : Reference();
        case TokKind::Operator:
            if (IsOp('(')) {
                Advance();
                if (!Expression()) return false;
                if (!IsOp(')')) return Fail("no closing parenthesis");
                Advance();
                return true;
            }
            if (IsOp('-') || IsOp('+')) {
                const bool negate = IsOp('-');
                Advance();
                // The sign covers the whole Term behind it: -2*3 is computed as -(2*3), while in
                // -2+5 the Term ends at the +, giving 3. A plus sign matters too, since it turns
                // the value into a number.
                if (!Term()) return false;
                Val v;
                if (!Pop(v)) return false;
                v.ToNumber();
                if (negate) v.number = -v.number;
                return Push(std::move(v));
            }
            return Fail("syntax");
        default:
            return Fail("syntax");
    }
}

// Gives the first entry item whose table flag agrees with the argument, or -1 when none matches or
// no document is open. Item names are compared exactly, while function names and @page ignore
// case.
int Evaluator::FindItem(const std::string& name, bool table) const {
    if (!items_) return -1;
    for (int i = 0, n = items_->ItemCount(); i < n; ++i) {
        const int flags = items_->ItemFlags(i);
        if (flags & kFormulaItemNotEntry) continue;
        if (((flags & kFormulaItemTable) != 0) != table) continue;
        if (items_->ItemName(i) == name) return i;
    }
    return -1;
}

int Evaluator::FindColumn(int item, const std::string& column) const {
    for (int c = 0, n = items_->DisplayedColumnCount(item); c < n; ++c)
        if (items_->ColumnName(item, c) == column) return c;
    return -1;
}

// A value whose text begins with "=" is a formula of its own: its tokens
// go after the ones in use and are released once it has a value.
bool Evaluator::ResolveNested(Val& v) {
    if (v.kind != ValKind::Text || v.text.empty() || v.text[0] != '=') return true;
    FormulaState& s = Formula();
    // Counts nested formulas over the whole evaluation, not their depth: it goes up at each one,
    // and EvaluateFormula sets it back to 0. This is what stops a cell whose formula refers to
    // itself.
    if (++s.nestedRuns > kFormulaMaxNested) {
        SetFormulaError(kFormulaStkOver);
        return false;
    }
    // The nested tokens start here, so the outer ones keep their indexes and the saved pos_ is
    // valid again afterwards.
    const size_t first = s.tokens.size();
    if (!TokenizeFormula(std::string_view(v.text).substr(1))) return false;
    const size_t saved = pos_;
    pos_ = first;
    const bool ok = Expression() && Pop(v);
    pos_ = saved;
    if (ok) s.tokens.resize(first);
    return ok;
}

// Reads name, name:column or name:column:row. A column without a row, or with row 0, gives no
// single value and ends as an unknown name. Rows are written from 1, so row 2 reads cell index 1.
// With no document open only @page resolves.
bool Evaluator::Reference() {
    const std::string name = Cur().text;
    Advance();
    std::string column;
    bool hasColumn = false, hasRow = false;
    int row = 0;
    if (IsOp(':') && At(pos_ + 1).kind == TokKind::Name) {
        column = At(pos_ + 1).text;
        hasColumn = true;
        Advance(2);
        if (IsOp(':') && At(pos_ + 1).kind == TokKind::Number) {
            Val r = Val::Txt(At(pos_ + 1).text);
            r.ToInteger();
            row = static_cast<int>(r.number);
            hasRow = true;
            Advance(2);
        }
    }

    Val v;
    v.kind = ValKind::Unresolved;
    if (!hasColumn) {
        if (qrx::EqualsNoCase(name, "@page")) {
            v = Val::Num(GetCurrentPage(0) + 1.0);
        } else if (int item = FindItem(name, false); item >= 0) {
            v = Val::Txt(items_->ItemContent(item));
        }
    } else if (hasRow && row >= 1 && items_) {
        // The first table item of that name that shows the column.
        for (int i = 0, n = items_->ItemCount(); i < n; ++i) {
            const int flags = items_->ItemFlags(i);
            if ((flags & kFormulaItemNotEntry) || !(flags & kFormulaItemTable) || items_->ItemName(i) != name) continue;
            if (int c = FindColumn(i, column); c >= 0) {
                v = Val::Txt(items_->Cell(i, c, row - 1));
                break;
            }
        }
    }
    if (v.kind == ValKind::Unresolved) return Fail("unknown name", name);
    if (!ResolveNested(v)) return false;
    return Push(std::move(v));
}

bool Evaluator::Call() {
    const std::string name = Cur().text;
    const FnEntry* entry = nullptr;
    for (const FnEntry& e : kFunctions)
        if (qrx::EqualsNoCase(name, e.name)) entry = &e;
    // An unknown function reaches the caller as an error text with 0, unlike an unknown item name,
    // which gives an empty value with 1.
    if (!entry) {
        SetFormulaError(FormulaBadFunctionText());
        return false;
    }
    Advance(2);
    return IsAggregate(entry->fn) ? CallAggregate(entry->fn) : CallPlain(entry->fn);
}

// name:column, name:column:* or name:column:from:to at the current token.
bool Evaluator::RangeArgument(Aggregate& acc, bool& wasRange) {
    // True with wasRange false means that no range stands here and no token was consumed, so the
    // caller parses an expression instead. False means the range named no known column or a
    // formula in one of its cells failed.
    wasRange = false;
    if (Cur().kind != TokKind::Name || !IsOpAt(pos_ + 1, ':') || At(pos_ + 2).kind != TokKind::Name) return true;
    bool whole;
    // The length counts tokens, colons included: name:column is 3, name:column:* is 5 and
    // name:column:from:to is 7.
    size_t length;
    if (!IsOpAt(pos_ + 3, ':')) {
        whole = true;
        length = 3;
    } else if (IsOpAt(pos_ + 4, '*')) {
        whole = true;
        length = 5;
    } else if (At(pos_ + 4).kind == TokKind::Number && IsOpAt(pos_ + 5, ':') && At(pos_ + 6).kind == TokKind::Number) {
        whole = false;
        length = 7;
    } else {
        return true;  // a single cell: an ordinary expression
    }
    wasRange = true;

    const std::string name = Cur().text;
    const std::string column = At(pos_ + 2).text;
    int from = 1, to = 0;
    if (!whole) {
        Val f = Val::Txt(At(pos_ + 4).text), t = Val::Txt(At(pos_ + 6).text);
        f.ToInteger();
        t.ToInteger();
        from = static_cast<int>(f.number);
        to = static_cast<int>(t.number);
    }
    const int item = FindItem(name, true);
    const int col = item >= 0 ? FindColumn(item, column) : -1;
    if (col < 0) return Fail("bad range", name + ":" + column);
    Advance(length);

    if (whole) to = items_->UsedRowCountCountingFormulas(item, col);
    // Rows without a cell are skipped: only the rows the column holds are
    // visited, however far the range reaches.
    const int first = std::max(from, 1);
    // With 3 cells in the column, name:column:2:9 visits rows 2 and 3, which are cell indexes 1
    // and 2. A from that lies beyond to visits no row and adds nothing.
    const int last = std::min(to, items_->CellCount(item, col));
    for (int r = first; r <= last; ++r) {
        Val v = Val::Txt(items_->Cell(item, col, r - 1));
        if (!ResolveNested(v)) return false;
        acc.Add(std::move(v));
    }
    return true;
}

bool Evaluator::CallAggregate(Fn fn) {
    Aggregate acc;
    for (;;) {
        bool wasRange;
        // The range form has to be tried first: Expression would read name:column as a reference
        // without a row and fail.
        if (!RangeArgument(acc, wasRange)) return false;
        if (!wasRange) {
            Val v;
            if (!Expression() || !Pop(v)) return false;
            acc.Add(std::move(v));
        }
        if (IsOp(',')) {
            Advance();
            continue;
        }
        if (!IsOp(')')) return Fail("argument list");
        Advance();
        return Push(Val::Num(acc.Result(fn)));
    }
}

bool Evaluator::CallPlain(Fn fn) {
    std::vector<Val> args;
    for (;;) {
        Val v;
        if (!Expression() || !Pop(v)) return false;
        args.push_back(std::move(v));
        if (IsOp(',')) {
            Advance();
            continue;
        }
        if (!IsOp(')')) return Fail("argument list");
        Advance();
        break;
    }
    const size_t n = args.size();
    // There is at least one argument here, since the loop stores a value before it can reach the
    // closing parenthesis.
    Val& a = args[0];
    switch (fn) {
        case Fn::Cint:
            if (n != 1) return Fail("argument count");
            a.ToInteger();
            return Push(std::move(a));
        case Fn::Cdbl:
            if (n != 1) return Fail("argument count");
            a.ToNumber();
            return Push(std::move(a));
        case Fn::Abs:
            if (n != 1) return Fail("argument count");
            a.ToNumber();
            a.number = std::fabs(a.number);
            return Push(std::move(a));
        case Fn::Cstr: {
            if (n != 1 && n != 2) return Fail("argument count");
            if (n == 2) {
                Val w = args[1];
                w.ToInteger();
                // The second argument is a width for blank values: CSTR(0,5) gives five spaces,
                // and so does an empty text with width 5. A value that is not blank, or a width
                // outside 1 to 299, is converted as with one argument.
                const bool blank = a.IsNumeric() ? a.number == 0 : a.text.empty();
                if (blank && w.number > 0 && w.number < 300) return Push(Val::Txt(std::string(size_t(w.number), ' ')));
            }
            a.ToText();
            return Push(Val::Txt(a.text));
        }
        case Fn::Replace: {
            if (n != 3) return Fail("argument count");
            for (Val& v : args) v.ToText();
            if (args[1].text.empty()) return Fail("empty search text");
            return Push(Val::Txt(ReplaceAll(args[0].text, args[1].text, args[2].text)));
        }
        case Fn::Weekday: {
            if (n != 1) return Fail("argument count");
            static const char* const kDayNames[] = {"月", "火", "水", "木", "金", "土", "日"};
            a.ToText();
            Val day;
            day.kind = ValKind::Day;
            int wd = 0;
            // The number runs from 1 for Monday to 7 for Sunday, so 7 picks index 6 of the names.
            // A text that is no existing date is not an error: a Day value is pushed with neither
            // number nor name filled in.
            if (FormulaWeekdayOf(a.text, wd)) {
                day.number = wd;
                day.text = qrx::SJ(kDayNames[wd - 1]);
            }
            return Push(std::move(day));
        }
        default:
            return Fail("argument list");
    }
}

}  // namespace

FormulaState& Formula() {
    static FormulaState state;
    return state;
}

void SetFormulaItemSource(const FormulaItemSource* source) { ItemSource() = source; }
const FormulaItemSource* GetFormulaItemSource() { return ItemSource(); }

const std::string& FormulaDivByZeroText() { return qrx::SJ("0での割り算"); }
const std::string& FormulaBadFunctionText() { return qrx::SJ("不正な関数名"); }

// Each call wipes the shared state first, so an item source must not call this while it is being
// read. The formula must not be a view of result, which is emptied before the tokenizer runs.
int EvaluateFormula(std::string_view formula, std::string& result) {
    FormulaState& s = Formula();
    result.clear();
    s.stack.Clear();
    s.tokens.clear();
    s.error.clear();
    s.nestedRuns = 0;

    if (!TokenizeFormula(formula)) {
        result = s.error;
        return 0;
    }
    Evaluator ev(ItemSource());
    const bool ok = ev.Expression();
    if (ok) {
        Val v;
        if (s.stack.Pop(v)) {
            v.ToText();
            result = v.text;
        }
    }
    // The error text decides before ok does: a failure that set one returns 0, while one that left
    // only a note returns 1 with an empty result.
    if (!s.error.empty()) {
        result = s.error;
        return 0;
    }
    if (!ok) {
        // Callers take an empty success as a value; the log says why.
        const std::string line = "EvaluateFormula: no value (" + ev.FailNote() + "): " + std::string(formula);
        WriteDbgLog(line.c_str());
    }
    return 1;
}
