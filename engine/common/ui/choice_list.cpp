/*
 * Splits an item's packed choice list, finds a current value among the choices and joins chosen
 * values with a separator. The functions keep no state between calls; a separator travels as its
 * table index, so the order of the table is part of the interface. Cuts are made at CP932
 * character boundaries.
 */
#include "engine/common/ui/choice_list.h"

#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

namespace {

struct SeparatorEntry {
    const char* separator;  // UTF-8 in the source, CP932 once converted
    const char* label;
};

// The last entry's separator text is not read: ChoiceSeparatorText answers empty for index 10, as
// the item brings that text itself.
const SeparatorEntry kSeparators[kFixedSeparatorCount + 1] = {
    {"", "(区切り文字なし)"}, {"　", "ｽﾍﾟｰｽ (　)"}, {"，", "ｶﾝﾏ   (，)"},   {"．", "ﾋﾟﾘｵﾄﾞ(．)"},
    {"／", "ｽﾗｯｼｭ (／)"},     {"、", "点    (、)"}, {"・", "中点  (・)"},   {"\r\n", "改行"},
    {"＋", "ﾌﾟﾗｽ(＋)"},       {"－", "ﾏｲﾅｽ(－)"},   {"", "専用区切り文字"},
};

const std::string& Empty() {
    static const std::string e;
    return e;
}

constexpr size_t kValueMax = kChoiceValueBufferSize - 1;

}  // namespace

const std::string& ChoiceSeparatorText(int index) {
    if (index < 0 || index >= kFixedSeparatorCount) return Empty();
    return qrx::SJ(kSeparators[index].separator);
}

const std::string& ChoiceSeparatorLabel(int index) {
    if (index < 0 || index > kOwnSeparatorIndex) return Empty();
    return qrx::SJ(kSeparators[index].label);
}

int MatchChoiceSeparator(std::string_view separator, std::string& ownSeparator) {
    // Index 0 is the empty text, so an empty separator stops here; on a fixed match ownSeparator
    // stays as it was.
    for (int i = 0; i < kFixedSeparatorCount; ++i)
        if (separator == ChoiceSeparatorText(i)) return i;
    ownSeparator.assign(separator.substr(0, qrx::SafeCutLength(separator, kOwnSeparatorMax)));
    return kOwnSeparatorIndex;
}

std::vector<std::string> SplitChoiceList(std::string_view list) {
    std::vector<std::string> out;
    size_t pos = 0;
    // "A", 0x02, 0x02, "B" gives three choices, the middle one empty; a 0x02 at the very end adds
    // none.
    while (pos < list.size() && list[pos] != ' ') {
        size_t end = list.find('\x02', pos);
        if (end == std::string_view::npos) end = list.size();
        out.emplace_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string ChoiceDisplayText(std::string_view choice) {
    std::string display;
    StoredToLineText(display, choice, 0);
    return display;
}

int FindChoice(const std::vector<std::string>& choices, std::string_view editValue) {
    for (size_t i = 0; i < choices.size(); ++i) {
        std::string edit;
        StoredToEditText(edit, ChoiceDisplayText(choices[i]), 1);
        if (edit == editValue) return int(i);
    }
    return -1;
}

std::string AppendChoiceValue(std::string_view result, std::string_view separator, std::string_view value) {
    std::string out(result);
    // An empty first value leaves no trace: adding "B" to it gives "B", without a separator.
    if (!out.empty()) out.append(separator);
    out.append(value);
    return out;
}

size_t ChoiceResultLength(std::string_view display) { return qrx::SafeCutLength(display, kValueMax); }
