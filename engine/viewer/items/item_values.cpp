/*
 * Parses the short texts that steer input-item editing and converts item values between stored and
 * editor form. ParseChoiceAttribute comes first for toggles and radio groups: its entries feed
 * NextToggleValue and ParseRadioGroup, whose group name InRadioGroup then looks for in other
 * items' attributes. The functions share no state, and malformed text gives a default, an empty
 * result or false rather than an error.
 */
#include "engine/viewer/items/item_values.h"

#include <cstdlib>

#include "engine/common/text/linebreaks.h"
#include "engine/common/ui/long_edit.h"
#include "engine/viewer/textbar/text_bar_model.h"

namespace {

std::vector<std::string> SplitCommas(std::string_view s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t comma = s.find(',', start);
        // Empty fields are kept, so positions stay meaningful: "a,,b," gives "a", "", "b", "".
        out.emplace_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

ChoiceAttribute ParseChoiceAttribute(std::string_view attr) {
    ChoiceAttribute a;
    if (attr.size() < 2 || attr[0] != 'R') return a;
    switch (attr[1]) {
        case 'T': a.kind = ChoiceKind::Toggle; break;
        case 'R': a.kind = ChoiceKind::Radio; break;
        case 'C': a.kind = ChoiceKind::Combo; break;
        default: return a;
    }
    a.entries = SplitCommas(attr.substr(2));
    return a;
}

std::string NextToggleValue(const std::vector<std::string>& entries, std::string_view current) {
    if (entries.empty()) return std::string(current);
    // Stops one short of the end, so the last entry wraps to the front just as an unlisted value
    // does. The first match wins: in "A,B,A,C" the cycle never reaches C.
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        if (entries[i] == current) return entries[i + 1];
    return entries.front();
}

bool ParseRadioGroup(const ChoiceAttribute& attr, RadioGroup& out) {
    if (attr.kind != ChoiceKind::Radio || attr.entries.size() < 3) return false;
    out.group = attr.entries[0];
    out.off = attr.entries[1];
    out.on = attr.entries[2];
    return true;
}

bool InRadioGroup(std::string_view attr, std::string_view group) {
    // The closing comma keeps group "1" from matching "RR12,0,1".
    const std::string prefix = "RR" + std::string(group) + ",";
    return attr.substr(0, prefix.size()) == prefix;
}

std::string ItemTitle(std::string_view name, std::string_view element, int row, bool elementGiven) {
    if (!elementGiven) return std::string(name);
    return std::string(name) + ".." + std::string(element) + "[" + std::to_string(row) + "]";
}

ItemSpec ParseItemSpec(std::string_view spec) {
    ItemSpec s;
    const size_t c1 = spec.find(':');
    s.name = std::string(spec.substr(0, c1));
    if (c1 == std::string_view::npos) return s;
    const std::string_view rest = spec.substr(c1 + 1);
    const size_t c2 = rest.find(':');
    s.element = std::string(rest.substr(0, c2));
    if (c2 == std::string_view::npos) return s;
    std::string_view row = rest.substr(c2 + 1);
    row = row.substr(0, row.find(':'));
    // Digits only, and no more than a row number can be.
    long n = 0;
    for (char ch : row) {
        if (ch < '0' || ch > '9') break;
        n = n * 10 + (ch - '0');
        // Capped inside the loop so that a long digit string cannot overflow. "12x" gives row 11,
        // "x" gives row 0.
        if (n > 1000000) {
            n = 1000001;
            break;
        }
    }
    s.row = n > 0 ? int(n - 1) : 0;
    return s;
}

bool FindChoiceList(std::string_view attr, char& letter, std::string& list) {
    size_t pos = 0;
    while (pos < attr.size()) {
        while (pos < attr.size() && attr[pos] == ' ') ++pos;
        if (pos >= attr.size()) break;
        size_t end = attr.find(' ', pos);
        if (end == std::string_view::npos) end = attr.size();
        const std::string_view entry = attr.substr(pos, end - pos);
        if (entry[0] == 'S' || entry[0] == 's') {
            letter = entry[0];
            // An entry of three characters or fewer still counts as found, with an empty list:
            // "S12a,b" gives "a,b", "S12" gives "".
            list = entry.size() > 3 ? std::string(entry.substr(3)) : std::string();
            return true;
        }
        pos = end;
    }
    return false;
}

std::string UnpackForEditor(std::string_view stored, size_t area) {
    // Without this, area - 1 would wrap to a huge limit.
    if (area == 0) return {};
    std::string text = UnpackLineBreaksStr(stored, 1);
    // Cut after unpacking, since each break grows from one byte to two.
    text.resize(LongTextCutLength(text, area - 1));
    return text;
}

std::string PackFromEditor(std::string_view text, size_t area) {
    if (area == 0) return {};
    // Packed first, so the limit counts stored bytes, not the editor's longer breaks.
    return CutAtCharBoundary(PackLineBreaksStr(text, 1), area - 1);
}
