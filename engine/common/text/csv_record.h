#pragma once
// The record reader of the engine's CSV dialect: quoted fields may hold
// commas, doubled quotes and line breaks; inside the engine a line break
// within a value is the byte 0x1F and a tab the byte 0x1C; CR is dropped and
// Ctrl-Z ends the data.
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
    // The record read last held a NUL byte: the rest of its line was not
    // read into its fields (the raw bytes keep it).
    bool CutAtNul() const { return cutAtNul_; }
    // The record read last had a field over kCsvFieldBuffer - 1 bytes: the
    // field holds only its start.
    bool FieldCut() const { return fieldCut_; }
    // A physical line of the record read last went on past kCsvLineBuffer - 1
    // bytes: the record ended there, and the next read takes the line's rest
    // as a record of its own (CsvPassOverRecord finds its true end).
    bool LineCut() const { return lineCut_; }
    // The read ended at a Ctrl-Z (the raw bytes hold its line).
    bool AtEndMark() const { return endMark_; }

private:
    friend int CsvReadRecord(CsvBuffers& buffers, FILE* stream, CsvRecord* record);
    bool ReadLine(FILE* stream);

    std::vector<char> line_;  // the physical line being parsed, NUL-terminated
    size_t lineLength_ = 0;   // bytes in line_ (a NUL inside the line ends its text)
    std::string field_;       // the field being assembled
    std::string raw_;
    size_t lastLineStart_ = 0;
    bool cutAtNul_ = false;
    bool fieldCut_ = false;
    bool lineCut_ = false;
    bool endMark_ = false;
};

std::unique_ptr<CsvBuffers> CsvAllocBuffers();
void CsvFreeBuffers(std::unique_ptr<CsvBuffers>& buffers);

// Reads one record into the record (emptied first); with no record the
// record is passed over and only its raw bytes are kept (a header to skip or
// copy). 0, or -1 at the end of the file or at a Ctrl-Z (fields read before
// a Ctrl-Z stay in the record).
int CsvReadRecord(CsvBuffers& buffers, FILE* stream, CsvRecord* record);

// Passes over the record that starts where the stream stands, by the
// reader's rules but with no limit on a line or a field, and leaves the
// stream behind it: where a record the reader cut at a long line truly
// ends. lines: the line ends passed. False when a Ctrl-Z ended it (the
// stream stands behind the Ctrl-Z).
bool CsvPassOverRecord(FILE* stream, long& lines);
