// Every rewrite of a library file under a failing read of its source (and
// a failing rename of its new copy): it
// either fails, leaving the file byte for byte as it was (and telling the
// user where the rewrite has a box of its own; the sheet library's callers
// tell theirs), or, when the failed read did not feed it, writes exactly
// what it writes without a fault.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/library/containers/ssdlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/earlier_records.h"
#include "engine/library/records/record_file.h"
#include "engine/library/records/record_import.h"
#include "engine/library/tests/library_fixture.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/work_files.h"
#include "testing/read_faults.h"

namespace {

using librarytest::Items;
using librarytest::Plain;

class LibraryReadFault : public librarytest::LibraryTest {
protected:
    void TearDown() override {
        qrx::FailReadAfterForTest(0);
        qrx::FailRenameAfterForTest(0);
        LibraryTest::TearDown();
    }
};

TEST_F(LibraryReadFault, RewritesKeepTheirFileOrWriteItWhole) {
    const std::string record =
        ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:old\r\nT-check:2\r\n:NOTE 2023/01/02 10:00 L\r\nK-a:i\r\n"
        ":NOTE 2023/01/01 09:00 M\r\nK-a:j\r\n\x1a";
    const std::string common = ":REC:\r\nK-c:old\r\nK-keep:kept\r\n\x1a";
    VCnames names;
    names.emplace_back(-1, 0, "REC");
    std::unique_ptr<MNote> note;
    Tkdats items(5, 0, 5);
    auto fresh = [&] {
        WriteFile(Site("BASE.KSX"), record);
        WriteFile(Site("REC.KYX"), common);
        note = std::make_unique<MNote>("NOTE", nullptr);
        note->SetArchivePath("BASE");
        note->SetCommonRecords(1);
        items = Items({Plain("a", "new"), Plain("c", "new", 0, 0)});
        // A sheet library of two members.
        qrx::DeleteFileAt(Sys("LIB.SSD"));
        SSDlib lib;
        lib.library = "LIB";
        ASSERT_EQ(lib.CreateArchive("t"), 0);
        for (const char* m : {"A", "B"}) {
            TDic e;
            e.key = m;
            ASSERT_EQ(lib.BeginWriteMember(e), 0);
            FioWrite(lib.handle, "member data", 11);
            ASSERT_EQ(lib.EndWriteMember(false), 0);
        }
    };
    auto sheetLibrary = [](const char* member) {
        auto lib = std::make_unique<SSDlib>();
        lib->library = "LIB";
        lib->member = member;
        return lib;
    };
    struct Road {
        const char* what;
        std::function<int()> run;
        std::string target;
        bool tells = true;
    } roads[] = {
        {"individual record", [&] { return SaveIndividualRecord(*note, items); }, Site("BASE.KSX")},
        {"import", [&] { return ImportRecordIntoNote(0, *note, items, "L", -1, nullptr); }, Site("BASE.KSX")},
        {"common record", [&] { return SaveCommonRecords(*note, items, names); }, Site("REC.KYX")},
        {"stamp", [&] { return StampConfirmation(*note, 1, "UID=x;"); }, Site("BASE.KSX")},
        {"check state", [&] { return SetCheckState("BASE", "NOTE", 3); }, Site("BASE.KSX")},
        {"relabel", [&] { return RelabelImportRecord(*note, nullptr, 0, "[F]L", names); }, Site("BASE.KSX")},
        {"delete import", [&] { return DeleteImportRecord(*note, nullptr, 1, names); }, Site("BASE.KSX")},
        {"duplicate member",
         [&] {
             TDic e;
             e.key = "Z";
             return sheetLibrary("A")->DuplicateMember(e);
         },
         Sys("LIB.SSD"), false},
        {"delete member", [&] { return sheetLibrary("A")->DeleteMember(); }, Sys("LIB.SSD"), false},
    };
    // A rewrite that failed: its file byte for byte as it was, and the user
    // told where the rewrite has a box of its own.
    auto keptAndTold = [&](const Road& road, const std::string& before, const qrx::testing::MessageBoxRecorder& boxes) {
        EXPECT_EQ(ReadFile(road.target), before);
        if (road.tells) {
            EXPECT_FALSE(boxes.Calls().empty()) << "a failure is told";
        }
    };
    // No work file of a rewrite is left, failed or not.
    auto noWorkFiles = [&] {
        EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty());
        EXPECT_TRUE(qrx::FindFiles(Sys("*.~wr")).empty());
        EXPECT_TRUE(qrx::FindFiles(Sys("*.WRK")).empty());
    };

    for (const Road& road : roads) {
        fresh();
        ASSERT_EQ(road.run(), 0) << road.what;
        const std::string written = ReadFile(road.target);
        for (const auto& fault : qrx::testing::kReadFaults) {
            // The first read, and every later one up to past the last.
            for (int n = 1; n <= 6; ++n) {
                SCOPED_TRACE(std::string(road.what) + ", " + fault.what + " at read " + std::to_string(n));
                fresh();
                const std::string before = ReadFile(road.target);
                qrx::testing::MessageBoxRecorder boxes;
                qrx::FailReadAfterForTest(n, fault.kind);
                const int r = road.run();
                qrx::FailReadAfterForTest(0);
                if (r == 0) {
                    EXPECT_GT(n, 1) << "the first read feeds every rewrite";
                    EXPECT_EQ(ReadFile(road.target), written);
                } else {
                    keptAndTold(road, before, boxes);
                }
                noWorkFiles();
            }
        }
        // The new file written whole but not put in place.
        SCOPED_TRACE(std::string(road.what) + ", failed rename");
        fresh();
        const std::string before = ReadFile(road.target);
        qrx::testing::MessageBoxRecorder boxes;
        qrx::FailRenameAfterForTest(1);
        const int r = road.run();
        qrx::FailRenameAfterForTest(0);
        EXPECT_NE(r, 0);
        keptAndTold(road, before, boxes);
        noWorkFiles();
    }
}

}  // namespace
