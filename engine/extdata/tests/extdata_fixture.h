#pragma once
// Fixture of the external-data tests: a fresh root, the engine's folders set
// (program C:\JOV, system C:\SYS, temporary C:\TEMP with the process's
// working folder in it), message boxes recorded,
// no injected file failure left behind.
#include <memory>
#include <string>
#include <string_view>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "testing/qrx_test.h"

namespace extdata_test {

class ExtDataTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        SysEnvInit(0, "C:\\JOV\\qrxweb.exe", 0);
        SetSystemDir("C:\\SYS\\");
        qrx::testing::MakeFolders("C:\\SYS");
        qrx::testing::MakeFolders("C:\\TEMP");
        FioFailWriteAfterForTest(0);
        FioError = 0;
        boxes_ = std::make_unique<qrx::testing::MessageBoxRecorder>();
    }
    void TearDown() override {
        FioFailWriteAfterForTest(0);
        boxes_.reset();
        RemoveSessionTempFolder();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }

    qrx::testing::MessageBoxRecorder& Boxes() { return *boxes_; }
    bool Exists(std::string_view path) { return qrx::FileExists(path); }

private:
    std::unique_ptr<qrx::testing::MessageBoxRecorder> boxes_;
};

}  // namespace extdata_test
