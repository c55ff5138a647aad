// The installed tree runs from wherever it lies, and a build folder finds
// the resources of the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/app/zerivo_app.h"
#include "platform/cp932.h"
#include "platform/registry.h"
#include "platform/ui/resources.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class InstallTest : public qrx::testing::QrxTest {};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST_F(InstallTest, BuildFolderFindsTheHostDialogs) {
    qrx::ResetModuleResources();
    // Found beside the build's programs, not by walking up into a source
    // tree that a build folder elsewhere would not have.
    EXPECT_NE(qrx::ResourceFolder().find("/share/qrx/resources"), std::string::npos) << qrx::ResourceFolder();
    const qrx::ResourceSet& res = qrx::ModuleResources("qrxweb");
    for (int id : {1002, 154, 158, 102, 100}) EXPECT_NE(res.Dialog(id), nullptr) << id;
    EXPECT_EQ(qrx::LoadResString("qrxweb", 57344), "qrxweb");
}

TEST_F(InstallTest, MissingResourcesAreSaidBeforeAnythingElse) {
    ASSERT_TRUE(CheckHostResources());
    ::setenv("QRX_RESOURCES", (Root() + "/no-resources").c_str(), 1);
    qrx::ResetModuleResources();
    qrx::testing::MessageBoxRecorder boxes;
    ::testing::internal::CaptureStderr();
    const bool found = CheckHostResources();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QRX_RESOURCES");
    qrx::ResetModuleResources();
    EXPECT_FALSE(found);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text.rfind(qrx::SJ("プログラムのリソースが見つかりません。"), 0), 0u);
    EXPECT_NE(boxes.Calls()[0].text.find("no-resources"), std::string::npos);
    EXPECT_NE(err.find("プログラムのリソースが見つかりません。"), std::string::npos) << err;
}

TEST_F(InstallTest, InstalledProgramRegistersFromItsPrefix) {
    fs::path prefix = fs::path(Root()) / "prefix";
    std::string install = "cmake --install " + Quote(QRX_BUILD_DIR) + " --prefix " + Quote(prefix.string()) + " > " +
                          Quote(Root() + "/install.log") + " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    for (const char* f : {"bin/qrxweb", "lib/libqrxwin.so", "lib/libqrxplatform.so",
                          "share/qrx/resources/qrxweb/qrxweb_dialogs.rsrc", "share/qrx/samples/sample1.wqd"})
        EXPECT_TRUE(fs::exists(prefix / f)) << f;

    // Run from the prefix with a data root and desktop folders of its own.
    fs::path xdg = fs::path(Root()) / "xdg";
    std::string run = "env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + Quote(xdg.string()) + " " +
                      Quote((prefix / "bin" / "qrxweb").string()) + " /RegServer > " + Quote(Root() + "/run.log") +
                      " 2>&1";
    std::ifstream log(Root() + "/run.log");
    std::stringstream out;
    out << log.rdbuf();
    ASSERT_EQ(std::system(run.c_str()), 0) << out.str();
    // The engine loaded from lib/: the registration ran and names the installed program.
    EXPECT_TRUE(qrx::RegKeyExists(qrx::RegRoot::ClassesRoot, "QrXWeb.Document"));
    std::ifstream desk(xdg / "applications" / "qrxweb.desktop");
    std::stringstream d;
    d << desk.rdbuf();
    EXPECT_NE(d.str().find((prefix / "bin" / "qrxweb").string() + "\" %f"), std::string::npos) << d.str();
}

TEST_F(InstallTest, InstalledTreeCarriesItsDesktopEntryAndMimeType) {
    fs::path prefix = fs::path(Root()) / "usr";
    std::string install = "cmake --install " + Quote(QRX_BUILD_DIR) + " --prefix " + Quote(prefix.string()) + " > " +
                          Quote(Root() + "/install.log") + " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    std::ifstream mime(prefix / "share" / "mime" / "packages" / "qrxweb-wqd.xml");
    std::stringstream m;
    m << mime.rdbuf();
    EXPECT_NE(m.str().find("application/x-wqd"), std::string::npos) << m.str();
    EXPECT_NE(m.str().find("*.wqd"), std::string::npos) << m.str();
    std::ifstream entry(prefix / "share" / "applications" / "qrxweb.desktop");
    std::stringstream e;
    e << entry.rdbuf();
    EXPECT_NE(e.str().find("Exec=\"" + (prefix / "bin" / "qrxweb").string() + "\" %f"), std::string::npos) << e.str();
    EXPECT_NE(e.str().find("MimeType=application/x-wqd;"), std::string::npos) << e.str();

    // Where the desktop reads that share folder, no entry per user is written;
    // where it does not, the start writes one as for a tree not installed.
    struct Case {
        const char* what;
        std::string dataDirs;
        bool perUser;
    } cases[] = {
        {"installed where the desktop looks", (prefix / "share").string() + ":/usr/share", false},
        {"installed elsewhere", "/usr/share", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path xdg = fs::path(Root()) / ("xdg-" + std::to_string(c.perUser));
        std::string run = "env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + Quote(xdg.string()) +
                          " XDG_DATA_DIRS=" + Quote(c.dataDirs) + " " + Quote((prefix / "bin" / "qrxweb").string()) +
                          " /RegServer > " + Quote(Root() + "/run.log") + " 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0);
        EXPECT_EQ(fs::exists(xdg / "applications" / "qrxweb.desktop"), c.perUser);
        EXPECT_EQ(fs::exists(xdg / "mime" / "packages" / "qrxweb-wqd.xml"), c.perUser);
    }
}

// A relative prefix is taken in the folder the install runs in, and the
// desktop entry names the program there by its absolute path, the only
// kind a desktop starts.
TEST_F(InstallTest, ARelativePrefixIsTheFolderWhereTheInstallRuns) {
    const fs::path from = fs::canonical(Root());
    std::string install = "cd " + Quote(from.string()) + " && cmake --install " + Quote(QRX_BUILD_DIR) +
                          " --prefix inst > install.log 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const fs::path prefix = from / "inst";
    EXPECT_TRUE(fs::exists(prefix / "bin" / "qrxweb"));
    std::ifstream entry(prefix / "share" / "applications" / "qrxweb.desktop");
    std::stringstream e;
    e << entry.rdbuf();
    EXPECT_NE(e.str().find("\nExec=\"" + (prefix / "bin" / "qrxweb").string() + "\" %f\n"), std::string::npos)
        << e.str();
}

}  // namespace
