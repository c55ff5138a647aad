// The version check's readers: server information whose version keys are
// compared with the installed version, and the inventory client's file
// with the personal code. Comparisons must be antisymmetric and bounded;
// the code is a part of one line with its control bytes dropped.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_env.h"
#include "host/net/param_list.h"
#include "host/version/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(qrxfuzz::Bytes(data, size));
    CParamList info;
    info.Parse(bytes);
    const char* installed = "1.3.94.0";
    for (const char* key : {"CHKVER", "XCHKVER", "MCHKVER"}) {
        const std::string v = info.GetValue(key);
        int ab = CompareVersion(v.c_str(), installed);
        int ba = CompareVersion(installed, v.c_str());
        if (ab != -ba || ab < -4 || ab > 4) std::abort();
    }
    const std::string code = PersonalCodeFromText(bytes);
    if (code.size() > size) std::abort();
    for (unsigned char c : code)
        if (c < 0x20) std::abort();
    std::string form = MachineReportForm(code, "1", code);
    if (form.find('\n') != std::string::npos) std::abort();
    return 0;
}
