#include "engine/document/package/tagged_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/common/env/fio.h"

namespace {

constexpr int kLineBuffer = 32000;  // one physical line: 31,999 bytes and its NUL
constexpr size_t kFieldMax = 3999;
constexpr char kCtrlZ = 26;

// Records of the engine's CSV dialect: quoted fields may hold commas, doubled
// quotes and line breaks (kept as 0x1F); CR is dropped; TAB is kept as 0x1C;
// Ctrl-Z ends the data.
class CsvRecordReader {
public:
    explicit CsvRecordReader(FILE* f) : f_(f), line_(kLineBuffer) {}

    // 0 with the record's fields, -1 at the end of the data.
    int Read(std::vector<std::string>& fields) {
        fields.clear();
        if (!NextLine()) return -1;
        std::string field;
        bool quoted = false, atStart = true;
        size_t i = 0;
        auto put = [&](char c) {
            if (field.size() < kFieldMax) field += c;
        };
        for (;;) {
            const char* s = line_.data();
            size_t n = std::strlen(s);
            if (i >= n) break;  // the end of the line text ends the record
            char c = s[i];
            if (atStart) {
                atStart = false;
                if (c == '"') {
                    quoted = true;
                    ++i;
                    continue;
                }
            }
            if (c == kCtrlZ) return -1;
            if (c == '\r') {
                ++i;
            } else if (c == ',') {
                if (quoted) {
                    put(c);
                } else {
                    fields.push_back(field);
                    field.clear();
                    atStart = true;
                }
                ++i;
            } else if (c == '"' && quoted) {
                char next = s[i + 1];
                if (next == 0 || next == '\n' || next == '\r' || next == kCtrlZ || next == ',') {
                    quoted = false;
                    ++i;
                } else if (next == '"') {
                    put('"');
                    i += 2;
                } else {
                    put('"');
                    ++i;
                }
            } else if (c == '\n') {
                if (!quoted) break;
                put('\x1F');
                if (!NextLine()) break;
                i = 0;
            } else {
                put(c == '\t' ? '\x1C' : c);
                ++i;
            }
        }
        if (!field.empty()) fields.push_back(field);
        return 0;
    }

private:
    bool NextLine() { return std::fgets(line_.data(), kLineBuffer, f_) != nullptr; }

    FILE* f_;
    std::vector<char> line_;
};

}  // namespace

int IsTaggedItemFile(const char* path) {
    int h = FioOpenRead(path);
    if (h < 0) return -1;
    char head[5];
    long n = FioRead(h, head, sizeof head);
    FioClose(h);
    return n == 5 && std::memcmp(head, "<WQD>", 5) == 0 ? 0 : -1;
}

int ReadTaggedFileHeader(const char* path, std::string& title, std::string& name, std::string& genba,
                         std::string& sName, std::string& gnbMode, std::string& cnvMode) {
    title.clear();
    name.clear();
    genba.clear();
    sName.clear();
    gnbMode.clear();
    cnvMode.clear();
    FILE* f = FioFOpenRead(path, "rb");
    if (!f) return -1;
    CsvRecordReader reader(f);
    std::vector<std::string> rec;
    bool tagged = reader.Read(rec) == 0 && !rec.empty() && rec[0] == "<WQD>";
    while (tagged && reader.Read(rec) == 0) {
        if (rec.empty() || rec[0].empty()) continue;
        const std::string& first = rec[0];
        if (first == "/=/") break;
        if (first.compare(0, 2, "/=") == 0) {
            title = first.substr(2);
            if (rec.size() > 1) name = rec[1];
            break;
        }
        if (rec.size() < 2) continue;
        if (first == "*genba")
            genba = rec[1];
        else if (first == "*s_name")
            sName = rec[1];
        else if (first == "*gnbmode")
            gnbMode = rec[1];
        else if (first == "*cnvmode")
            cnvMode = rec[1];
    }
    FioFCloseRead(f);
    return tagged && !title.empty() && !name.empty() ? 0 : -1;
}
