#pragma once
// Fixture of the seal, confirmation and mail command tests: a shown page
// view, the electronic-seal stand-in object (registered on demand, set up
// through its environment), the mail program and outside program starts
// recorded instead of made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/document/package/program_start.h"
#include "engine/viewer/seal/stamp.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/automation/automation.h"
#include "platform/mail.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace seal_test {

class SealTest : public view_test::ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        stampLog = Root() + "/stamp.log";
        Env("QRX_TEST_STAMP_LOG", stampLog);
        qrx::SetMailLauncherForTest([this](const std::vector<std::string>& argv) {
            mails.push_back(argv);
            if (onMail) onMail(argv);
            return true;
        });
        SetProgramStarterForTest([this](const std::string& program, const std::vector<std::string>&) {
            starts.push_back(program);
            return true;
        });
    }
    void TearDown() override {
        ReleaseStamp();
        for (const std::string& name : envSet) ::unsetenv(name.c_str());
        qrx::SetMailLauncherForTest(nullptr);
        SetProgramStarterForTest(nullptr);
        GetEngineState().electronicSeal = 0;
        ViewTest::TearDown();
    }
    void Env(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        envSet.push_back(name);
    }
    // The seal product installed: its object is the stand-in library.
    static void InstallSealProduct() {
        ASSERT_TRUE(qrx::RegisterAutomationLibrary(
            kStampProgId, qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/libqrxteststamp.so")));
    }
    // The members the object was asked for, in order.
    std::vector<std::string> StampCalls() {
        std::vector<std::string> out;
        const std::string all = ReadFile(qrx::ToWindowsPath(stampLog));
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        return out;
    }
    void ClearStampCalls() { WriteFile(qrx::ToWindowsPath(stampLog), ""); }
    // The value after an option of a recorded mail program start.
    static std::string After(const std::vector<std::string>& argv, const std::string& option) {
        for (size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == option) return argv[i + 1];
        return "<none>";
    }

    std::string stampLog;
    std::vector<std::string> envSet;
    std::vector<std::vector<std::string>> mails;
    std::function<void(const std::vector<std::string>&)> onMail;
    std::vector<std::string> starts;
};

}  // namespace seal_test
