// A program maps only the outside libraries it uses: drawing a page, or
// opening a document in the engine through a host, loads neither HTTP,
// the Access reader, the secret store nor the cabinet reader. The dynamic
// loader's own log of every object it maps, for the whole run, tells.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"
#include "tools/wqdtool/sample_writer.h"

extern char** environ;

namespace {

class ProgramLibraries : public qrx::testing::QrxTest {};

// Runs the program to its end with the loader's log switched on; the names
// of every object it mapped (empty when it did not run to a clean end).
std::vector<std::string> MappedObjects(const std::vector<std::string>& args, const std::string& logBase) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + logBase);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {};
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // The log is written per process: LD_DEBUG_OUTPUT.PID.
    std::ifstream log(logBase + "." + std::to_string(pid));
    std::vector<std::string> objects;
    for (std::string line; std::getline(log, line);) {
        // "   PID:     file=libcurl.so.4 [0];  needed by ..."
        const size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        const size_t end = line.find_first_of(" [;", at + 5);
        objects.push_back(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    }
    return objects;
}

bool Holds(const std::vector<std::string>& objects, const std::string& part) {
    for (const std::string& o : objects)
        if (o.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(ProgramLibraries, DrawingAPageAndOpeningADocumentLoadNoNetworkDatabaseSecretOrCabinetLibrary) {
    const char* kSample = "C:\\IN\\sample1.wqd";
    qrx::testing::MakeFolders("C:\\IN");
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSamplePackage(1, kSample, error)) << error;
    const std::string sample = qrx::ToLinuxPath(kSample);
    const std::string bin = qrx::ProgramFolderLinux();
    // The engine asks for the default printer as it starts, so a host
    // loads the print library; drawing a page alone does not.
    const std::vector<std::string> unused = {"libcurl",
                                             "libmdb",
                                             "libsecret",
                                             "libmspack",
                                             "libqrxplatform_http",
                                             "libqrxplatform_mdb",
                                             "libqrxplatform_secret",
                                             "libqrxplatform_cabinet"};
    std::vector<std::string> unusedByRender = unused;
    unusedByRender.insert(unusedByRender.end(), {"libqrxplatform_print", "libQt6PrintSupport", "libcups"});
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        const std::vector<std::string>& notLoaded;
    } cases[] = {
        {"wqdtool render", {bin + "/wqdtool", "render", sample, Root() + "/page.png", "1", "96"}, unusedByRender},
        {"qrxview opening the sample", {bin + "/qrxview", "--screenshot", Root() + "/view.png", sample}, unused},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> objects = MappedObjects(c.args, Root() + "/ld" + std::to_string(++n));
        // The log is read right: the platform library itself is in it.
        ASSERT_TRUE(Holds(objects, "libqrxplatform.so")) << "no loader log, or the program failed";
        for (const std::string& lib : c.notLoaded) EXPECT_FALSE(Holds(objects, lib)) << lib;
    }
    EXPECT_TRUE(std::filesystem::exists(Root() + "/page.png"));
    EXPECT_TRUE(std::filesystem::exists(Root() + "/view.png"));
}

}  // namespace
