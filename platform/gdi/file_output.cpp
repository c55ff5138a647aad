#include "platform/gdi/file_output.h"

#include <cerrno>

#include "platform/files.h"

namespace qrx {

namespace {
// What is held back before it is handed on.
constexpr size_t kPiece = 64 * 1024;
}  // namespace

FileOutput::FileOutput(int fd) : fd_(fd) {
    held_.reserve(kPiece);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

FileOutput::~FileOutput() = default;

bool FileOutput::Flush() {
    if (error_ == 0 && !held_.empty()) {
        // A short count leaves errno as the call that stopped it set it.
        errno = 0;
        const long n = FileWrite(fd_, held_.data(), held_.size());
        if (n != long(held_.size())) error_ = errno != 0 ? errno : EIO;
    }
    held_.clear();
    return error_ == 0;
}

qint64 FileOutput::writeData(const char* data, qint64 size) {
    if (error_ != 0 || size < 0) return -1;
    held_.append(data, size_t(size));
    if (held_.size() >= kPiece && !Flush()) return -1;
    return size;
}

}  // namespace qrx
