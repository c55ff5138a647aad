// The package inspector's verdict and the page renderer's picture, on the
// sample recipe and on packages the engine's reader refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/document/package/attachments.h"
#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"
#include "tools/wqdtool/record_listing.h"
#include "tools/wqdtool/render.h"
#include "tools/wqdtool/sample_writer.h"

namespace {

constexpr const char* kSample = "C:\\IN\\sample1.wqd";
constexpr const char* kPackage = "C:\\IN\\test.wqd";

class WqdTool : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\IN");
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSamplePackage(1, kSample, error)) << error;
        sample_ = ReadFile(kSample);
        ASSERT_GT(sample_.size(), 4u);
    }
    void TearDown() override {
        DeleteExtractedAttachments();
        QrxTest::TearDown();
    }
    std::string sample_;
};

std::string Record(uint16_t id, std::string payload) {
    std::string r;
    auto u16 = [&r](unsigned v) { r += char(v & 0xFF), r += char((v >> 8) & 0xFF); };
    u16(id);
    u16(0);
    u16(unsigned(payload.size() & 0xFFFF));
    u16(unsigned(payload.size() >> 16));
    return r + payload;
}

// A sample the disk has no room for is never put in place: the sample
// written before stays, and the tool says the cause.
TEST_F(WqdTool, ASampleWithoutRoomSaysSoAndKeepsTheEarlierOne) {
    std::string error;
    bool ok;
    {
        qrx::testing::FileSizeLimit full(1024);
        ok = wqdtool::WriteSamplePackage(1, kSample, error);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("（ディスクの空きが足りません）"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(kSample), sample_);
    EXPECT_EQ(qrx::FindFiles("C:\\IN\\*.*").size(), 3u);  // ".", ".." and the sample
}

TEST_F(WqdTool, InspectReportsTheEngineReadersVerdict) {
    const std::string header = sample_.substr(0, 4);
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        const char* verdict;
    } cases[] = {
        {"the sample", sample_, true, "engine: opens it, 2 entries"},
        {"a header and no record", header, false, "engine: refused: not a package with a document"},
        // Readable record by record, but the site record is shorter than
        // its fixed part: only the engine's reader knows.
        {"a short site record", header + Record(0x0301, "abcd"), false,
         "engine: refused: ReadDocumentPackage damaged: site record length"},
        {"a record running past the end", sample_.substr(0, sample_.size() - 10), false, "engine: refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrx::testing::MessageBoxRecorder boxes;
        WriteFile(kPackage, c.bytes);
        std::string listing;
        EXPECT_EQ(wqdtool::InspectPackage(kPackage, listing), c.opens);
        EXPECT_NE(listing.find(c.verdict), std::string::npos) << listing;
        if (c.opens) {
            EXPECT_EQ(listing.find("refused"), std::string::npos) << listing;
        }
    }
}

TEST_F(WqdTool, RenderKeepsTheFieldColourUnderTexts) {
    qrx::testing::MessageBoxRecorder boxes;
    SysEnvInit(0, nullptr, 0);
    const std::string png = Root() + "/page.png";
    std::string error;
    ASSERT_TRUE(wqdtool::RenderPackagePage(kSample, 0, 96, png, error)) << error;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // Twips of the sample's form at 96 dpi.
    auto px = [](int twips) { return twips * 96 / 1440; };
    struct Field {
        const char* name;
        int left, top, right, bottom;  // twips, around the text inside the field
        QRgb fill;
    } fields[] = {
        {"the table header under its first title", 2500, 4650, 4900, 5050, qRgb(0xEE, 0xEE, 0xEE)},
        {"the coloured person field under its value", 3050, 3150, 4400, 3550, qRgb(0xFF, 0xFF, 0xCC)},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        int fill = 0, white = 0, other = 0;
        for (int y = px(f.top); y < px(f.bottom); ++y) {
            for (int x = px(f.left); x < px(f.right); ++x) {
                const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                if (c == (f.fill & 0xFFFFFF))
                    ++fill;
                else if (c == 0xFFFFFF)
                    ++white;
                else
                    ++other;
            }
        }
        EXPECT_EQ(white, 0) << "white pixels under the text";
        EXPECT_GT(other, 20) << "no text drawn";
        EXPECT_GT(fill, other) << "the field colour";
    }
}

// A page drawn in bands, whatever their height, has the pixels of the page
// drawn whole: shapes, hatches, texts and pictures across the bands' edges.
TEST_F(WqdTool, RenderInBandsGivesThePageDrawnWhole) {
    qrx::testing::MessageBoxRecorder boxes;
    SysEnvInit(0, nullptr, 0);
    for (int sample = 1; sample <= wqdtool::kSampleCount; ++sample) {
        const std::string package = "C:\\IN\\bands" + std::to_string(sample) + ".wqd";
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSamplePackage(sample, package, error)) << error;
        for (int dpi : {96, 150}) {
            const std::string whole = Root() + "/whole.png";
            ASSERT_TRUE(wqdtool::RenderPackagePage(package, 0, dpi, whole, error, 1 << 20)) << error;
            const QImage expected(QString::fromStdString(whole));
            ASSERT_FALSE(expected.isNull());
            for (int rows : {3, 37, 64, 0}) {
                SCOPED_TRACE("sample " + std::to_string(sample) + " at " + std::to_string(dpi) + " dpi, bands of " +
                             std::to_string(rows) + " rows");
                const std::string banded = Root() + "/banded.png";
                ASSERT_TRUE(wqdtool::RenderPackagePage(package, 0, dpi, banded, error, rows)) << error;
                const QImage got(QString::fromStdString(banded));
                ASSERT_EQ(got.size(), expected.size());
                EXPECT_EQ(got.physicalDpiX(), expected.physicalDpiX());
                int differ = 0;
                for (int y = 0; y < got.height(); ++y)
                    for (int x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != expected.pixel(x, y);
                EXPECT_EQ(differ, 0);
            }
        }
        DeleteExtractedAttachments();
    }
}

}  // namespace

namespace {

// Every figure of every sample lies on its sheet: nothing runs past the
// page's edge, where the printout would cut it.
TEST_F(WqdTool, EverySampleFigureLiesInsideItsPage) {
    qrx::testing::MessageBoxRecorder boxes;
    SysEnvInit(0, nullptr, 0);
    for (int sample = 1; sample <= wqdtool::kSampleCount; ++sample) {
        SCOPED_TRACE("sample " + std::to_string(sample));
        const std::string package = "C:\\IN\\fits" + std::to_string(sample) + ".wqd";
        std::string error;
        ASSERT_TRUE(wqdtool::WriteSamplePackage(sample, package, error)) << error;
        std::vector<std::string> outside;
        ASSERT_TRUE(wqdtool::FiguresOutsidePages(package, outside, error)) << error;
        std::string listing;
        for (const std::string& line : outside) listing += qrx::Cp932ToUtf8(line) + "\n";
        EXPECT_TRUE(outside.empty()) << listing;
        DeleteExtractedAttachments();
    }
}

// A good package behind a link another member put in a folder the group
// shares, at its name or at the folder above: render and inspect say it
// was not read and name the link, not that it cannot be opened or is
// damaged, and draw nothing. The user's own link is followed.
TEST_F(WqdTool, AGoodPackageBehindAnotherMembersLinkIsSaidAsNotRead) {
    namespace fs = std::filesystem;
    const std::string shared = Root() + "/shared", mine = Root() + "/mine", png = Root() + "/page.png";
    fs::create_directories(shared);
    fs::create_directories(mine + "/up");
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    fs::copy_file(qrx::ToLinuxPath(kSample), mine + "/s.wqd");
    fs::copy_file(qrx::ToLinuxPath(kSample), mine + "/up/s.wqd");
    struct Case {
        const char* what;
        std::string link, to, package;
        bool others;
    } cases[] = {
        {"another member's link at the package", shared + "/s.wqd", mine + "/s.wqd", shared + "/s.wqd", true},
        {"another member's link at the folder above", shared + "/up", mine + "/up", shared + "/up/s.wqd", true},
        {"the user's own link at the package", shared + "/s.wqd", mine + "/s.wqd", shared + "/s.wqd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.to, c.link);
        if (c.others) {
            ASSERT_EQ(::lchown(c.link.c_str(), 65534, 65534), 0);
        }
        const std::string said = "wqdtool: " + c.package + ": 次のファイルは読み込めませんでした。\n" + c.package +
                                 "（他のユーザが置いたリンクです：" + c.link + "）\n";
        for (const std::string& command : {"render '" + c.package + "' '" + png + "'", "inspect '" + c.package + "'"}) {
            SCOPED_TRACE(command);
            const hosttest::ProgramRun run = hosttest::RunBuiltProgram("wqdtool", Root(), command, 120);
            if (!c.others) {
                EXPECT_EQ(run.rc, 0) << run.out;
                continue;
            }
            EXPECT_EQ(run.rc, 1) << run.out;
            EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
            for (const char* untrue : {"not a package", "damaged"})
                EXPECT_EQ(run.out.find(untrue), std::string::npos) << run.out;
        }
        EXPECT_EQ(fs::exists(png), !c.others);
        fs::remove(png);
        fs::remove(c.link);
    }
}

// A package or a library file the tool cannot use is said by its true
// cause, as the programs say it, the file named as given: not there, a
// folder, a link that leads round, not readable or behind a folder closed
// to the user (run as another user: root reads whatever the mode), or
// damaged and where.
TEST_F(WqdTool, RenderAndInspectSayWhyAFileCannotBeUsed) {
    namespace fs = std::filesystem;
    using Do = qrx::testing::FileDamage;
    struct Case {
        const char* what;
        const char* file;  // under the case folder
        Do done;
        std::string render;   // what render says after "wqdtool: FILE: "; empty: no render
        std::string inspect;  // what inspect says after "wqdtool: FILE"
    };
    const std::string dir = Root() + "/case", png = Root() + "/page.png", other = Root() + "/other";
    // The other user's own data root.
    fs::create_directories(other);
    ASSERT_EQ(::chown(other.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    const std::string notOpened = "書類ファイルを開けません。", damaged = "指定ファイルは形式が異常です";
    const Case cases[] = {
        {"package not there", "in/s.wqd", Do::Remove, notOpened + "（ファイルがありません）",
         "（ファイルがありません）"},
        {"package a folder", "in/s.wqd", Do::Folder, notOpened + "（フォルダです）", "（フォルダです）"},
        {"package cut", "in/s.wqd", Do::Cut, damaged + "（途中で切れています：位置 ", "（途中で切れています：位置 "},
        {"package garbage", "in/s.wqd", Do::Garbage,
         damaged + "（内容が壊れています：書類パッケージの形式ではありません）",
         "（内容が壊れています：書類パッケージの形式ではありません）"},
        {"package empty", "in/s.wqd", Do::Empty, damaged + "（空のファイルです）", "（空のファイルです）"},
        {"package a link to itself", "in/s.wqd", Do::LinkLoop, notOpened + "（循環するリンクです）",
         "（循環するリンクです）"},
        {"package not readable", "in/s.wqd", Do::Mode000, notOpened + "（読み取りが許可されていません）",
         "（読み取りが許可されていません）"},
        {"package folder closed", "in/s.wqd", Do::Parent000,
         notOpened + "（フォルダの読み取りが許可されていません：" + dir + "/in）",
         "（フォルダの読み取りが許可されていません：" + dir + "/in）"},
        {"library not there", "in/sample1.SSD", Do::Remove, "", "（ファイルがありません）"},
        {"library cut", "in/sample1.SSD", Do::Cut, "", "（途中で切れています：書式 "},
        {"library garbage", "in/sample1.SSD", Do::Garbage, "",
         "（内容が壊れています：ライブラリの形式ではありません）"},
        {"library empty", "in/sample1.SSD", Do::Empty, "", "（空のファイルです）"},
        {"library not readable", "in/sample1.SSD", Do::Mode000, "", "（読み取りが許可されていません）"},
        {"library a link to itself", "in/sample1.SSD", Do::LinkLoop, "", "（循環するリンクです）"},
        {"site file not there", "in/GENBA.KYX", Do::Remove, "", "（ファイルがありません）"},
        {"site file a folder", "in/GENBA.KYX", Do::Folder, "", "（フォルダです）"},
        {"site file not readable", "in/GENBA.KYX", Do::Mode000, "", "（読み取りが許可されていません）"},
        {"site file a link to itself", "in/GENBA.KYX", Do::LinkLoop, "", "（循環するリンクです）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool asOther = c.done == Do::Mode000 || c.done == Do::Parent000;
        if (asOther && ::geteuid() != 0) continue;
        fs::remove_all(dir);
        fs::create_directories(dir + "/in");
        fs::copy_file(qrx::ToLinuxPath(kSample), dir + "/in/s.wqd");
        const std::string site = std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c/";
        fs::copy_file(site + "QRXSYS/sample1.SSD", dir + "/in/sample1.SSD");
        fs::copy_file(site + "QRXLIB/GENBA01/GENBA.KYX", dir + "/in/GENBA.KYX");
        const std::string at = dir + "/" + c.file;
        qrx::testing::DamageFile(at, c.done);
        if (asOther) {
            ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(c.done == Do::Mode000 ? at.c_str() : (dir + "/in").c_str(), 0000), 0);
        }
        auto run = [&](const std::string& command) {
            if (!asOther) return hosttest::RunBuiltProgram("wqdtool", Root(), command, 120, dir);
            hosttest::ProgramRun r;
            std::string out;
            EXPECT_TRUE(qrx::testing::RunAsUser(
                qrx::testing::kNobody, qrx::testing::kNobody,
                [&] { return hosttest::RunBuiltProgram("wqdtool", other, command, 120, dir).out; }, out))
                << out;
            r.out = out;
            return r;
        };
        if (!c.render.empty()) {
            const hosttest::ProgramRun r = run("render '" + std::string(c.file) + "' '" + png + "'");
            EXPECT_NE(r.out.find("wqdtool: " + std::string(c.file) + ": " + c.render), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(png));
        }
        const hosttest::ProgramRun r = run("inspect '" + std::string(c.file) + "'");
        EXPECT_NE(r.out.find("wqdtool: " + std::string(c.file) + c.inspect), std::string::npos) << r.out;
        for (const char* untrue : {"refused or damaged", "not a package that can be opened"})
            EXPECT_EQ(r.out.find(untrue), std::string::npos) << r.out;
        ::chmod(at.c_str(), 0644);
        ::chmod((dir + "/in").c_str(), 0755);
    }
}

// The picture's folder, or the one above it, is a link another member put
// in a folder the group shares, or a link that leads nowhere: the render
// writes nothing and says why, naming the link.
TEST_F(WqdTool, RenderIntoAFolderBehindALinkSaysWhy) {
    namespace fs = std::filesystem;
    const std::string shared = Root() + "/shared", mine = Root() + "/mine", none = Root() + "/none";
    fs::create_directories(shared);
    fs::create_directories(mine + "/sub");
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string sample = qrx::ToLinuxPath(kSample);
    struct Case {
        const char* what;
        std::string link, to;
        bool others;
        std::string png, said;
    } cases[] = {
        {"another member's link at the folder", shared + "/out", mine, true, shared + "/out/page.png",
         "(another user's link at " + shared + "/out)"},
        {"another member's link at the folder above", shared + "/up", mine, true, shared + "/up/sub/page.png",
         "(another user's link at " + shared + "/up)"},
        {"another member's link that leads nowhere", shared + "/out", none, true, shared + "/out/page.png",
         "(another user's link at " + shared + "/out, which leads nowhere)"},
        {"the user's own link that leads nowhere", shared + "/out", none, false, shared + "/out/page.png",
         "(a link that leads nowhere at " + shared + "/out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.to, c.link);
        if (c.others) {
            ASSERT_EQ(::lchown(c.link.c_str(), 65534, 65534), 0);
        }
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("wqdtool", Root(), "render '" + sample + "' '" + c.png + "'", 120);
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find("wqdtool: " + sample + ": cannot write " + c.png + " " + c.said + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(fs::exists(fs::symlink_status(none))) << "made where the link leads";
        EXPECT_FALSE(fs::exists(mine + "/page.png")) << "written where the link leads";
        EXPECT_FALSE(fs::exists(mine + "/sub/page.png")) << "written where the link leads";
        fs::remove(c.link);
    }
}

// A stored picture that cannot be drawn leaves its frame empty: the page is
// drawn all the same, and the picture is named on the terminal with its
// document (as given) and its cause, as a print names it.
TEST_F(WqdTool, RenderNamesAStoredPictureItDrawsEmpty) {
    std::string bytes;
    {
        std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample2.wqd", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t start = bytes.find("\xFF\xD8\xFF");
    ASSERT_NE(start, std::string::npos);
    const std::string heading = "次のファイルが使えないため、その部分を欠いたまま描きました。\n";
    const std::string package = Root() + "/picture.wqd", png = Root() + "/page.png";
    struct Case {
        const char* what;
        std::string broken;
        std::string said;
    } cases[] = {
        {"the picture whole", bytes, ""},
        {"its start marker broken", std::string(bytes).replace(start, 2, "XX"),
         heading + "写真：" + package + "（内容が壊れています：写真のデータに JPEG の開始マーカーがありません）\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(package, std::ios::binary | std::ios::trunc) << c.broken;
        std::filesystem::remove(png);
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("wqdtool", Root(), "render '" + package + "' '" + png + "'", 120);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_TRUE(std::filesystem::exists(png)) << run.out;
        if (c.said.empty())
            EXPECT_EQ(run.out.find("次のファイル"), std::string::npos) << run.out;
        else
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

// A temporary folder the tool may not use, others may write into it: the
// picture, whose work file is listed there, is not made, and the tool says
// the temporary folder and why, not the picture's folder, which is
// writable.
TEST_F(WqdTool, RenderWithATemporaryFolderItMayNotUseSaysThatFolder) {
    namespace fs = std::filesystem;
    const std::string temp = Root() + "/drive_c/TEMP", out = Root() + "/out";
    const std::string sample = qrx::ToLinuxPath(kSample);
    fs::create_directories(out);
    fs::remove_all(temp);
    fs::create_directories(temp);
    ASSERT_EQ(::chmod(temp.c_str(), 0777), 0);
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("wqdtool", Root(), "render '" + sample + "' '" + out + "/page.png'", 120);
    EXPECT_EQ(run.rc, 1) << run.out;
    EXPECT_NE(run.out.find("wqdtool: " + sample + ": cannot write " + out +
                           "/page.png: 一時フォルダに他のユーザも書き込めるため使えません。 " + temp + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
