// The page's input-item texts that come from a document: choice attributes,
// the macro target of DBSEL and TXSEL, an item's choice entry and values
// moved between stored form and the editors. The first byte picks one.
#include <string>

#include "engine/viewer/items/item_values.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text = qrxfuzz::Bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            const ChoiceAttribute a = ParseChoiceAttribute(text);
            NextToggleValue(a.entries, text.substr(0, text.size() / 2));
            RadioGroup g;
            if (ParseRadioGroup(a, g)) InRadioGroup(text, g.group);
            break;
        }
        case 1: {
            const ItemSpec s = ParseItemSpec(text);
            ItemTitle(s.name, s.element, s.row + 1, !s.element.empty());
            break;
        }
        case 2: {
            char letter = 0;
            std::string list;
            FindChoiceList(text, letter, list);
            break;
        }
        default: {
            // Small areas reach the cut at every kind of boundary.
            for (size_t area : {size_t(1), size_t(2), size_t(7), kLongTextArea}) {
                const std::string shown = UnpackForEditor(text, area);
                if (shown.size() >= area) __builtin_trap();
                if (PackFromEditor(shown, area).size() >= area) __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
