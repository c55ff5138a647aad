// The entry check before saving over document items: the first byte picks
// the record form and the answers to the findings, the rest is a run of
// items read as a document holds them, then checked (values normalised,
// reported, deleted). The number and date forms must come out stable.
#include <cstdlib>

#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/entry/check/entry_check.h"
#include "fuzz/fuzz_env.h"

namespace {

class ScriptedReporter : public EntryCheckReporter {
public:
    explicit ScriptedReporter(uint8_t seed) : seed_(seed) {}
    int AskFailure(qrx::Hwnd, const std::string&, const std::string& message, bool cancelAllowed) override {
        if (message.empty()) std::abort();
        // Ignore mostly; ignore all or cancel as the seed's bits say.
        const int bit = (seed_ >> (asked_++ % 8)) & 1;
        if (!bit) return 0;
        return cancelAllowed && (asked_ % 3 == 0) ? -1 : 1;
    }
    void TellNumberDeleted(qrx::Hwnd, const std::string&, const std::string&) override {}
    void Repaint(qrx::Hwnd) override {}

private:
    uint8_t seed_;
    unsigned asked_ = 0;
};

bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

void CheckForms(const std::string& value) {
    std::string out, again;
    if (NormalizeNumber(value, out) >= 0) {
        for (char c : out)
            if (!IsNumberByte(c)) std::abort();
        // A normal form is normal.
        if (NormalizeNumber(out, again) != 0 || again != out) std::abort();
    } else if (!out.empty()) {
        std::abort();
    }
    if (NormalizeDate(value, out) == 1 && NormalizeDate(out, again) < 0) std::abort();
    (void)CheckLetters(value);
    StripChar(value, out, ',');
    if (out.size() > value.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = (data[0] & 3) % 3;
    RecordReader in(data + 1, size - 1);
    Tkdats items(0, 0, 5);
    for (int i = 0; i < 8 && in.ok() && in.Remaining() > 0; ++i) {
        Tkdat item;
        item.Read(in, 3, mode);
        if (!in.ok()) break;
        items.items.push_back(std::move(item));
    }
    for (const Tkdat& k : items.items) {
        CheckForms(k.content);
        for (const Tarry& c : k.table.columns)
            for (const std::string& cell : c.cells) CheckForms(cell);
    }
    ScriptedReporter reporter(data[0]);
    (void)CheckEntryItems((data[0] & 0x80) != 0, 0, items, reporter);
    return 0;
}
