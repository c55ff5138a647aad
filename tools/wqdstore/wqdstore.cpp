// wqdstore: lists a temporary-save store's index, one entry a line (data
// file, local time, site, document; texts shown in UTF-8), and says where
// a damaged index stops being readable.
//
//   wqdstore PATH-OF-WQDBOX     (a Linux path)
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "host/store/mem_box.h"
#include "platform/cp932.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wqdstore PATH-OF-WQDBOX\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wqdstore: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CMemBox box;
    const int r = box.ReadIndexBytes(bytes);
    std::printf("%zu bytes, %zu entries read\n", bytes.size(), box.GetCount());
    for (std::size_t i = 0; i < box.GetCount(); ++i) {
        const CMemBoxEntry& e = box.GetAt(i);
        time_t t = e.time;
        struct tm tm {};
        char when[32] = "?";
        if (localtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &tm);
        std::printf("%5zu  %-12s %s  %s%s | %s\n", i, e.dataFile.c_str(), when, e.IsAutoSave() ? "(auto) " : "",
                    qrx::Cp932ToUtf8(e.site).c_str(), qrx::Cp932ToUtf8(e.document).c_str());
    }
    if (r != 0) {
        std::printf("damaged: wrong magic or version, or the entry after the last listed runs past the end\n");
        return 1;
    }
    return 0;
}
