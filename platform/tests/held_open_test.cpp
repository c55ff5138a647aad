/*
 * Checks files held by name: the qrx file layer still finds and reads them by that name while the
 * directory entry itself is gone. MakeHeld makes a work file, holds it by its descriptor, then
 * writes it, and the tests compare two views of it, the layer's by name_ and the file system's by
 * the translated Linux path. name_ links the helper, the tests and TearDown, which lets go of
 * whatever name is still set there.
 */
#include "platform/held_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::testing::QrxTest;

// Reads by the real path, past the file layer. A file that can't be opened gives an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HeldOpen : public QrxTest {
protected:
    // Runs after a failed assertion too, so a hold doesn't outlast its test.
    void TearDown() override {
        if (!name_.empty()) qrx::LetGoHeldFile(name_);
        QrxTest::TearDown();
    }
    // A work file of this process made, written through its descriptor and held.
    void MakeHeld(const std::string& bytes) {
        qrx::testing::MakeFolders(qrx::TempFolder());
        const int fd = qrx::NewWorkFile(qrx::TempFolder() + "tmp", ".wqd", name_);
        ASSERT_GE(fd, 0);
        // The hold comes before the write, so the bytes must reach the held file through a
        // descriptor opened earlier. It must also outlast the close below, since the tests read
        // only after it.
        ASSERT_TRUE(qrx::HoldFile(name_, fd));
        ASSERT_EQ(qrx::FileWrite(fd, bytes.data(), bytes.size()), long(bytes.size()));
        ::close(fd);
    }
    // The buffer is smaller than the content on purpose: 20 bytes come as 7, 7 and 6, so the
    // position has to advance between calls. An error ends the loop like the end of the file and
    // shows as a short result.
    std::string ReadThrough(int fd) {
        std::string out;
        char buf[7];
        for (long n; (n = qrx::FileRead(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }
    std::string name_;
};

// Whatever another program does at the name, the file layer reads what is
// held; the name itself leads to nothing of it and is off the work-file list.
TEST_F(HeldOpen, TheNameLeadsToNothingOfIt) {
    const std::string served = "the package as served, some bytes long";
    enum class At { Nothing, AnotherFile, ALink, Unreadable };
    const struct {
        const char* what;
        At at;
    } cases[] = {
        {"nothing at the name", At::Nothing},
        {"another program's file at the name", At::AnotherFile},
        {"a link to a file of the user's at the name", At::ALink},
        {"an unreadable file at the name", At::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fatal assertion inside MakeHeld returns only from MakeHeld; this wrapper stops the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(MakeHeld(served));
        const fs::path path = qrx::ToLinuxPath(name_);
        // symlink_status doesn't follow links, so even a dangling link would count as something at
        // the name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_FALSE(qrx::IsListedWorkFileAt(path.string()));
        const fs::path users = fs::path(Root()) / "users.txt";
        switch (c.at) {
            case At::Nothing:
                break;
            case At::AnotherFile:
                std::ofstream(path, std::ios::binary) << "another program's bytes";
                break;
            case At::ALink:
                std::ofstream(users) << "the user's own";
                fs::create_symlink(users, path);
                break;
            case At::Unreadable:
                std::ofstream(path, std::ios::binary) << "another program's bytes";
                fs::permissions(path, fs::perms::none);
                break;
        }
        EXPECT_TRUE(qrx::FileExists(name_));
        EXPECT_TRUE(qrx::IsFileReadOnly(name_));
        std::string whole;
        ASSERT_TRUE(qrx::ReadFileWhole(name_, whole));
        EXPECT_EQ(whole, served);
        FILE* stream = qrx::StreamOpen(name_, "rb");
        ASSERT_NE(stream, nullptr);
        // Zeroed and longer than the 38 bytes served, so the text stays terminated for the
        // comparison below.
        char buf[64] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, stream), served.size());
        std::fclose(stream);
        EXPECT_EQ(std::string(buf), served);

        // Letting go leaves whatever has the name alone.
        EXPECT_TRUE(qrx::DeleteFileAt(name_));
        EXPECT_FALSE(qrx::IsHeldFile(name_));
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.at != At::Nothing);
        if (c.at == At::ALink) {
            // The deletion must not have reached through the link to its target.
            EXPECT_EQ(Slurp(users), "the user's own");
        }
        // The error code keeps remove from throwing; both files go so that the next case starts
        // with neither.
        std::error_code ec;
        fs::remove(path, ec);
        fs::remove(users, ec);
        // Already let go, so TearDown has nothing to do for it.
        name_.clear();
    }
}

// Each open reads from the start at a position of its own; nothing can be
// written, cut or made at the name while it is held.
TEST_F(HeldOpen, EachOpenReadsOnItsOwnAndNoneWrites) {
    const std::string served = "0123456789abcdefghij";
    ASSERT_NO_FATAL_FAILURE(MakeHeld(served));
    const int a = qrx::FileOpen(name_, qrx::kOpenRead);
    ASSERT_GE(a, 0);
    char head[5];
    ASSERT_EQ(qrx::FileRead(a, head, sizeof head), 5);
    const int b = qrx::FileOpen(name_, qrx::kOpenRead);
    ASSERT_GE(b, 0);
    // The first open has taken 5 bytes, yet the second gets all 20, and the first then goes on at
    // "5". Descriptors sharing one offset would fail here.
    EXPECT_EQ(ReadThrough(b), served);
    EXPECT_EQ(ReadThrough(a), served.substr(5));
    qrx::FileClose(a);
    qrx::FileClose(b);

    for (unsigned flags : {unsigned(qrx::kOpenWrite), unsigned(qrx::kOpenReadWrite), qrx::kOpenRead | qrx::kOpenCreate,
                           qrx::kOpenWrite | qrx::kOpenTruncate, qrx::kOpenWrite | qrx::kOpenAppend}) {
        SCOPED_TRACE(flags);
        // Cleared so that EACCES can't be left over from the round before.
        errno = 0;
        EXPECT_EQ(qrx::FileOpen(name_, flags), -1);
        EXPECT_EQ(errno, EACCES);
    }
    for (const char* mode : {"wb", "ab", "r+b"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(qrx::StreamOpen(name_, mode), nullptr);
    }
    // Setting the flag a held file already reports succeeds; clearing it is refused.
    EXPECT_TRUE(qrx::SetFileReadOnly(name_, true));
    EXPECT_FALSE(qrx::SetFileReadOnly(name_, false));
    std::string whole;
    ASSERT_TRUE(qrx::ReadFileWhole(name_, whole));
    EXPECT_EQ(whole, served);
    EXPECT_FALSE(fs::exists(fs::symlink_status(qrx::ToLinuxPath(name_))));
}

// A held name is one Windows path: either separator, letters in any case.
TEST_F(HeldOpen, TheNameIsAWindowsPath) {
    ASSERT_NO_FATAL_FAILURE(MakeHeld("bytes"));
    std::string lower = name_;
    // The cast matters because tolower is undefined for negative char values.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string slashes = name_;
    for (char& ch : slashes)
        if (ch == '\\') ch = '/';
    for (const std::string& spelt : {lower, slashes}) {
        SCOPED_TRACE(spelt);
        std::string whole;
        EXPECT_TRUE(qrx::ReadFileWhole(spelt, whole));
        EXPECT_EQ(whole, "bytes");
    }
    // The whole name has to match; beginning with a held name isn't enough.
    EXPECT_FALSE(qrx::IsHeldFile(name_ + ".other"));
    EXPECT_FALSE(qrx::IsHeldFile(""));
}

// What is not a regular file is not held, and nothing is removed for it.
TEST_F(HeldOpen, OnlyARegularFileIsHeld) {
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\kept.txt", "kept");
    int fds[2];
    // A pipe end is a valid open descriptor, so the refusal rests on the kind of file.
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(qrx::HoldFile("C:\\IN\\kept.txt", fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(qrx::HoldFile("C:\\IN\\kept.txt", -1));
    EXPECT_FALSE(qrx::IsHeldFile("C:\\IN\\kept.txt"));
    // Holding takes the name out of its folder, so a refused hold must leave the file where it
    // was.
    EXPECT_EQ(ReadFile("C:\\IN\\kept.txt"), "kept");
    EXPECT_FALSE(qrx::LetGoHeldFile("C:\\IN\\kept.txt"));
}

}  // namespace
