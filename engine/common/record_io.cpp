/*
 * Reads and writes binary records, low byte first, over a file handle or a block of memory. A
 * number or text read first tries Take, which hands out bytes in place, and falls back to Bytes,
 * which copies, zero-fills what is short and records the failure. Failure is sticky on both sides:
 * later reads give zeros and later writes are dropped, so a caller may run through a whole record
 * and check once. The writer gathers bytes through Put and hands them to the handle in Flush. Both
 * destructors settle the handle: the reader seeks it back to what was consumed, the writer
 * flushes.
 */
#include "engine/common/record_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/applog.h"
#include "engine/common/fio.h"

namespace {
constexpr size_t kChunk = 64 * 1024;

// The value goes through long long so that lengths, counts and sizes share one format. snprintf
// cuts the line to the buffer, so a long `what` loses its end, and the value with it, rather than
// overrunning.
void LogRecordFault(const char* kind, const char* what, long long value) {
    if (!IsDbgLogOn()) return;
    char line[160];
    std::snprintf(line, sizeof line, "record %s: %s = %lld", kind, what ? what : "?", value);
    WriteDbgLog(line);
}
}  // namespace

// ---- reader ----------------------------------------------------------------

RecordReader::RecordReader(int handle) : handle_(handle) {
    int64_t pos = handle >= 0 ? FioTell(handle) : -1;
    int64_t size = handle >= 0 ? FioFileSize(handle) : -1;
    if (pos >= 0 && size >= 0) {
        // Read-ahead needs a handle that can be moved back, so buffering is used when both
        // position and size are known. Otherwise Bytes reads exactly what is asked for and nothing
        // has to be returned.
        seekable_ = true;
        start_ = pos;
        fileLeft_ = size > pos ? uint64_t(size - pos) : 0;
    }
}

// The memory is borrowed, not copied, so it must outlive the reader. A null pointer counts as
// empty whatever size comes with it.
RecordReader::RecordReader(const void* data, size_t size)
    : mem_(static_cast<const unsigned char*>(data)), memSize_(data ? size : 0) {}

RecordReader::~RecordReader() { Sync(); }

// Moves the handle from the end of the read-ahead to the end of what was consumed, so other code
// can go on reading there. With start_ 100, 64 bytes buffered and 10 consumed, it seeks to 110,
// and the 54 unread bytes count as file content again.
void RecordReader::Sync() {
    if (handle_ < 0 || !seekable_) return;
    FioSeek(handle_, start_ + int64_t(consumed_), SEEK_SET);
    start_ += int64_t(consumed_);
    consumed_ = 0;
    // What was buffered but not consumed is in the file again.
    fileLeft_ += buf_.size() - bufPos_;
    buf_.clear();
    bufPos_ = 0;
}

uint64_t RecordReader::Remaining() const {
    if (failed_) return 0;
    if (mem_ || handle_ < 0) return memSize_ - consumed_;
    if (seekable_) return (buf_.size() - bufPos_) + fileLeft_;
    // The size is unknown here, and the largest value lets the length checks in Text and Count
    // pass; a shortage then shows up in the read itself.
    return UINT64_MAX;
}

// Keeps the two causes apart, bad content and too few bytes, while failed_ stops the reader for
// either. A memory reader leaves the global FioError alone.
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

// Makes `want` bytes available in buf_ from the handle; false when the file
// has fewer.
bool RecordReader::Fill(size_t want) {
    size_t have = buf_.size() - bufPos_;
    if (have >= want) return true;
    // Nothing is read or dropped in this case, so Bytes can still hand over the remaining bytes.
    if (have + fileLeft_ < want) return false;
    buf_.erase(0, bufPos_);
    bufPos_ = 0;
    // Reads at least the missing bytes and at most what the file has left. With 3 bytes held, 10
    // wanted and ahead_ at 512, it asks for 512, or for fewer near the end of the file. ahead_
    // then doubles up to kChunk, so short records cost little and long ones need few reads.
    size_t get = std::min<uint64_t>(fileLeft_, std::max(ahead_, want - have));
    ahead_ = std::min(ahead_ * 2, kChunk);
    size_t old = buf_.size();
    buf_.resize(old + get);
    long n = FioRead(handle_, buf_.data() + old, get);
    if (n != long(get)) {
        buf_.resize(old + (n > 0 ? size_t(n) : 0));
        // The file gave less than its size promised. Zero keeps later calls from trying again, and
        // this call still succeeds if the bytes that did arrive cover `want`.
        fileLeft_ = 0;
        return buf_.size() >= want;
    }
    fileLeft_ -= get;
    return true;
}

// On failure the part of dst that could not be read is zero, so callers such as U16 can use their
// buffer without checking the result.
bool RecordReader::Bytes(void* dst, size_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    if (n == 0) return !failed_;
    if (failed_) {
        std::memset(out, 0, n);
        return false;
    }
    if (mem_ || handle_ < 0) {
        size_t left = memSize_ - consumed_;
        size_t got = n <= left ? n : left;
        if (got) std::memcpy(out, mem_ + consumed_, got);
        consumed_ += got;
        if (got < n) {
            std::memset(out + got, 0, n - got);
            Fail(false);
            return false;
        }
        return true;
    }
    if (!seekable_) {
        long got = FioRead(handle_, out, n);  // zero-fills and sets the word itself
        if (got > 0) consumed_ += uint64_t(got);
        if (got != long(n)) {
            Fail(false);
            return false;
        }
        return true;
    }
    if (!Fill(n)) {
        // Take what the file still has, so the handle ends at its end.
        size_t got = buf_.size() - bufPos_;
        if (got) std::memcpy(out, buf_.data() + bufPos_, got);
        std::memset(out + got, 0, n - got);
        bufPos_ += got;
        consumed_ += got;
        Fail(false);
        return false;
    }
    std::memcpy(out, buf_.data() + bufPos_, n);
    bufPos_ += n;
    consumed_ += n;
    return true;
}

// The next n bytes in one piece, consumed; null when they are not at hand
// (the caller then goes the careful way through Bytes).
const unsigned char* RecordReader::Take(size_t n) {
    if (failed_) return nullptr;
    const unsigned char* p;
    if (mem_ || handle_ < 0) {
        if (memSize_ - consumed_ < n) return nullptr;
        p = mem_ + consumed_;
    } else {
        if (!seekable_ || !Fill(n)) return nullptr;
        p = reinterpret_cast<const unsigned char*>(buf_.data()) + bufPos_;
        bufPos_ += n;
    }
    consumed_ += n;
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

uint16_t RecordReader::U16() {
    if (const unsigned char* p = Take(2)) return uint16_t(p[0] | (p[1] << 8));
    unsigned char b[2];
    Bytes(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

int16_t RecordReader::I16() { return int16_t(U16()); }

uint32_t RecordReader::U32() {
    unsigned char buf[4];
    const unsigned char* b = Take(4);
    if (!b) {
        Bytes(buf, 4);
        b = buf;
    }
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int32_t RecordReader::I32() { return int32_t(U32()); }

// The stored length includes the closing NUL, and maxStored is compared with that length. On
// false, `text` keeps its old value. A length of 0 also returns false but does not fail the
// reader, so callers must look at the failure state to tell the two apart.
bool RecordReader::Text(std::string& text, size_t maxStored) {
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
        const void* nul = std::memchr(c, 0, size_t(len));
        // The text ends at its first NUL, even when the stored length goes on: length 5 with "ab",
        // NUL, "xy" gives "ab".
        text.assign(c, nul ? static_cast<const char*>(nul) - c : len);
        return true;
    }
    std::string raw(size_t(len), '\0');
    if (!Bytes(raw.data(), raw.size())) return false;
    size_t nul = raw.find('\0');
    if (nul != std::string::npos) raw.resize(nul);
    text = std::move(raw);
    return true;
}

// Checks a count against the bytes left before the caller relies on it. A count of 1000 with
// entries of at least 8 bytes needs 8000; with 500 left it is reported as damage and 0 is
// returned. Zero and negative counts give 0 without failing the reader.
size_t RecordReader::Count(size_t minEntryBytes) {
    int n = I16();
    if (failed_ || n <= 0) return 0;
    uint64_t left = Remaining();
    if (left != UINT64_MAX && minEntryBytes > 0 && uint64_t(n) * minEntryBytes > left) {
        Damaged("count", n);
        return 0;
    }
    return size_t(n);
}

// ---- writer ----------------------------------------------------------------

RecordWriter::RecordWriter(int handle) : handle_(handle) {}

RecordWriter::RecordWriter(std::string& out) : out_(&out) {}

// The result of this last Flush is lost, so a caller who must know whether the bytes went out
// calls Flush first.
RecordWriter::~RecordWriter() { Flush(); }

// Bytes for a string go straight into the caller's string, which must outlive the writer. Bytes
// for a handle wait in buf_ until kChunk is reached.
void RecordWriter::Put(const void* src, size_t n) {
    if (failed_ || n == 0) return;
    std::string& dst = out_ ? *out_ : buf_;
    dst.append(static_cast<const char*>(src), n);
    written_ += n;
    if (!out_ && buf_.size() >= kChunk) Flush();
}

bool RecordWriter::Flush() {
    if (out_ || handle_ < 0) return !failed_;
    if (failed_) {
        buf_.clear();
        return false;
    }
    if (!buf_.empty()) {
        long n = FioWrite(handle_, buf_.data(), buf_.size());  // sets the word on failure
        // A short write counts as failure, and the buffer is dropped either way, so the same bytes
        // are not sent twice.
        if (n != long(buf_.size())) failed_ = true;
        buf_.clear();
    }
    return !failed_;
}

// Drops what is still buffered. Chunks already flushed stay in the file, and bytes already
// appended to a caller's string stay there.
void RecordWriter::OverLimit(const char* what, size_t value) {
    if (failed_) return;
    LogRecordFault("over limit", what, (long long)value);
    failed_ = true;
    overLimit_ = true;
    buf_.clear();
    if (handle_ >= 0) FioError |= FIO_WRITE_FAILED;
}

void RecordWriter::U16(uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(b, 2);
}

void RecordWriter::I16(int16_t v) { U16(uint16_t(v)); }

void RecordWriter::U32(uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
}

void RecordWriter::I32(int32_t v) { U32(uint32_t(v)); }

void RecordWriter::Bytes(const void* src, size_t n) { Put(src, n); }

void RecordWriter::Text(std::string_view text) {
    if (text.size() > kRecordTextMax) {
        OverLimit("text length", text.size());
        return;
    }
    // The length counts the NUL written below, as RecordReader::Text expects: "ab" is stored as 03
    // 00 61 62 00, and an empty text as 01 00 00.
    U16(uint16_t(text.size() + 1));
    Put(text.data(), text.size());
    const char nul = 0;
    Put(&nul, 1);
}

void RecordWriter::Count(size_t n) {
    if (n > kRecordCountMax) {
        OverLimit("count", n);
        return;
    }
    U16(uint16_t(n));
}
