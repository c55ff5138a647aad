/*
 * Feeds bytes to the digest library through a context that Sha256 owns, and digests files block by
 * block with it. A failure at any step is remembered and leaves the output all zero.
 */
#include "platform/digest/digest.h"

#include <string>

#include "platform/facility.h"
#include "platform/files.h"

namespace qrx {

Sha256::Sha256() : lib_(DigestLibrary()) {
    ctx_ = lib_ ? lib_->begin() : nullptr;
    failed_ = ctx_ == nullptr;
}

Sha256::~Sha256() {
    if (ctx_) lib_->discard(ctx_);
}

void Sha256::Update(const void* data, std::size_t n) {
    if (failed_ || n == 0) return;
    if (!lib_->update(ctx_, data, n)) failed_ = true;
}

bool Sha256::Finish(Sha256Digest& out) {
    out.fill(0);
    if (!ctx_) return false;
    void* ctx = ctx_;
    // The library's finish frees the context, so it is given up first and the destructor does not
    // free it again. This runs even after a failed update.
    ctx_ = nullptr;
    const bool done = lib_->finish(ctx, out.data());
    const bool ok = done && !failed_;
    failed_ = true;
    if (!ok) out.fill(0);
    return ok;
}

bool DigestFile(std::string_view winPath, Sha256Digest& out) {
    out.fill(0);
    const int fd = FileOpen(winPath, kOpenRead);
    if (fd < 0) return false;
    Sha256 sha;
    std::string buf(kDigestBlock, '\0');
    bool ok = true;
    for (;;) {
        // FileRead answers -1 for an error and for an end before the size.
        const long n = FileRead(fd, buf.data(), buf.size());
        if (n < 0) {
            ok = false;
            break;
        }
        sha.Update(buf.data(), std::size_t(n));
        // A short block marks the end; a file of exactly kDigestBlock bytes takes one more read.
        if (std::size_t(n) < buf.size()) break;
    }
    FileClose(fd);
    if (sha.Finish(out) && ok) return true;
    out.fill(0);
    return false;
}

}  // namespace qrx
