#pragma once
// SHA-256 of bytes given piece by piece, so that a large file or an image
// being written is digested as it goes by and never held whole. The hashing
// is libcrypto's, in the digest facility library loaded on first use: a
// digest taken without it fails (and the person was told once why).
#include <array>
#include <cstddef>
#include <string_view>

namespace qrx {

struct DigestFacility;

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t n);
    // The digest of everything given; false when any step failed (the
    // facility missing or refusing), so no partial digest passes for one.
    // The object takes no more bytes after it.
    bool Finish(Sha256Digest& out);

private:
    const DigestFacility* lib_ = nullptr;
    void* ctx_ = nullptr;
    bool failed_ = false;
};

// Block size of the streamed reads and copies.
inline constexpr std::size_t kDigestBlock = 1 << 20;

// A file's digest, read in blocks; false when it cannot be opened or read
// whole (a read error, an end before its size).
bool DigestFile(std::string_view winPath, Sha256Digest& out);

}  // namespace qrx
