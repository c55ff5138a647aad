// The registry store's loader: the input as the store of the current user,
// then its keys, their values and a write that saves the store again (the
// saved store must read back with the value written).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_env.h"
#include "platform/registry.h"
#include "platform/write_operation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qrx::RegRoot;
    qrxfuzz::ResetRoot();
    const std::filesystem::path folder = std::filesystem::path(qrxfuzz::Root()) / "registry";
    std::filesystem::create_directories(folder);
    {
        std::ofstream f(folder / "current_user.reg", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Keys the programs read, and what lies under them.
    for (const char* top : {"Software", "Software\\Tarsume", ".wqd", "QrXWeb.Document"}) {
        qrx::RegKeyExists(RegRoot::CurrentUser, top);
        qrx::RegGetValue(RegRoot::CurrentUser, top, "");
        int keys = 0;
        for (const std::string& sub : qrx::RegSubKeys(RegRoot::CurrentUser, top)) {
            if (++keys > 16) break;
            qrx::RegGetValue(RegRoot::CurrentUser, std::string(top) + "\\" + sub, "");
        }
    }
    const qrx::RegValue v{qrx::RegType::String, "value"};
    if (qrx::RegSetValue(RegRoot::CurrentUser, "Fuzz\\Key", "Name", v)) {
        const auto back = qrx::RegGetValue(RegRoot::CurrentUser, "fuzz\\key", "name");
        if (!back || back->data != "value") {
            std::fprintf(stderr, "a value written does not read back\n");
            std::abort();
        }
    }
    qrx::RegDeleteTree(RegRoot::CurrentUser, "Fuzz");
    // A damaged store is said: its words are made whatever it held.
    qrx::TakeSettingsNotReadText();
    return 0;
}
