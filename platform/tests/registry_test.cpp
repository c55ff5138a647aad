// The file-backed registry: names ignore case, trees go whole, bytes survive.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

class RegistryTest : public testing::QrxTest {};

TEST_F(RegistryTest, KeysAndValuesIgnoreCase) {
    ASSERT_TRUE(RegSetValue(RegRoot::ClassesRoot, "QrXWeb.Document\\shell", "", {RegType::String, "x"}));
    EXPECT_TRUE(RegKeyExists(RegRoot::ClassesRoot, "qrxweb.document"));
    EXPECT_TRUE(RegKeyExists(RegRoot::ClassesRoot, "QRXWEB.DOCUMENT\\SHELL"));
    RegSetValue(RegRoot::ClassesRoot, ".wqd", "Content Type", {RegType::String, "application/x-wqd"});
    EXPECT_EQ(RegGetValue(RegRoot::ClassesRoot, ".WQD", "content type")->data, "application/x-wqd");
    EXPECT_FALSE(RegGetValue(RegRoot::ClassesRoot, ".wqd", "missing"));
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, ".wqd"));  // roots are apart
}

TEST_F(RegistryTest, DeleteTreeTakesSubKeysOnly) {
    RegCreateKey(RegRoot::ClassesRoot, "a\\b\\c");
    RegCreateKey(RegRoot::ClassesRoot, "ab");
    RegCreateKey(RegRoot::ClassesRoot, "a\\d");
    EXPECT_EQ(RegSubKeys(RegRoot::ClassesRoot, "a").size(), 2u);
    EXPECT_TRUE(RegDeleteTree(RegRoot::ClassesRoot, "A"));
    EXPECT_FALSE(RegKeyExists(RegRoot::ClassesRoot, "a\\b\\c"));
    EXPECT_FALSE(RegKeyExists(RegRoot::ClassesRoot, "a"));
    EXPECT_TRUE(RegKeyExists(RegRoot::ClassesRoot, "ab"));
    EXPECT_FALSE(RegDeleteTree(RegRoot::ClassesRoot, "a"));
}

TEST_F(RegistryTest, BinaryDataAndDamagedLines) {
    const std::string bytes("\0\n\xff K V", 7);
    RegSetValue(RegRoot::ClassesRoot, "k", "EditFlags", {RegType::Binary, bytes});
    {
        std::ofstream out(QrxRoot() + "/registry/classes_root.reg", std::ios::app);
        out << "V 1 zz\nK\nV x y z\n";
    }
    auto v = RegGetValue(RegRoot::ClassesRoot, "k", "EditFlags");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, RegType::Binary);
    EXPECT_EQ(v->data, bytes);
}

// A store its writer did not write whole (cut inside a line, or holding a
// line it never writes) is said once, with where; what is whole is read.
TEST_F(RegistryTest, ADamagedStoreIsSaidOnceWithWhereItIsDamaged) {
    const std::string store = QrxRoot() + "/registry/classes_root.reg";
    const std::string heading =
        "次の設定ファイルは内容が壊れています。読み取れない設定は既定の設定で続けます。\n" + store;
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        std::string said;  // "" for nothing
        bool kept = true;  // the value a is still read
    } cases[] = {
        {"whole", [](std::string&) {}, ""},
        {"cut inside its last line", [](std::string& b) { b.resize(b.size() - 2); },
         heading + "（途中で切れています：最後の行が途中で終わっています）"},
        {"a line its writer never writes", [](std::string& b) { b.insert(b.find('\n') + 1, "V 1 zz\n"); },
         heading + "（内容が壊れています：2 行目）"},
        {"bytes of no store", [](std::string& b) { b = std::string("\x8f\x01\xa9zz\r\n\x13\x7f\x02q", 10); },
         heading + "（内容が壊れています：設定ファイルの形式ではありません）", false},
        {"a value before any key", [](std::string& b) { b.insert(0, "V 1 - 31\n"); },
         heading + "（内容が壊れています：1 行目）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(store);
        qrx::StartRunForTest();
        ASSERT_TRUE(RegSetValue(RegRoot::ClassesRoot, "k", "a", {RegType::String, "1"}));
        ASSERT_TRUE(RegSetValue(RegRoot::ClassesRoot, "k", "b", {RegType::String, "2"}));
        std::string bytes;
        {
            std::ifstream in(store, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        c.spoil(bytes);
        std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
        const auto a = RegGetValue(RegRoot::ClassesRoot, "k", "a");
        ASSERT_EQ(bool(a), c.kept);
        if (a) {
            EXPECT_EQ(a->data, "1");
        }
        EXPECT_EQ(Cp932ToUtf8(TakeSettingsNotReadText()), c.said);
        // Once in the run.
        (void)RegGetValue(RegRoot::ClassesRoot, "k", "a");
        EXPECT_EQ(TakeSettingsNotReadText(), "");
    }
}

// The store is written back from what was read: when it was not read whole,
// or the new copy cannot be made, it stays byte for byte and the change
// answers failure.
TEST_F(RegistryTest, AStoreNotReadWholeIsNotRewritten) {
    // A store larger than one read: a long value among a few keys.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RegSetValue(RegRoot::CurrentUser, "Software\\Qrx\\K" + std::to_string(i), "Value",
                                {RegType::String, std::string(8000, char('a' + i))}));
    const std::string store = QrxRoot() + "/registry/current_user.reg";
    const std::string winStore = ToWindowsPath(store);
    const std::string before = ReadFile(winStore);
    ASSERT_GT(before.size(), 20000u);
    struct Case {
        const char* name;
        int after;
        ReadFault kind;
        bool blockWorkFile;
    } cases[] = {
        {"error at the first read", 1, ReadFault::Error, false},
        {"error at a later read", 2, ReadFault::Error, false},
        {"early end at the first read", 1, ReadFault::EarlyEnd, false},
        {"early end at a later read", 2, ReadFault::EarlyEnd, false},
        {"work file cannot be made", 0, ReadFault::Error, true},
    };
    auto changes = {
        +[] {
            return RegSetValue(RegRoot::CurrentUser, "Software\\New", "V", {RegType::String, "x"});
        },
        +[] { return RegCreateKey(RegRoot::CurrentUser, "Software\\Other"); },
        +[] { return RegDeleteTree(RegRoot::CurrentUser, "Software\\Qrx\\K1"); },
    };
    for (const Case& c : cases) {
        int which = 0;
        for (auto change : changes) {
            SCOPED_TRACE(std::string(c.name) + " / change " + std::to_string(which++));
            // Every name a work file could take is in the way.
            if (c.blockWorkFile) {
                SetWorkNamePartsForTest({"blockedpart0"});
                testing::MakeFolders(WorkNameFor(winStore, ".~wr", "blockedpart0"));
            }
            FailReadAfterForTest(c.after, c.kind);
            EXPECT_FALSE(change());
            FailReadAfterForTest(0);
            EXPECT_EQ(ReadFile(winStore), before);
            if (c.blockWorkFile) {
                std::filesystem::remove(ToLinuxPath(WorkNameFor(winStore, ".~wr", "blockedpart0")));
                SetWorkNamePartsForTest({});
            }
        }
    }
    EXPECT_TRUE(RegSetValue(RegRoot::CurrentUser, "Software\\New", "V", {RegType::String, "x"}));
    EXPECT_EQ(RegGetValue(RegRoot::CurrentUser, "Software\\Qrx\\K2", "value")->data, std::string(8000, 'c'));
}

// Only a backslash parts a key's path: "application/x-wqd" is one key
// under "Content Type", found by its whole name in any case, listed and
// deleted as one.
TEST_F(RegistryTest, ASlashBelongsToTheKeyName) {
    const std::string types = "MIME\\Database\\Content Type";
    ASSERT_TRUE(
        RegSetValue(RegRoot::ClassesRoot, types + "\\application/x-wqd", "Extension", {RegType::String, ".wqd"}));
    EXPECT_EQ(RegSubKeys(RegRoot::ClassesRoot, types), std::vector<std::string>{"application/x-wqd"});
    EXPECT_FALSE(RegKeyExists(RegRoot::ClassesRoot, types + "\\application"));
    EXPECT_FALSE(RegKeyExists(RegRoot::ClassesRoot, types + "\\application\\x-wqd"));
    EXPECT_EQ(RegGetValue(RegRoot::ClassesRoot, types + "\\APPLICATION/X-WQD", "extension")->data, ".wqd");
    EXPECT_TRUE(RegDeleteTree(RegRoot::ClassesRoot, types + "\\application/x-wqd"));
    EXPECT_TRUE(RegSubKeys(RegRoot::ClassesRoot, types).empty());
}

// Programs writing the store at once (the registration of each start),
// each its own values: each change waits its turn on the store's lock, so
// every value is kept, none answers false, and a reader meets only a whole
// store, never one cut short.
TEST_F(RegistryTest, ProgramsWritingAtOnceKeepEveryValue) {
    ASSERT_TRUE(RegSetValue(RegRoot::CurrentUser, "Base", "Kept", {RegType::String, "1"}));
    const std::string store = ToWindowsPath(QrxRoot() + "/registry/current_user.reg");
    auto key = [](int p) { return "Software\\Qrx\\P" + std::to_string(p); };
    // Long values: the store outgrows a single read.
    auto value = [](int i) { return std::to_string(i) + std::string(40, 'v'); };
    testing::AtOnce run;
    run.write = [&](int p, int i) {
        return RegSetValue(RegRoot::CurrentUser, key(p), "V" + std::to_string(i), {RegType::String, value(i)});
    };
    run.read = [&] {
        std::string now;
        const auto base = RegGetValue(RegRoot::CurrentUser, "Base", "Kept");
        return ReadFileWhole(store, now) && !now.empty() && now.back() == '\n' && base && base->data == "1";
    };
    const testing::AtOnceOutcome got = testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(size_t(run.processes), 0));
    EXPECT_TRUE(got.readsRight) << "after " << got.reads << " reads";
    int kept = 0;
    for (int p = 0; p < run.processes; ++p)
        for (int i = 0; i < run.each; ++i) {
            const auto v = RegGetValue(RegRoot::CurrentUser, key(p), "V" + std::to_string(i));
            if (v && v->data == value(i)) ++kept;
        }
    EXPECT_EQ(kept, run.processes * run.each);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(QrxRoot() + "/registry"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"current_user.reg"});
}

// Each store is rewritten through a work file named for the process and on
// its list, so a process killed in the middle leaves nothing the next
// start's sweep does not take.
std::string g_workFile;
bool g_workFileListed = false;

void NoteWorkFile(int fd) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    g_workFile = n > 0 ? std::string(buf, size_t(n)) : std::string();
    const std::string list = ToLinuxPath("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN");
    std::ifstream in(list);
    std::string line;
    g_workFileListed = false;
    while (std::getline(in, line)) g_workFileListed = g_workFileListed || (!g_workFile.empty() && line == g_workFile);
}

TEST_F(RegistryTest, EachStoreIsRewrittenThroughAListedWorkFileOfItsOwn) {
    const struct {
        RegRoot root;
        const char* file;
    } cases[] = {{RegRoot::ClassesRoot, "classes_root.reg"},
                 {RegRoot::CurrentUser, "current_user.reg"},
                 {RegRoot::LocalMachine, "local_machine.reg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        g_workFile.clear();
        SetWorkNamePartsForTest({"storepart000"});
        SetWriteHookForTest(NoteWorkFile);
        EXPECT_TRUE(RegSetValue(c.root, "Software\\Qrx", "V", {RegType::String, "x"}));
        SetWriteHookForTest(nullptr);
        SetWorkNamePartsForTest({});
        EXPECT_EQ(g_workFile, WorkNameFor(QrxRoot() + "/registry/" + c.file, ".~wr", "storepart000"));
        EXPECT_TRUE(g_workFileListed);
        EXPECT_FALSE(std::filesystem::exists(g_workFile));
    }
}

}  // namespace
}  // namespace qrx
