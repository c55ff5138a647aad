#include "engine/viewer/commands/button_table.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace {

// The document states every code is checked in.
enum State { kNothing, kIcon, kEditPage, kViewOnly, kSealed, kListLocked, kStates };
const char* const kStateNames[kStates] = {"nothing shown",       "attachment icon",     "editable page",
                                          "view-only last page", "sealed confirmation", "locked list form"};

std::array<ButtonStateInputs, kStates> States() {
    std::array<ButtonStateInputs, kStates> s{};
    // Nothing shown, no server information: the defaults.

    ButtonStateInputs& icon = s[kIcon];
    icon.serverInfoEmpty = false;
    icon.editingAllowed = true;
    icon.shownKind = 1;
    icon.hasFormDoc = icon.hasDataDoc = true;
    icon.canPaste = icon.canCut = icon.canCopy = true;

    ButtonStateInputs& edit = s[kEditPage];
    edit.serverInfoEmpty = false;
    edit.editingAllowed = true;
    edit.mailHeaderPresent = edit.confirmationReturned = true;
    edit.shownKind = 0;
    edit.toolMode = 2;
    edit.hasFormDoc = edit.hasDataDoc = true;
    edit.dataPage = 0;
    edit.dataHasNextPage = true;
    edit.formPage = 0;
    edit.formPageCount = 3;
    edit.coloredDisplay = true;
    edit.canPaste = edit.canCut = edit.canCopy = true;
    edit.canEnterDate = 0;
    edit.currentItemHasDbLink = true;

    ButtonStateInputs& view = s[kViewOnly];
    view.serverInfoEmpty = false;
    view.shownKind = 0;
    view.hasFormDoc = view.hasDataDoc = true;
    view.dataPage = 2;
    view.formPage = 2;
    view.formPageCount = 3;
    view.printForbidden = true;
    view.anySealListHasSeal = true;
    view.sealOptionX = true;
    view.canPaste = view.canCut = true;  // refused all the same: no editing
    view.updateMacroRefuses = true;

    ButtonStateInputs& sealed = s[kSealed];
    sealed.serverInfoEmpty = false;
    sealed.confirmationDocument = true;
    sealed.editingSealListHasSeal = sealed.anySealListHasSeal = true;
    sealed.stampLock = -1;
    sealed.shownKind = 0;
    sealed.toolMode = 8;
    sealed.hasFormDoc = true;
    sealed.formPageCount = 1;
    sealed.canCopy = true;
    sealed.canEnterDate = 0;
    sealed.entryCheckRefuses = true;

    ButtonStateInputs& list = s[kListLocked];
    list.serverInfoEmpty = false;
    list.rurlNoUp = true;
    list.editingAllowed = true;
    list.stampLock = 1;  // /S1: the values (entry screen, dates, the library fill), not the page
    list.shownKind = 2;
    list.hasFormDoc = list.hasDataDoc = true;
    list.listForm = true;
    list.dataPage = 1;
    list.listPageCount = 3;
    list.formPageCount = 1;
    list.canPaste = true;
    list.canEnterDate = 0;
    return s;
}

struct Row {
    int code;
    std::array<int, kStates> state;
};

// What the rules answer, code by code, in the states above. Without a
// shown page (nothing, icon) only 11 and 33 are ever enabled. What makes or
// changes figures (the drawing tools, the attribute setups, grouping) is
// off wherever the page takes no edits, as the view-only page shows.
constexpr Row kRuleTable[] = {
    {1, {1, 1, 0, 1, 0, 0}},  {2, {1, 1, 1, 0, 1, 0}},  {3, {1, 1, 0, 1, 1, 0}},  {4, {1, 1, 0, 0, 0, 0}},
    {5, {1, 1, 0, 0, 0, 0}},  {6, {1, 1, 0, 0, 0, 0}},  {7, {1, 1, 0, 0, 0, 0}},  {8, {1, 1, 2, 4, 4, 4}},
    {9, {1, 1, 0, 0, 0, 0}},  {10, {1, 1, 1, 1, 1, 1}}, {11, {1, 0, 0, 1, 0, 0}}, {12, {1, 1, 0, 1, 1, 0}},
    {13, {1, 1, 0, 1, 1, 1}}, {14, {1, 1, 0, 1, 0, 1}}, {15, {1, 1, 4, 2, 1, 2}}, {16, {1, 1, 4, 4, 1, 4}},
    {17, {1, 1, 2, 1, 1, 4}}, {18, {1, 1, 4, 1, 1, 4}}, {19, {1, 1, 4, 1, 1, 4}}, {20, {1, 1, 0, 1, 1, 0}},
    {21, {1, 1, 0, 1, 1, 0}}, {22, {1, 1, 0, 1, 1, 0}}, {23, {1, 1, 0, 1, 1, 0}}, {24, {1, 1, 0, 1, 1, 0}},
    {25, {1, 1, 4, 1, 1, 4}}, {26, {1, 1, 0, 0, 0, 1}}, {27, {1, 1, 5, 5, 2, 5}}, {28, {1, 1, 1, 1, 0, 1}},
    {29, {1, 1, 1, 1, 1, 1}}, {30, {1, 1, 1, 1, 1, 1}}, {31, {1, 1, 0, 1, 1, 1}}, {32, {1, 1, 0, 1, 1, 1}},
    {33, {1, 0, 0, 1, 0, 1}}, {34, {1, 1, 0, 0, 1, 0}}, {35, {1, 1, 0, 1, 1, 1}}, {36, {1, 1, 0, 1, 1, 0}},
    {37, {1, 1, 0, 1, 1, 0}}, {38, {1, 1, 0, 0, 1, 0}}, {39, {1, 1, 0, 1, 1, 1}}, {40, {1, 1, 0, 1, 1, 1}},
    {41, {1, 1, 0, 1, 1, 0}}, {42, {1, 1, 1, 1, 1, 1}}, {49, {1, 1, 1, 1, 1, 1}}, {50, {1, 1, 1, 1, 1, 1}},
    {51, {1, 1, 1, 1, 1, 1}}, {52, {1, 1, 1, 1, 1, 1}}, {53, {1, 1, 1, 1, 1, 1}}, {54, {1, 1, 1, 1, 1, 1}},
    {55, {1, 1, 1, 1, 1, 1}}, {56, {1, 1, 1, 1, 1, 1}}, {0, {1, 1, 1, 1, 1, 1}},  {-1, {1, 1, 1, 1, 1, 1}},
};

TEST(ButtonTable, EveryCodeInEveryDocumentState) {
    const auto states = States();
    for (const Row& row : kRuleTable)
        for (int s = 0; s < kStates; ++s)
            EXPECT_EQ(ButtonRuleState(row.code, states[s]), row.state[s])
                << "code " << row.code << " in state '" << kStateNames[s] << "'";
}

TEST(ButtonTable, TableCoversEachListedCodeOnce) {
    std::set<int> seen;
    int previous = 0;
    for (const ButtonCode& c : ButtonCodes()) {
        EXPECT_GT(c.code, previous) << "codes in order";
        previous = c.code;
        EXPECT_TRUE(seen.insert(c.code).second);
        EXPECT_EQ(FindButtonCode(c.code), &c);
    }
    const std::set<int> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,
                                    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                    34, 35, 36, 37, 38, 39, 40, 41, 50, 51, 52, 53, 54, 55};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(FindButtonCode(10), nullptr);
    EXPECT_EQ(FindButtonCode(99), nullptr);
    EXPECT_EQ(FindButtonCode(13)->hostCommand, 57635);
    EXPECT_EQ(FindButtonCode(7)->hostCommand, 32777);
    EXPECT_EQ(FindButtonCode(25)->toolMode, 7);
}

// Codes whose commands the engine does not have yet answer disabled
// whatever the document; the others answer their rules.
TEST(ButtonTable, CodesWithoutTheirCommandsAnswerDisabled) {
    const std::set<int> missing = {};
    const auto states = States();
    for (const ButtonCode& c : ButtonCodes()) {
        EXPECT_EQ(c.available, !missing.count(c.code)) << "code " << c.code;
        for (int s = 0; s < kStates; ++s) {
            const int expected = missing.count(c.code) ? BCDX_DISABLE : ButtonRuleState(c.code, states[s]);
            EXPECT_EQ(ButtonStateFor(c.code, states[s]), expected)
                << "code " << c.code << " in state '" << kStateNames[s] << "'";
        }
    }
}

TEST(ButtonTable, EdgeCases) {
    auto states = States();
    // Seal button outside seal mode on a document that asks no confirmation.
    EXPECT_EQ(ButtonRuleState(27, states[kEditPage]), BCDX_UNCHECKED | BCDX_DISABLE);
    // NOUP refuses the upload even with editing allowed.
    ButtonStateInputs noUp = states[kEditPage];
    noUp.rurlNoUp = true;
    EXPECT_EQ(ButtonRuleState(33, noUp), BCDX_DISABLE);
    // Local saves of a confirmation document need a placed seal.
    ButtonStateInputs confirm = states[kSealed];
    confirm.editingSealListHasSeal = false;
    EXPECT_EQ(ButtonRuleState(11, confirm), BCDX_DISABLE);
    // The upload check answers disabled while an attachment icon is shown.
    ButtonStateInputs icon = states[kIcon];
    EXPECT_EQ(ButtonRuleState(41, icon), BCDX_DISABLE);
    // /S2 (no lock) lets the entry screen and dates through; /S1 does not.
    ButtonStateInputs s2 = states[kListLocked];
    s2.stampLock = 0;
    s2.currentItemHasDbLink = true;
    EXPECT_EQ(ButtonRuleState(39, s2), BCDX_ENABLE);
    EXPECT_EQ(ButtonRuleState(35, s2), BCDX_ENABLE);
    EXPECT_EQ(ButtonRuleState(40, s2), BCDX_ENABLE);
    // A list form with one page has no page jump; its next page follows the data.
    ButtonStateInputs onePage = states[kListLocked];
    onePage.listPageCount = 1;
    onePage.dataPage = 0;
    EXPECT_EQ(ButtonRuleState(34, onePage), BCDX_DISABLE);
    EXPECT_EQ(ButtonRuleState(3, onePage), BCDX_DISABLE);
    onePage.dataHasNextPage = true;
    EXPECT_EQ(ButtonRuleState(3, onePage), BCDX_ENABLE);
}

}  // namespace
