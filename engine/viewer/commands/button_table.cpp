/*
 * Answers whether a button code is enabled, greyed or checked, from a fixed table and a snapshot
 * of the view. Both public queries go through StateOf, which finds the row by binary search, tests
 * what kind of document is shown and lets RuleState apply the row's rule. Nothing is remembered
 * between calls, so the caller must fill in the inputs a rule reads beforehand, as
 * TGWinMain::GetButtonState does. The table has to stay sorted by code for the search to work.
 */
#include "engine/viewer/commands/button_table.h"

#include <algorithm>
#include <array>

namespace {

using R = ButtonRule;

// Codes whose commands live in facilities the engine does not have yet are
// marked unavailable: they answer disabled until those arrive.
constexpr std::array kCodes{
    ButtonCode{1, 1000, R::Print, 0, true},
    ButtonCode{2, 1003, R::PrevPage, 0, true},
    ButtonCode{3, 1004, R::NextPage, 0, true},
    ButtonCode{4, 1005, R::Enabled, 0, true},
    ButtonCode{5, 1006, R::Enabled, 0, true},
    ButtonCode{6, 1007, R::Enabled, 0, true},
    ButtonCode{7, 32777, R::Enabled, 0, true},
    ButtonCode{8, 1009, R::Emphasis, 0, true},
    ButtonCode{9, 1010, R::Enabled, 0, true},
    ButtonCode{11, 0, R::LocalSaves, 0, true},
    ButtonCode{12, 57637, R::Paste, 0, true},
    ButtonCode{13, 57635, R::Cut, 0, true},
    ButtonCode{14, 57634, R::Copy, 0, true},
    ButtonCode{15, 32789, R::Tool, 0, true},
    ButtonCode{16, 32792, R::Tool, 1, true},
    ButtonCode{17, 32790, R::DrawingTool, 2, true},
    ButtonCode{18, 32791, R::DrawingTool, 3, true},
    ButtonCode{19, 32793, R::DrawingTool, 4, true},
    ButtonCode{20, 32796, R::PageEdit, 0, true},
    ButtonCode{21, 32797, R::PageEdit, 0, true},
    ButtonCode{22, 32798, R::PageEdit, 0, true},
    ButtonCode{23, 32799, R::PageEdit, 0, true},
    ButtonCode{24, 32800, R::PageEdit, 0, true},
    ButtonCode{25, 32802, R::DrawingTool, 7, true},
    ButtonCode{26, 32794, R::Mail, 0, true},
    ButtonCode{27, 1013, R::Seal, 0, true},
    ButtonCode{28, 32814, R::DeleteSeals, 0, true},
    ButtonCode{29, 1014, R::Disabled, 0, true},
    ButtonCode{30, 1015, R::Disabled, 0, true},
    ButtonCode{31, 1016, R::Confirmation, 0, true},
    ButtonCode{32, 1017, R::ValuesEdit, 0, true},
    ButtonCode{33, 0, R::Update, 0, true},
    ButtonCode{34, 32816, R::PageJump, 0, true},
    ButtonCode{35, 32819, R::DateInput, 0, true},
    ButtonCode{36, 0, R::PageEdit, 0, true},
    ButtonCode{37, 0, R::PageEdit, 0, true},
    ButtonCode{38, 0, R::SealLockOnly, 0, true},
    ButtonCode{39, 32826, R::ValuesEdit, 0, true},
    // Greyed by the view while the engine has no external-database window.
    ButtonCode{40, 32828, R::DatabaseSelection, 0, true},
    // The host asks 41 before every upload: it answers the refusals of the
    // update macro and of the entry check.
    ButtonCode{41, 0, R::UploadCheck, 0, true},
    ButtonCode{50, 0, R::Disabled, 0, true},  // state disabled; the batch still runs
    ButtonCode{51, 0, R::Disabled, 0, true},
    ButtonCode{52, 0, R::Disabled, 0, true},
    ButtonCode{53, 0, R::Disabled, 0, true},
    ButtonCode{54, 0, R::Disabled, 0, true},
    ButtonCode{55, 32829, R::Disabled, 0, true},
};

// Takes the reason for greying, not for enabling, so rules phrased as permissions are negated
// before they get here.
int Bit(bool disabled) { return disabled ? BCDX_DISABLE : BCDX_ENABLE; }

int RuleState(const ButtonCode& row, const ButtonStateInputs& in) {
    // Only a negative lock blocks drawing, page edits and cut and paste. The value-entry rules
    // further down refuse on any nonzero lock, so a lock of 1 greys the entry screen but leaves
    // the drawing tools usable.
    const bool sealLocked = in.stampLock < 0;
    switch (row.rule) {
        case R::LocalSaves:
            if (in.serverInfoEmpty) return BCDX_DISABLE;
            // Without the editing right, a confirmation document can be saved only once the
            // editing list holds a seal. The Update rule below asks for no seal.
            return Bit(!(in.editingAllowed || (in.confirmationDocument && in.editingSealListHasSeal)));
        case R::Update:
            if (in.serverInfoEmpty || in.rurlNoUp) return BCDX_DISABLE;
            return Bit(!(in.editingAllowed || in.confirmationDocument));
        case R::Print:
            return Bit(in.printForbidden);
        case R::PrevPage:
            return Bit(!in.hasFormDoc || !in.hasDataDoc || in.dataPage <= 0);
        case R::NextPage:
            if (!in.hasFormDoc) return BCDX_DISABLE;
            if (in.listForm) {
                // Pages count from 0. With a list of 3 pages, page 1 enables the button because 2
                // < 3; on page 2 the list is exhausted and the data document decides.
                if (in.dataPage + 1 < in.listPageCount) return BCDX_ENABLE;
                return Bit(!in.dataHasNextPage);
            }
            return Bit(in.formPage + 1 >= in.formPageCount);
        case R::Enabled:
            return BCDX_ENABLE;
        case R::Emphasis:
            return in.coloredDisplay ? BCDX_CHECKED : BCDX_UNCHECKED;
        case R::Paste:
            return Bit(!in.editingAllowed || sealLocked || !in.canPaste);
        case R::Cut:
            return Bit(!in.editingAllowed || sealLocked || !in.canCut);
        case R::Copy:
            return Bit(!in.canCopy);
        case R::Tool:
            if (sealLocked) return BCDX_DISABLE;
            // The row's toolMode is compared with the current one, so the button of the active
            // tool appears checked.
            return in.toolMode == row.toolMode ? BCDX_CHECKED : BCDX_UNCHECKED;
        case R::DrawingTool:
            if (!in.editingAllowed || sealLocked) return BCDX_DISABLE;
            return in.toolMode == row.toolMode ? BCDX_CHECKED : BCDX_UNCHECKED;
        case R::SealLockOnly:
            return Bit(sealLocked);
        case R::PageEdit:
            return Bit(!in.editingAllowed || sealLocked);
        case R::Mail:
            // StateOf lets kinds 0 and 2 through; mail is narrower and accepts 0 alone.
            return Bit(in.shownKind != 0);
        case R::Seal:
            // The one rule that combines two answers: the button can be checked and disabled
            // together. Callers should test the bit, as RunButton does with BCDX_DISABLE, and not
            // compare the whole value.
            return (in.toolMode == 8 ? BCDX_CHECKED : BCDX_UNCHECKED) | Bit(!in.confirmationDocument);
        case R::DeleteSeals:
            // Seals, confirmation and mail: taking seals back also needs the
            // right to seal the document.
            return Bit(in.sealOptionX || !in.anySealListHasSeal ||
                       !(in.editingAllowed || in.confirmationDocument));
        case R::Disabled:
            return BCDX_DISABLE;
        case R::Confirmation:
            return Bit(!(in.mailHeaderPresent && in.confirmationReturned));
        case R::PageJump:
            if (!in.hasFormDoc) return BCDX_DISABLE;
            // With a single page there is nowhere to jump. List forms count their own pages, not
            // those of the form.
            return Bit(in.listForm ? in.listPageCount == 1 : in.formPageCount == 1);
        case R::DateInput:
            return Bit(in.stampLock != 0 || in.canEnterDate != 0);
        case R::ValuesEdit:
            return Bit(!in.editingAllowed || in.stampLock != 0);
        case R::DatabaseSelection:
            // The import writes values as the entry screen does: the same seal lock holds.
            return Bit(!in.editingAllowed || in.stampLock != 0 || !in.currentItemHasDbLink);
        case R::UploadCheck:
            // Both refusals are worked out by GetButtonState for code 41 only, and the entry check
            // runs only if the macro did not refuse.
            return Bit(in.updateMacroRefuses || in.entryCheckRefuses);
    }
    // Reached only by a rule without a case above; such a button stays greyed.
    return BCDX_DISABLE;
}

int StateOf(int code, const ButtonStateInputs& in, bool gateAvailability) {
    const ButtonCode* row = FindButtonCode(code);
    // These two rules are answered ahead of the document test and the availability test, so codes
    // 11 and 33 can be enabled with no document page shown.
    if (row && (row->rule == R::LocalSaves || row->rule == R::Update)) return RuleState(*row, in);
    // Everything else needs a document page or a tagged text document shown.
    if (in.shownKind != 0 && in.shownKind != 2) return BCDX_DISABLE;
    if (!row) return BCDX_DISABLE;
    if (gateAvailability && !row->available) return BCDX_DISABLE;
    return RuleState(*row, in);
}

}  // namespace

std::span<const ButtonCode> ButtonCodes() { return kCodes; }

// The binary search stops at the first code not below the wanted one, so the equality test is
// needed: 10 lands on the row of 11 and yields null. The pointer refers to the static table and
// stays valid.
const ButtonCode* FindButtonCode(int code) {
    auto it =
        std::lower_bound(kCodes.begin(), kCodes.end(), code, [](const ButtonCode& row, int c) { return row.code < c; });
    return it != kCodes.end() && it->code == code ? &*it : nullptr;
}

int ButtonStateFor(int code, const ButtonStateInputs& in) { return StateOf(code, in, true); }

// Applies the rule even to a row marked unavailable, which ButtonStateFor reports as disabled. As
// long as all rows are marked available, both give the same answer.
int ButtonRuleState(int code, const ButtonStateInputs& in) { return StateOf(code, in, false); }
