#include <gtest/gtest.h>

#include "platform/dynlib.h"

namespace {

// The engine is found by its Windows name in the program's own folder.
TEST(Loader, LoadsEngineByNameAndBindsEntryPoints) {
    EXPECT_NE(qrx::LibraryFileFor("QRXWIN.DLL").find("/libqrxwin.so"), std::string::npos);
    EXPECT_EQ(qrx::LibraryFileFor("C:\\JOV\\Xwidchk.dll").substr(qrx::LibraryFileFor("x").rfind('/')),
              "/libxwidchk.so");
    qrx::LibraryHandle lib = qrx::LoadLibraryByName("QRXWIN.DLL");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(qrx::GetProcAddressByName(lib, "QeltoStart"), nullptr);
    EXPECT_NE(qrx::GetProcAddressByName(lib, "QeltoEnd"), nullptr);
    // Internal functions stay hidden.
    EXPECT_EQ(qrx::GetProcAddressByName(lib, "_Z11EngineStartv"), nullptr);
    EXPECT_EQ(qrx::GetProcAddressByName(lib, "NoSuchEntry"), nullptr);
    qrx::FreeLibraryHandle(lib);
    EXPECT_EQ(qrx::LoadLibraryByName("NOSUCH.DLL"), nullptr);
}

}  // namespace
