// Record reader and writer over a handle: fields that straddle the
// read-ahead and write buffers, readers that stop part way and hand the
// position on, and the same bytes as the memory forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "testing/qrx_test.h"

namespace {

// One run of fields; sizes vary so that fields land across every buffer
// edge, some texts carry a NUL inside and one is the longest allowed.
struct Field {
    int32_t number;
    std::string text;
    std::string raw;
};

std::vector<Field> MakeFields() {
    std::vector<Field> out;
    for (int i = 0; i < 400; ++i) {
        Field f;
        f.number = i * 7919 - 100000;
        f.text.assign(size_t(i * 37 % 1500), char('a' + i % 26));
        if (i % 9 == 0 && !f.text.empty()) f.text[f.text.size() / 2] = '\0';
        f.raw.assign(size_t(i % 5), char(i));
        out.push_back(std::move(f));
    }
    out[200].text.assign(kRecordTextMax, 'L');
    return out;
}

void WriteFields(RecordWriter& w, const std::vector<Field>& fields) {
    for (const Field& f : fields) {
        w.I32(f.number);
        w.Text(f.text);
        w.U16(uint16_t(f.raw.size()));
        w.Bytes(f.raw.data(), f.raw.size());
    }
}

// Reads fields [from, to) and checks them against what was written.
void CheckFields(RecordReader& r, const std::vector<Field>& fields, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        SCOPED_TRACE(i);
        const Field& f = fields[i];
        EXPECT_EQ(r.I32(), f.number);
        std::string text = "stale";
        EXPECT_EQ(r.Text(text), true);
        EXPECT_EQ(text, f.text.substr(0, f.text.find('\0')));
        size_t n = r.U16();
        ASSERT_EQ(n, f.raw.size());
        std::string raw(n, '?');
        EXPECT_TRUE(r.Bytes(raw.data(), n));
        EXPECT_EQ(raw, f.raw);
    }
}

// A text ends at its first NUL, wherever that falls in the stored bytes;
// bytes that look like a NUL to a word-wide test (0x80, 0x01) are kept.
TEST(RecordText, EndsAtTheFirstNul) {
    for (size_t len = 1; len <= 80; ++len) {
        for (size_t nul = 0; nul <= len; ++nul) {
            std::string stored(len, '\0');
            for (size_t i = 0; i < len; ++i) stored[i] = char(i % 3 == 0 ? 0x80 : i % 3 == 1 ? 0x01 : 'x');
            if (nul < len) stored[nul] = '\0';
            if (nul + 1 < len) stored[len - 1] = '\0';
            std::string bytes;
            bytes += char((len + 1) & 0xff);
            bytes += char((len + 1) >> 8);
            bytes += stored;
            bytes += '\0';
            RecordReader r(bytes);
            std::string text;
            ASSERT_TRUE(r.Text(text));
            EXPECT_EQ(text, stored.substr(0, stored.find('\0'))) << len << " " << nul;
            EXPECT_EQ(r.Remaining(), 0u);
        }
    }
}

class RecordIo : public qrx::testing::QrxTest {};

TEST_F(RecordIo, HandleFormsMatchMemoryFormsAcrossBufferEdges) {
    qrx::testing::MakeFolders("C:\\T");
    const std::vector<Field> fields = MakeFields();
    std::string expected;
    {
        RecordWriter w(expected);
        WriteFields(w, fields);
        ASSERT_TRUE(w.ok());
    }
    ASSERT_GT(expected.size(), size_t(4 * 64 * 1024));

    int h = FioCreate("C:\\T\\F.DAT");
    ASSERT_GE(h, 0);
    {
        RecordWriter w(h);
        WriteFields(w, fields);
        EXPECT_EQ(w.Written(), expected.size());
        EXPECT_TRUE(w.Flush());
    }
    FioCloseTracked(h);
    ASSERT_EQ(FioError, 0);
    ASSERT_EQ(ReadFile("C:\\T\\F.DAT"), expected);

    {
        RecordReader r(expected);
        CheckFields(r, fields, 0, fields.size());
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.Remaining(), 0u);
    }

    // One reader over the whole file: the read-ahead slides many times.
    h = FioOpenRead("C:\\T\\F.DAT");
    ASSERT_GE(h, 0);
    {
        RecordReader r(h);
        CheckFields(r, fields, 0, fields.size());
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.Remaining(), 0u);
    }
    EXPECT_EQ(FioTell(h), int64_t(expected.size()));
    FioClose(h);

    // Readers that stop part way: each leaves the handle just after what
    // it consumed, and the next goes on from there.
    const size_t stops[] = {0, 1, 57, 199, 201, 202, 333, fields.size()};
    h = FioOpenRead("C:\\T\\F.DAT");
    ASSERT_GE(h, 0);
    for (size_t k = 0; k + 1 < std::size(stops); ++k) {
        SCOPED_TRACE(stops[k]);
        uint64_t before = uint64_t(FioTell(h));
        RecordReader r(h);
        EXPECT_EQ(r.Remaining(), expected.size() - before);
        CheckFields(r, fields, stops[k], stops[k + 1]);
        uint64_t used = r.Position();
        r.Sync();
        EXPECT_EQ(uint64_t(FioTell(h)), before + used);
        EXPECT_TRUE(r.ok());
    }
    EXPECT_EQ(FioTell(h), int64_t(expected.size()));
    FioClose(h);
    EXPECT_EQ(FioError, 0);
}

TEST_F(RecordIo, ShortReadAfterBufferedBytesIsSticky) {
    qrx::testing::MakeFolders("C:\\T");
    std::string bytes;
    {
        RecordWriter w(bytes);
        for (int i = 0; i < 3000; ++i) w.Text(std::string(40, 'q'));
    }
    // The last text loses its end.
    WriteFile("C:\\T\\CUT.DAT", bytes.substr(0, bytes.size() - 5));
    int h = FioOpenRead("C:\\T\\CUT.DAT");
    ASSERT_GE(h, 0);
    {
        RecordReader r(h);
        std::string t;
        for (int i = 0; i < 2999; ++i) ASSERT_TRUE(r.Text(t));
        EXPECT_FALSE(r.Text(t));
        EXPECT_TRUE(r.shortRead());
        EXPECT_EQ(r.Remaining(), 0u);
        // Nothing more is consumed and fields read as zero.
        uint64_t at = r.Position();
        EXPECT_EQ(r.I32(), 0);
        EXPECT_EQ(r.U16(), 0u);
        EXPECT_EQ(r.Position(), at);
    }
    EXPECT_EQ(FioTell(h), int64_t(bytes.size() - 5));
    EXPECT_TRUE(FioError & FIO_SHORT_READ);
    FioClose(h);
}

}  // namespace
