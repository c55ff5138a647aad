// The appended-file table behind the pages of a figure document: read into
// a working folder, every listed file sought, and a name that is not there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/document/figdoc/appended_files.h"
#include "fuzz/fuzz_env.h"
#include "platform/winpath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kPath = "C:\\DOC\\IN.KFM";
    constexpr const char* kFolder = "C:\\WORK";
    qrxfuzz::ResetRoot();
    // A few bytes in front: the table starts where the pages end.
    if (!qrxfuzz::WriteInput(kPath, std::string("head") + std::string(qrxfuzz::Bytes(data, size)))) return 0;
    std::error_code ec;
    std::filesystem::create_directories(qrx::ToLinuxPath(kFolder), ec);
    int h = FioOpenRead(kPath);
    if (h < 0) return 0;
    FioSeek(h, 4, SEEK_SET);
    APDFiles files(h, kFolder);
    const int64_t fileSize = FioFileSize(h);
    for (const APDFile& f : files.Files()) {
        // Every entry lies inside the file and names a file of the folder only.
        if (f.offset < 4 || f.size < 0 || f.offset + f.size > fileSize || !IsBareFileName(f.name)) std::abort();
        files.SeekFile(h, f.name.c_str());
    }
    files.SeekFile(h, "missing.wmf");
    FioClose(h);
    // Nothing was written outside the working folder.
    for (auto it = std::filesystem::recursive_directory_iterator(qrxfuzz::Root(), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string p = it->path().string();
        if (it->is_regular_file() && p.find("/WORK/") == std::string::npos && p.find("/DOC/") == std::string::npos)
            std::abort();
    }
    return 0;
}
