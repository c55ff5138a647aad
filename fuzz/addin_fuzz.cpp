// Add-in hand-off files: the name in "<WQD:name>" looked up in the viewer
// settings, the copy made and the program's argument vector built; nothing
// is started.
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/addin_file.h"
#include "engine/document/package/program_start.h"
#include "fuzz/fuzz_env.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kPath = "C:\\DOCS\\IN.WQD";
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    CreateSessionTempFolder();
    static bool configured = false;
    if (!configured) {
        SetProgramStarterForTest([](const std::string&, const std::vector<std::string>&) { return true; });
        configured = true;
    }
    // Names the seeds use, with commands in each quoting form.
    qrx::WriteProfileString("Addin", "A", "C:\\BIN\\tool.exe /x", ViewerIniPath());
    qrx::WriteProfileString("Addin", "PRINT", "\"C:\\Program Files\\p.exe\" \"a b\" c\\\"d", ViewerIniPath());
    if (qrxfuzz::WriteInput(kPath, qrxfuzz::Bytes(data, size))) RunAddinForFile(kPath);
    RemoveSessionTempFolder();
    return 0;
}
