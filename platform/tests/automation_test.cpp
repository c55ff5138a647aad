// Automation objects found by ProgID through the registry and called by
// member name, with the test stand-in library built beside the tests.
#include "platform/automation/automation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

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

TEST_F(Automation, ALibraryThatMakesNoObjectIsAnError) {
    ASSERT_TRUE(qrx::RegisterAutomationLibrary(kProgId, library));
    ::setenv("QRX_TEST_STAMP_NO_OBJECT", "1", 1);
    std::string error;
    EXPECT_EQ(qrx::AutomationObject::Create(kProgId, error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
