/*
 * Keeps items, columns and cells in plain vectors and offers them to the evaluator through the
 * FormulaItemSource interface. The fixture owns one such set and installs it before each test, so
 * a test only adds items and then evaluates. Item and column indexes are not checked and must lie
 * below the counts reported here.
 */
#pragma once
// An in-memory item set for formula tests, with the fixture that installs it.
#include <string>
#include <vector>

#include "engine/common/env/current_page.h"
#include "engine/common/formula/formula.h"
#include "testing/qrx_test.h"

struct FakeColumn {
    std::string name;
    std::vector<std::string> cells;
};

struct FakeItem {
    int flags = 0;
    std::string name;
    std::string content;
    std::vector<FakeColumn> columns;  // displayed columns, display order
};

class FakeItems : public FormulaItemSource {
public:
    std::vector<FakeItem> items;

    // The returned reference points into the vector, so the next Add or AddTable may invalidate
    // it.
    FakeItem& Add(std::string name, std::string content, int flags = 0) {
        items.push_back(FakeItem{flags, std::move(name), std::move(content), {}});
        return items.back();
    }
    FakeItem& AddTable(std::string name, std::vector<FakeColumn> columns, int flags = kFormulaItemTable) {
        items.push_back(FakeItem{flags, std::move(name), std::string(), std::move(columns)});
        return items.back();
    }

    int ItemCount() const override { return int(items.size()); }
    int ItemFlags(int i) const override { return items[i].flags; }
    const std::string& ItemName(int i) const override { return items[i].name; }
    const std::string& ItemContent(int i) const override { return items[i].content; }
    int DisplayedColumnCount(int i) const override { return int(items[i].columns.size()); }
    const std::string& ColumnName(int i, int c) const override { return items[i].columns[c].name; }
    // Rows count from 0, so the formula's T:c:1 is row 0 here. A row outside the cells gives a
    // static empty string, because the reference must outlive the call.
    const std::string& Cell(int i, int c, int row) const override {
        static const std::string kEmpty;
        const auto& cells = items[i].columns[c].cells;
        return row >= 0 && size_t(row) < cells.size() ? cells[row] : kEmpty;
    }
    int CellCount(int i, int c) const override { return int(items[i].columns[c].cells.size()); }
    // Counts up to the last cell that is not empty, by its raw text: {"=B*2", "3", "", ""} gives
    // 2, and gaps before that cell are included.
    int UsedRowCountCountingFormulas(int i, int c) const override {
        const auto& cells = items[i].columns[c].cells;
        for (size_t n = cells.size(); n > 0; --n)
            if (!cells[n - 1].empty()) return int(n);
        return 0;
    }
};

class FormulaTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // The macro returns from SetUp if the base setup failed fatally, so nothing is installed
        // on a broken base.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        SetFormulaItemSource(&items);
        SetCurrentPageProvider(nullptr);
    }
    void TearDown() override {
        // The source pointer is global and items dies with the fixture, so it is withdrawn here.
        SetFormulaItemSource(nullptr);
        SetCurrentPageProvider(nullptr);
        QrxTest::TearDown();
    }
    struct Outcome {
        int rc;
        std::string text;
    };
    static Outcome Eval(const std::string& formula) {
        Outcome o;
        o.rc = EvaluateFormula(formula, o.text);
        return o;
    }

    FakeItems items;
};
