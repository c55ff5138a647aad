// The developer's host says what the engine says about a file by the name
// it was given, not by the engine's mapping of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// The item entry screen of a document that takes no edits: the button
// shows disabled, qrxview says so, and no screen opens (before, an empty
// one did).
TEST_F(QrxViewNames, TheEntryScreenOfADocumentThatTakesNoEditsStaysShut) {
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The server's information without its "editing allowed" bit.
    bool found = false;
    for (size_t p = 4; p + 8 <= bytes.size() && !found;) {
        const auto byte = [&](size_t at) { return unsigned(static_cast<unsigned char>(bytes[at])); };
        const unsigned id = byte(p) | byte(p + 1) << 8;
        const uint32_t len = byte(p + 4) | byte(p + 5) << 8 | byte(p + 6) << 16 | uint32_t(byte(p + 7)) << 24;
        if (id == 0x1001) {
            bytes[p + 2] = char(byte(p + 2) & ~1u);
            found = true;
        }
        p += 8 + len;
    }
    ASSERT_TRUE(found);
    const std::string copy = Root() + "/record.wqd";
    std::ofstream(copy, std::ios::binary) << bytes;
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxview", Root(), "--screenshot '" + Root() + "/v.png' --button 39 '" + copy + "'");
    ASSERT_EQ(run.rc, 0) << run.out;
    EXPECT_NE(run.out.find("button 39: state 1 (disabled), result 0\n"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Root() + "/v-1.png")) << run.out;
}

}  // namespace
