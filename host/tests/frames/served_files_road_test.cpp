// The attached and stored files of a document that takes no edits go into
// every package a road writes, and into the library, as the server handed
// them out, whatever a program of the user's did meanwhile: the desktop's
// editor saving the attached file the way many editors do (a new file
// renamed over the copy it was handed), another program rewriting the
// attached file's working copy or a stored file in place, or doing what it
// likes with the package's copy in the temporary folder (rewritten in
// place, another package renamed over it, deleted, made unreadable). Taken
// on the approved sample1 opened by its address; the fill-in sample, which
// takes edits, takes the edited attached file on the same roads. No such
// change is an edit the close asks about on the sealed document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/common/items/record_io.h"
#include "engine/document/package/package.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/doc/save_copy.h"
#include "host/frames/command_table.h"
#include "host/frames/host_frames.h"
#include "host/tests/package_reading.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/mail.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

namespace {

namespace fs = std::filesystem;
using qrx::SJ;

// The 添付 tab's 「添付 1 : 作業メモ」, and メール送信.
constexpr int kFirstAttachedFile = 7011, kSendMail = 32794;
// ポルナへの保存 from the product pop-up: its dialog and the site's.
constexpr int kLibrarySave = 1010, kSaveDlg = 2041, kSiteDlg = 2000;
// What the editor saves, and what the other program writes into the stored file.
const char* const kEdited = "saved again by the editor, a few bytes longer\r\n";
const char* const kRewritten = "rewritten by another program\r\n";

using Files = std::vector<std::pair<std::string, std::string>>;

// The stored files of a package: name and bytes, in order.
Files StoredFilesOf(const std::string& bytes) {
    Files out;
    for (const hosttest::PackageRecord& rec : hosttest::RecordsOf(bytes)) {
        if (rec.id != WQDID_ADSDIR) continue;
        const size_t nul = rec.payload.find('\0');
        if (nul != std::string::npos) out.emplace_back(rec.payload.substr(0, nul), rec.payload.substr(nul + 1));
    }
    return out;
}

// The bytes of the attached file of the title.
std::string AttachedBytes(const std::string& package, const std::string& titleUtf8) {
    for (const auto& [title, bytes] : hosttest::AttachedFilesOf(package))
        if (qrx::Cp932ToUtf8(title) == titleUtf8) return bytes;
    ADD_FAILURE() << "no attached file " << titleUtf8;
    return std::string();
}

enum class Road { Update, SaveCopy, TempSave, AutoSave, Mail, LibrarySave };

// What another program does to the package's copy in the temporary folder.
enum class Tamper { InPlace, RenamedOver, Deleted, Unreadable };

struct RoadCase {
    const char* what;
    Road road;
};

// What another program does, named for the tests' names.
struct TamperCase {
    const char* what;
    Tamper tamper;
};

class ServedFilesFixture : public HostRoadFixture {
protected:
    void BeforeLoad() override {
        ServeFillInSample();
        // The sample site, where the library save records the document.
        qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
        fs::copy(fs::path(QRX_SOURCE_ROOT) / "samples/site", Root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        qrx::testing::MakeFolders("C:\\OUT");
        // The desktop's program for the attached file: an editor that saves
        // it by writing a new file beside it and renaming that over it,
        // then notes which file it saved.
        const std::string bin = Root() + "/bin";
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '" << EscapedForPrintf(kEdited)
                                         << "' > \"$1.new\" && mv -f \"$1.new\" \"$1\" && echo \"$1\" >> '" << Saved()
                                         << "'\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
        qrx::SetMailLauncherForTest([this](const std::vector<std::string>& argv) {
            mails_.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        qrx::SetMailLauncherForTest(nullptr);
        HostRoadFixture::TearDown();
        ::setenv("PATH", oldPath_.c_str(), 1);
    }
    static std::string EscapedForPrintf(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return out;
    }
    std::string Saved() const { return Root() + "/saved-by-the-editor"; }

    // The document by its address, shown as a person finds it.
    void Open(const std::string& name) {
        served_ = server_->PackageFor(name);
        ASSERT_FALSE(served_.empty());
        ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl(name), frame_));
        ASSERT_TRUE(frame_->InPlace());
        ASSERT_NO_FATAL_FAILURE(ShowActive());
    }
    // 「添付 1 : 作業メモ」 chosen from the 添付 tab: the desktop's editor
    // opens it and saves it again; the file it replaced.
    std::string EditTheAttachedFile() {
        fs::remove(Saved());
        qrx::testing::DialogDriver driver;
        driver.ChooseFromMenu(kFirstAttachedFile);
        ClickTheTab();
        if (HasFatalFailure()) return std::string();
        EXPECT_EQ(driver.MenuCalls().size(), 1u) << "the tab opened no menu";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Slurp(Saved()).empty(); }, 60000)) << "the editor saved nothing";
        std::ifstream in(Saved());
        std::string copy;
        std::getline(in, copy);
        EXPECT_EQ(Slurp(copy), kEdited) << "the file handed out was not replaced";
        return copy;
    }
    // Another program rewrites the attached file's working copy memo.txt in
    // the temporary folder in place.
    void RewriteTheWorkingCopy() {
        const fs::path memo = fs::path(qrx::ToLinuxPath(qrx::TempFolder())) / "memo.txt";
        ASSERT_TRUE(fs::exists(memo));
        fs::permissions(memo, fs::perms::owner_write, fs::perm_options::add);
        std::ofstream(memo, std::ios::binary | std::ios::trunc) << kEdited;
    }
    // Another program at the name of the package's copy in the temporary
    // folder, with a package of the same size: the amount 186000 made
    // 999999, a byte of 作業メモ and of the stored note changed. Where no file
    // has the name, what it does puts one there.
    void TamperWithTheServedCopy(Tamper tamper) {
        ASSERT_FALSE(DocTempPath.empty());
        const fs::path path = qrx::ToLinuxPath(DocTempPath);
        std::string other = served_;
        const auto change = [&](const std::string& from, const std::string& to) {
            const size_t at = other.find(from);
            ASSERT_NE(at, std::string::npos);
            other.replace(at, from.size(), to);
        };
        ASSERT_NO_FATAL_FAILURE(change("186000", "999999"));
        const std::string memo = AttachedBytes(served_, "作業メモ");
        ASSERT_FALSE(memo.empty());
        ASSERT_NO_FATAL_FAILURE(change(memo, TamperedMemo()));
        const Files stored = StoredFilesOf(served_);
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_NO_FATAL_FAILURE(change(stored[0].second, "X" + stored[0].second.substr(1)));
        std::error_code ec;
        switch (tamper) {
            case Tamper::InPlace:
                if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
                std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
                ASSERT_EQ(Slurp(path.string()), other);
                break;
            case Tamper::RenamedOver:
                std::ofstream(path.string() + ".other", std::ios::binary) << other;
                fs::rename(path.string() + ".other", path);
                break;
            case Tamper::Deleted:
                fs::remove(path, ec);
                ASSERT_FALSE(fs::exists(path));
                break;
            case Tamper::Unreadable:
                if (::geteuid() == 0) {
                    // No mode keeps the superuser from reading: a folder
                    // takes the file's place.
                    fs::remove(path, ec);
                    fs::create_directory(path);
                } else if (!fs::exists(path)) {
                    std::ofstream(path, std::ios::binary) << other;
                }
                fs::permissions(path, fs::perms::none);
                ASSERT_FALSE(Readable(path)) << "still readable";
                break;
        }
    }
    static bool Readable(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char byte;
        const bool readable = fd >= 0 && ::read(fd, &byte, 1) >= 0;
        if (fd >= 0) ::close(fd);
        return readable;
    }
    std::string TamperedMemo() const {
        std::string memo = AttachedBytes(served_, "作業メモ");
        if (!memo.empty()) memo[0] = memo[0] == 'X' ? 'Y' : 'X';
        return memo;
    }
    // Another program rewrites the stored file NOTE.TXT of the working
    // folder in place.
    void RewriteTheStoredFile() {
        const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
        int rewritten = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(temp)) {
            const fs::path note = e.path() / "NOTE.TXT";
            if (e.path().filename().string().rfind("WQDS", 0) != 0 || !fs::exists(note)) continue;
            std::ofstream(note, std::ios::binary | std::ios::trunc) << kRewritten;
            ++rewritten;
        }
        EXPECT_EQ(rewritten, 1) << "no stored file in a working folder";
    }
    static std::string Slurp(const std::string& linuxPath) {
        std::ifstream in(linuxPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // What the road wrote, as the road's reader finds it: a package, or
    // the library's attachment pack. What it said is kept in said_.
    std::string Take(Road road) {
        qrx::testing::MessageBoxRecorder boxes;
        std::string written = TakeSaying(road, boxes);
        said_.clear();
        for (const qrx::MessageBoxCall& call : boxes.Calls())
            said_.push_back(qrx::Cp932ToUtf8(call.caption + ": " + call.text));
        return written;
    }
    std::string TakeSaying(Road road, qrx::testing::MessageBoxRecorder& boxes) {
        switch (road) {
            case Road::Update: {
                EXPECT_EQ(frame_->OnInetup(), 0);
                Settle();
                return server_->LastSavedPackage();
            }
            case Road::SaveCopy: {
                const std::string copy = "C:\\OUT\\copy" + std::to_string(++copies_) + ".wqd";
                qrx::testing::DialogDriver driver;
                driver.AnswerFile(copy);
                EXPECT_TRUE(frame_->FirstToolBar()->Press(kCmdSaveCopyAs));
                Settle();
                return ReadFile(copy);
            }
            case Road::TempSave: {
                boxes.Answer(qrx::IDOK);
                EXPECT_TRUE(frame_->RunCommand(kCmdTempSave));
                Settle();
                return KeptCopy();
            }
            case Road::AutoSave: {
                // The main frame's auto-save timer comes round.
                EXPECT_NE(TheMainFrame(), nullptr);
                if (!TheMainFrame()) return std::string();
                qrx::SendMessage(TheMainFrame()->Handle(), qrx::WM_TIMER, 10, 0);
                Settle();
                return KeptCopy();
            }
            case Road::Mail: {
                mails_.clear();
                EXPECT_TRUE(frame_->RunCommand(kSendMail));
                Settle();
                EXPECT_EQ(mails_.size(), 1u) << "no mail handed over";
                if (mails_.empty()) return std::string();
                const std::vector<std::string>& argv = mails_.back();
                const auto at = std::find(argv.begin(), argv.end(), "--attach");
                EXPECT_TRUE(at != argv.end() && at + 1 != argv.end()) << "the mail attaches no file";
                return at == argv.end() || at + 1 == argv.end() ? std::string() : Slurp(*(at + 1));
            }
            case Road::LibrarySave: {
                // A new record of the site's form; no library program after.
                qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
                driver.When(kSaveDlg).Press(201).Type(301, SJ("受け取った書類")).Press(qrx::IDOK);
                driver.When(kSiteDlg).Pick(401, 0).Press(qrx::IDOK);
                driver.ChooseFromMenu(kLibrarySave);
                boxes.Answer(qrx::IDNO);
                EXPECT_TRUE(frame_->RunCommand(kCmdProductPopup));
                Settle();
                return AttachmentPacks();
            }
        }
        return std::string();
    }
    // The library's attachment packs of the site, one after the other.
    std::string AttachmentPacks() {
        std::string packs;
        for (const qrx::FindEntry& e : qrx::FindFiles("C:\\QRXLIB\\GENBA01\\*.KFZ"))
            packs += ReadFile("C:\\QRXLIB\\GENBA01\\" + e.name);
        EXPECT_FALSE(packs.empty()) << "no attachment pack in the library";
        return packs;
    }
    // Whether what a road wrote holds 作業メモ with these bytes: a package's
    // attached file, or a file of the library's pack, which keeps each
    // file's bytes whole.
    static bool HoldsMemo(Road road, const std::string& written, const std::string& bytes) {
        if (road == Road::LibrarySave) return written.find(bytes) != std::string::npos;
        return AttachedBytes(written, "作業メモ") == bytes;
    }
    // Nothing the road said was a failure to read or write the package.
    void SaidNoFailure() const {
        for (const std::string& s : said_) {
            EXPECT_EQ(s.find("ropen err"), std::string::npos) << s;
            EXPECT_EQ(s.find("失敗"), std::string::npos) << s;
        }
    }
    std::string KeptCopy() {
        const std::vector<qrx::FindEntry> kept = qrx::FindFiles("C:\\WqdBox\\KBX*");
        EXPECT_EQ(kept.size(), 1u) << "no kept copy";
        return kept.size() == 1 ? ReadFile("C:\\WqdBox\\" + kept[0].name) : std::string();
    }

    std::string served_;
    std::vector<std::string> said_;
    std::vector<std::vector<std::string>> mails_;
    std::string oldPath_;
    int copies_ = 0;
};

class ServedFilesRoadTest : public ServedFilesFixture, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(ServedFilesRoadTest, TheSealedDocumentsFilesGoInAsServed) {
    ASSERT_NO_FATAL_FAILURE(Open("sample1.wqd"));
    ASSERT_EQ(StoredFilesOf(served_).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(EditTheAttachedFile());
    ASSERT_NO_FATAL_FAILURE(RewriteTheWorkingCopy());
    ASSERT_NO_FATAL_FAILURE(RewriteTheStoredFile());

    const Road road = GetParam().road;
    const std::string written = Take(road);
    ASSERT_GT(written.size(), 4u);
    EXPECT_TRUE(HoldsMemo(road, written, AttachedBytes(served_, "作業メモ")));
    EXPECT_FALSE(HoldsMemo(road, written, kEdited));
    if (road != Road::LibrarySave) {
        EXPECT_TRUE(hosttest::AttachedFilesOf(written) == hosttest::AttachedFilesOf(served_));
        EXPECT_TRUE(StoredFilesOf(written) == StoredFilesOf(served_));
    }
}

TEST_P(ServedFilesRoadTest, TheFillInSampleTakesTheEditedAttachedFile) {
    ASSERT_NO_FATAL_FAILURE(Open("sample3.wqd"));
    ASSERT_NO_FATAL_FAILURE(EditTheAttachedFile());

    const std::string written = Take(GetParam().road);
    ASSERT_GT(written.size(), 4u);
    EXPECT_TRUE(HoldsMemo(GetParam().road, written, kEdited));
}

const RoadCase kRoads[] = {
    {"Update", Road::Update},          {"SavedCopy", Road::SaveCopy}, {"TemporarySave", Road::TempSave},
    {"AutomaticSave", Road::AutoSave}, {"Mail", Road::Mail},          {"LibrarySave", Road::LibrarySave},
};

INSTANTIATE_TEST_SUITE_P(Roads, ServedFilesRoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.what); });

// The package's copy in the temporary folder is none of what goes out:
// whatever another program does at its name, each road takes the sealed
// document as it was served, and says no failure.
class ServedCopyTamperTest : public ServedFilesFixture,
                             public ::testing::WithParamInterface<std::tuple<RoadCase, TamperCase>> {};

TEST_P(ServedCopyTamperTest, TheRoadTakesWhatWasServed) {
    const Road road = std::get<0>(GetParam()).road;
    ASSERT_NO_FATAL_FAILURE(Open("sample1.wqd"));
    ASSERT_NO_FATAL_FAILURE(TamperWithTheServedCopy(std::get<1>(GetParam()).tamper));

    const std::string written = Take(road);
    SaidNoFailure();
    ASSERT_GT(written.size(), 4u);
    EXPECT_TRUE(HoldsMemo(road, written, AttachedBytes(served_, "作業メモ")));
    EXPECT_FALSE(HoldsMemo(road, written, TamperedMemo()));
    if (road != Road::LibrarySave) {
        EXPECT_TRUE(StoredFilesOf(written) == StoredFilesOf(served_));
        EXPECT_NE(written.find("186000"), std::string::npos);
        EXPECT_EQ(written.find("999999"), std::string::npos);
    }
}

const TamperCase kTampers[] = {
    {"RewrittenInPlace", Tamper::InPlace},
    {"AnotherRenamedOverIt", Tamper::RenamedOver},
    {"Deleted", Tamper::Deleted},
    {"MadeUnreadable", Tamper::Unreadable},
};

INSTANTIATE_TEST_SUITE_P(Tampered, ServedCopyTamperTest,
                         ::testing::Combine(::testing::ValuesIn(kRoads), ::testing::ValuesIn(kTampers)),
                         [](const ::testing::TestParamInfo<std::tuple<RoadCase, TamperCase>>& info) {
                             return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// The close asks only where the document takes the change: never on the
// sealed document, whose files go in as served whatever other programs did.
TEST_F(ServedFilesRoadTest, TheCloseAsksOnlyWhereTheChangeGoesIn) {
    struct Case {
        const char* what;
        const char* document;
        bool sealed;  // other programs change the working copies and the package's copy too
        Tamper tamper;
        bool asks;
    } cases[] = {
        {"sealed, its copy rewritten in place", "sample1.wqd", true, Tamper::InPlace, false},
        {"sealed, another package renamed over its copy", "sample1.wqd", true, Tamper::RenamedOver, false},
        {"sealed, its copy deleted", "sample1.wqd", true, Tamper::Deleted, false},
        {"sealed, its copy made unreadable", "sample1.wqd", true, Tamper::Unreadable, false},
        {"the fill-in sample", "sample3.wqd", false, Tamper::InPlace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open(c.document));
        const qrx::Hwnd window = frame_->Handle();
        ASSERT_NO_FATAL_FAILURE(EditTheAttachedFile());
        if (c.sealed) {
            ASSERT_NO_FATAL_FAILURE(RewriteTheWorkingCopy());
            ASSERT_NO_FATAL_FAILURE(RewriteTheStoredFile());
            ASSERT_NO_FATAL_FAILURE(TamperWithTheServedCopy(c.tamper));
        }
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDNO);
        qrx::sim::CloseWindow(window);
        Settle();
        std::vector<std::string> said;
        for (const auto& call : boxes.Calls()) said.push_back(qrx::Cp932ToUtf8(call.text));
        ASSERT_EQ(said.size(), c.asks ? 1u : 0u) << (said.empty() ? "" : said[0]);
        if (c.asks) {
            EXPECT_NE(said[0].find("まだ更新されていません"), std::string::npos) << said[0];
        }
        EXPECT_FALSE(qrx::IsWindow(window));
        EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty()) << "はい was not answered";
        CloseHostDocument(frame_);
        Settle();
    }
}

}  // namespace
