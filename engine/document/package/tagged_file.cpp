/*
 * Recognises a tagged item file by its first five bytes and collects its header values by reading
 * CSV records from the top. The quick test looks at raw bytes only, while the header reader parses
 * the first record and then walks on until a record starting with "/=" ends the header. Both close
 * their file before returning.
 */
#include "engine/document/package/tagged_file.h"

#include <cstdio>
#include <cstring>

#include "engine/common/env/fio.h"
#include "engine/common/text/csv_record.h"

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
    CsvBuffers buffers;
    CsvRecord rec;
    bool tagged = CsvReadRecord(buffers, f, &rec) == 0 && !rec.empty() && rec[0] == "<WQD>";
    while (tagged && CsvReadRecord(buffers, f, &rec) == 0) {
        // Blank records and records with an empty first field do not end the header.
        if (rec.empty() || rec[0].empty()) continue;
        const std::string& first = rec[0];
        // Tested before the "/=" prefix, which it also matches; in the other order the title would
        // become "/".
        if (first == "/=/") break;
        if (first.compare(0, 2, "/=") == 0) {
            title = first.substr(2);
            if (rec.size() > 1) name = rec[1];
            break;
        }
        // A key without a value is passed over. A repeated key overwrites the earlier value, so
        // the last one before the "/=" record counts.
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
