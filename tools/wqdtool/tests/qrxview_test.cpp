// The developer's host says what the engine says about a file by the name
// it was given, not by the engine's mapping of it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

class QrxViewNames : public qrx::testing::QrxTest {};

TEST_F(QrxViewNames, ADamagedPackageIsNamedAsGiven) {
    const std::string bad = Root() + "/bad.wqd";
    std::ofstream(bad, std::ios::binary) << "not a package";
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' '" + bad + "'");
    ASSERT_NE(run.rc, -1) << run.out;
    // One message: the refusal with the file under it.
    EXPECT_NE(run.out.find("\"QrxView\": " + qrx::Cp932ToUtf8(qrx::SJ("指定ファイルは形式が異常です\n\n")) + bad + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Z:\\"), std::string::npos) << run.out;
}

}  // namespace
