#pragma once
// Fixture of the package tests: a fresh root, the environment set up, the
// package state reset, message boxes recorded.
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/tests/package/package_builder.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testing/qrx_test.h"

namespace package_test {

inline constexpr const char* kPackagePath = "C:\\DOCS\\in.wqd";

// Unix seconds of a local date and time.
inline time_t LocalUnix(int y, int mo, int d, int h, int mi, int s) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

inline bool HandleIsOpen(int h) { return h >= 0 && ::fcntl(h, F_GETFD) != -1; }

class PackageTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetPackageState();
        GetEditingSealList() = XHanAry();
        boxes_ = std::make_unique<qrx::testing::MessageBoxRecorder>();
        qrx::SetFixedTimeForTest(LocalUnix(2024, 5, 1, 12, 0, 0));
    }
    void TearDown() override {
        DeleteExtractedAttachments();
        SetAttachmentIconProvider(nullptr);
        ResetPackageState();
        // As in a process that never opened a package.
        SetEditingAllowedQuery(nullptr);
        ResetSysEnvForTest();
        boxes_.reset();
        QrxTest::TearDown();
    }

    // Reads the bytes as a package; the handle stays open in handle_ when
    // the read answers a count.
    int Read(const std::string& bytes) {
        WriteFile(kPackagePath, bytes);
        handle_ = FioOpenRead(kPackagePath);
        EXPECT_GE(handle_, 0);
        int n = ReadDocumentPackage(0, handle_);
        if (n > 0)
            EXPECT_TRUE(HandleIsOpen(handle_));
        else
            EXPECT_FALSE(HandleIsOpen(handle_));
        return n;
    }
    void CloseHandle() {
        if (HandleIsOpen(handle_)) FioClose(handle_);
        handle_ = -1;
    }
    // Files of the temporary folder (folders left out).
    std::vector<std::string> TempFiles() {
        std::vector<std::string> names;
        for (const qrx::FindEntry& e : qrx::FindFiles(qrx::TempFolder() + "*.*"))
            if (!e.isDirectory) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::vector<qrx::MessageBoxCall>& Boxes() const { return boxes_->Calls(); }
    // Starts a new record of message boxes (the old recorder goes first, so
    // the responder stays set).
    void FreshBoxes() {
        boxes_.reset();
        boxes_ = std::make_unique<qrx::testing::MessageBoxRecorder>();
    }

    int handle_ = -1;
    std::unique_ptr<qrx::testing::MessageBoxRecorder> boxes_;
};

}  // namespace package_test
