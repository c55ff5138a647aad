#include "engine/setup/common/work_file.h"

#include "platform/files.h"

bool WriteThroughWorkFile(const std::string& work, const std::string& target, std::string_view text) {
    qrx::DeleteFileAt(work);
    const int fd = qrx::FileOpen(work, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (fd < 0) return false;
    const bool written = qrx::FileWrite(fd, text.data(), text.size()) == long(text.size());
    const bool closed = qrx::FileClose(fd) == 0;
    if (!written || !closed || !qrx::ReplaceFileWith(work, target)) {
        qrx::DeleteFileAt(work);
        return false;
    }
    return true;
}
