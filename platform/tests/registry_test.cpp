// The file-backed registry: names ignore case, trees go whole, bytes survive.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/winpath.h"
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
            if (c.blockWorkFile) testing::MakeFolders(winStore + ".new");
            FailReadAfterForTest(c.after, c.kind);
            EXPECT_FALSE(change());
            FailReadAfterForTest(0);
            EXPECT_EQ(ReadFile(winStore), before);
            if (c.blockWorkFile) std::filesystem::remove(store + ".new");
        }
    }
    EXPECT_TRUE(RegSetValue(RegRoot::CurrentUser, "Software\\New", "V", {RegType::String, "x"}));
    EXPECT_EQ(RegGetValue(RegRoot::CurrentUser, "Software\\Qrx\\K2", "value")->data, std::string(8000, 'c'));
}

}  // namespace
}  // namespace qrx
