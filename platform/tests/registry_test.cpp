// The file-backed registry: names ignore case, trees go whole, bytes survive.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace qrx
