// The box settings file of the filing box: the record of a form after the
// header. A record found for another form is a fault. First byte: which
// of a few form names is looked for.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/viewer/seal/box_settings.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr const char* kIn = "C:\\TEMP\\RVBOX.CSV";
    static const char* const kForms[] = {"T0", "", "Form", "\x93\xfa\x95\xf1"};
    qrxfuzz::ResetRoot();
    if (!qrxfuzz::WriteInput(kIn, qrxfuzz::Bytes(data + 1, size - 1))) return 0;
    const std::string form = kForms[data[0] % 4];
    std::vector<std::string> fields;
    if (ReadBoxSettingsFrom(kIn, form, fields) && (fields.empty() || fields[0] != form)) std::abort();
    return 0;
}
