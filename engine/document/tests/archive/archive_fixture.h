#pragma once
// Fixture of the archive tests: a library folder C:\LIB with the archive
// C:\LIB\NOTE (file NOTE.KFX in the document kind), and archive bytes
// built by hand from the layout.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/qrx_test.h"

namespace archive_test {

inline constexpr const char* kDir = "C:\\LIB\\";
inline constexpr const char* kArc = "C:\\LIB\\NOTE";
inline constexpr const char* kArcFile = "C:\\LIB\\NOTE.KFX";
inline const std::string kReserved = std::string("\x01") + "_DVD_MARK_STR";

std::string Le16(int v);
std::string Le32(uint32_t v);

using Members = std::vector<std::pair<std::string, std::string>>;  // name, body

// Archive file: header, name table, size table, bodies.
std::string ArchiveBytes(const Members& members, int version = 1, int reserved = 0);
struct SplitRow {
    int32_t size;
    std::string key, value;
};
// Split list stream (body of the reserved member).
std::string SplitListBytes(const std::vector<SplitRow>& rows);
// Split member file.
std::string SplitFileBytes(const std::string& member, const std::string& body);

class ArchiveTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores body as a member through a source file.
    int Store(const std::string& member, const std::string& body, const char* oldMember = nullptr);
    int Remove(const std::string& member);
    // The member's body by extraction; "#<code>" when that fails.
    std::string Body(const std::string& member);
    std::vector<std::string> Names();
    // Every file of the library folder with its bytes.
    std::map<std::string, std::string> Snapshot();
    // The split file names (no folder) of the library folder.
    std::vector<std::string> SplitFiles();
};

}  // namespace archive_test
