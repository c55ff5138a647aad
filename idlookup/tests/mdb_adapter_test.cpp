#include <string>

#include "platform/mdb/mdb_database.h"
#include "testing/qrx_test.h"

namespace {

class MdbAdapterTest : public qrx::testing::QrxTest {};

// What the real reader does with files that are not databases (real tables
// are read in mdb_file_test.cpp).
TEST_F(MdbAdapterTest, RefusesWhatIsNotADatabase) {
    std::string page(4096, '\0');
    std::string notJet = page;
    notJet[0] = 1;  // a data page where the header page must be
    std::string junk;
    for (int i = 0; i < 3 * 4096; ++i) junk.push_back(char((i * 7919) >> 3));
    struct Case {
        const char* name;
        const char* path;
        const std::string* content;  // nullptr: no file is written
    };
    const std::string empty;
    const Case cases[] = {
        {"missing", "C:\\DB\\none.mdb", nullptr},  {"a folder", "C:\\DB", nullptr},
        {"empty", "C:\\DB\\empty.mdb", &empty},    {"no header page", "C:\\DB\\page.mdb", &notJet},
        {"CSV text", "C:\\DB\\text.mdb", nullptr},
    };
    qrx::testing::MakeFolders("C:\\DB");
    WriteFile("C:\\DB\\text.mdb", "UID,PSW,NAME,PIX\r\na,1,A,p\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) WriteFile(c.path, *c.content);
        std::string error;
        EXPECT_EQ(qrx::OpenMdbDatabase(c.path, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
