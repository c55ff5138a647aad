#pragma once
// A fresh engine per test: empty kept texts, no call-backs, no lock, no
// engine window, the debug log on when a test asks for it.
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/view/page_view.h"
#include "testing/qrx_test.h"

namespace engine_test {

inline constexpr const char* kDbgLog = "C:\\LOG\\dbg.txt";

class EngineTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetEngine();
    }
    void TearDown() override {
        EngineDelete();
        ResetEngine();
        ReadDbgLogSetting();  // the log goes off with the settings file
        QrxTest::TearDown();
    }

    static void ResetEngine() {
        GetHostCallbacks() = HostCallbacks{};
        EngineState& st = GetEngineState();
        st.hostView = 0;
        st.displayMode = 0;
        st.directPrintMode = 0;
        st.uploadPrint = 0;
        st.hostInstance = 0;
        ResetPackageState();
        SetDocOptionText("");
        FreeBackgroundPicture();
        // Nothing of an earlier test's open is left for a new view to show.
        OpenDocCount = 0;
        OpenDocKind = -1;
        SetCurrentPackagePath("C:\\ZU_RIVEV.WTT");
    }

    // Switches the debug log on (a fresh file).
    void LogOn() {
        WriteFile("C:\\JOV\\QRXWEB.INI", std::string("[OPTION]\r\nDBG_LogFile=") + kDbgLog + "\r\n");
        WriteFile(kDbgLog, "");
        ReadDbgLogSetting();
        ASSERT_TRUE(IsDbgLogOn());
    }
    // The texts of the debug-log lines written so far; the log starts over.
    std::vector<std::string> TakeLog() {
        std::string all = ReadFile(kDbgLog);
        WriteFile(kDbgLog, "");
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t body = line.find("\t\t");
            lines.push_back(body == std::string::npos ? line : line.substr(body + 2));
            pos = end + 1;
        }
        return lines;
    }
};

}  // namespace engine_test
