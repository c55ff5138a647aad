// The clipboard kept in a file named by QRX_CLIPBOARD_FILE: what one
// writer puts there every reader sees, the desktop's own clipboard is left
// alone, and a damaged file reads as far as it is whole.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

class SharedClipboard : public testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        file = Root() + "/clipboard.bin";
        ::setenv("QRX_CLIPBOARD_FILE", file.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QRX_CLIPBOARD_FILE");
        QrxTest::TearDown();
    }
    std::string FileBytes() {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    void SetFileBytes(const std::string& bytes) {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string file;
};

TEST_F(SharedClipboard, FormatsAndTextGoThroughTheFileNotTheDesktop) {
    QGuiApplication::clipboard()->setText("desktop");
    const unsigned fmt = RegisterClipboardFormat("Shared_Test_Format");
    EXPECT_FALSE(IsClipboardFormatAvailable(fmt)) << "no file yet";

    ClipboardWriter w;
    w.SetText(SJ("一行目\r\n二行目"));
    w.SetData(fmt, std::string("\x03\x00\xff", 3));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "desktop") << "the desktop's clipboard is not touched";
    EXPECT_NE(FileBytes().find("\xe4\xb8\x80\xe8\xa1\x8c\xe7\x9b\xae\n"), std::string::npos)
        << "text is kept as the desktop keeps it";

    std::string back;
    ASSERT_TRUE(IsClipboardFormatAvailable(fmt));
    ASSERT_TRUE(ClipboardGetData(fmt, back));
    EXPECT_EQ(back, std::string("\x03\x00\xff", 3));
    ASSERT_TRUE(ClipboardGetText(back));
    EXPECT_EQ(back, SJ("一行目\r\n二行目"));

    // A new content replaces all of the old.
    ASSERT_TRUE(ClipboardSetData(fmt, "x"));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(fmt));
    EXPECT_FALSE(ClipboardGetData(fmt, back));
}

TEST_F(SharedClipboard, DamagedFileReadsAsFarAsItIsWhole) {
    const unsigned fmt = RegisterClipboardFormat("Shared_Test_Format");
    const unsigned other = RegisterClipboardFormat("Shared_Test_Other");
    ClipboardWriter w;
    w.SetData(fmt, "first");
    w.SetData(other, "second");
    ASSERT_TRUE(w.Commit());
    const std::string whole = FileBytes();
    std::string back;
    // The types are kept sorted; cutting into the second item keeps the first.
    SetFileBytes(whole.substr(0, whole.size() - 3));
    const bool firstKept = ClipboardGetData(fmt, back) && back == "first";
    const bool otherKept = ClipboardGetData(other, back) && back == "second";
    EXPECT_TRUE(firstKept);
    EXPECT_FALSE(otherKept) << "the cut item is dropped, not read short";
    // A length beyond the end, and a file of noise, read as empty.
    SetFileBytes(std::string("\xff\xff\xff\x7f", 4) + "abc");
    EXPECT_FALSE(IsClipboardFormatAvailable(fmt));
    SetFileBytes("ab");
    EXPECT_FALSE(ClipboardGetData(fmt, back));
}

}  // namespace
}  // namespace qrx

namespace qrx {
namespace {

using ClipboardAdd = testing::QrxTest;

// A picture put first stays when a private format is added beside it, on
// the desktop's clipboard and on the shared one.
TEST_F(ClipboardAdd, FormatJoinsThePictureAlreadyThere) {
    const unsigned fmt = RegisterClipboardFormat("Shared_Test_Format");
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(ClipboardAddData(fmt, "block"));
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(md, nullptr);
    EXPECT_TRUE(md->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(md->imageData()).size(), QSize(4, 3));
    std::string back;
    ASSERT_TRUE(ClipboardGetData(fmt, back));
    EXPECT_EQ(back, "block");
    // The same format again replaces its bytes; plain text is not a format to add.
    ASSERT_TRUE(ClipboardAddData(fmt, "again"));
    ASSERT_TRUE(ClipboardGetData(fmt, back));
    EXPECT_EQ(back, "again");
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_FALSE(ClipboardAddData(CF_TEXT, "x"));

    const std::string file = Root() + "/clipboard.bin";
    ::setenv("QRX_CLIPBOARD_FILE", file.c_str(), 1);
    const unsigned other = RegisterClipboardFormat("Shared_Test_Other");
    ASSERT_TRUE(ClipboardSetData(other, "first"));
    ASSERT_TRUE(ClipboardAddData(fmt, "second"));
    EXPECT_TRUE(ClipboardGetData(other, back) && back == "first");
    EXPECT_TRUE(ClipboardGetData(fmt, back) && back == "second");
    ::unsetenv("QRX_CLIPBOARD_FILE");
}

}  // namespace
}  // namespace qrx
