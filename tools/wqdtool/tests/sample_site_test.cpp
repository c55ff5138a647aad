// The sample site: written again it gives the committed files, and the
// inspector reads each of its library files.
#include "tools/wqdtool/sample_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "testing/qrx_test.h"
#include "tools/wqdtool/library_listing.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SampleSite : public qrx::testing::QrxTest {};

TEST_F(SampleSite, WrittenAgainItIsTheCommittedSite) {
    const fs::path committed = fs::path(QRX_SOURCE_ROOT) / "samples/site";
    ASSERT_TRUE(fs::exists(committed)) << "samples/site not found";
    const fs::path out = fs::path(Root()) / "site";
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSampleSite(out.string(), error)) << error;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        ++files;
        const fs::path rel = fs::relative(e.path(), out);
        EXPECT_TRUE(Slurp(e.path()) == Slurp(committed / rel))
            << rel << ": regenerate samples/site with: wqdtool site samples/site";
    }
    EXPECT_EQ(files, 10u);
    for (const auto& e : fs::recursive_directory_iterator(committed)) {
        if (e.is_regular_file()) {
            EXPECT_TRUE(fs::exists(out / fs::relative(e.path(), committed))) << e.path();
        }
    }
}

// The unit settings the site needs go into RENDAK.INI as it stands (other
// programs keep keys there): the keys it holds stay, and the file is
// rewritten whole, leaving no work file beside it.
TEST_F(SampleSite, TheUnitSettingsKeepWhatTheFileHolds) {
    const fs::path out = fs::path(Root()) / "site";
    const fs::path ini = out / "drive_c" / "JOV" / "RENDAK.INI";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary) << "[Install]\r\nOther=1\r\n[Unit]\r\nKept=yes\r\n";
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSampleSite(out.string(), error)) << error;
    EXPECT_EQ(Slurp(ini),
              "[Install]\r\nOther=1\r\nMenuPath=C:\\QRXSYS\\\r\n[Unit]\r\nKept=yes\r\n"
              "[Rendak]\r\nGL_root_dir=C:\\QRXLIB\\\r\nGL_usr_dir=GENBA01\r\n");
    for (const auto& e : fs::directory_iterator(ini.parent_path())) EXPECT_EQ(e.path().filename(), "RENDAK.INI");
}

TEST_F(SampleSite, InspectorReadsTheLibraryFilesAndNamesDamage) {
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSampleSite(Root(), error)) << error;
    std::string listing;
    ASSERT_TRUE(wqdtool::InspectLibraryFile("C:\\QRXSYS\\sample1.SSD", listing)) << listing;
    EXPECT_NE(listing.find("3 members"), std::string::npos) << listing;
    EXPECT_NE(listing.find("name 資材台帳 in group 0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("no sheet yet"), std::string::npos) << listing;
    ASSERT_TRUE(wqdtool::InspectLibraryFile("C:\\QRXSYS\\SHIZAISET.SSV", listing)) << listing;
    EXPECT_NE(listing.find("資材 [品名,数量,単位]"), std::string::npos) << listing;
    ASSERT_TRUE(wqdtool::InspectLibraryFile("C:\\QRXLIB\\GENBA01\\NIPPO.KSX", listing));
    EXPECT_NE(listing.find("section 見本書類（工事日報） 2024/06/03 09:30 第1回"), std::string::npos) << listing;
    EXPECT_TRUE(wqdtool::IsLibraryFile("C:\\X\\a.kyx"));
    EXPECT_FALSE(wqdtool::IsLibraryFile("C:\\X\\a.wqd"));

    // A library cut short is named damaged.
    const std::string bytes = ReadFile("C:\\QRXSYS\\sample1.SSD");
    WriteFile("C:\\QRXSYS\\cut.SSD", bytes.substr(0, 120));
    EXPECT_FALSE(wqdtool::InspectLibraryFile("C:\\QRXSYS\\cut.SSD", listing));
    EXPECT_NE(listing.find("damaged"), std::string::npos) << listing;
}

}  // namespace
