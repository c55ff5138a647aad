/*
 * Gives the library tests a known site and system folder, a frozen local clock and reset
 * environment state, then undoes the write fault and the environment state afterwards. A fixture
 * derived from it that overrides SetUp or TearDown must call this one's, since the roots and the
 * clock are set there. The free builders make entry items without any file, so a test can pass
 * them straight to a save or compare them after a load.
 */
#pragma once
// A site "SITE" under "C:\LIB\" and the system folder "C:\SYS\", fresh for
// each test, with small builders of entry items.
#include <ctime>
#include <string>
#include <string_view>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/library/tree/mtree.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace librarytest {

inline constexpr const char* kSite = "C:\\LIB\\SITE\\";
inline constexpr const char* kSys = "C:\\SYS\\";

class LibraryTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        qrx::testing::MakeFolders(kSite);
        qrx::testing::MakeFolders(kSys);
        SetRootAndSite("C:\\LIB\\", "SITE");
        SetSystemDir(kSys);
        FioFailWriteAfterForTest(0);
        // 2024-03-05 14:07 local time.
        std::tm t{};
        // The tm fields count years from 1900 and months from 0, so 124 and 2 mean March 2024.
        // Golden texts depend on this moment, as in "2024/03/05 14:07".
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 7;
        // A negative value lets mktime work out daylight saving itself, so the local hour stays 14
        // in whatever zone the test runs.
        t.tm_isdst = -1;
        qrx::SetFixedTimeForTest(std::mktime(&t));
    }
    void TearDown() override {
        FioFailWriteAfterForTest(0);
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
    std::string Site(std::string_view file) const { return std::string(kSite) + std::string(file); }
    std::string Sys(std::string_view file) const { return std::string(kSys) + std::string(file); }
};

inline Tkdat Plain(std::string_view name, std::string_view content, int32_t flags = 0, int group = -1) {
    Tkdat k;
    k.name = name;
    k.content = content;
    k.flags = flags;
    k.group = group;
    return k;
}

// A table item with the given columns; cells by column.
inline Tkdat Table(std::string_view name, std::initializer_list<std::pair<const char*, TstrsLarge>> cols,
                   int32_t flags = 0, int group = -1) {
    Tkdat k = Plain(name, "", flags | ITEM_TABLE, group);
    for (const auto& [colName, cells] : cols) {
        Tarry c;
        c.name = colName;
        c.cells = cells;
        // The index is taken before the column is pushed, so the order reads 0, 1, 2 as the
        // columns were listed.
        k.table.order.push_back(uint16_t(k.table.columns.size()));
        k.table.columns.push_back(std::move(c));
    }
    return k;
}

inline Tkdats Items(std::initializer_list<Tkdat> list) {
    Tkdats items(5, 0, 5);
    for (const Tkdat& k : list) items.items.push_back(k);
    return items;
}

}  // namespace librarytest
