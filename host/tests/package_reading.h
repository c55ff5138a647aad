#pragma once
// A written package read back as the engine's reader takes it, for tests
// that compare what a road left in a document: every value of its first
// document, and its attached files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/package.h"
#include "platform/cp932.h"

namespace hosttest {

// Every value of the package's first document (the file at winPath holds
// its bytes): plain values as "name=value", and every column's cells of a
// table as "table/column:cell|cell|", in UTF-8.
inline std::vector<std::string> ValuesOf(const std::string& winPath) {
    ResetPackageState();
    std::vector<std::string> out;
    const int h = FioOpenRead(winPath.c_str());
    EXPECT_GE(h, 0);
    if (h < 0) return out;
    EXPECT_GT(ReadDocumentPackage(0, h), 0);
    EXPECT_GE(SeekAttachment(h, 0), 0);
    unsigned char head[4] = {};
    FioRead(h, head, 4);
    RecordReader r(head, 4);
    r.I16();
    const int count = r.I16();
    Tkdats items(5, 0, 5);
    for (int i = 0; i < count; ++i)
        if (std::unique_ptr<Tkdat> k = Tkdat::FromFile(h, 1, RECORD_CONTENTS)) items.items.push_back(std::move(*k));
    FioClose(h);
    ApplyAdTxtList(items, false);
    for (const Tkdat& k : items.items) {
        if (!(k.flags & ITEM_TABLE)) {
            out.push_back(qrx::Cp932ToUtf8(k.name + "=" + k.content));
            continue;
        }
        for (const Tarry& c : k.table.columns) {
            std::string line = k.name + "/" + c.name + ":";
            for (const Tstr& cell : c.cells) line += cell + "|";
            out.push_back(qrx::Cp932ToUtf8(line));
        }
    }
    ResetPackageState();
    return out;
}

// One top-level record of a written package.
struct PackageRecord {
    uint16_t id = 0, attr = 0;
    std::string payload;
};

// The top-level records of a package, in order; a record cut short fails
// the test and ends the list.
inline std::vector<PackageRecord> RecordsOf(const std::string& bytes) {
    std::vector<PackageRecord> out;
    for (size_t p = 4; p + 8 <= bytes.size();) {
        RecordReader r(bytes.data() + p, 8);
        PackageRecord rec;
        rec.id = r.U16();
        rec.attr = r.U16();
        const uint32_t len = r.U32();
        if (len > bytes.size() - p - 8) {
            ADD_FAILURE() << "a record cut at " << p;
            break;
        }
        rec.payload = bytes.substr(p + 8, len);
        out.push_back(std::move(rec));
        p += 8 + len;
    }
    return out;
}

// The attached files of a package: title and bytes, in order.
inline std::vector<std::pair<std::string, std::string>> AttachedFilesOf(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PackageRecord& rec : RecordsOf(bytes)) {
        const std::string& payload = rec.payload;
        const size_t len = payload.size();
        if (rec.id == WQDID_DOC && (rec.attr & 1) && len >= kDocPayloadFixed) {
            RecordReader h(payload.data() + 92, 4);
            const uint32_t c = h.U32();
            const std::string title = payload.substr(32, 60);
            out.emplace_back(title.substr(0, title.find('\0')), payload.substr(96, len - 96 - c));
        }
    }
    return out;
}

// The titles of attached files, in UTF-8.
inline std::vector<std::string> Titles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(qrx::Cp932ToUtf8(f.first));
    return out;
}

}  // namespace hosttest
