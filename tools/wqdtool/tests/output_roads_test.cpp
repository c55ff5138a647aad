// Every road on which a program writes a file the user named (the PDF of
// "qrxweb /pt", the picture of "wqdtool render" and of "qrxview
// --screenshot"), run as a terminal starts it: a file that cannot be
// written whole never takes the name. What was there stays byte for byte,
// nothing is left beside it, the program ends with a failure status and
// says the file, as it was given, and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class OutputRoads : public qrx::testing::QrxTest {
protected:
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& n : names) all += n + " ";
        return all;
    }
};

TEST_F(OutputRoads, AnOutputThatCannotBeWrittenWholeLeavesWhatWasThere) {
    const std::string sample = std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd";
    const std::string start = Root() + "/start";
    struct Road {
        const char* program;
        std::string args;  // with OUT for the output's name
        const char* ending;
    } roads[] = {
        {"qrxweb", "/pt '" + sample + "' 'out/OUT'", ".pdf"},
        {"wqdtool", "render '" + sample + "' 'out/OUT'", ".png"},
        {"qrxview", "--screenshot 'out/OUT' '" + sample + "'", ".png"},
    };
    struct Fault {
        const char* what;
        std::string stem;
        rlim_t room;  // bytes a file may grow to (the document's own copy fits); 0: no limit
        const char* cause;
        bool earlier;  // a file of the name can be there before
        bool asGiven;  // said by the name as it was given (else by its full path)
    } faults[] = {
        {"a full disk", "page", 16 * 1024, "（ディスクの空きが足りません）", true, true},
        {"a name too long", std::string(252, 'n'), 0, "（名前が長すぎます）", false, true},
        {"a name the code page cannot hold", "Jos\xC3\xA9", 0, "（名前にシフトJISで表せない文字があります）", true,
         false},
    };
    for (const Road& road : roads) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(road.program) + ", " + fault.what);
            fs::remove_all(start);
            fs::create_directories(start + "/out");
            const std::string name = fault.stem + road.ending;
            const std::string out = start + "/out/" + name;
            // What the name turns into where the code page cannot hold it.
            const std::string other = start + "/out/Jos?" + road.ending;
            if (fault.earlier) {
                std::ofstream(out, std::ios::binary) << "the earlier file";
                std::ofstream(other, std::ios::binary) << "another file";
            }
            std::string args = road.args;
            args.replace(args.find("OUT"), 3, name);
            hosttest::ProgramRun run;
            {
                // Every file of the program stops growing here, as on a
                // full disk.
                std::optional<qrx::testing::FileSizeLimit> full;
                if (fault.room) full.emplace(fault.room);
                run = hosttest::RunBuiltProgram(road.program, Root() + "/root", args, 120, start);
            }
            EXPECT_EQ(run.rc, 1) << run.out;
            EXPECT_NE(run.out.find(fault.cause), std::string::npos) << run.out;
            if (fault.asGiven) {
                EXPECT_NE(run.out.find("out/" + name + fault.cause), std::string::npos) << run.out;
            }
            if (fault.earlier) {
                EXPECT_EQ(Slurp(out), "the earlier file");
                EXPECT_EQ(Slurp(other), "another file");
                std::vector<std::string> both{fs::path(other).filename(), name};
                std::sort(both.begin(), both.end());
                EXPECT_EQ(Listing(start + "/out"), both[0] + " " + both[1] + " ")
                    << "something was left beside the output";
            } else {
                EXPECT_EQ(Listing(start + "/out"), "") << "something was left beside the output";
            }
        }
    }
}

}  // namespace
