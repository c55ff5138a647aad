#pragma once
// The formula evaluator: numbers, quoted strings, entry item names, table
// cells and ranges, functions and the operators + - * / & over the entry
// items of the open document. One evaluation at a time, on the window
// thread; the token array, value stack and error text are process-wide.
#include <string>
#include <string_view>

// What the evaluator reads of the open document's entry items. Items are
// numbered from 0 in document order; columns are display positions; rows
// count from 0.
class FormulaItemSource {
public:
    virtual ~FormulaItemSource() = default;
    virtual int ItemCount() const = 0;
    virtual int ItemFlags(int item) const = 0;
    virtual const std::string& ItemName(int item) const = 0;
    virtual const std::string& ItemContent(int item) const = 0;
    virtual int DisplayedColumnCount(int item) const = 0;
    virtual const std::string& ColumnName(int item, int column) const = 0;
    // Empty past the column's end.
    virtual const std::string& Cell(int item, int column, int row) const = 0;
    // Number of cells the column holds.
    virtual int CellCount(int item, int column) const = 0;
    // One past the last filled cell, formula cells counting as filled.
    virtual int UsedRowCountCountingFormulas(int item, int column) const = 0;
};

// Item flags the evaluator tests.
inline constexpr int kFormulaItemTable = 0x8;
inline constexpr int kFormulaItemNotEntry = 0x10;

// The items formulas refer to; null (the default) means no document is
// open and no name resolves. The source is borrowed and must outlive its
// use.
void SetFormulaItemSource(const FormulaItemSource* source);
const FormulaItemSource* GetFormulaItemSource();

// Evaluates the formula. 1: result holds the value as text; 0: result holds
// the error text. A formula that does not fit the grammar or names nothing
// known gives 1 with an empty result (written to the debug log).
int EvaluateFormula(std::string_view formula, std::string& result);

// Lists the tokens of the last evaluation, one "%04x %s\r\n" line each
// (kind code, text).
void DumpTokens(std::string& out);

// Error texts.
inline constexpr const char* kFormulaStkOver = "STK OVER";
inline constexpr const char* kFormulaErrorChar = "error char";
inline constexpr const char* kFormulaPushOver = "Push over";
inline constexpr const char* kFormulaPopOver = "Pop over";
// CP932 of 0での割り算 and 不正な関数名.
const std::string& FormulaDivByZeroText();
const std::string& FormulaBadFunctionText();
