// Every program and tool takes a relative path wherever it takes a path,
// from the folder it was started in, ".." steps included; a folder a
// sample is written into is made when missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class ProgramPaths : public qrx::testing::QrxTest {};

std::string Backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

TEST_F(ProgramPaths, EveryPathMayBeRelative) {
    const fs::path work = fs::path(Root()) / "work", here = work / "here";
    fs::create_directories(here);
    const std::string samples = std::string(QRX_SOURCE_ROOT) + "/samples";
    fs::copy_file(samples + "/sample3.wqd", here / "doc.wqd");
    fs::copy_file(samples + "/sample1.wqd", work / "doc1.wqd");
    // An empty temporary-save index.
    fs::create_directories(here / "box");
    std::ofstream(here / "box" / "INDEX", std::ios::binary) << std::string("\x5A\x0C\x01\x00\x00\x00", 6);
    const std::string at = fs::canonical(here).string();
    struct Case {
        const char* program;
        std::string args;
        std::vector<std::string> made;  // from the folder it was started in
        std::string says;
        int rc = 0;
    } cases[] = {
        {"wqdtool", "render doc.wqd page.png 1", {"page.png"}, ""},
        {"wqdtool", "render ../doc1.wqd ../page1.png", {"../page1.png"}, ""},
        {"wqdtool", "inspect doc.wqd", {}, "sample3"},
        {"wqdtool", "inspect ../doc1.wqd", {}, "sample1"},
        {"wqdtool", "write new/samples", {"new/samples/sample1.wqd", "new/samples/sample3.wqd"}, ""},
        {"wqdtool", "write ../up", {"../up/sample2.wqd"}, ""},
        {"wqdtool", "write-roads roads.wqd", {"roads.wqd"}, ""},
        {"wqdtool", "site site1", {"site1/drive_c/JOV"}, ""},
        {"qrxview", "--screenshot view.png doc.wqd", {"view.png"}, ""},
        {"qrxview", "--screenshot ../view.png --button 39 doc.wqd", {"../view.png", "../view-1.png"}, ""},
        {"uishow", "--screenshot dialog.png qrxweb 1002", {"dialog.png"}, ""},
        {"qrxweb", "/pt doc.wqd out.pdf", {"out.pdf"}, ""},
        {"qrxweb", "/pt ../doc1.wqd ../up.pdf", {"../up.pdf"}, ""},
        // A file has no server to end its editing with: opened, then refused.
        {"hostroad", "--end doc.wqd", {}, "opened Z:" + Backslashed(at) + "\\doc.wqd\n", 1},
        {"wqdstore", "box/INDEX", {}, "6 bytes, 0 entries read"},
        // A folder that is missing, or cannot be made, is named.
        {"qrxweb", "/pt doc.wqd nodir/out.pdf", {}, "出力先のフォルダがありません: " + at + "/nodir\n", 1},
        {"wqdtool", "write doc.wqd/samples", {}, "wqdtool: " + at + "/doc.wqd/samples: cannot make the folder", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(c.program, Root(), c.args, 120, here.string());
        EXPECT_EQ(run.rc, c.rc) << run.out;
        for (const std::string& f : c.made) EXPECT_TRUE(fs::exists(here / f)) << f << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

}  // namespace
