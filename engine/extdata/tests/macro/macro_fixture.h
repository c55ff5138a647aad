#pragma once
// Shared set-up of the macro and calculation tests: a fresh root with a
// program folder, a recorded desktop opener, message boxes and host calls.
#include <string>
#include <vector>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/package.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/extdata/macro/macro_interpreter.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace macro_test {

struct HostLog {
    std::vector<std::string> calls;
    int cprogAnswer = 0;
};
HostLog& Host();

class MacroTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Texts of the boxes shown so far (UTF-8), consent questions left out.
    std::vector<std::string> Boxes() const;
    std::vector<std::string> opened;  // what the desktop's opener got
    std::vector<std::string> getCsv;  // base names GetCsv was asked for
    qrx::testing::MessageBoxRecorder boxes;
};

}  // namespace macro_test
