/*
 * Loads the lookup library by its Windows name at run time and calls GetData through the exported
 * pointer, first with settings that name a CSV list and then with an empty path.
 */
#include <string>

#include "platform/dynlib.h"
#include "testing/qrx_test.h"

namespace {

using GetDataFn = int (*)(const char*, const char*, const char*, char*);

class XwidchkLibraryTest : public qrx::testing::QrxTest {};

TEST_F(XwidchkLibraryTest, LoadsByItsWindowsNameAndAnswers) {
    WriteFile("C:\\JOV\\ids.csv", "UID,PSW,NAME,PIX,CMNT1,CMNT2\r\nk1,pw,Name,face,c1\r\n");
    // This setting wins over the database path passed to GetData, so the answers below come from
    // the CSV list.
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\JOV\\ids.csv\r\n");

    qrx::LibraryHandle lib = qrx::LoadLibraryByName("XWIDCHK.DLL");
    ASSERT_NE(lib, nullptr) << qrx::LibraryFileFor("XWIDCHK.DLL");
    auto getData = reinterpret_cast<GetDataFn>(qrx::GetProcAddressByName(lib, "GetData"));
    ASSERT_NE(getData, nullptr);
    // Only the entry point is visible, not the library's own helpers.
    EXPECT_EQ(qrx::GetProcAddressByName(lib, "FindUserInCsv"), nullptr);

    char reply[2000];
    EXPECT_EQ(getData("C:\\JOV\\XWIDCHK.MDB", "K1", "pw", reply), 0);
    EXPECT_STREQ(reply, "UID=k1,NAME=Name,PIX=face,CMNT1=c1,CMNT2=");
    // A CSV list takes the password in any letter case, unlike the Access lookup.
    EXPECT_EQ(getData("C:\\JOV\\XWIDCHK.MDB", "k1", "PW", reply), 0);
    EXPECT_STREQ(reply, "UID=k1,NAME=Name,PIX=face,CMNT1=c1,CMNT2=");
    EXPECT_EQ(getData("C:\\JOV\\XWIDCHK.MDB", "k1", "pv", reply), 2);
    EXPECT_STREQ(reply, "");

    // The default database, missing here, cannot be opened.
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=\r\n");
    // The library stays loaded, so -1 also shows that changed settings are picked up by a later
    // call.
    EXPECT_EQ(getData("C:\\JOV\\XWIDCHK.MDB", "k1", "pw", reply), -1);
    EXPECT_STREQ(reply, "");
    qrx::FreeLibraryHandle(lib);
}

}  // namespace
