#pragma once
// Builds package bytes record by record for the tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/items/record_io.h"

namespace package_test {

// A text padded with NULs to a field of n bytes (cut when longer).
inline std::string Field(std::string_view text, size_t n) {
    std::string f(text.substr(0, n));
    f.resize(n, '\0');
    return f;
}

inline std::string U16(uint16_t v) {
    std::string s;
    RecordWriter w(s);
    w.U16(v);
    return s;
}

inline std::string U32(uint32_t v) {
    std::string s;
    RecordWriter w(s);
    w.U32(v);
    return s;
}

class PackageBytes {
public:
    explicit PackageBytes(uint16_t magic = 2901, uint16_t version = 1) { bytes_ = U16(magic) + U16(version); }

    // A record whose length field says what the payload holds.
    PackageBytes& Record(uint16_t id, uint16_t attr, std::string_view payload) {
        return RecordWithLength(id, attr, uint32_t(payload.size()), payload);
    }
    // A record with a length field of our choosing (for damaged packages).
    PackageBytes& RecordWithLength(uint16_t id, uint16_t attr, uint32_t length, std::string_view payload) {
        bytes_ += U16(id) + U16(attr) + U32(length);
        bytes_.append(payload);
        return *this;
    }
    // Record 0x0401: name, title, settings length c, body, settings text.
    PackageBytes& Doc(uint16_t attr, std::string_view name, std::string_view title, std::string_view body = {},
                      std::string_view settings = {}) {
        uint32_t c = settings.empty() ? 0 : uint32_t(settings.size());
        std::string p = Field(name, 32) + Field(title, 60) + U32(c);
        p.append(body);
        p.append(settings);
        return Record(0x0401, attr, p);
    }
    PackageBytes& Send(uint16_t id, uint16_t attr, std::string_view name, const std::string& stamp8,
                       std::string_view text) {
        return Record(id, attr, Field(name, 32) + Field(stamp8, 8) + Field(text, 256));
    }
    // Records 0x0501 / 0x0701: name, title, n, the text with its NUL.
    PackageBytes& Seals(uint16_t id, std::string_view text) {
        std::string t(text);
        t += '\0';
        return Record(id, 0, Field("doc", 32) + Field("title", 64) + U32(uint32_t(t.size())) + t);
    }
    // A text record with its NUL.
    PackageBytes& Text(uint16_t id, uint16_t attr, std::string_view text) {
        std::string t(text);
        t += '\0';
        return Record(id, attr, t);
    }
    PackageBytes& Raw(std::string_view bytes) {
        bytes_.append(bytes);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

}  // namespace package_test
