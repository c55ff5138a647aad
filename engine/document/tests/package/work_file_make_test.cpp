// The engine's work files are listed as they are made: a logout at the
// moment one has been made and is not listed yet ends the process only
// once it is, so the handler takes it and nothing unlisted stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/memfile.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

namespace {

std::string g_report;

// The moment between the make and the list: the file is named for the
// test, and a logout comes.
void SignalAtTheMake(const char* linuxPath) {
    std::ofstream(g_report) << linuxPath;
    ::kill(::getpid(), SIGTERM);
}

class WorkFileMake : public qrx::testing::QrxTest {};

TEST_F(WorkFileMake, AnEndingSignalAtTheMakeTakesTheFileOnceListed) {
    qrx::testing::MakeFolders("C:\\TEMP");
    qrx::testing::MakeFolders("C:\\DOCS");
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the working-state image", [] { WorkingStateImagePath(); }},
        {"a rewrite's work file beside the document",
         [] {
             std::string name;
             gfile_detail::CreateUniqueFile("C:\\DOCS\\", "~WQ", "TMP", name);
         }},
        {"an attachment's copy",
         [] {
             std::string name;
             CreateAttachmentCopy("report.xls", name);
         }},
    };
    g_report = Root() + "/made.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(g_report.c_str());
        const pid_t child = ::fork();
        if (child == 0) {
            qrx::SetWorkFileCreatedHookForTest(SignalAtTheMake);
            c.make();
            ::_exit(1);  // never here: the signal ended it
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        std::ifstream in(g_report);
        std::string made;
        std::getline(in, made);
        ASSERT_FALSE(made.empty()) << "no work file was made";
        EXPECT_FALSE(qrx::FileExists(qrx::ToWindowsPath(made))) << made;
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(child) + ".OWN"));
    }
}

}  // namespace
