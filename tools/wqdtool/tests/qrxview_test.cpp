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
#include "testing/as_user.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace {

class QrxViewNames : public qrx::testing::QrxTest {};

// What the developer's host says of a package, a sheet library or the unit
// settings it cannot use, as a user runs it: the file as it was given (or
// as the settings name it) and its true cause. A damaged file keeps the
// specified text; one that is not there, not readable or behind a folder
// closed to the user is never said to be damaged or missing from a library.
class QrxViewCauses : public qrx::testing::QrxTest {
protected:
    // What is done to the file before the run.
    using Do = qrx::testing::FileDamage;
    struct Case {
        const char* what;
        std::string file;  // under the case's root
        Do done;
        std::string args;  // qrxview's, after --screenshot
        std::string says;  // a message box's text, or its start
    };

    // A fresh copy of the sample site and the fill-in sample under the
    // case's root, the file treated so; the run, as root or (for the modes)
    // as another user, whom the whole root belongs to.
    std::string Run(const Case& c) {
        namespace fs = std::filesystem;
        const std::string root = Root() + "/case";
        fs::remove_all(root);
        fs::create_directories(root + "/docs");
        fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c", root + "/drive_c",
                 fs::copy_options::recursive);
        fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", root + "/docs/sample3.wqd");
        const std::string at = root + "/" + c.file;
        const bool asOther = c.done == Do::Mode000 || c.done == Do::Parent000;
        qrx::testing::DamageFile(at, c.done);
        if (asOther) {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
                EXPECT_EQ(::lchown(e.path().c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
            EXPECT_EQ(::chown(root.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
            EXPECT_EQ(::chmod(Root().c_str(), 0711), 0);
            const std::string shut = c.done == Do::Mode000 ? at : fs::path(at).parent_path().string();
            EXPECT_EQ(::chmod(shut.c_str(), 0000), 0);
        }
        const std::string args = "--screenshot '" + root + "/v.png' " + c.args;
        if (!asOther) return hosttest::RunBuiltProgram("qrxview", root, args, 120, root).out;
        std::string out;
        const bool ran = qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                ::setenv("HOME", root.c_str(), 1);
                return hosttest::RunBuiltProgram("qrxview", root, args, 120, root).out;
            },
            out);
        EXPECT_TRUE(ran) << out;
        return out;
    }

    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if ((c.done == Do::Mode000 || c.done == Do::Parent000) && ::geteuid() != 0) continue;
            const std::string out = Run(c);
            EXPECT_NE(out.find("\": " + c.says), std::string::npos) << out;
            EXPECT_EQ(out.find("Z:\\"), std::string::npos) << out;
        }
    }
};

TEST_F(QrxViewCauses, APackageIsSaidByItsCauseAsGiven) {
    const std::string root = Root() + "/case";
    const std::string open = "書類ファイルを開けません。\n\ndocs/sample3.wqd";
    const std::string damaged = "指定ファイルは形式が異常です\n\ndocs/sample3.wqd";
    Check({
        {"not there", "docs/sample3.wqd", Do::Remove, "docs/sample3.wqd", open + "（ファイルがありません）\n"},
        {"a folder", "docs/sample3.wqd", Do::Folder, "docs/sample3.wqd", open + "（フォルダです）\n"},
        {"cut", "docs/sample3.wqd", Do::Cut, "docs/sample3.wqd", damaged + "（途中で切れています：位置 "},
        {"garbage", "docs/sample3.wqd", Do::Garbage, "docs/sample3.wqd",
         damaged + "（内容が壊れています：書類パッケージの形式ではありません）\n"},
        {"empty", "docs/sample3.wqd", Do::Empty, "docs/sample3.wqd", damaged + "（空のファイルです）\n"},
        {"a link to itself", "docs/sample3.wqd", Do::LinkLoop, "docs/sample3.wqd", open + "（循環するリンクです）\n"},
        // Looked for with the extension, not there: the name as given is why.
        {"a folder named without an extension", "docs/sample3.wqd", Do::Remove, "docs",
         "書類ファイルを開けません。\n\ndocs（フォルダです）\n"},
        {"not readable", "docs/sample3.wqd", Do::Mode000, "docs/sample3.wqd",
         open + "（読み取りが許可されていません）\n"},
        {"its folder closed", "docs/sample3.wqd", Do::Parent000, "docs/sample3.wqd",
         open + "（フォルダの読み取りが許可されていません：" + root + "/docs）\n"},
    });
}

// The fill from the library (button 32) and a tagged document's form: the
// library file, the unit settings that say where it lies.
TEST_F(QrxViewCauses, ALibraryAndTheSettingsThatPlaceItAreSaidByTheirCause) {
    const std::string c = Root() + "/case/drive_c";
    const std::string fill = "--button 32 docs/sample3.wqd";
    const std::string tagged = "drive_c/IN/sample_tagged.txt";
    const std::string notThere = "指定の「ポルナライブラリ」はありません\n\nC:\\QRXSYS\\sample3.SSD";
    const std::string notRead = "「ポルナライブラリ」を読み込めません。\n\nC:\\QRXSYS\\sample3.SSD";
    const std::string place = "「ポルナライブラリ」の場所が分かりません。\n\nC:\\JOV\\RENDAK.INI";
    const std::string noFallback = "\nC:\\WINDOWS\\xxxRENDAK.INI（フォルダがありません：" + c + "/WINDOWS）\n";
    const std::string lib = "drive_c/QRXSYS/sample3.SSD", ini = "drive_c/JOV/RENDAK.INI";
    Check({
        {"library not there", lib, Do::Remove, fill, notThere + "（ファイルがありません）\n"},
        {"library a folder", lib, Do::Folder, fill, notThere + "（フォルダです）\n"},
        {"library a link to itself", lib, Do::LinkLoop, fill, notThere + "（循環するリンクです）\n"},
        {"library cut", lib, Do::Cut, fill, notRead + "（途中で切れています：書式 "},
        {"library garbage", lib, Do::Garbage, fill,
         notRead + "（内容が壊れています：ライブラリの形式ではありません）\n"},
        {"library empty", lib, Do::Empty, fill, notRead + "（空のファイルです）\n"},
        {"library not readable", lib, Do::Mode000, fill, notRead + "（読み取りが許可されていません）\n"},
        {"library folder closed", lib, Do::Parent000, fill,
         notRead + "（フォルダの読み取りが許可されていません：" + c + "/QRXSYS）\n"},
        {"settings not there", ini, Do::Remove, fill, place + "（ファイルがありません）" + noFallback},
        {"settings garbage", ini, Do::Garbage, fill,
         place + "（内容が壊れています：設定ファイルの形式ではありません）" + noFallback},
        {"settings empty", ini, Do::Empty, fill, place + "（空のファイルです）" + noFallback},
        {"settings a link to itself", ini, Do::LinkLoop, fill, place + "（循環するリンクです）" + noFallback},
        {"settings not readable", ini, Do::Mode000, fill, place + "（読み取りが許可されていません）" + noFallback},
        {"form library not there", "drive_c/QRXSYS/sample1.SSD", Do::Remove, tagged,
         "指定の書式が「ポルナライブラリ」にありません\n\nC:\\QRXSYS\\sample1.SSD（ファイルがありません）\n"},
        {"form library not readable", "drive_c/QRXSYS/sample1.SSD", Do::Mode000, tagged,
         "「ポルナライブラリ」を読み込めません。\n\nC:\\QRXSYS\\sample1.SSD（読み取りが許可されていません）\n"},
    });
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

// A document whose name is as long as a name may be (255 bytes), given as
// the folder it is started in names it: its path is longer than the engine
// keeps, and it opens all the same, as qrxweb opens it; one that cannot be
// used there is said by its cause, named as given.
TEST_F(QrxViewNames, ADocumentOfTheLongestNameOpensAsGiven) {
    namespace fs = std::filesystem;
    const std::string name = std::string(251, 'a') + ".wqd", dir = Root() + "/docs";
    enum class Stands { Document, Nothing, Folder };
    struct Case {
        const char* what;
        Stands stands;
        int rc;
        std::string said;  // a line on the terminal
    } cases[] = {
        {"the document", Stands::Document, 0, "open " + name + ": 0\n"},
        {"nothing", Stands::Nothing, 1,
         "qrxview: 書類ファイルを開けません。\n\n" + name + "（ファイルがありません）\n"},
        {"a folder", Stands::Folder, 1, "qrxview: 書類ファイルを開けません。\n\n" + name + "（フォルダです）\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.stands == Stands::Document)
            fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", dir + "/" + name);
        if (c.stands == Stands::Folder) fs::create_directories(dir + "/" + name);
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' " + name, 120, dir);
        EXPECT_EQ(run.rc, c.rc) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        if (c.stands == Stands::Document) {
            EXPECT_EQ(run.out.find("message box"), std::string::npos) << run.out;
        }
        // The copy the engine read goes with the run.
        if (fs::exists(Root() + "/drive_c/TEMP")) {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(Root() + "/drive_c/TEMP"))
                EXPECT_NE(e.path().extension(), ".wqd") << e.path();
        }
    }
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

// A window that goes without a part on purpose says it in the debug log
// only, once, with no box: the item entry screen of the tagged document
// whose site's file is missing or a link to itself (its title without the
// site's name), the second sample whose stored picture cannot be drawn,
// broken or of a kind not drawn (an empty frame).
TEST_F(QrxViewNames, AWindowWithoutAPartSaysItInTheDebugLogOnly) {
    namespace fs = std::filesystem;
    const std::string drive = Root() + "/drive_c", picture = Root() + "/sample2.wqd";
    const std::string site = drive + "/QRXLIB/GENBA01/GENBA.KYX";
    // What is done to the site's file, and to the stored picture's first
    // four bytes (its start marker and its APP0 segment's marker): none of
    // them left, or a hierarchical picture's DHP segment in the APP0's place.
    enum class Site { Whole, Missing, LinkLoop };
    struct Case {
        const char* what;
        Site site;
        std::string head;
        std::string args;
        std::string said;
    } cases[] = {
        {"the site's file missing", Site::Missing, "\xFF\xD8\xFF\xE0",
         "--button 39 '" + drive + "/IN/sample_tagged.txt'",
         "現場名：C:\\QRXLIB\\GENBA01\\GENBA.KYX（ファイルがありません）"},
        {"the site's file a link to itself", Site::LinkLoop, "\xFF\xD8\xFF\xE0",
         "--button 39 '" + drive + "/IN/sample_tagged.txt'",
         "現場名：C:\\QRXLIB\\GENBA01\\GENBA.KYX（循環するリンクです）"},
        {"the stored picture broken", Site::Whole, "JUNK", "'" + picture + "'",
         "写真：" + picture + "（内容が壊れています：写真のデータに JPEG の開始マーカーがありません）"},
        {"the stored picture hierarchical", Site::Whole, "\xFF\xD8\xFF\xDE", "'" + picture + "'",
         "写真：" + picture + "（画像として描けません：階層型 JPEG は表示できません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(drive);
        fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c", drive, fs::copy_options::recursive);
        if (c.site != Site::Whole) fs::remove(site);
        if (c.site == Site::LinkLoop) fs::create_symlink("GENBA.KYX", site);
        std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample2.wqd", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t start = bytes.find("\xFF\xD8\xFF\xE0");
        ASSERT_NE(start, std::string::npos);
        bytes.replace(start, 4, c.head);
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << bytes;
        fs::create_directories(drive + "/LOG");
        std::ofstream(drive + "/JOV/QRXWEB.INI", std::ios::binary | std::ios::trunc)
            << "[OPTION]\r\nDBG_LogFile=C:\\LOG\\debug.txt\r\n";
        fs::remove(drive + "/LOG/debug.txt");
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' " + c.args);
        ASSERT_EQ(run.rc, 0) << run.out;
        std::ifstream logIn(drive + "/LOG/debug.txt", std::ios::binary);
        const std::string log =
            qrx::Cp932ToUtf8(std::string((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>()));
        size_t times = 0;
        for (size_t at = log.find(c.said); at != std::string::npos; at = log.find(c.said, at + 1)) ++times;
        EXPECT_EQ(times, 1u) << log;
        EXPECT_EQ(run.out.find(c.said), std::string::npos) << run.out;
    }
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
