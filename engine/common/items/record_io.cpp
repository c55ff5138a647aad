/*
 * Turns little-endian fields into values and back, over memory or an engine file handle. A reader
 * works on the bytes between cur_ and end_, which Fill extends by read-ahead on a seekable handle;
 * an unseekable one is read field by field, so nothing beyond a field is taken. A writer collects
 * bytes in a buffer for its handle or appends them to a string. Both keep a failure flag that
 * turns later calls into no-ops or zeros. The handle's own position is settled only by Sync, Flush
 * or the destructors, so nothing else should use the handle before that.
 */
#include "engine/common/items/record_io.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"

namespace {
constexpr size_t kChunk = 64 * 1024;

void LogRecordFault(const char* kind, const char* what, long long value) {
    if (!IsDbgLogOn()) return;
    char line[160];
    std::snprintf(line, sizeof line, "record %s: %s = %lld", kind, what ? what : "?", value);
    WriteDbgLog(line);
}
// Length of a stored text up to its first NUL. Most texts are short: eight
// bytes at a time beats the library call there.
size_t StoredLength(const char* c, size_t len) {
    if (len > 64) {
        const void* nul = std::memchr(c, 0, len);
        return nul ? size_t(static_cast<const char*>(nul) - c) : len;
    }
    // Taking 1 from a zero byte sets its top bit, and ~v shows that bit was clear before, so the
    // mask keeps a flag there. A tail shorter than eight bytes is left to the last loop.
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
        uint64_t v;
        std::memcpy(&v, c + k, 8);
        // The flag nearest the first byte marks the first zero byte; flags
        // after it may be false.
        if (uint64_t z = (v - kLow) & ~v & kHigh; z) {
            // If the first bytes are "ab" and a NUL, the lowest flag is bit 23, and 23 / 8 gives
            // the length 2.
            if constexpr (std::endian::native == std::endian::little)
                return k + size_t(std::countr_zero(z) / 8);
            else
                return k + size_t(std::countl_zero(z) / 8);
        }
    }
    while (k < len && c[k]) ++k;
    return k;
}
}  // namespace

// ---- reader ----------------------------------------------------------------

RecordReader::RecordReader(int handle) : handle_(handle) {
    // With a negative handle the reader acts as an empty memory source, and the first field fails.
    // A handle that cannot tell its position or size is left unseekable and read without
    // buffering.
    int64_t pos = handle >= 0 ? FioTell(handle) : -1;
    int64_t size = handle >= 0 ? FioFileSize(handle) : -1;
    if (pos >= 0 && size >= 0) {
        seekable_ = true;
        start_ = pos;
        fileLeft_ = size > pos ? uint64_t(size - pos) : 0;
    }
}

RecordReader::RecordReader(const void* data, size_t size) {
    if (data) {
        cur_ = static_cast<const unsigned char*>(data);
        end_ = cur_ + size;
    }
}

RecordReader::~RecordReader() { Sync(); }

void RecordReader::Sync() {
    if (handle_ < 0 || !seekable_) return;
    // With start_ 100, 1024 bytes buffered and 10 consumed, the handle goes to 110. start_ takes
    // over the consumed bytes as consumed_ returns to 0, so their sum stays the same.
    FioSeek(handle_, start_ + int64_t(consumed_), SEEK_SET);
    start_ += int64_t(consumed_);
    consumed_ = 0;
    // What was buffered but not consumed is in the file again.
    fileLeft_ += uint64_t(end_ - cur_);
    cur_ = end_ = buf_.get();
}

uint64_t RecordReader::Remaining() const {
    if (failed_) return 0;
    if (handle_ < 0 || seekable_) return uint64_t(end_ - cur_) + fileLeft_;
    return UINT64_MAX;
}

void RecordReader::Fail(bool damage) {
    if (damage)
        damaged_ = true;
    else
        short_ = true;
    failed_ = true;
    if (handle_ >= 0) FioError |= FIO_SHORT_READ;
}

void RecordReader::Damaged(const char* what, long value) {
    LogRecordFault("damaged", what, value);
    Fail(true);
}

void RecordReader::Warn(const char* what, long value) { LogRecordFault("repaired", what, value); }

// Makes `want` bytes available at cur_; false when the source has fewer.
// Over memory nothing more can come (fileLeft_ stays 0).
bool RecordReader::Fill(size_t want) {
    size_t have = size_t(end_ - cur_);
    if (have >= want) return true;
    if (have + fileLeft_ < want) return false;
    // Fetches at least the current step unless the file has less: 3 bytes at hand, 4 wanted, a
    // step of 1024 and 5000 left fetch 1024.
    size_t get = size_t(std::min<uint64_t>(fileLeft_, std::max(ahead_, want - have)));
    ahead_ = std::min(ahead_ * 2, kChunk);
    unsigned char* base = buf_.get();
    if (have + get > bufCap_) {
        size_t cap = std::max(have + get, bufCap_ * 2);
        auto grown = std::make_unique_for_overwrite<unsigned char[]>(cap);
        // The unread tail must be copied before buf_ is replaced, because cur_ points into the old
        // block.
        if (have) std::memcpy(grown.get(), cur_, have);
        buf_ = std::move(grown);
        bufCap_ = cap;
        base = buf_.get();
    } else if (have && cur_ != base) {
        std::memmove(base, cur_, have);
    }
    cur_ = base;
    long n = FioRead(handle_, base + have, get);
    // A file that gives less than its size promised is treated as ending here; the bytes it did
    // give may still be enough.
    if (n != long(get)) {
        end_ = base + have + (n > 0 ? size_t(n) : 0);
        fileLeft_ = 0;
        return size_t(end_ - cur_) >= want;
    }
    end_ = base + have + get;
    fileLeft_ -= get;
    return true;
}

bool RecordReader::Bytes(void* dst, size_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    if (n == 0) return !failed_;
    if (failed_) {
        std::memset(out, 0, n);
        return false;
    }
    if (handle_ >= 0 && !seekable_) {
        long got = FioRead(handle_, out, n);  // zero-fills and sets the word itself
        if (got > 0) consumed_ += uint64_t(got);
        if (got != long(n)) {
            Fail(false);
            return false;
        }
        return true;
    }
    if (!Fill(n)) {
        // Take what is left, so the source ends where a plain read would,
        // however much of it was read ahead.
        size_t got = size_t(end_ - cur_);
        if (got) std::memcpy(out, cur_, got);
        std::memset(out + got, 0, n - got);
        Advance(got);
        // Bytes still in the file count as consumed though never loaded, so Sync leaves the handle
        // at the end.
        consumed_ += fileLeft_;
        fileLeft_ = 0;
        Fail(false);
        return false;
    }
    std::memcpy(out, cur_, n);
    Advance(n);
    return true;
}

// The next n bytes in one piece, consumed; null when they are not at hand
// (the caller then goes the careful way through Bytes).
const unsigned char* RecordReader::Take(size_t n) {
    if (failed_) return nullptr;
    if (size_t(end_ - cur_) < n) {
        // Null does not mark a failure by itself; Bytes decides that. A returned pointer holds
        // only until the next Fill, which may move or replace the buffer.
        if (handle_ < 0 || !seekable_ || !Fill(n)) return nullptr;
    }
    const unsigned char* p = cur_;
    Advance(n);
    return p;
}

bool RecordReader::Skip(size_t n) {
    char tmp[256];
    while (n > 0) {
        size_t k = n < sizeof tmp ? n : sizeof tmp;
        if (!Bytes(tmp, k)) return false;
        n -= k;
    }
    return !failed_;
}

uint16_t RecordReader::U16Slow() {
    if (const unsigned char* p = Take(2)) return uint16_t(p[0] | (p[1] << 8));
    unsigned char b[2];
    // Missing bytes count as zero: a lone last byte 0x34 gives 0x0034, and the reader fails.
    Bytes(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t RecordReader::U32Slow() {
    unsigned char buf[4];
    const unsigned char* b = Take(4);
    if (!b) {
        Bytes(buf, 4);
        b = buf;
    }
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

bool RecordReader::Text(std::string& text, size_t maxStored) {
    // Length and text both at hand and the length sound: straight into
    // the caller's string. Anything else takes the careful way.
    size_t have = size_t(end_ - cur_);
    if (!failed_ && have >= 2) {
        // Signed, so a stored FF FF becomes -1 and goes to TextSlow, which reports it. For 03 00
        // 61 62 00 the length is 3, the text "ab", and 5 bytes are consumed.
        int len = int16_t(cur_[0] | (cur_[1] << 8));
        if (len > 0 && size_t(len) <= maxStored && have - 2 >= size_t(len)) {
            const char* c = reinterpret_cast<const char*>(cur_ + 2);
            text.assign(c, StoredLength(c, size_t(len)));
            Advance(2 + size_t(len));
            return true;
        }
    }
    return TextSlow(text, maxStored);
}

bool RecordReader::TextSlow(std::string& text, size_t maxStored) {
    int len = I16();
    if (failed_) return false;
    if (len == 0) return false;
    if (len < 0 || size_t(len) > maxStored) {
        Damaged("text length", len);
        return false;
    }
    if (uint64_t(len) > Remaining()) {
        // Consume the rest so a file handle ends where a plain read would.
        Skip(size_t(Remaining()));
        Fail(false);
        return false;
    }
    if (const unsigned char* p = Take(size_t(len))) {
        const char* c = reinterpret_cast<const char*>(p);
        text.assign(c, StoredLength(c, size_t(len)));
        return true;
    }
    // Reached when the bytes cannot be had in one piece, as on an unseekable handle. The caller's
    // text is replaced only once all of them are in.
    std::string raw(size_t(len), '\0');
    if (!Bytes(raw.data(), raw.size())) return false;
    size_t nul = raw.find('\0');
    if (nul != std::string::npos) raw.resize(nul);
    text = std::move(raw);
    return true;
}

size_t RecordReader::Count(size_t minEntryBytes) {
    int n = I16();
    if (failed_ || n <= 0) return 0;
    uint64_t left = Remaining();
    // A count of 5000 entries of 2 bytes with 300 bytes left is damage; stopping here keeps
    // callers from reserving room for it.
    if (left != UINT64_MAX && minEntryBytes > 0 && uint64_t(n) * minEntryBytes > left) {
        Damaged("count", n);
        return 0;
    }
    return size_t(n);
}

// ---- writer ----------------------------------------------------------------

RecordWriter::RecordWriter(int handle) : handle_(handle) {
    // A negative handle gets no buffer, so Room finds no space and Put only counts the bytes.
    if (handle_ >= 0) {
        buf_ = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
        bufAt_ = buf_.get();
        bufEnd_ = bufAt_ + kChunk;
    }
}

RecordWriter::RecordWriter(std::string& out) : out_(&out) {}

RecordWriter::~RecordWriter() { Flush(); }

void RecordWriter::Put(const void* src, size_t n) {
    if (failed_ || n == 0) return;
    if (out_) {
        out_->append(static_cast<const char*>(src), n);
        written_ += n;
        return;
    }
    if (handle_ < 0) {
        // Nowhere to go: only counted.
        written_ += n;
        return;
    }
    const auto* from = static_cast<const unsigned char*>(src);
    while (n > 0 && !failed_) {
        size_t room = size_t(bufEnd_ - bufAt_);
        // A full buffer is emptied and the loop goes on; if the flush fails, failed_ ends it.
        if (room == 0) {
            Flush();
            continue;
        }
        size_t k = n < room ? n : room;
        std::memcpy(bufAt_, from, k);
        bufAt_ += k;
        written_ += k;
        from += k;
        n -= k;
    }
}

bool RecordWriter::Flush() {
    if (out_ || handle_ < 0) return !failed_;
    size_t pending = size_t(bufAt_ - buf_.get());
    // Emptied before the test, so the pending bytes of a failed record are not written later.
    bufAt_ = buf_.get();
    if (failed_) return false;
    if (pending) {
        long n = FioWrite(handle_, buf_.get(), pending);  // sets the word on failure
        if (n != long(pending)) failed_ = true;
    }
    return !failed_;
}

void RecordWriter::OverLimit(const char* what, size_t value) {
    if (failed_) return;
    LogRecordFault("over limit", what, (long long)value);
    failed_ = true;
    overLimit_ = true;
    // Drops only what is still buffered; chunks already handed to the file, or bytes appended to a
    // string, stay.
    bufAt_ = buf_.get();
    if (handle_ >= 0) FioError |= FIO_WRITE_FAILED;
}

void RecordWriter::Text(std::string_view text) {
    if (text.size() > kRecordTextMax) {
        OverLimit("text length", text.size());
        return;
    }
    size_t n = text.size();
    // The field goes into the buffer whole, "ab" as 03 00 61 62 00. A string writer, a counting
    // one or a nearly full buffer takes the calls below, which give the same bytes.
    if (unsigned char* p = Room(n + 3)) {
        p[0] = uint8_t(n + 1);
        p[1] = uint8_t((n + 1) >> 8);
        if (n) std::memcpy(p + 2, text.data(), n);
        p[2 + n] = 0;
        return;
    }
    U16(uint16_t(n + 1));
    Put(text.data(), n);
    const char nul = 0;
    Put(&nul, 1);
}

void RecordWriter::Count(size_t n) {
    // The reader takes the count as signed, so 32768 would come back negative and read as no
    // entries.
    if (n > kRecordCountMax) {
        OverLimit("count", n);
        return;
    }
    U16(uint16_t(n));
}
