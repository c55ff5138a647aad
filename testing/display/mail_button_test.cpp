// The tool bar's メール送信 pressed in a data root a group shares: the
// user's mail program (a stand-in for the desktop's hand-over tool on the
// path, which keeps what it was handed) gets the document from a folder of
// the user's own, reached through folders nobody else may rename an entry
// of, and reads the user's document there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/as_user.h"
#include "testing/display/on_screen.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::EnvFor;

namespace fs = std::filesystem;

TEST_F(OnScreen, TheMailButtonHandsTheDocumentOnFromAFolderNobodyElseMayRenameIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the root to a group";
    const std::string outside = OutsideRoot(), bin = outside + "/bin", got = outside + "/got",
                      cache = outside + "/cache";
    for (const std::string& f : {bin, got, cache}) ASSERT_TRUE(fs::create_directories(f));
    ASSERT_EQ(::chmod(outside.c_str(), 0700), 0);
    // The desktop names a mail program; the hand-over tool keeps the path
    // it was handed and the bytes it read there.
    const auto tool = [&](const char* name, const std::string& body) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    };
    tool("xdg-mime", "echo thunderbird.desktop\n");
    const std::string keep = "  if [ \"$1\" = --attach ]; then cat \"$2\" > '" + got +
                             "/bytes'; printf '%s' \"$2\" > '" + got + "/path.part'; fi\n";
    tool("xdg-email",
         "while [ $# -gt 0 ]; do\n" + keep + "  shift\ndone\nmv '" + got + "/path.part' '" + got + "/path'\n");
    const char* path = std::getenv("PATH");
    EnvFor onPath("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    EnvFor ownCache("XDG_CACHE_HOME", cache);
    EnvFor noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // The root shared: the group may rename any entry of it.
    ASSERT_EQ(::chown(Root().c_str(), ::geteuid(), 4242), 0);
    ASSERT_EQ(::chmod(Root().c_str(), 02775), 0);
    Drive([&] {
        // The site's name typed in first, as a person fills the form in.
        ClickItem("工事名");
        X().Type("abc");
        X().Key("Return");
        ASSERT_TRUE(ValueComes("工事名", "abc"));
        const QPoint mail = ButtonTipped("メール送信");
        X().MoveTo(mail.x(), mail.y());
        X().Click();
        EXPECT_TRUE(display::WaitUntil([&] { return fs::exists(got + "/path"); }, 15000))
            << "the mail program was handed nothing";
    });
    ASSERT_EQ(::chmod(Root().c_str(), 0700), 0);
    const fs::path handed = qrx::testing::ReadLinuxFile(got + "/path");
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.parent_path().parent_path(), fs::path(cache) / "qrx" / "mail");
    EXPECT_EQ(handed.filename(), "ZU_DOC.WQD");
    EXPECT_EQ(qrx::testing::WhereOthersMayRename(handed.string()), "");
    // The user's document: what the mail program read, and what is there still.
    const std::string bytes = qrx::testing::ReadLinuxFile(got + "/bytes");
    EXPECT_EQ(bytes, qrx::testing::ReadLinuxFile(handed.string()));
    EXPECT_EQ(PackageValues(got + "/bytes")["工事名"], "abc");
}

}  // namespace
