#pragma once
// Bounded little-endian reads over bytes in memory for the metafile and
// object readers: a read outside the bytes sets a sticky flag and yields
// zero, so a run of reads is checked once.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qrx {

class LeView {
public:
    explicit LeView(std::string_view bytes) : b_(bytes) {}

    size_t size() const { return b_.size(); }
    std::string_view bytes() const { return b_; }
    bool Has(size_t at, size_t n) const { return at <= b_.size() && b_.size() - at >= n; }
    bool failed() const { return failed_; }
    void Fail() { failed_ = true; }

    std::uint8_t U8(size_t at) { return std::uint8_t(Get(at, 1)); }
    std::uint16_t U16(size_t at) { return std::uint16_t(Get(at, 2)); }
    std::int16_t I16(size_t at) { return std::int16_t(U16(at)); }
    std::uint32_t U32(size_t at) { return std::uint32_t(Get(at, 4)); }
    std::int32_t I32(size_t at) { return std::int32_t(U32(at)); }
    float F32(size_t at) {
        std::uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // n bytes at `at`; empty (and failed) when they are not all there.
    std::string_view Sub(size_t at, size_t n) {
        if (!Has(at, n)) {
            failed_ = true;
            return {};
        }
        return b_.substr(at, n);
    }

private:
    std::uint64_t Get(size_t at, size_t n) {
        if (!Has(at, n)) {
            failed_ = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= std::uint64_t(std::uint8_t(b_[at + i])) << (8 * i);
        return v;
    }

    std::string_view b_;
    bool failed_ = false;
};

inline void PutLe(std::string& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace qrx
