#pragma once
// What a test does to a file or to the process's writes to make a road
// fail as a user's disk or files would.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace qrx::testing {

// Writes past `bytes` fail with EFBIG while the program goes on, as on a
// disk that fills up (SIGXFSZ ignored for as long as the limit stands).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r = old_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

// How a file a program reads is spoiled. The two modes are the caller's to
// set, as only a run under another user shows them. LinkLoop puts a link
// to itself at the name.
enum class FileDamage { Remove, Folder, Cut, Garbage, Empty, Mode000, Parent000, LinkLoop };

inline bool IsModeDamage(FileDamage d) { return d == FileDamage::Mode000 || d == FileDamage::Parent000; }

// Spoils the file at `at` (a Linux path); the modes are left alone.
inline void DamageFile(const std::string& at, FileDamage d) {
    namespace fs = std::filesystem;
    switch (d) {
        case FileDamage::Remove:
            fs::remove(at);
            break;
        case FileDamage::Folder:
            fs::remove(at);
            fs::create_directories(at);
            break;
        case FileDamage::Cut:
            fs::resize_file(at, fs::file_size(at) / 2);
            break;
        case FileDamage::Garbage:
            std::ofstream(at, std::ios::binary | std::ios::trunc) << "\x7F\x11 not this";
            break;
        case FileDamage::Empty:
            fs::resize_file(at, 0);
            break;
        case FileDamage::LinkLoop:
            fs::remove(at);
            fs::create_symlink(fs::path(at).filename(), at);
            break;
        case FileDamage::Mode000:
        case FileDamage::Parent000:
            break;
    }
}

}  // namespace qrx::testing
