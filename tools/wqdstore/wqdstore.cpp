// wqdstore: lists a temporary-save store's index, one entry a line (data
// file, local time, site, document; texts shown in UTF-8), and says where
// a damaged index stops being readable.
//
//   wqdstore PATH-OF-WQDBOX     (a Linux path)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/store/mem_box.h"
#include "platform/cp932.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: wqdstore PATH-OF-WQDBOX\n"
                 "  lists a temporary-save store's index (a Linux path): data file, time, site, document\n"
                 "  status: 0 read whole, 1 unreadable or damaged, 2 usage\n");
}

// The whole file, or false with errno set (a folder, a missing or
// unreadable file).
bool ReadWhole(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool failed = std::ferror(f);
    const int error = errno;
    std::fclose(f);
    errno = error;
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        Usage(stderr);
        return 2;
    }
    std::string bytes;
    if (!ReadWhole(argv[1], bytes)) {
        std::fprintf(stderr, "wqdstore: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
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
