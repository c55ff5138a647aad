// A print without a window goes on without what a file it is drawn from
// cannot give, on purpose (a site's file that cannot be used means no
// site's name; a stored picture that cannot be drawn, or is of a kind not
// drawn, an empty frame; a tagged document's values as far as its cut file
// goes): the print is made and ends with 0, and the terminal names each
// such file with its cause under one heading, as the debug log does. With
// every file whole nothing is said. The real program, run by another user
// than root, so that a file's mode keeps it from being read; a document is
// named as it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::testing::kNobody;

constexpr const char* kHeading = "次のファイルが使えないため、その部分を欠いたまま印刷しました。";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

size_t Times(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class PrintLeftOut : public qrx::testing::QrxTest {
public:
    // The sample site as a root of the printing user's own, its debug log on.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        site_ = Root() + "/site";
        drive_ = site_ + "/drive_c";
        ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    }
    void FreshSite() {
        fs::remove_all(site_);
        fs::create_directories(site_);
        fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c", drive_, fs::copy_options::recursive);
        fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample2.wqd", site_ + "/sample2.wqd");
        fs::create_directories(drive_ + "/LOG");
        Spit(drive_ + "/JOV/QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\LOG\\debug.txt\r\n");
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(site_))
            ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(site_.c_str(), kNobody, kNobody), 0);
    }
    hosttest::ProgramRun Print(const std::string& document) {
        return hosttest::RunBuiltProgramAs(kNobody, kNobody, "qrxweb", site_, "/pt '" + document + "' '" + Pdf() + "'");
    }
    std::string Pdf() const { return site_ + "/out.pdf"; }
    std::string Tagged() const { return drive_ + "/IN/sample_tagged.txt"; }
    std::string Picture() const { return site_ + "/sample2.wqd"; }
    // The debug log's lines, UTF-8.
    std::string DebugLog() const { return qrx::Cp932ToUtf8(Slurp(drive_ + "/LOG/debug.txt")); }
    // The stored picture of the second sample: its bytes from the start
    // marker to the end marker.
    void BreakPicture(const std::function<void(std::string& picture)>& how) {
        std::string bytes = Slurp(Picture());
        const size_t start = bytes.find("\xFF\xD8\xFF");
        ASSERT_NE(start, std::string::npos);
        const size_t end = bytes.find("\xFF\xD9", start);
        ASSERT_NE(end, std::string::npos);
        std::string picture = bytes.substr(start, end + 2 - start);
        how(picture);
        bytes.replace(start, picture.size(), picture);
        Spit(Picture(), bytes);
    }
    std::string site_, drive_;
};

TEST_F(PrintLeftOut, EachFileWhosePartThePrintLacksIsNamedWithItsCause) {
    const std::string genba = "C:\\QRXLIB\\GENBA01\\GENBA.KYX";
    struct Case {
        const char* what;
        std::function<void(PrintLeftOut&)> make;
        bool picture;      // the second sample, else the tagged document
        std::string said;  // the line, "" for none
    } cases[] = {
        {"every file whole", [](PrintLeftOut&) {}, false, ""},
        {"the stored picture whole", [](PrintLeftOut&) {}, true, ""},
        {"the site's file missing", [](PrintLeftOut& t) { fs::remove(t.drive_ + "/QRXLIB/GENBA01/GENBA.KYX"); }, false,
         "現場名：" + genba + "（ファイルがありません）"},
        {"the site's file unreadable",
         [](PrintLeftOut& t) { ASSERT_EQ(::chmod((t.drive_ + "/QRXLIB/GENBA01/GENBA.KYX").c_str(), 0), 0); }, false,
         "現場名：" + genba + "（読み取りが許可されていません）"},
        {"the site's file a link to itself",
         [](PrintLeftOut& t) {
             const std::string file = t.drive_ + "/QRXLIB/GENBA01/GENBA.KYX";
             fs::remove(file);
             fs::create_symlink("GENBA.KYX", file);
             ASSERT_EQ(::lchown(file.c_str(), kNobody, kNobody), 0);
         },
         false, "現場名：" + genba + "（循環するリンクです）"},
        {"the site's folder a link to itself",
         [](PrintLeftOut& t) {
             const std::string folder = t.drive_ + "/QRXLIB/GENBA01";
             fs::remove_all(folder);
             fs::create_symlink("GENBA01", folder);
             ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0);
         },
         false, "現場名：" + genba + "（循環するリンクです：" + drive_ + "/QRXLIB/GENBA01）"},
        {"the site's file damaged",
         [](PrintLeftOut& t) { Spit(t.drive_ + "/QRXLIB/GENBA01/GENBA.KYX", "\x8a\x1b\x07garbage"); }, false,
         "現場名：" + genba + "（内容が壊れています：1行目が「:GENBA:工事名」ではありません）"},
        {"the site's file cut in half",
         [](PrintLeftOut& t) {
             const std::string file = t.drive_ + "/QRXLIB/GENBA01/GENBA.KYX";
             fs::resize_file(file, fs::file_size(file) / 2);
         },
         false, "現場名：" + genba + "（途中で切れています：工事名の行）"},
        {"the unit settings cut in half",
         [](PrintLeftOut& t) {
             const std::string file = t.drive_ + "/JOV/RENDAK.INI";
             fs::resize_file(file, fs::file_size(file) / 2);
         },
         false, "現場名：C:\\JOV\\RENDAK.INI（途中で切れています：最後の行が項目の途中で終わっています）"},
        {"the tagged document cut in half",
         [](PrintLeftOut& t) { fs::resize_file(t.Tagged(), fs::file_size(t.Tagged()) / 2); }, false,
         "項目の値：" + Tagged() + "（最後の行に行末がありません。途中で切れているおそれがあります）"},
        {"the stored picture's start marker broken",
         [](PrintLeftOut& t) { t.BreakPicture([](std::string& p) { p.replace(0, 10, "0123456789"); }); }, true,
         "写真：" + Picture() + "（内容が壊れています：写真のデータに JPEG の開始マーカーがありません）"},
        {"the stored picture's data zeroed from its middle",
         [](PrintLeftOut& t) {
             t.BreakPicture([](std::string& p) { std::fill(p.begin() + p.size() / 2, p.end(), '\0'); });
         },
         true,
         "写真：" + Picture() +
             "（画像として描けません：データが壊れています：マーカーの長さが正しくありません（428 バイト目））"},
        // Its first segment a DHP, as a hierarchical picture opens.
        {"the stored picture hierarchical",
         [](PrintLeftOut& t) { t.BreakPicture([](std::string& p) { p[3] = char(0xDE); }); }, true,
         "写真：" + Picture() + "（画像として描けません：階層型 JPEG は表示できません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(FreshSite());
        ASSERT_NO_FATAL_FAILURE(c.make(*this));
        const hosttest::ProgramRun run = Print(c.picture ? Picture() : Tagged());
        // Made, and an exit of success: the part is left out on purpose.
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Slurp(Pdf()).substr(0, 5), "%PDF-") << run.out;
        const std::string log = DebugLog();
        if (c.said.empty()) {
            EXPECT_EQ(Times(run.out, kHeading), 0u) << run.out;
            for (const char* part : {"現場名：", "項目の値：", "写真："}) EXPECT_EQ(Times(log, part), 0u) << log;
            continue;
        }
        EXPECT_EQ(Times(run.out, std::string(kHeading) + "\n" + c.said + "\n"), 1u) << run.out;
        EXPECT_EQ(Times(run.out, c.said), 1u) << run.out;
        EXPECT_EQ(Times(log, c.said), 1u) << log;
    }
}

}  // namespace
