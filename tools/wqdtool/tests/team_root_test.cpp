// A data root a team shares (2775, umask 002), used by two members in
// turn through the real programs: each run does its job, each member's
// temporary folder is a folder of that member's alone, and nothing of one
// member's lies in the other's or is taken from it. Tests run as root; the
// other member is a child process that takes uid and gid 65534.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/tests/program_run.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

struct Member {
    uid_t uid;
    gid_t gid;
};
constexpr Member kRoot{0, 0};
constexpr Member kOther{65534, 65534};
// The team's group, the data root's.
constexpr gid_t kTeam = 65534;

class TeamRoot : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
        // The other member reaches the folders made under the test's root.
        ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
        const std::string bin = std::string(QRX_BUILD_DIR) + "/bin/";
        if (ShellAs(kOther, "test -x '" + bin + "qrxweb' && test -x '" + bin + "wqdtool' && test -r '" +
                                QRX_SOURCE_ROOT + "/samples/sample3.wqd'")
                .rc != 0)
            GTEST_SKIP() << "the build or the samples lie where uid " << kOther.uid << " cannot reach them";
    }
    // A folder of the team's: group-owned, group-writable, set-group-id.
    std::string TeamFolder(const std::string& name) {
        const std::string f = Root() + "/" + name;
        EXPECT_EQ(::mkdir(f.c_str(), 0700), 0);
        EXPECT_EQ(::chown(f.c_str(), 0, kTeam), 0);
        EXPECT_EQ(::chmod(f.c_str(), 02775), 0);
        return f;
    }
    // The member's home, where the program's outputs go.
    std::string Home(const std::string& name, const Member& m) {
        const std::string h = Root() + "/" + name + "-" + std::to_string(m.uid);
        EXPECT_EQ(::mkdir(h.c_str(), 0700), 0);
        EXPECT_EQ(::chown(h.c_str(), m.uid, m.gid), 0);
        return h;
    }
    // A program of the build run by the member with umask 002: its output
    // and exit status.
    static hosttest::ProgramRun RunAs(const Member& m, const std::string& root, const std::string& home,
                                      const std::string& program, const std::string& args) {
        return ShellAs(m, "timeout -k 5 120 env QT_QPA_PLATFORM=offscreen QRX_ROOT='" + root + "' HOME='" + home +
                              "' XDG_DATA_HOME='" + home + "/xdg' XDG_CONFIG_HOME='" + home +
                              "/config' XDG_CACHE_HOME='" + home + "/cache' '" + std::string(QRX_BUILD_DIR) + "/bin/" +
                              program + "' " + args + " 2>&1 </dev/null");
    }
    static hosttest::ProgramRun ShellAs(const Member& m, const std::string& cmd) {
        hosttest::ProgramRun run;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return run;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls until the shell runs.
            ::dup2(out[1], 1);
            ::umask(002);
            if (m.uid != ::geteuid()) {
                const gid_t groups[] = {m.gid};
                if (::setgroups(1, groups) != 0 || ::setgid(m.gid) != 0 || ::setuid(m.uid) != 0) ::_exit(126);
            }
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            return run;
        }
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            run.out.append(buf, size_t(n));
        }
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    static void TwoDaysOld(const std::string& path) {
        const time_t then = ::time(nullptr) - 2 * 24 * 3600;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Whether the folder is the member's alone, and all in it the member's.
    static void ExpectMembersAlone(const std::string& folder, const Member& m) {
        struct stat st;
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, m.uid) << folder;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, m.uid) << e.path();
        }
    }
};

// Either member first: the first takes C:\TEMP, the second has C:\TEMP.<uid>
// beside it. An old left-over of the first's stays through the second's
// start, which sweeps only its own.
TEST_F(TeamRoot, TwoMembersEachRunTheProgramsWithATemporaryFolderOfTheirOwn) {
    const std::string samples = std::string(QRX_SOURCE_ROOT) + "/samples/";
    const struct {
        const char* what;
        Member first, second;
    } orders[] = {
        {"root first", kRoot, kOther},
        {"the other member first", kOther, kRoot},
    };
    int n = 0;
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        const std::string team = TeamFolder("team" + std::to_string(++n));
        const std::string drive = team + "/drive_c";
        const Member members[] = {order.first, order.second};
        for (const Member& m : members) {
            SCOPED_TRACE(m.uid);
            const std::string home = Home("home" + std::to_string(n), m);
            const hosttest::ProgramRun print =
                RunAs(m, team, home, "qrxweb", "/pt '" + samples + "sample3.wqd' '" + home + "/out.pdf'");
            EXPECT_EQ(print.rc, 0) << print.out;
            std::error_code ec;
            EXPECT_GT(fs::file_size(home + "/out.pdf", ec), 0u) << print.out;
            const hosttest::ProgramRun render =
                RunAs(m, team, home, "wqdtool", "render '" + samples + "sample1.wqd' '" + home + "/page.png'");
            EXPECT_EQ(render.rc, 0) << render.out;
            EXPECT_TRUE(fs::exists(home + "/page.png")) << render.out;
            if (&m == &members[0]) {
                const std::string left = drive + "/TEMP/WQDS0007";
                ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
                std::ofstream(left + "/zutemp.jpg") << "left";
                ASSERT_EQ(::chown((left + "/zutemp.jpg").c_str(), m.uid, m.gid), 0);
                ASSERT_EQ(::chown(left.c_str(), m.uid, m.gid), 0);
                TwoDaysOld(left);
            }
        }
        const std::string second = drive + "/TEMP." + std::to_string(order.second.uid);
        ExpectMembersAlone(drive + "/TEMP", order.first);
        ExpectMembersAlone(second, order.second);
        EXPECT_EQ(Slurp(drive + "/TEMP/WQDS0007/zutemp.jpg"), "left");
        std::set<std::string> temps;
        for (const auto& e : fs::directory_iterator(drive))
            if (e.path().filename().string().rfind("TEMP", 0) == 0) temps.insert(e.path().filename().string());
        EXPECT_EQ(temps, (std::set<std::string>{"TEMP", "TEMP." + std::to_string(order.second.uid)}));
    }
}

// Another member's folder at the member's own name beside C:\TEMP: the
// member's program writes nothing and says which folder and why, though
// the member may not even look into it.
TEST_F(TeamRoot, AnotherMembersFolderAtTheMembersOwnNameIsRefusedWithItsCause) {
    const std::string samples = std::string(QRX_SOURCE_ROOT) + "/samples/";
    const std::string team = TeamFolder("team");
    const std::string home = Home("home", kOther);
    const std::string planted = team + "/drive_c/TEMP." + std::to_string(kOther.uid);
    fs::create_directories(team + "/drive_c/TEMP");
    fs::create_directories(planted);
    ASSERT_EQ(::chmod((team + "/drive_c/TEMP").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0700), 0);
    ASSERT_EQ(::chmod((team + "/drive_c").c_str(), 02775), 0);
    const hosttest::ProgramRun r =
        RunAs(kOther, team, home, "qrxweb", "/pt '" + samples + "sample3.wqd' '" + home + "/out.pdf'");
    EXPECT_NE(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("一時フォルダが他のユーザのフォルダのため使えません。\n" + planted), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(home + "/out.pdf"));
    EXPECT_TRUE(fs::is_empty(planted));
}

}  // namespace
