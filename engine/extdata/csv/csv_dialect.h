#pragma once
// The engine's CSV dialect. Inside the engine a line break within a value is
// the byte 0x1F and a tab the byte 0x1C; the file holds a real LF and a real
// TAB inside a quoted field. Files are opened "rb"/"wb" through fio.h, so
// CR LF reaches the file byte for byte and a failed write lands in the
// file-error word, which callers test after closing.
//
// Every reader owns its own buffers (CsvAllocBuffers): two readers never
// share them, also when their lifetimes overlap.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One record: its fields in order.
using CsvRecord = std::vector<std::string>;

// One physical line is at most this many bytes with its NUL.
inline constexpr int kCsvLineBuffer = 32000;
// One field is at most this many bytes with its NUL.
inline constexpr int kCsvFieldBuffer = 4000;

// The line and field buffers of one reader. After a read it keeps the raw
// bytes of the record read last: every physical line of it, each with its
// own line end, so a copy of a multi-line record loses nothing.
class CsvBuffers {
public:
    CsvBuffers();
    // All physical lines of the record read last, exactly as read.
    const std::string& RawRecord() const { return raw_; }
    // The physical line read last (with its line end).
    std::string_view LastLine() const { return std::string_view(raw_).substr(lastLineStart_); }

private:
    friend int CsvReadRecord(CsvBuffers& buffers, FILE* stream, CsvRecord* record);
    bool ReadLine(FILE* stream);

    std::vector<char> line_;   // the physical line being parsed, NUL-terminated
    size_t lineLength_ = 0;    // bytes in line_ (a NUL inside the line ends its text)
    std::string field_;        // the field being assembled
    std::string raw_;
    size_t lastLineStart_ = 0;
};

std::unique_ptr<CsvBuffers> CsvAllocBuffers();
void CsvFreeBuffers(std::unique_ptr<CsvBuffers>& buffers);

// One field, no separator, no line end. An empty text writes nothing.
void CsvWriteField(FILE* stream, std::string_view text);
// The fields joined by commas and ended by CR LF.
void CsvWriteRecord(FILE* stream, const CsvRecord& record);
// The record read last through the buffers, byte for byte.
void CsvWriteRecord(FILE* stream, const CsvBuffers& buffers);
// Bytes as they are (NUL included), through the file-error word.
void CsvWriteRaw(FILE* stream, std::string_view bytes);
// After a read that stopped at a Ctrl-Z: the record read and every byte
// behind it, copied unchanged, so a rewrite loses nothing of the file.
void CsvCopyRest(const CsvBuffers& buffers, FILE* in, FILE* out);

// Reads one record into the record (emptied first); with no record the
// record is passed over and only its raw bytes are kept (a header to skip or
// copy). 0, or -1 at the end of the file or at a Ctrl-Z (fields read before
// a Ctrl-Z stay in the record).
int CsvReadRecord(CsvBuffers& buffers, FILE* stream, CsvRecord* record);

// The second field of every record of a choice-list file of the engine's
// working folder, joined with the byte 0x02; the file is deleted. 0, or -1
// when nothing was gathered (out untouched).
int ReadChoiceListFile(const char* name, std::string& out);
