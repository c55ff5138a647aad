// The sample site: written again it gives the committed files, and the
// inspector reads each of its library files.
#include "tools/wqdtool/sample_site.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "testing/as_user.h"
#include "testing/at_once.h"
#include "testing/killed_writer.h"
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

// The site written under the folder is the committed one, file for file.
void ExpectTheCommittedSite(const fs::path& out) {
    const fs::path committed = fs::path(QRX_SOURCE_ROOT) / "samples/site";
    ASSERT_TRUE(fs::exists(committed)) << "samples/site not found";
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

TEST_F(SampleSite, WrittenAgainItIsTheCommittedSite) {
    const fs::path out = fs::path(Root()) / "site";
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSampleSite(out.string(), error)) << error;
    ExpectTheCommittedSite(out);
}

// A writer of the site killed in the middle of a rewrite leaves its work
// file beside the file; the next write of the site takes it as it starts,
// and the site is whole.
TEST_F(SampleSite, AWriteTakesTheWorkFileOfAKilledWriter) {
    const fs::path out = fs::path(Root()) / "site";
    const std::string left = qrx::testing::KillAWriterInItsWorkFile([&] {
        std::string error;
        wqdtool::WriteSampleSite(out.string(), error);
    });
    ASSERT_FALSE(left.empty()) << "the writer never wrote into its work file";
    ASSERT_TRUE(fs::exists(left));
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSampleSite(out.string(), error)) << error;
    EXPECT_FALSE(fs::exists(left)) << left;
    ExpectTheCommittedSite(out);
}

// "wqdtool site DIR" run by two programs at once on one folder, a few times
// each: a folder the other made is as good as one's own, and each library
// is held from its making to the reading back of its forms, so every run
// succeeds and the site holds all its files whole. (A site written over
// itself keeps the document set's backup and gains the imported record
// once more, as the library's writers do.)
TEST_F(SampleSite, TwoProgramsWritingOneSiteAtOnceBothSucceed) {
    const fs::path out = fs::path(Root()) / "site";
    qrx::testing::AtOnce run;
    run.processes = 2;
    run.each = 4;
    run.write = [&](int, int) {
        std::string error;
        const bool ok = wqdtool::WriteSampleSite(out.string(), error);
        if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
        return ok;
    };
    EXPECT_EQ(qrx::testing::RunAtOnce(run).refused, std::vector<int>(2, 0));
    const fs::path committed = fs::path(QRX_SOURCE_ROOT) / "samples/site";
    std::vector<std::string> files, expected = {"drive_c/QRXSYS/SHIZAISET.SBV"};
    for (const auto& e : fs::recursive_directory_iterator(committed))
        if (e.is_regular_file()) expected.push_back(fs::relative(e.path(), committed));
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), out);
        files.push_back(rel);
        if (rel.extension() == ".KSX" || rel.extension() == ".SBV") continue;
        EXPECT_TRUE(Slurp(e.path()) == Slurp(committed / rel)) << rel;
    }
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    ::setenv("QRX_ROOT", out.c_str(), 1);
    std::string listing;
    EXPECT_TRUE(wqdtool::InspectLibraryFile("C:\\QRXLIB\\GENBA01\\SHIZAI.KSX", listing)) << listing;
    EXPECT_TRUE(wqdtool::InspectLibraryFile("C:\\QRXLIB\\GENBA01\\NIPPO.KSX", listing)) << listing;
    EXPECT_NE(listing.find("section 見本書類（工事日報） 2024/06/03 09:30 第1回"), std::string::npos) << listing;
    ::setenv("QRX_ROOT", Root().c_str(), 1);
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

// "wqdtool site DIR" where DIR is shared by a group (2775, every folder of
// the site so): another member's link at a file the site writes (the
// settings file, a record file, the sample table, a library), leading to a
// file of the user's own elsewhere or to no file yet, is not followed: the
// tool fails, the file elsewhere stays byte for byte, nothing is made where
// the link leads, the link stays, and the file is named.
TEST_F(SampleSite, AnotherMembersLinkInASharedSiteSteersNoWrite) {
    const fs::path mine = fs::path(Root()) / "mine", outside = mine / "kept.txt";
    fs::create_directories(mine);
    struct Case {
        const char* at;  // under the site, in lower case where the tool spells it otherwise
        bool dangling;
        const char* named;  // what the tool's output names
    } cases[] = {
        {"drive_c/JOV/rendak.ini", false, "RENDAK.INI"},
        {"drive_c/QRXLIB/GENBA01/nippo.ksx", false, "NIPPO.KSX"},
        {"drive_c/QRXSYS/ENTRYDB.CSV", false, "ENTRYDB.CSV"},
        {"drive_c/QRXSYS/sample1.SSD", true, "sample1.SSD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const fs::path site = fs::path(Root()) / "site";
        for (const char* f : {"", "drive_c", "drive_c/JOV", "drive_c/QRXLIB", "drive_c/QRXLIB/GENBA01",
                              "drive_c/QRXSYS", "drive_c/IN"}) {
            fs::create_directories(site / f);
            ASSERT_EQ(::chmod((site / f).c_str(), 02775), 0);
        }
        fs::remove(outside);
        if (!c.dangling) std::ofstream(outside, std::ios::binary) << "the user's own bytes\r\n";
        const fs::path link = site / c.at;
        fs::create_symlink(outside, link);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("wqdtool", Root(), "site '" + site.string() + "'", 120);
        EXPECT_GT(run.rc, 0) << run.out;
        EXPECT_NE(run.out.find(c.named), std::string::npos) << run.out;
        if (c.dangling)
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "made where the link leads";
        else
            EXPECT_EQ(Slurp(outside), "the user's own bytes\r\n");
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove_all(site);
    }
}

// What keeps the site from being written is said with its cause: a link
// on the way to the site folder that leads nowhere (or another member's),
// and a pipe, a socket or a folder at a file the site writes.
TEST_F(SampleSite, WhatStandsInTheWayIsSaidWithItsCause) {
    const fs::path shared = fs::path(Root()) / "shared", site = shared / "site", none = fs::path(Root()) / "none";
    struct Case {
        const char* what;
        std::function<void()> plant;
        fs::path folder;  // given to the tool
        std::string said;
    } cases[] = {
        {"a link that leads nowhere on the way", [&] { fs::create_symlink(none, site); }, site / "sub",
         "cannot make the folder (a link that leads nowhere at " + site.string() + ")"},
        {"another member's link that leads nowhere on the way",
         [&] {
             fs::create_symlink(none, site);
             ASSERT_EQ(::lchown(site.c_str(), 65534, 65534), 0);
         },
         site / "sub", "cannot make the folder (another user's link at " + site.string() + ", which leads nowhere)"},
        {"a pipe at the site's name file",
         [&] {
             fs::create_directories(site / "drive_c/QRXLIB/GENBA01");
             ASSERT_EQ(::mkfifo((site / "drive_c/QRXLIB/GENBA01/GENBA.KYX").c_str(), 0644), 0);
         },
         site, "cannot write GENBA.KYX (not a regular file)"},
        {"a socket at the sample table",
         [&] {
             fs::create_directories(site / "drive_c/QRXSYS");
             const std::string at = (site / "drive_c/QRXSYS/ENTRYDB.CSV").string();
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(at.size(), sizeof addr.sun_path);
             std::memcpy(addr.sun_path, at.c_str(), at.size() + 1);
             const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
             ::close(fd);
             ASSERT_EQ(bound, 0);
         },
         site, "cannot write C:\\QRXSYS\\ENTRYDB.CSV (not a regular file)"},
        {"a folder at the unit settings", [&] { fs::create_directories(site / "drive_c/JOV/RENDAK.INI"); }, site,
         "cannot write RENDAK.INI (a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("wqdtool", Root(), "site '" + c.folder.string() + "'", 120);
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find("wqdtool: " + c.folder.string() + ": " + c.said + "\n"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(fs::symlink_status(none))) << "made where the link leads";
    }
}

// A folder the user may not write (tests run as root, whom no mode refuses:
// the tool runs as another user): said with that cause, for a site folder
// that stands closed and for one inside a closed folder.
TEST_F(SampleSite, AFolderTheUserMayNotWriteIsSaidWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    const fs::path other = fs::path(Root()) / "other";
    struct Case {
        const char* what;
        fs::path closed;  // made mode 000
        fs::path folder;  // given to the tool
        std::string said;
    } cases[] = {
        {"the site folder itself", other / "newsite", other / "newsite",
         "cannot make the folders C:\\JOV\\: Permission denied"},
        {"the folder that would hold it", other / "shut", other / "shut/newsite",
         "cannot make the folder: Permission denied"},
    };
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(other);
        fs::create_directories(c.closed);
        ASSERT_EQ(::chown(other.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
        ASSERT_EQ(::chown(c.closed.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
        ASSERT_EQ(::chmod(c.closed.c_str(), 0000), 0);
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgramAs(qrx::testing::kNobody, qrx::testing::kNobody, "wqdtool", other.string(),
                                        "site '" + c.folder.string() + "'");
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find("wqdtool: " + c.folder.string() + ": " + c.said + "\n"), std::string::npos) << run.out;
        ASSERT_EQ(::chmod(c.closed.c_str(), 0755), 0);
    }
}

}  // namespace
