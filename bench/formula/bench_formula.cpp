// Evaluates 10,000 formulas of the kinds documents carry (arithmetic, item
// and cell references, nested item formulas, column sums, joins) over an
// item set of 200 items and a 3 x 500 table; `--size N` makes N times as
// many formulas and table rows.
//
//   bench_formula [--size N] [benchmark options]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "engine/common/formula/formula.h"

namespace {

// Multiplies both the table rows and the number of formulas. main sets it before a benchmark runs,
// and each benchmark builds its own data from it.
int size = 1;

class BenchItems : public FormulaItemSource {
public:
    // One item of the set. Cells are stored column by column, as cells[column][row], and
    // columnNames needs one entry for each column; plain items leave both empty.
    struct Item {
        int flags;
        std::string name, content;
        std::vector<std::string> columnNames;
        std::vector<std::vector<std::string>> cells;
    };
    std::vector<Item> items;

    BenchItems() {
        for (int i = 0; i < 200; ++i) {
            // Every fourth item is a formula on its successor, whose index is never a multiple of
            // four and which therefore holds a plain number. I4 is "=I5*2" and I5 is 5 * 3 + 1 =
            // 16, so I4 gives 32. The nesting stays one level deep and cannot form a circle.
            std::string content = i % 4 == 0 ? "=I" + std::to_string(i + 1) + "*2" : std::to_string(i * 3 + 1);
            items.push_back(Item{0, "I" + std::to_string(i), content, {}, {}});
        }
        Item t{kFormulaItemTable, "T", "", {"a", "b", "c"}, {}};
        for (int c = 0; c < 3; ++c) {
            std::vector<std::string> col;
            // In column c every tenth row refers to column a, so r = 10 holds "=T:a:11+1"; other
            // cells hold r + column, such as 13 for r = 11 in column c. Column a has only numbers,
            // so these references end there.
            for (int r = 0; r < 500 * size; ++r)
                col.push_back(c == 2 && r % 10 == 0 ? "=T:a:" + std::to_string(r + 1) + "+1" : std::to_string(r + c));
            t.cells.push_back(std::move(col));
        }
        items.push_back(std::move(t));
    }

    int ItemCount() const override { return int(items.size()); }
    int ItemFlags(int i) const override { return items[i].flags; }
    const std::string& ItemName(int i) const override { return items[i].name; }
    const std::string& ItemContent(int i) const override { return items[i].content; }
    int DisplayedColumnCount(int i) const override { return int(items[i].columnNames.size()); }
    const std::string& ColumnName(int i, int c) const override { return items[i].columnNames[c]; }
    const std::string& Cell(int i, int c, int row) const override {
        // The function returns a reference, so the empty string for a row outside the column must
        // outlive the call. Only the row is checked; i and c must be valid.
        static const std::string kEmpty;
        const auto& col = items[i].cells[c];
        return row >= 0 && size_t(row) < col.size() ? col[row] : kEmpty;
    }
    int CellCount(int i, int c) const override { return int(items[i].cells[c].size()); }
    int UsedRowCountCountingFormulas(int i, int c) const override {
        const auto& col = items[i].cells[c];
        // Walks back from the end to the last cell with text and returns its index plus one. n is
        // a count rather than an index, so the unsigned value never drops below zero.
        for (size_t n = col.size(); n > 0; --n)
            if (!col[n - 1].empty()) return int(n);
        return 0;
    }
};

std::vector<std::string> MakeFormulas() {
    std::vector<std::string> out;
    // Each pass adds exactly one formula, so i equals the number made so far and the eight kinds
    // get equal shares, 1,250 each of 10,000.
    for (int i = 0; out.size() < size_t(10000 * size); ++i) {
        // The remainder keeps the names within I0 to I198, all of which exist among the 200 items.
        const std::string n = std::to_string(i % 199);
        switch (i % 8) {
            case 0:
                out.push_back("(1+" + n + ")*3-" + n + "/7");
                break;
            case 1:
                out.push_back("I" + n + "+I" + std::to_string((i + 1) % 199));
                break;
            case 2:
                // The rows run from 1 to 500 and 1 to 450, inside the table even at its smallest
                // size.
                out.push_back("T:a:" + std::to_string(i % 500 + 1) + "*T:b:" + std::to_string(i % 450 + 1));
                break;
            case 3:
                out.push_back("SUM(T:a:1:" + std::to_string(i % 50 + 10) + ")");
                break;
            case 4:
                out.push_back("\"No.\"&CSTR(I" + n + ")&\"-\"&@page");
                break;
            case 5:
                out.push_back("REPLACE(\"a-b-c-" + n + "\",\"-\",\"/\")");
                break;
            case 6:
                out.push_back("CINT(AVERAGE(I1,I2,I3," + n + "))");
                break;
            default:
                // The range begins at row 1 of column c, so it always takes in cells that are
                // formulas themselves.
                out.push_back("MAX(T:c:1:" + std::to_string(i % 40 + 20) + ")");
                break;
        }
    }
    return out;
}

void BM_Evaluate10000Formulas(benchmark::State& state) {
    BenchItems items;
    // The source is a local object, so it is taken out again before the function returns and the
    // object is destroyed.
    SetFormulaItemSource(&items);
    const std::vector<std::string> formulas = MakeFormulas();
    std::string result;
    // Every formula must give a value, or the run measures failures.
    int failed = 0;
    for (const std::string& f : formulas)
        if (EvaluateFormula(f, result) != 1 || result.empty()) ++failed;
    state.counters["failed"] = failed;
    for (auto _ : state) {
        for (const std::string& f : formulas) {
            benchmark::DoNotOptimize(EvaluateFormula(f, result));
            benchmark::DoNotOptimize(result.data());
        }
    }
    // Counts single formulas, so the reported rate is formulas per second and not passes per
    // second.
    state.SetItemsProcessed(state.iterations() * int64_t(formulas.size()));
    SetFormulaItemSource(nullptr);
}
BENCHMARK(BM_Evaluate10000Formulas)->Unit(benchmark::kMillisecond);

void BM_WholeColumnSum(benchmark::State& state) {
    BenchItems items;
    SetFormulaItemSource(&items);
    std::string result;
    // Adds up three whole columns, 1,500 cells at the base size, of which 50 in column c need a
    // formula evaluated.
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateFormula("SUM(T:a,T:b,T:c)", result));
    SetFormulaItemSource(nullptr);
}
BENCHMARK(BM_WholeColumnSum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    size = benchsteps::TakeSizeArg(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
