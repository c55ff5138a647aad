/*
 * Runs formulas against a real Tkdats document instead of the in-memory fake, to check how its
 * items, flags and column order appear to the evaluator. The fixture builds one plain item, one
 * hidden item and one table, then registers the document. Registration holds a pointer, so the
 * document has to stay alive until TearDown clears it.
 */
#include "engine/common/formula/formula_tkdats.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/formula/formula.h"
#include "engine/common/items/items.h"
#include "testing/qrx_test.h"

namespace {

class FormulaDocument : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        Tkdat a;
        a.name = "A";
        // Evaluates to 10 + 2 = 12 from the first cell of b and the second of a.
        a.content = "=T:b:1+T:a:2";
        doc.items.push_back(a);
        Tkdat d;
        d.name = "D";
        d.content = "7";
        d.flags = ITEM_NOT_ENTRY;
        doc.items.push_back(d);
        Tkdat t;
        t.name = "T";
        t.flags = ITEM_TABLE;
        for (auto [name, cells] :
             {std::pair<const char*, TstrsLarge>{"a", {"1", "2"}}, {"b", {"10", "", "=T:a:2"}}, {"h", {"100"}}}) {
            Tarry col;
            col.name = name;
            col.cells = cells;
            t.table.columns.push_back(col);
        }
        // Holds indexes into columns in display order: b, then a. Index 2 is left out, which hides
        // h from formulas.
        t.table.order = {1, 0};  // "h" is not displayed
        doc.items.push_back(t);
        SetFormulaDocumentItems(&doc);
    }
    void TearDown() override {
        SetFormulaDocumentItems(nullptr);
        QrxTest::TearDown();
    }
    Tkdats doc{10, 0, 5};
};

TEST_F(FormulaDocument, ReadsTheOpenDocumentsItems) {
    struct Case {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"A", "12"},           {"D", ""},     {"T:b:3&\"|\"&T:a:1", "2|1"},  // a formula cell is evaluated
        {"SUM(T:b)", "12"},                                                  // the formula cell counts as filled
        {"COUNT(T:b:*)", "2"}, {"T:h:1", ""},                                // not displayed
        {"SUM(T:h)", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(EvaluateFormula(c.formula, out), 1) << c.formula;
        EXPECT_EQ(out, c.expected) << c.formula;
        // The counting switch must be off again after each evaluation, or it would affect whatever
        // reads it next.
        EXPECT_FALSE(FormulaCountingSwitch()) << c.formula;
    }
    EXPECT_EQ(GetFormulaDocumentItems(), &doc);
    // The document itself still exists; without the registration its names no longer resolve, and
    // the formula gives an empty text.
    SetFormulaDocumentItems(nullptr);
    std::string out;
    EXPECT_EQ(EvaluateFormula("A", out), 1);
    EXPECT_EQ(out, "");
}

}  // namespace
