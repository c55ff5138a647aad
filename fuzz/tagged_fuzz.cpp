// Text headers of packages: tagged item files ("<WQD>") and their header
// values, and the header text record (0x1001) with the key values and seal
// options taken from it. The first byte picks the reader.
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/document/package/tagged_file.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr const char* kPath = "C:\\DOCS\\IN.TXT";
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ResetPackageState();
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    if (!qrxfuzz::WriteInput(kPath, bytes)) return 0;
    if (data[0] % 2 == 0) {
        IsTaggedItemFile(kPath);
        std::string title, name, genba, sName, gnbMode, cnvMode;
        ReadTaggedFileHeader(kPath, title, name, genba, sName, gnbMode, cnvMode);
        ReadWqdTextHeader(kPath);
    } else {
        int h = FioOpenRead(kPath);
        if (h < 0) return 0;
        ReadHeaderTextChunk(h, uint16_t(data[0] >> 1), uint32_t(bytes.size()));
        FioClose(h);
        const std::string text = Package().ServerInfoText;
        std::string value;
        for (const char* key : {"WQDUTYPE=", "UID=", "WQDOPTION=", "ITEMMAP="}) GetServerInfoValue(text, key, value);
        LoadSealOptions(text);
        CheckEditDeadline();
    }
    ResetPackageState();
    return 0;
}
