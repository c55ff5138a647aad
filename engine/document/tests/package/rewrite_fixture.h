#pragma once
// Fixture of the rewriter tests: a working folder, packages as lists of
// records, the samples of the repository, a document opened as the viewer
// opens it, and a unit program that grants re-editing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/memfile.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/tests/package/package_fixture.h"

namespace rewrite_test {

using namespace package_test;

struct Rec {
    uint16_t id = 0;
    uint16_t attr = 0;
    std::string payload;
    bool operator==(const Rec&) const = default;
};

// The records of package bytes; ok false when they do not fill the file.
inline std::vector<Rec> Records(const std::string& bytes, bool* ok = nullptr) {
    std::vector<Rec> out;
    size_t p = 4;
    bool whole = bytes.size() >= 4;
    while (whole && p < bytes.size()) {
        if (bytes.size() - p < 8) {
            whole = false;
            break;
        }
        RecordReader r(bytes.data() + p, 8);
        Rec rec;
        rec.id = r.U16();
        rec.attr = r.U16();
        uint32_t len = r.U32();
        if (len > bytes.size() - p - 8) {
            whole = false;
            break;
        }
        rec.payload = bytes.substr(p + 8, len);
        out.push_back(std::move(rec));
        p += 8 + len;
    }
    if (ok) *ok = whole;
    return out;
}

using qrx::testing::PatternBytes;

inline std::vector<uint16_t> Ids(const std::vector<Rec>& recs) {
    std::vector<uint16_t> ids;
    for (const Rec& r : recs) ids.push_back(r.id);
    return ids;
}

// A file of the repository's samples folder.
inline std::string SampleBytes(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(QRX_SOURCE_ROOT) / "samples" / name;
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program file whose version block gives product version 5.2.0.0.
inline std::string UnitProgram() {
    std::string f = "MZ";
    f.resize(64, '\0');
    std::string key;
    for (const char* k = "VS_VERSION_INFO"; *k; ++k) key += std::string{*k, '\0'};
    key.append(2, '\0');
    f += U16(0x200) + U16(52) + U16(0) + key + std::string(2, '\0');
    f += U32(0xFEEF04BDu) + U32(0x10000) + U32(0x00010002) + U32(0x00030004);
    f += U32(5u << 16 | 2) + U32(0);
    f.append(28, '\0');
    return f;
}

// A document of the open package, read as the viewer reads it at a switch.
struct OpenDocument {
    Tkdats items{0, 0, 5};
    std::unique_ptr<GFILE_DATA> form;
    std::unique_ptr<GFILE_DATA> entry;
};

class RewriteTest : public PackageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PackageTest::SetUp());
        CreateSessionTempFolder();
        ASSERT_STRNE(GetSessionTempFolder(), "");
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void TearDown() override {
        FioFailWriteAfterForTest(0);
        PackageTest::TearDown();
    }

    // The unit program of a version that re-edits: header texts with "/E"
    // are kept by every rewrite.
    void InstallUnitProgram() {
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\RENDAK.EXE", UnitProgram());
        SysEnvInit(0, nullptr, 0);
        CreateSessionTempFolder();
    }

    // Reads the package at the path (handle closed afterwards) and moves to
    // the first entry as the viewer does.
    int Open(const std::string& path) {
        int h = FioOpenRead(path.c_str());
        if (h < 0) return 0;
        int n = ReadDocumentPackage(0, h);
        if (n > 0) {
            EXPECT_GE(SeekAttachment(h, -1), 0);
            FioClose(h);
        }
        return n;
    }
    int OpenBytes(const std::string& bytes) {
        WriteFile(kPackagePath, bytes);
        return Open(kPackagePath);
    }

    // The body of the document at display index n of the package at path.
    bool ReadDocument(const std::string& path, int n, OpenDocument& doc) {
        int h = FioOpenRead(path.c_str());
        if (h < 0) return false;
        if (SeekAttachment(h, n) < 0) {
            FioClose(h);
            return false;
        }
        FioError = 0;
        unsigned char head[4];
        FioRead(h, head, 4);
        RecordReader r(head, 4);
        r.I16();
        const int count = r.I16();
        for (int i = 0; i < count && !FioError; ++i) {
            std::unique_ptr<Tkdat> k = Tkdat::FromFile(h, 1, RECORD_CONTENTS);
            if (k) doc.items.items.push_back(std::move(*k));
        }
        ApplyAdTxtList(doc.items, false);
        ApplyAdAtrListToDoc(doc.items);
        doc.form = std::make_unique<GFILE_DATA>(0, "FORM.KFM", path.c_str(), h, 0);
        doc.form->SeekPastPages(h);
        doc.entry = std::make_unique<GFILE_DATA>(0, "KFM2.WRK", path.c_str(), h, 3);
        doc.entry->SeekPastPages(h);
        LoadAdPicData(0, "KFM2.WRK", path.c_str(), h, doc.entry);
        const bool ok = FioError == 0;
        FioClose(h);
        doc.form->GotoPage(0);
        doc.entry->GotoPage(0);
        return ok;
    }

    // Writes the bytes as a package, reads it and rewrites it to out with
    // the layers and items given.
    int Rewrite(const std::string& source, const std::string& target, const Tkdats* items = nullptr,
                GFILE_DATA* entry = nullptr, GFILE_DATA* form = nullptr, bool stamp = false) {
        return AppendTxtToFile(source.c_str(), target.c_str(), items, entry, form, stamp);
    }
};

inline constexpr const char* kOutPath = "C:\\OUT\\out.wqd";

// The header text (record 0x1001, attribute 1) of a package that takes
// edits: its working folder and the copies of its attached files are what
// a rewrite stores.
inline constexpr const char* kTakesEdits = "*LMTTIME=2099/01/01 00:00:00\n";

}  // namespace rewrite_test
