#pragma once
// Little-endian record reading and writing, over an engine file handle
// (fio.h) or over memory. Every record of the item model and the
// containers built on it goes through this one pair; nothing is read or
// written by casting a structure.
//
// Failure is sticky, as with the file-error word: after the first short
// read or damaged field the reader yields zeros and empty texts and
// consumes nothing more, so a caller reads a whole run of fields and
// tests ok() (or FioError, for a handle) once at the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Largest text a text field holds: its 16-bit length counts the NUL.
inline constexpr size_t kRecordTextMax = 32766;
// Largest entry count of a 16-bit count field.
inline constexpr size_t kRecordCountMax = 32767;

class RecordReader {
public:
    // Reads at the handle's current position. Short reads and damaged
    // fields also set FIO_SHORT_READ in FioError. The handle is left just
    // past the last byte consumed when the reader is destroyed (or Sync()).
    explicit RecordReader(int handle);
    // Reads from bytes the caller keeps alive; FioError is not touched.
    RecordReader(const void* data, size_t size);
    explicit RecordReader(std::string_view bytes) : RecordReader(bytes.data(), bytes.size()) {}
    // The bytes must outlive the reader.
    explicit RecordReader(std::string&&) = delete;
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The common case (bytes at hand, nothing failed) stays inline; the
    // rest goes through the out-of-line path.
    uint16_t U16() {
        if (!failed_ && size_t(end_ - cur_) >= 2) {
            uint16_t v = uint16_t(cur_[0] | (cur_[1] << 8));
            Advance(2);
            return v;
        }
        return U16Slow();
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        if (!failed_ && size_t(end_ - cur_) >= 4) {
            uint32_t v = uint32_t(cur_[0]) | (uint32_t(cur_[1]) << 8) | (uint32_t(cur_[2]) << 16) |
                         (uint32_t(cur_[3]) << 24);
            Advance(4);
            return v;
        }
        return U32Slow();
    }
    int32_t I32() { return int32_t(U32()); }
    // Fills dst; on a short read the rest is zero.
    bool Bytes(void* dst, size_t n);
    bool Skip(size_t n);

    // Text field: int16 length L counting the NUL, then L bytes. L = 0
    // leaves `text` unchanged and answers false; otherwise the text is
    // taken up to the first NUL and the answer is true. A negative L, or
    // one above maxStored, marks the record damaged.
    bool Text(std::string& text, size_t maxStored = kRecordTextMax + 1);

    // A 16-bit count: negative reads as 0 (no entries). A count whose
    // entries (each at least minEntryBytes) cannot fit in what remains
    // marks the record damaged and reads as 0.
    size_t Count(size_t minEntryBytes);

    // Marks the record damaged (a format fault) and logs what was read.
    void Damaged(const char* what, long value);
    // Logs a fault the reader repaired (warn and go on).
    void Warn(const char* what, long value);

    bool ok() const { return !failed_; }
    bool damaged() const { return damaged_; }
    bool shortRead() const { return short_; }
    // Bytes consumed so far.
    uint64_t Position() const { return consumed_; }
    // Bytes left in the source, or UINT64_MAX when the source cannot tell.
    uint64_t Remaining() const;
    // Puts the handle at the logical position and drops read-ahead.
    void Sync();

private:
    void Fail(bool damage);
    bool Fill(size_t want);
    const unsigned char* Take(size_t n);
    uint16_t U16Slow();
    uint32_t U32Slow();
    bool TextSlow(std::string& text, size_t maxStored);
    void Advance(size_t n) {
        cur_ += n;
        consumed_ += n;
    }

    int handle_ = -1;
    // Bytes at hand: the caller's memory, or read-ahead over a seekable
    // handle.
    const unsigned char* cur_ = nullptr;
    const unsigned char* end_ = nullptr;
    // Read-ahead store; it slides by moving only the unread tail.
    std::unique_ptr<unsigned char[]> buf_;
    size_t bufCap_ = 0;
    // Read-ahead starts small and doubles: a reader made for one small
    // record on a shared handle must not pull a whole block each time.
    size_t ahead_ = 1024;
    int64_t start_ = -1;     // handle position at construction
    uint64_t fileLeft_ = 0;  // bytes after the buffered ones
    bool seekable_ = false;
    uint64_t consumed_ = 0;
    bool failed_ = false, damaged_ = false, short_ = false;
};

class RecordWriter {
public:
    // Writes at the handle's position through FioWrite (buffered; flushed by
    // Flush() and the destructor). A refused field sets FIO_WRITE_FAILED.
    explicit RecordWriter(int handle);
    // Appends to a string the caller owns.
    explicit RecordWriter(std::string& out);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void U16(uint16_t v) {
        if (unsigned char* p = Room(2)) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            return;
        }
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Put(b, 2);
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        if (unsigned char* p = Room(4)) {
            std::memcpy(p, b, 4);
            return;
        }
        Put(b, 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void Bytes(const void* src, size_t n) { Put(src, n); }

    // Text field: length + 1, the text, one NUL. A text longer than
    // kRecordTextMax is refused (the record fails) instead of wrapping.
    void Text(std::string_view text);
    // 16-bit count; more than kRecordCountMax entries is refused.
    void Count(size_t n);

    // Refuses the record: nothing more is written.
    void OverLimit(const char* what, size_t value);

    bool ok() const { return !failed_; }
    bool overLimit() const { return overLimit_; }
    uint64_t Written() const { return written_; }
    // Hands buffered bytes to the handle; false after any failure.
    bool Flush();

private:
    void Put(const void* src, size_t n);
    // Space for n more bytes in the handle's buffer, counted as written;
    // null when the slow path must be taken.
    unsigned char* Room(size_t n) {
        if (failed_ || size_t(bufEnd_ - bufAt_) < n) return nullptr;
        unsigned char* p = bufAt_;
        bufAt_ += n;
        written_ += n;
        return p;
    }

    int handle_ = -1;
    std::string* out_ = nullptr;
    // Buffer of a handle writer: [buf_, bufAt_) waits to be written.
    std::unique_ptr<unsigned char[]> buf_;
    unsigned char* bufAt_ = nullptr;
    unsigned char* bufEnd_ = nullptr;
    uint64_t written_ = 0;
    bool failed_ = false, overLimit_ = false;
};

// Text field size as written: length + 3.
inline size_t TextFieldSize(std::string_view text) { return text.size() + 3; }
