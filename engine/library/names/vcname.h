#pragma once
// Named value records of a sheet: each names a document of a document-set
// file whose items give linked entry items their layout; the same name is
// the base name of the common record file of those items.
//
// Records: full form i16 number, i16 group, name, comment; short form i16
// group, name. Texts are a u16 length counting the NUL, then the bytes and
// the NUL, at most 255 bytes of text; a longer stored length is damage.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RecordReader;
class RecordWriter;
class TDicAry;

// Longest name or comment a record holds (its reader's buffer is 256 bytes).
inline constexpr size_t kVCnameTextMax = 255;

class VCname {
public:
    VCname(int value = -1, int index = 0, const char* name = nullptr);

    void SetName(std::string_view text) { name_ = text; }
    const char* GetName() const { return name_.c_str(); }
    void SetComment(std::string_view text) { comment_ = text; }
    const char* GetComment() const { return comment_.c_str(); }

    // False (and the reader failed) on a short or damaged record.
    bool Read(RecordReader& r, bool full);
    // Reads at the handle's position; a fault sets the file-error word.
    void Read(int handle, bool full);
    void Write(RecordWriter& w, bool full) const;
    void Write(int handle, bool full) const;

    int value = -1;
    int index = 0;
    int number = 0;
    int group = -1;

private:
    std::string name_;
    std::string comment_;
};

class VCnames : public std::vector<VCname> {
public:
    // Empties the list, then reads the count and the records.
    bool Read(RecordReader& r, bool full);
    void Read(int handle, bool full);
    void Write(RecordWriter& w, bool full) const;
    void Write(int handle, bool full) const;

    // Index of the record of that name whose group's key is groupKey;
    // adds the record (and the group) when missing.
    int FindOrAdd(std::string_view groupKey, std::string_view name, TDicAry& groups);
};
