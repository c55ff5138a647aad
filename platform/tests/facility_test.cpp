// Facilities over heavy outside libraries are loaded on first use. One
// whose library does not load says so to the person, in Japanese and once,
// and its calls fail as they would without the facility; the libraries
// that load map their outside library and no other facility's.
#include "platform/facility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/cp932.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::MessageBoxRecorder;

// Exercises loading on demand from both sides. The first test points the loader at a folder that
// holds no libraries, makes every facility's calls twice, and checks the failing results and the
// single message box. The second asks for each library in turn and, for all but the secret store,
// looks in the process's memory map for the outside library behind it. The folder and the secret
// backend are process-wide settings, so the fixture resets them after each test, even one an
// ASSERT ended early.
class Facility : public qrx::testing::QrxTest {
protected:
    void TearDown() override {
        qrx::SetFacilityFolderForTest("");
        qrx::SetSecretBackend(nullptr);
        QrxTest::TearDown();
    }
};

// Reads the kernel's list of this process's mappings afresh on each call, so a library loaded just
// before shows up by its path.
std::string MappedFiles() {
    std::ifstream maps("/proc/self/maps");
    std::string all, line;
    while (std::getline(maps, line)) all += line + "\n";
    return all;
}

TEST_F(Facility, ALibraryThatDoesNotLoadIsToldOnceAndItsCallsFail) {
    qrx::testing::MakeFolders("C:\\EMPTY");
    // Both input files exist, so a missing file cannot be what makes the CAB and MDB calls fail.
    WriteFile("C:\\IN\\A.CAB", "MSCF");
    WriteFile("C:\\IN\\A.MDB", std::string(4096, '\0'));
    const std::string pdf = Root() + "/out.pdf";
    const struct Case {
        const char* what;  // the facility, as the box names it
        const char* library;
        std::function<bool()> callFails;
    } cases[] = {
        {"インターネット通信", "libqrxplatform_http.so",
         [] {
             qrx::HttpRequest r;
             r.url = "http://127.0.0.1:9/";
             r.get = true;
             return qrx::HttpPerform(r, nullptr).error != 0;
         }},
        {"データベースの読み込み", "libqrxplatform_mdb.so",
         [] {
             std::string error;
             return !qrx::OpenMdbDatabase("C:\\IN\\A.MDB", error) && !error.empty();
         }},
        {"CAB ファイルの展開", "libqrxplatform_cabinet.so",
         [] {
             auto copy = [](const qrx::CabMember&) { return 0; };
             auto close = [](const qrx::CabMember&, int) { return true; };
             return !qrx::IsCabinetFile("C:\\IN\\A.CAB") && !qrx::CopyCabinet("C:\\IN\\A.CAB", copy, close);
         }},
        {"パスワードの保管", "libqrxplatform_secret.so",
         [] {
             // Starts non-empty so that the check below proves a failed lookup clears the caller's
             // string.
             std::string secret = "left over";
             const qrx::SecretAttributes slot = {{"key", "value"}};
             return qrx::LookupSecret(slot, secret) == qrx::SecretResult::kNotAvailable && secret.empty() &&
                    qrx::StoreSecret(slot, "label", "pw") == qrx::SecretResult::kNotAvailable;
         }},
        {"ファイルの照合", "libqrxplatform_digest.so",
         [] {
             qrx::Sha256 sha;
             sha.Update("abc", 3);
             qrx::Sha256Digest d;
             // Update reports nothing here; the failure surfaces at Finish, which must leave the
             // digest equal to a value-initialised one.
             return !sha.Finish(d) && d == qrx::Sha256Digest{};
         }},
        {"印刷", "libqrxplatform_print.so",
         [&pdf] {
             qrx::PrintTarget target;
             target.outputFile = pdf;
             return qrx::PrinterNames().empty() && qrx::DefaultPrinterName().empty() &&
                    !qrx::PrintJob::Create(target, qrx::PageSetup{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        qrx::SetFacilityFolderForTest(qrx::ToLinuxPath("C:\\EMPTY"));
        // Made anew for each case, so the count below starts from zero for every library.
        MessageBoxRecorder boxes;
        EXPECT_TRUE(c.callFails());
        // The second round must fail without another box. For printing that is six facility calls,
        // three per round, and still one box.
        EXPECT_TRUE(c.callFails());
        // An ASSERT, because the next line indexes the first box.
        ASSERT_EQ(boxes.Calls().size(), 1u) << "told once";
        const std::string& text = boxes.Calls()[0].text;
        // Box text is CP932 while these literals are UTF-8, so the needle is converted before the
        // search and the text converted back for the failure output.
        EXPECT_NE(text.find(qrx::SJ(c.what)), std::string::npos) << qrx::Cp932ToUtf8(text);
        EXPECT_NE(text.find(qrx::SJ("読み込めません")), std::string::npos) << qrx::Cp932ToUtf8(text);
        EXPECT_NE(text.find(c.library), std::string::npos) << qrx::Cp932ToUtf8(text);
    }
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "no print job without the print library";
}

TEST_F(Facility, EachLibraryLoadsBesideThePlatformAndMapsItsOwnOutsideLibrary) {
    MessageBoxRecorder boxes;
    const struct Case {
        const char* outside;
        std::function<bool()> load;
    } cases[] = {
        {"libcurl", [] { return qrx::HttpLibrary() != nullptr; }},
        {"libmdb", [] { return qrx::MdbLibrary() != nullptr; }},
        {"libmspack", [] { return qrx::CabinetLibrary() != nullptr; }},
        {"libQt6PrintSupport", [] { return qrx::PrintLibrary() != nullptr; }},
        {"libcrypto", [] { return qrx::DigestLibrary() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outside);
        EXPECT_TRUE(c.load());
        // A substring match, so the library's path and version suffix do not matter.
        EXPECT_NE(MappedFiles().find(c.outside), std::string::npos);
    }
    EXPECT_NE(qrx::SecretLibrary(), nullptr);
    // One recorder spans all six loads, so a box from any of them fails here.
    EXPECT_TRUE(boxes.Calls().empty());
}

}  // namespace
