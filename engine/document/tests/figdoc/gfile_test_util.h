#pragma once
// Figure document tests: files built by hand from the layout, a fixture
// with a working folder and a fixed clock, and helpers to save a document
// into bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_hooks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace gfiletest {

inline std::string Le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string Le32(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

inline const std::vector<int> kDefaultSettings = {9, 1, 11906, 16838, 530, 0, 0, -10};

inline std::string Settings(const std::vector<int>& s = kDefaultSettings) {
    std::string out;
    for (int v : s) out += Le16(v);
    return out;
}

// An empty figure list.
inline std::string EmptyList() { return Le16(0); }

// A figure list of figure records (each with its kind code).
inline std::string List(const std::vector<std::string>& figures) {
    std::string out = Le16(int(figures.size()));
    for (const std::string& f : figures) out += f;
    return out;
}

inline std::string TextField(const std::string& s) { return Le16(int(s.size() + 1)) + s + '\0'; }

// A rectangle without attribute records.
inline std::string RectFigure(int l, int t, int r, int b) {
    return Le16(515) + Le16(0) + Le16(l) + Le16(t) + Le16(r) + Le16(b);
}

// A command figure without line, fill or text records.
inline std::string CommandFigure(int l, int t, int r, int b, const std::string& name, const std::string& prefix = "",
                                 int number = 0) {
    return Le16(2311) + Le16(0) + Le16(l) + Le16(t) + Le16(r) + Le16(b) + Le16(0) + TextField("") + TextField(prefix) +
           TextField("") + TextField(name) + TextField("") + Le16(number);
}

// A version-3 page record.
inline std::string PageV3(int year, int day, int month, const std::string& title, const std::string& lists,
                          const std::vector<int>& settings = kDefaultSettings) {
    return Le16(year) + char(day) + char(month) + Le16(int(title.size() + 1)) + title + '\0' + Settings(settings) +
           lists;
}

// A figure document file of the given page records.
inline std::string FigureFile(const std::vector<std::string>& pages, int version = 3) {
    std::string out = Le16(2925) + Le16(version) + Le16(0) + Le16(int(pages.size()));
    uint32_t offset = 8 + 8 * uint32_t(pages.size());
    for (const std::string& p : pages) {
        out += Le32(offset) + Le32(uint32_t(p.size()));
        offset += uint32_t(p.size());
    }
    for (const std::string& p : pages) out += p;
    return out;
}

// Year, day and month of today as a page record holds them.
inline std::string TodayBytes() {
    const qrx::LocalTime t = qrx::GetLocalTime();
    return Le16(t.year) + char(t.day) + char(t.month);
}

// An empty page dated today, as a save writes it.
inline std::string EmptyPageToday(bool twoLists) {
    return TodayBytes() + Le16(1) + '\0' + Settings() + EmptyList() + (twoLists ? EmptyList() : "");
}

class GfileTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetArchiveStateForTest(3);
        FioFailWriteAfterForTest(0);
        qrx::SetFixedTimeForTest(1715947200);  // mid-May 2024
        CreateSessionTempFolder();
        FigureStreamVersion = 3;
        qrx::testing::MakeFolders("C:\\DOC");
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void TearDown() override {
        FioFailWriteAfterForTest(0);
        SetFigureDocHooks({});
        RemoveSessionTempFolder();
        QrxTest::TearDown();
    }

    // The bytes GFILE_DATA::Save writes into a new file; the answer in *rc.
    std::string SaveBytes(GFILE_DATA& doc, int* rc = nullptr) {
        const char* path = "C:\\OUT\\saved.bin";
        qrx::DeleteFileAt(path);
        int h = FioCreate(path);
        EXPECT_GE(h, 0);
        int r = doc.Save(h, false);
        FioClose(h);
        if (rc) *rc = r;
        return ReadFile(path);
    }

    // Files of the working folder (names only).
    std::vector<std::string> WorkFiles() {
        std::vector<std::string> out;
        for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(GetSessionTempFolder()) + "\\*.*"))
            if (!fe.isDirectory && fe.name[0] != '.') out.push_back(fe.name);
        return out;
    }

    // Scratch files of the figure documents in the temporary folder (names only).
    std::vector<std::string> ScratchFiles() {
        std::vector<std::string> out;
        for (const qrx::FindEntry& fe : qrx::FindFiles(qrx::TempFolder() + "*.*"))
            if (!fe.isDirectory && fe.name[0] != '.') out.push_back(fe.name);
        return out;
    }
};

}  // namespace gfiletest
