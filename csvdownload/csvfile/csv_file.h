#pragma once
// CSV files of the two small libraries: comma-separated fields, quotes
// doubled inside quoted fields, a TAB of the file held as 0x1C in memory and
// a line break inside a quoted field held as 0x1F (or CR LF). Bytes are
// CP932 and handled one at a time: none of the bytes the rules look at can
// be the trail byte of a double-byte character.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One record: one element per field, in file order.
class CCsvRow : public std::vector<std::string> {
public:
    CCsvRow() = default;
    CCsvRow(std::initializer_list<std::string> fields) : std::vector<std::string>(fields) {}
    CCsvRow(const CCsvRow&) = default;
    CCsvRow& operator=(const CCsvRow& other);
};

class CCsvFile {
public:
    enum { kRead = 1, kWrite = 2 };
    // Error word bits.
    enum { kErrorOpen = 2, kErrorRead = 4, kErrorWrite = 8 };
    // Limits of one physical line and of one field, terminating NUL included.
    static constexpr size_t kLineBufferSize = 32000;
    static constexpr size_t kFieldBufferSize = 5000;

    // lineBreakMode 0: a line break inside a quoted field reads as 0x1F;
    // nonzero: as CR LF.
    explicit CCsvFile(unsigned char lineBreakMode = 0);
    ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // Opens a Windows path for reading (kRead, "rb") or writing (kWrite, "wb":
    // created or truncated), closing any file open before. 0 or -1.
    int Open(std::string_view path, int mode);
    // 0, or -1 when nothing is open or a written file failed to flush or close.
    int Close();
    // Reads one record into the row: 0, or -1 at the end of the file, at a
    // Ctrl-Z or when a read failed (ReadFailed tells that apart; fields
    // read before the Ctrl-Z stay in the row; nothing after it is read).
    // With no row, one physical line is read and kept unsplit. A field
    // keeps its first kFieldBufferSize - 1 bytes (never half a double-byte
    // character); a physical line longer than kLineBufferSize - 1 bytes is
    // read as several, its rest being the next record; a NUL byte ends a
    // line's text. RowBeyondLimits says which of these a record met.
    int ReadRow(CCsvRow* row);
    // Writes the row's fields and CR LF; with no row, the last physical line
    // read, unchanged. -1 once the error word is nonzero.
    int WriteRow(const CCsvRow* row);
    // Writes one field, quoted where needed.
    static void WriteField(FILE* stream, std::string_view text);
    // The row as WriteRow writes it: how many physical lines, and the
    // longest of them with its line end.
    static void WrittenLines(const CCsvRow& row, size_t& lines, size_t& longest);

    // What the record read last lost beyond the reader's limits: a field
    // over kFieldBufferSize - 1 bytes (kept cut), a physical line over
    // kLineBufferSize - 1 bytes (its rest read as the next record) or a NUL
    // byte (the rest of its line dropped). None for a record read whole.
    enum class Beyond { None, LongField, LongLine, Nul };
    Beyond RowBeyondLimits() const { return beyond_; }
    // The physical line (from 1) the record read last began on.
    long RowLine() const { return rowLine_; }
    // What the file holds that the record read last shows nothing of,
    // though the reader took it as the dialect says: the line of the first
    // CR not followed by LF (dropped; 0 for none), and a quoted field the
    // end of the file, or a Ctrl-Z, came to before its quote closed. Kept
    // until the next record is read. A rewrite of the file from its records
    // would lose, or make something else of, what they stand for.
    long RowLoneCrLine() const { return loneCrLine_; }
    bool RowEndedInQuotes() const { return openQuote_; }
    // Reading ended at a Ctrl-Z: its line (0 when it did not), whether it
    // stood inside a record (bytes of the record came before it), and
    // whether any byte follows it in the file (looked at in the file while
    // it is open).
    long CtrlZLine() const { return ctrlZLine_; }
    bool CtrlZInsideARecord() const { return ctrlZInRecord_; }
    bool BytesAfterCtrlZ();

    int OpenMode() const { return openMode_; }
    // A read of the file open (or last open) failed: it was not read whole,
    // whatever ReadRow answered. Also kErrorRead in the error word.
    bool ReadFailed() const { return readFailed_; }
    // The library's error word, shared by every CCsvFile of the library; every
    // Open resets it.
    static int ErrorWord();

private:
    bool ReadLine();
    // True (and noted) when the stream's reading failed.
    bool NoteReadFailure();
    void CloseStream();

    unsigned char lineBreakMode_;
    int openMode_ = 0;
    FILE* stream_ = nullptr;
    bool ended_ = false;  // a Ctrl-Z was read: the file ends there
    bool readFailed_ = false;
    std::unique_ptr<char[]> line_;
    size_t lineLen_ = 0;
    bool lineCut_ = false;  // the line read last went on past the buffer
    long linesRead_ = 0;
    long rowLine_ = 0;
    Beyond beyond_ = Beyond::None;
    long loneCrLine_ = 0;
    bool openQuote_ = false;
    long ctrlZLine_ = 0;
    bool ctrlZInRecord_ = false;
    bool ctrlZRest_ = false;  // bytes of the Ctrl-Z's line came after it
};
