// INI files: values, key lists and section lists out of arbitrary bytes,
// with buffers of several sizes.
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "platform/profile.h"
#include "platform/write_operation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kIni = "C:\\JOV\\FUZZ.INI";
    qrxfuzz::ResetRoot();
    if (!qrxfuzz::WriteInput(kIni, qrxfuzz::Bytes(data, size))) return 0;
    std::vector<char> buf(300);
    for (size_t cap : {size_t(1), size_t(2), size_t(7), size_t(300)}) {
        qrx::GetProfileString(nullptr, nullptr, "", buf.data(), cap, kIni);
        qrx::GetProfileString("A", nullptr, "", buf.data(), cap, kIni);
        qrx::GetProfileString("A", "B", "def", buf.data(), cap, kIni);
    }
    // Sections and keys named after the file's own sections.
    std::string sections(4096, '\0');
    size_t n = qrx::GetProfileString(nullptr, nullptr, "", sections.data(), sections.size(), kIni);
    size_t seen = 0;
    for (size_t at = 0; at < n && seen < 8; ++seen) {
        std::string section(sections.c_str() + at);
        at += section.size() + 1;
        std::string keys(4096, '\0');
        size_t k = qrx::GetProfileString(section.c_str(), nullptr, "", keys.data(), keys.size(), kIni);
        if (k > 0) {
            std::string key(keys.c_str());
            qrx::GetProfileString(section.c_str(), key.c_str(), "", buf.data(), buf.size(), kIni);
            qrx::GetProfileInt(section.c_str(), key.c_str(), 0, kIni);
        }
    }
    // What the reads found damaged, worded as a message says it.
    std::string where;
    qrx::SettingsDamage(qrxfuzz::Bytes(data, size), &where);
    qrx::TakeSettingsNotReadText();
    return 0;
}
