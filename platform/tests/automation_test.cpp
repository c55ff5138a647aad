// Automation objects found by ProgID through the registry and called by
// member name, with the test stand-in library built beside the tests.
#include "platform/automation/automation.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

// The tests register this ProgID themselves, and the first of them needs the registry to start
// without it.
constexpr const char* kProgId = "Test.StampObject.1";

class Automation : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        library = qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/libqrxteststamp.so");
    }
    void TearDown() override {
        for (const char* v : {"QRX_TEST_STAMP_UserName", "QRX_TEST_STAMP_ImpressID", "QRX_TEST_STAMP_FAIL",
                              "QRX_TEST_STAMP_NO_OBJECT"})
            ::unsetenv(v);
        QrxTest::TearDown();
    }
    std::string library;
};

// Create has to fail with a null object and a text at each stage: no registration, a registered
// file that does not exist, and a real shared library that is not an automation library.
TEST_F(Automation, UnregisteredProgIdHasNoObject) {
    std::string error;
    EXPECT_EQ(qrx::FindAutomationLibrary(kProgId), "");
    EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
    EXPECT_FALSE(error.empty());
    // A registered library that is not there, or is no automation library.
    ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, "C:\\NO\\SUCH.so"));
    EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/libqrxplatform.so")));
    EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(Automation, MembersAreCalledByNameWithTextsInCodePage932) {
    ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, library));
    EXPECT_EQ(qrx::FindAutomationLibrary(kProgId), library);
    ::setenv("QRX_TEST_STAMP_UserName", "山田", 1);
    ::setenv("QRX_TEST_STAMP_ImpressID", "255", 1);
    std::string error;
    auto obj = qrx::AutomationObject::Create(kProgId, error);
    ASSERT_NE(obj, nullptr) << error;

    qrx::AutoValue v;
    ASSERT_TRUE(obj->Invoke("UserName", {}, v, error)) << error;
    EXPECT_EQ(v.kind, qrx::AutoValue::Text);
    EXPECT_EQ(v.text, qrx::SJ("山田"));
    ASSERT_TRUE(obj->Invoke("ImpressID", {}, v, error));
    EXPECT_EQ(v.kind, qrx::AutoValue::Int);
    EXPECT_EQ(v.number, 255);
    ASSERT_TRUE(obj->Invoke("UserDialog", {}, v, error));
    EXPECT_EQ(v.kind, qrx::AutoValue::Bool);
    EXPECT_EQ(v.number, -1);

    EXPECT_FALSE(obj->Invoke("NoSuchMember", {}, v, error));
    EXPECT_NE(error.find("NoSuchMember"), std::string::npos);
    ::setenv("QRX_TEST_STAMP_FAIL", "Copy", 1);
    EXPECT_FALSE(obj->Invoke("Copy", {qrx::AutoValue::FromBool(true)}, v, error));
    EXPECT_EQ(error, "stamp failure") << "the object's own text";
}

// Here the library is registered and loads, but its qrx_auto_create returns null.
TEST_F(Automation, ALibraryThatMakesNoObjectIsAnError) {
    ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, library));
    ::setenv("QRX_TEST_STAMP_NO_OBJECT", "1", 1);
    std::string error;
    EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The registry store lies under the data root, which a group may share: a
// library it names is loaded only when nobody but the user or the system
// can change the store, the library or a folder on the way; the error says
// which file named it and why. The user's own still loads.
TEST_F(Automation, LibraryOthersMayChangeIsNotLoaded) {
    namespace fs = std::filesystem;
    // The library's constructor writes this file at load time, before any of its functions is
    // called. Its absence therefore proves that the library was not even loaded, which a null
    // object alone would not.
    const std::string loaded = Root() + "/loaded";
    ::setenv("QRX_TEST_STAMP_LOADED", loaded.c_str(), 1);
    const std::string store = qrx::RegStoreFile(qrx::RegRoot::ClassesRoot);
    const std::string folder = Root() + "/libs";
    const std::string copy = folder + "/libstamp.so";
    const struct passwd* nobody = ::getpwuid(65534);
    // The expected message names the owner by login name, or by number where the system has no
    // account for that id.
    const std::string other = nobody ? nobody->pw_name : "uid 65534";
    // Puts back a state in which loading is allowed, so that each case differs from it in one
    // thing only. Removing the folder undoes the changed owner and modes of the folder and the
    // copy. The store's mode is set last, after the registration has written to it; its group is
    // not put back, but 0644 leaves that group no right to write.
    const auto layOut = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(qrx::ProgramFolderLinux() + "/libqrxteststamp.so", copy);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
        ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, qrx::ToWindowsPath(copy)));
        ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> share;  // what another member may change
        // `fault` is the Linux path the message must blame, and `reason` the words that follow it.
        std::string fault, reason;
    } cases[] = {
        {"the store of the group",
         [&] {
             // Giving files to id 65534 needs the right to do so, as root has; without it the
             // assertion ends the test here.
             ASSERT_EQ(::chmod(store.c_str(), 0664), 0);
             ASSERT_EQ(::chown(store.c_str(), ::geteuid(), 65534), 0);
         },
         store, "にグループの他のユーザも書き込めるため"},
        {"the library's folder 2775 of the group",
         [&] {
             ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
             ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), 65534), 0);
         },
         folder, "にグループの他のユーザも書き込めるため"},
        {"another member's library", [&] { ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0); }, copy,
         "が他のユーザ（" + other + "）のものであるため"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed assertion inside a lambda only leaves that lambda, so both calls are wrapped to
        // stop the test as well.
        ASSERT_NO_FATAL_FAILURE(layOut());
        ASSERT_NO_FATAL_FAILURE(c.share());
        std::string error;
        EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
        // The message names the store, then the library, then the file at fault. In the last case
        // the fault is the library itself, so its path appears twice. Both sides are compared as
        // UTF-8, which keeps a mismatch readable.
        EXPECT_EQ(qrx::Cp932ToUtf8(error), qrx::Cp932ToUtf8(qrx::ToWindowsPath(store)) + " に指定されたライブラリ " +
                                               qrx::Cp932ToUtf8(qrx::ToWindowsPath(copy)) + " は読み込みません（" +
                                               qrx::Cp932ToUtf8(qrx::ToWindowsPath(c.fault)) + " " + c.reason + "）。");
        EXPECT_FALSE(fs::exists(loaded));
    }
    // The same layout with nothing shared must load. The single line in the file shows that the
    // constructor does report a load, so its absence in the cases above means something.
    ASSERT_NO_FATAL_FAILURE(layOut());
    std::string error;
    EXPECT_NE(qrx::AutomationObject::Create(kProgId, error), nullptr) << qrx::Cp932ToUtf8(error);
    EXPECT_EQ(qrx::testing::ReadLinuxFile(loaded), "loaded\n");
    ::unsetenv("QRX_TEST_STAMP_LOADED");
}

}  // namespace
