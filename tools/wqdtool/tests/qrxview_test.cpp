// The developer's host says what the engine says about a file by the name
// it was given, not by the engine's mapping of it; and every button code it
// runs offscreen ends, what nobody can answer there answered and named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

class QrxViewNames : public qrx::testing::QrxTest {};

TEST_F(QrxViewNames, ADamagedPackageIsNamedAsGiven) {
    const std::string bad = Root() + "/bad.wqd";
    std::ofstream(bad, std::ios::binary) << "not a package";
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' '" + bad + "'");
    ASSERT_NE(run.rc, -1) << run.out;
    // One message: the refusal with the file under it.
    EXPECT_NE(
        run.out.find("\"QrxView\": " + qrx::Cp932ToUtf8(qrx::SJ("指定ファイルは形式が異常です\n\n")) + bad + "\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Z:\\"), std::string::npos) << run.out;
}

// The first start on a fresh data root, as the README's first command
// makes it: the engine's viewer settings go into the settings folder the
// start made, and nothing is said, for nothing failed.
TEST_F(QrxViewNames, AFreshRootTakesTheViewerSettingsAndNothingIsSaid) {
    const std::string fresh = Root() + "/fresh";
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram(
        "qrxview", fresh, "--screenshot '" + Root() + "/v.png' '" + QRX_SOURCE_ROOT + "/samples/sample3.wqd'");
    ASSERT_EQ(run.rc, 0) << run.out;
    EXPECT_EQ(run.out.find("message box"), std::string::npos) << run.out;
    std::ifstream ini(fresh + "/drive_c/JOV/QRXWEB.INI");
    const std::string held((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(held.find("LineInfo="), std::string::npos) << held;
}

// The sample site's tagged document opened from a site root the group
// shares, a file it is drawn from in turn behind another member's link: the
// unit settings, its form's library, the library's folder, the document
// itself and its site's file. Each is said as not read, with the link,
// never as a form missing from the library or a damaged file.
TEST_F(QrxViewNames, AFileBehindAnotherMembersLinkIsSaidAsNotReadWithTheLink) {
    namespace fs = std::filesystem;
    const std::string drive = Root() + "/drive_c", mine = Root() + "/mine";
    struct Case {
        std::string at;
        std::string file;  // as the program names it
    } cases[] = {
        {drive + "/JOV/RENDAK.INI", "C:\\JOV\\RENDAK.INI"},
        {drive + "/QRXSYS/sample1.SSD", "C:\\QRXSYS\\sample1.SSD"},
        {drive + "/QRXSYS", "C:\\QRXSYS\\sample1.SSD"},
        {drive + "/IN/sample_tagged.txt", "C:\\IN\\sample_tagged.txt"},
        {drive + "/QRXLIB/GENBA01/GENBA.KYX", "C:\\QRXLIB\\GENBA01\\GENBA.KYX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        fs::remove_all(drive);
        fs::remove_all(mine);
        fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c", drive, fs::copy_options::recursive);
        ASSERT_EQ(::chmod(drive.c_str(), 02775), 0);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(drive)) {
            if (e.is_directory()) {
                ASSERT_EQ(::chmod(e.path().c_str(), 02775), 0);
            }
        }
        fs::create_directories(mine);
        const std::string moved = mine + "/" + fs::path(c.at).filename().string();
        fs::rename(c.at, moved);
        fs::create_symlink(moved, c.at);
        ASSERT_EQ(::lchown(c.at.c_str(), 65534, 65534), 0);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(
            "qrxview", Root(), "--screenshot '" + Root() + "/v.png' '" + drive + "/IN/sample_tagged.txt'");
        ASSERT_NE(run.rc, -1) << run.out;
        EXPECT_NE(run.out.find("次のファイルは読み込めませんでした。\n" + c.file + "（他のユーザが置いたリンクです：" +
                               c.at + "）"),
                  std::string::npos)
            << run.out;
        for (const char* untrue : {"指定の書式が「ポルナライブラリ」にありません", "指定ファイルは形式が異常です"})
            EXPECT_EQ(run.out.find(untrue), std::string::npos) << run.out;
    }
}

// The item entry screen of a document that takes no edits: the button
// shows disabled, qrxview says so, and no screen opens (before, an empty
// one did).
TEST_F(QrxViewNames, TheEntryScreenOfADocumentThatTakesNoEditsStaysShut) {
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The server's information without its "editing allowed" bit.
    bool found = false;
    for (size_t p = 4; p + 8 <= bytes.size() && !found;) {
        const auto byte = [&](size_t at) { return unsigned(static_cast<unsigned char>(bytes[at])); };
        const unsigned id = byte(p) | byte(p + 1) << 8;
        const uint32_t len = byte(p + 4) | byte(p + 5) << 8 | byte(p + 6) << 16 | uint32_t(byte(p + 7)) << 24;
        if (id == 0x1001) {
            bytes[p + 2] = char(byte(p + 2) & ~1u);
            found = true;
        }
        p += 8 + len;
    }
    ASSERT_TRUE(found);
    const std::string copy = Root() + "/record.wqd";
    std::ofstream(copy, std::ios::binary) << bytes;
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' --button 39 '" + copy + "'");
    ASSERT_EQ(run.rc, 0) << run.out;
    EXPECT_NE(run.out.find("button 39: state 1 (disabled), result 0\n"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Root() + "/v-1.png")) << run.out;
}

// Every button code the engine answers, run offscreen on the fill-in sample
// and on the first sample as the server hands it out: the run ends by itself
// and says what the button did. A dialog nobody can answer there is drawn
// into the next picture, named and cancelled; a chooser is named and
// cancelled.
enum class Sample { FillIn, Served };

struct ButtonRun {
    Sample sample;
    int code;
    // What nobody can answer: the line that names it; and whether a window
    // the button opened (a dialog of ours, the item entry screen) is drawn
    // into the first picture beside the main window's.
    const char* named = nullptr;
    bool drawn = false;
};

std::ostream& operator<<(std::ostream& os, const ButtonRun& r) {
    return os << (r.sample == Sample::FillIn ? "sample3" : "served sample1") << ", code " << r.code;
}

std::vector<ButtonRun> EveryCode() {
    struct Asks {
        Sample sample;
        int code;
        const char* named;
        bool drawn;
    };
    const Asks asks[] = {
        {Sample::FillIn, 1, "dialog \"QrxView : 印刷\" (4005)", true},
        {Sample::FillIn, 9, "folder dialog \"QrxWeb : 書類ライブラリ\"", false},
        {Sample::FillIn, 20, "dialog \"QrxView : 線の設定 (ﾃﾞﾌｫﾙﾄ）\" (2500)", true},
        {Sample::FillIn, 21, "dialog \"QrxView : 面の設定 (ﾃﾞﾌｫﾙﾄ）\" (2501)", true},
        {Sample::FillIn, 22, "dialog \"QrxView : 文字の設定 (ﾃﾞﾌｫﾙﾄ）\" (2502)", true},
        {Sample::FillIn, 27, "dialog \"押印の選択\" (2042)", true},
        {Sample::FillIn, 34, "dialog \"QrxView : ページ移動\" (2504)", true},
        // The item entry screen is a window of its own, drawn with the rest.
        {Sample::FillIn, 39, nullptr, true},
        {Sample::Served, 1, "dialog \"QrxView : 印刷\" (4005)", true},
        {Sample::Served, 9, "folder dialog \"QrxWeb : 書類ライブラリ\"", false},
        {Sample::Served, 27, "dialog \"押印の選択\" (2042)", true},
    };
    std::vector<ButtonRun> runs;
    for (Sample sample : {Sample::FillIn, Sample::Served})
        for (int code = 1; code <= 55; ++code) {
            if (code == 10 || (code > 41 && code < 50)) continue;  // no such code
            ButtonRun r{sample, code};
            for (const Asks& a : asks)
                if (a.sample == sample && a.code == code) {
                    r.named = a.named;
                    r.drawn = a.drawn;
                }
            runs.push_back(r);
        }
    return runs;
}

class QrxViewButtons : public qrx::testing::QrxTest, public ::testing::WithParamInterface<ButtonRun> {
protected:
    std::string SamplePath(Sample sample) {
        std::ifstream in(
            std::string(QRX_SOURCE_ROOT) + (sample == Sample::FillIn ? "/samples/sample3.wqd" : "/samples/sample1.wqd"),
            std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (sample == Sample::Served) {
            // As the server hands it out: without its re-editing option.
            const std::string option = "WQDOPTION=/E ";
            const size_t at = bytes.find(option);
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) bytes.replace(at, option.size(), "WQDOPTION=   ");
        }
        const std::string path = Root() + "/doc.wqd";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_P(QrxViewButtons, EndsAndSaysWhatNobodyCouldAnswer) {
    const ButtonRun& r = GetParam();
    const std::string doc = SamplePath(r.sample);
    const std::string code = std::to_string(r.code);
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram(
        "qrxview", Root(), "--screenshot '" + Root() + "/v.png' --button " + code + " '" + doc + "'", 120);
    ASSERT_NE(run.rc, hosttest::kTimedOut) << "the run did not end\n" << run.out;
    EXPECT_EQ(run.rc, 0) << run.out;
    EXPECT_NE(run.out.find("button " + code + ": state "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/v.png: "), std::string::npos) << "the window was not drawn\n" << run.out;
    if (r.named) {
        EXPECT_NE(run.out.find(std::string("qrxview: ") + r.named + ": nobody can answer it here; cancelled\n"),
                  std::string::npos)
            << run.out;
    }
    EXPECT_EQ(std::filesystem::exists(Root() + "/v-1.png"), r.drawn) << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryCode, QrxViewButtons, ::testing::ValuesIn(EveryCode()),
                         [](const ::testing::TestParamInfo<ButtonRun>& i) {
                             return std::string(i.param.sample == Sample::FillIn ? "FillIn" : "Served") + "Code" +
                                    std::to_string(i.param.code);
                         });

}  // namespace
