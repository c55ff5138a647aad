// A package mailed as a confirmation request: the notice by case, the
// registration of a returned confirmation and the library program start.
#include "engine/document/mail/confirmation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"
#include "testing/read_faults.h"

namespace {

class Confirmation : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetPackageState();
        SetProgramStarterForTest([this](const std::string& program, const std::vector<std::string>& args) {
            starts.push_back({program, args});
            return true;
        });
    }
    void TearDown() override {
        SetProgramStarterForTest(nullptr);
        ResetPackageState();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
    void InstallLibraryProgram() {
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\TALVEX.EXE", "stub");
        SysEnvInit(0, nullptr, 0);
        ASSERT_STREQ(GetSystemPath(), "C:\\TALVEX\\");
    }
    // A reply to the request for document "Doc" of 2024/05/01 of note
    // NOTE1, bringing back one seal of "boss".
    void ReplyFromBoss() {
        SetRootAndSite("C:\\LIBROOT\\", "SITE");
        MailHeaderFields& h = Package().MailHeader;
        h.usrDir = "C:\\LIBROOT\\SITE\\NOTE1";
        h.ksxName = "REC";
        h.libName = "Lib";
        h.docName = "Doc";
        h.docDate = "2024/05/01";
        XHanAry back;
        XHan seal;
        seal.UID = "boss";
        seal.PIX = "BO";
        seal.PAGE = 0;
        seal.CPOSX = 100;
        seal.CPOSY = 200;
        seal.HKIND = SEAL_CONFIRMATION;
        back.entries.push_back(seal);
        Package().ReceivedSealLists = {back};
    }
    // The stamp text with the seal brought back added.
    static std::string Merged(const std::string& old) {
        XHanAry list;
        list.FromText(old, true, false);
        EXPECT_TRUE(list.AddIfAbsent(Package().ReceivedSealLists[0].entries[0]));
        std::string text;
        list.ToText(text, false);
        return text;
    }
    static bool FileExistsAt(const char* path) { return qrx::FileExists(path); }
    struct Start {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Start> starts;
};

constexpr const char* kRecord = "C:\\LIBROOT\\SITE\\NOTE1\\REC.KSX";
constexpr const char* kOldStamp = "UID=clerk,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=1,PIX=CL;";
const std::string kRecordText = std::string("first line\r\n:Other 1\r\nx\r\n:Doc 2024/04/01\r\nT-stamp:\r\n") +
                                ":Doc 2024/05/01 note\r\nbody\r\nT-stamp:" + kOldStamp + "\r\n:Next\r\ntail\r\n\x1A";

const std::string& Request() { return qrx::SJ("[ポルナビュア] 確認要求メール"); }
const std::string& Reply() { return qrx::SJ("[ポルナビュア] 確認返信メール"); }

TEST_F(Confirmation, NoticeByCase) {
    struct Case {
        const char* what;
        bool sealList;
        const char* sender;
        const char* own;
        const char* text;
        bool reply;
        bool wanted;
    } cases[] = {
        {"came back to its sender", true, "me@x.jp", "me@x.jp",
         "確認要求メールが返送されました。\n\n[認]ボタンを押して、確認情報を指定の書類に登録してください。", true,
         false},
        {"circulating", true, "boss@x.jp", "me@x.jp", "確認要求メールの回覧です。\n\n押印して、返送してください。",
         false, true},
        {"to oneself", false, "me@x.jp", "me@x.jp", "自分自身への確認要求メールです", false, true},
        {"someone else's request", false, "boss@x.jp", "me@x.jp",
         "確認要求が付加されています。\n\n押印して、返送してください。", false, true},
        {"no addresses, no seal list", false, "", "", "確認要求が付加されています。\n\n押印して、返送してください。",
         false, true},
        // Two empty addresses are not the same person: the sender's seal
        // list circulates.
        {"no addresses, seal list", true, "", "", "確認要求メールの回覧です。\n\n押印して、返送してください。", false,
         true},
        {"addresses differ in case", false, "Me@x.jp", "me@x.jp",
         "確認要求が付加されています。\n\n押印して、返送してください。", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPackageState();
        PackageState& p = Package();
        p.SealListReceived = c.sealList ? 1 : 0;
        p.MailHeader.sender = c.sender;
        p.OwnMailAddress = c.own;
        qrx::testing::MessageBoxRecorder boxes;
        ShowConfirmationNotice(7);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ(c.text));
        EXPECT_EQ(boxes.Calls()[0].caption, c.reply ? Reply() : Request());
        EXPECT_EQ(boxes.Calls()[0].owner, qrx::Hwnd(7));
        EXPECT_EQ(boxes.Calls()[0].style & 0xF, qrx::MB_OK);
        EXPECT_EQ(p.ConfirmationWanted, c.wanted ? 1 : 0);
    }
    // The reply case leaves a flag that was set as it was.
    ResetPackageState();
    Package().SealListReceived = 1;
    Package().MailHeader.sender = Package().OwnMailAddress = "me@x.jp";
    Package().ConfirmationWanted = 1;
    qrx::testing::MessageBoxRecorder boxes;
    ShowConfirmationNotice(0);
    EXPECT_EQ(Package().ConfirmationWanted, 1);
}

TEST_F(Confirmation, RegistrationByStampResultAndAnswer) {
    ASSERT_NO_FATAL_FAILURE(InstallLibraryProgram());
    ReplyFromBoss();
    struct Case {
        const char* what;
        const char* docDate;
        int answer;  // to the second question
        const char* question;
        bool started;
    } cases[] = {
        {"stamped, open", "2024/05/01", qrx::IDYES, "[登録完了]\n\n登録後の書類を開きますか", true},
        {"already there, open", "2024/05/01", qrx::IDYES, "指定の確認メールは登録済みです\n\n登録後の書類を開きますか",
         true},
        {"already there, not opened", "2024/05/01", qrx::IDNO,
         "指定の確認メールは登録済みです\n\n登録後の書類を開きますか", false},
        {"no target", "1999/01/01", 0, nullptr, false},
    };
    WriteFile(kRecord, kRecordText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        starts.clear();
        Package().MailHeader.docDate = c.docDate;
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        if (c.answer) boxes.Answer(c.answer);
        EXPECT_EQ(RegisterConfirmationReply(5), c.started);
        ASSERT_EQ(boxes.Calls().size(), 2u);
        EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("確認情報の登録作業を行います。"));
        EXPECT_EQ(boxes.Calls()[0].caption, Reply());
        EXPECT_EQ(boxes.Calls()[0].style & 0xF, qrx::MB_OKCANCEL);
        EXPECT_EQ(boxes.Calls()[1].caption, Reply());
        if (c.question) {
            EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ(c.question));
            EXPECT_EQ(boxes.Calls()[1].style & 0xF, qrx::MB_YESNO);
        } else {
            EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ("[登録不能] 指定の書類は存在しません。"));
            EXPECT_EQ(boxes.Calls()[1].style & 0xF0, qrx::MB_ICONERROR);
        }
        ASSERT_EQ(starts.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(starts[0].program, "C:\\TALVEX\\TALVEX.EXE");
            const std::vector<std::string> args{"-RC:\\LIBROOT\\SITE", "-UNOTE1", "-LLib", "-DDoc", "-K1", "-v"};
            EXPECT_EQ(starts[0].args, args);
        }
    }
}

TEST_F(Confirmation, StampLineInTheTargetSection) {
    ReplyFromBoss();
    WriteFile(kRecord, kRecordText);
    int index = -1;
    ASSERT_EQ(StampConfirmationReply(index), 0);
    EXPECT_EQ(index, 1) << "one section of the document before the target";
    const std::string stamped = ReadFile(kRecord);
    EXPECT_EQ(stamped,
              "first line\r\n:Other 1\r\nx\r\n:Doc 2024/04/01\r\nT-stamp:\r\n:Doc 2024/05/01 note\r\nbody\r\n"
              "T-stamp:" +
                  Merged(kOldStamp) + "\r\n:Next\r\ntail\r\n\x1A");
    EXPECT_TRUE(qrx::FindFiles(std::string(kRecord) + ".*.~wr").empty());
    // Every seal is there now: nothing new, the file as it was.
    EXPECT_EQ(StampConfirmationReply(index), -2);
    EXPECT_EQ(ReadFile(kRecord), stamped);

    // A target that is the last section gets its line at the end.
    WriteFile(kRecord, "head\r\n:Doc 2024/05/01\r\nbody\r\n\x1A");
    ASSERT_EQ(StampConfirmationReply(index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ReadFile(kRecord), "head\r\n:Doc 2024/05/01\r\nbody\r\nT-stamp:" + Merged("") + "\r\n\x1A");

    // A stamp line longer than any header is still the stamp line.
    XHanAry many;
    for (int i = 0; i < 200; ++i) {
        XHan e;
        e.UID = "u" + std::to_string(i);
        e.PIX = "P";
        e.CPOSX = i;
        many.entries.push_back(e);
    }
    std::string longStamp;
    many.ToText(longStamp, false);
    ASSERT_GT(longStamp.size(), 5000u);
    WriteFile(kRecord, "head\r\n:Doc 2024/05/01\r\nT-stamp:" + longStamp + "\r\n\x1A");
    ASSERT_EQ(StampConfirmationReply(index), 0);
    EXPECT_EQ(ReadFile(kRecord), "head\r\n:Doc 2024/05/01\r\nT-stamp:" + Merged(longStamp) + "\r\n\x1A");
    EXPECT_EQ(StampConfirmationReply(index), -2);

    // No target section, an empty file, no file: nothing written.
    const std::string other = "head\n:Doc 2020/01/01\nbody\n";
    WriteFile(kRecord, other);
    EXPECT_EQ(StampConfirmationReply(index), -1);
    EXPECT_EQ(ReadFile(kRecord), other);
    WriteFile(kRecord, "");
    EXPECT_EQ(StampConfirmationReply(index), -1) << "an empty file holds no such document";
    WriteFile(kRecord, "");
    ASSERT_TRUE(qrx::DeleteFileAt(kRecord));
    EXPECT_EQ(StampConfirmationReply(index), -1);
    EXPECT_TRUE(qrx::FindFiles(std::string(kRecord) + ".*.~wr").empty());
}

TEST_F(Confirmation, AStaleWorkFileLeavesNothingBehind) {
    ReplyFromBoss();
    int index = -1;
    WriteFile(kRecord, "head\r\n:Doc 2024/05/01\r\nK-a:1\r\n\x1A");
    // A stale file at the first name a work file would take gives way.
    const std::string stale = qrx::WorkNameFor(kRecord, ".~wr", "stalepart000");
    WriteFile(stale, std::string(4000, 'z'));
    qrx::SetWorkNamePartsForTest({"stalepart000", "freshpart000"});
    ASSERT_EQ(StampConfirmationReply(index), 0);
    const std::string record = ReadFile(kRecord);
    EXPECT_EQ(record.find('z'), std::string::npos);
    EXPECT_EQ(record.back(), '\x1A');
    EXPECT_EQ(ReadFile(stale), std::string(4000, 'z'));
}

// The work-file list cannot grow (the disk or the quota is full, or the
// file-size limit is reached), so the new record file cannot be made: the
// stamp fails at every try with the record file as it was, and says the
// disk is full.
TEST_F(Confirmation, AWorkFileListThatCannotGrowIsAFullDisk) {
    ReplyFromBoss();
    WriteFile(kRecord, kRecordText);
    for (int error : {ENOSPC, EDQUOT, EFBIG}) {
        qrx::SetWorkFileListFullForTest(error);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(std::to_string(error) + " / try " + std::to_string(attempt));
            qrx::testing::MessageBoxRecorder boxes;
            int index = -1;
            EXPECT_EQ(StampConfirmationReply(index), -1);
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text,
                      "<" + std::string(kRecord) + "> " + qrx::SJ("ディスクスペースが足りません"));
        }
        qrx::SetWorkFileListFullForTest(0);
    }
    EXPECT_EQ(ReadFile(kRecord), kRecordText);
    EXPECT_TRUE(qrx::FindFiles(std::string(kRecord) + ".*.~wr").empty());
}

// A record file that cannot be read whole is never rewritten from the part
// that was read: the stamp fails, the file stays byte for byte, and the
// user is told. A failed read that did not feed it changes nothing.
TEST_F(Confirmation, ReadFaultsLeaveTheRecordFile) {
    ReplyFromBoss();
    std::string tail;
    while (tail.size() < 25000) tail += "K-line" + std::to_string(tail.size()) + ":value\r\n";
    const std::string before = "first line\r\n:Doc 2024/05/01\r\nbody\r\n:Next\r\n" + tail + "\x1A";
    WriteFile(kRecord, before);
    int index = -1;
    ASSERT_EQ(StampConfirmationReply(index), 0);
    const std::string stamped = ReadFile(kRecord);
    for (const auto& fault : qrx::testing::kReadFaults) {
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE(std::string(fault.what) + " at read " + std::to_string(n));
            WriteFile(kRecord, before);
            qrx::testing::MessageBoxRecorder boxes;
            qrx::FailReadAfterForTest(n, fault.kind);
            const int r = StampConfirmationReply(index);
            qrx::FailReadAfterForTest(0);
            if (r == 0) {
                EXPECT_GT(n, 3) << "every block of the file feeds the stamp";
                EXPECT_EQ(ReadFile(kRecord), stamped);
            } else {
                EXPECT_EQ(r, -1);
                EXPECT_EQ(ReadFile(kRecord), before);
                EXPECT_FALSE(boxes.Calls().empty()) << "the failure is told";
            }
            EXPECT_TRUE(qrx::FindFiles(std::string(kRecord) + ".*.~wr").empty());
        }
    }
    // The new record file written whole but not put in place.
    WriteFile(kRecord, before);
    qrx::testing::MessageBoxRecorder boxes;
    qrx::FailRenameAfterForTest(1);
    EXPECT_EQ(StampConfirmationReply(index), -1);
    qrx::FailRenameAfterForTest(0);
    EXPECT_EQ(ReadFile(kRecord), before);
    EXPECT_FALSE(boxes.Calls().empty()) << "the failure is told";
    EXPECT_TRUE(qrx::FindFiles(std::string(kRecord) + ".*.~wr").empty());
}

TEST_F(Confirmation, MailHeaderChoosesARecordNeverAFile) {
    ReplyFromBoss();
    WriteFile(kRecord, kRecordText);
    WriteFile("C:\\OTHER\\REC.KSX", kRecordText);
    struct Case {
        const char* usrDir;
        const char* ksxName;
    } cases[] = {
        {"C:\\OTHER", "REC"},
        {"C:\\LIBROOT\\..\\OTHER", "REC"},
        {"C:\\LIBROOT\\SITE\\NOTE1", "..\\..\\..\\OTHER\\REC"},
        {"C:\\LIBROOT\\SITE\\NOTE1", ""},
        {"C:\\LIBROOT", "REC"},
        {"", "REC"},
    };
    for (const Case& c : cases) {
        Package().MailHeader.usrDir = c.usrDir;
        Package().MailHeader.ksxName = c.ksxName;
        int index = 0;
        EXPECT_EQ(StampConfirmationReply(index), -1) << c.usrDir << " " << c.ksxName;
    }
    EXPECT_EQ(ReadFile("C:\\OTHER\\REC.KSX"), kRecordText);
    EXPECT_EQ(ReadFile(kRecord), kRecordText);
}

TEST_F(Confirmation, CancellingTheFirstQuestionChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(InstallLibraryProgram());
    ReplyFromBoss();
    WriteFile(kRecord, kRecordText);
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    EXPECT_FALSE(RegisterConfirmationReply(0));
    EXPECT_EQ(ReadFile(kRecord), kRecordText);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

TEST_F(Confirmation, LibraryProgramArgumentsAndItsAbsence) {
    struct Case {
        const char* usrDir;
        const char* r;
        const char* u;
    } cases[] = {
        {"C:\\LIB\\NOTE1", "-RC:\\LIB", "-UNOTE1"},
        {"NOTE1", "-RNOTE1", "-UNOTE1"},  // no backslash: the whole text both times
        {"C:\\LIB\\", "-RC:\\LIB", "-U"},
    };
    for (const Case& c : cases) {
        Package().MailHeader.usrDir = c.usrDir;
        const auto args = ConfirmationRegistrationArgs(0);
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(args[0], c.r) << c.usrDir;
        EXPECT_EQ(args[1], c.u) << c.usrDir;
    }
    // Not installed: nothing is started, whatever the answers were.
    EXPECT_FALSE(RunConfirmationRegistration(1));
    EXPECT_TRUE(starts.empty());
}

// The unit file lies under the data root, which a group may share: the
// library program of the folder it names is started only when nobody but
// the user or the system can change that file (the one that named the
// folder, its fallback too), the program or a folder on the way; the
// refusal says which file and why. The user's own still starts.
TEST_F(Confirmation, LibraryProgramNamedWhereOthersMayChangeIsNotStarted) {
    SetProgramStarterForTest(nullptr);
    // The program notes each start in the file the environment names.
    const auto marker = [&](int n) { return Root() + "/started" + std::to_string(n); };
    qrx::testing::MakeFolders("C:\\WINDOWS");
    WriteFile("C:\\TALVEX\\TALVEX.EXE", "#!/bin/sh\n: > \"$QRX_STUB_OUT\"\n");
    const std::string program = qrx::ToLinuxPath("C:\\TALVEX\\TALVEX.EXE");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    WriteFile(kRecord, kRecordText);
    struct Case {
        const char* what;
        const char* unitFile;  // the file that names the folder
        const char* shared;    // what another member may write to
    } cases[] = {
        {"the unit file", "C:\\JOV\\RENDAK.INI", "C:\\JOV\\RENDAK.INI"},
        {"its folder", "C:\\JOV\\RENDAK.INI", "C:\\JOV"},
        {"the fallback file", "C:\\WINDOWS\\xxxRENDAK.INI", "C:\\WINDOWS\\xxxRENDAK.INI"},
        {"the program's folder", "C:\\JOV\\RENDAK.INI", "C:\\TALVEX"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("QRX_STUB_OUT", marker(++n).c_str(), 1);
        for (const char* f : {"C:\\JOV\\RENDAK.INI", "C:\\WINDOWS\\xxxRENDAK.INI"}) qrx::DeleteFileAt(f);
        WriteFile(c.unitFile, "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        ResetSysEnvForTest();
        SysEnvInit(0, nullptr, 0);
        ASSERT_STREQ(GetSystemPath(), "C:\\TALVEX\\");
        ReplyFromBoss();
        const std::string shared = qrx::ToLinuxPath(c.shared);
        struct stat before;
        ASSERT_EQ(::stat(shared.c_str(), &before), 0);
        ASSERT_EQ(::chmod(shared.c_str(), (before.st_mode & 07777) | S_IWGRP), 0);
        ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), 65534), 0);
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        boxes.Answer(qrx::IDYES);
        EXPECT_FALSE(RegisterConfirmationReply(5));
        ASSERT_EQ(boxes.Calls().size(), 3u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[2].text),
                  std::string(c.unitFile) + " に指定されたプログラム C:\\TALVEX\\TALVEX.EXE は起動しません（" +
                      c.shared + " にグループの他のユーザも書き込めるため）。");
        EXPECT_EQ(boxes.Calls()[2].caption, Reply());
        ASSERT_EQ(::chmod(shared.c_str(), before.st_mode & 07777), 0);
        ASSERT_EQ(::chown(shared.c_str(), before.st_uid, before.st_gid), 0);
    }
    // The user's own: started. Once it has run, none refused has.
    ::setenv("QRX_STUB_OUT", marker(0).c_str(), 1);
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    boxes.Answer(qrx::IDYES);
    EXPECT_TRUE(RegisterConfirmationReply(5));
    EXPECT_EQ(boxes.Calls().size(), 2u);
    for (int i = 0; i < 1000 && !qrx::FileExists(qrx::ToWindowsPath(marker(0))); ++i) ::usleep(10000);
    EXPECT_TRUE(qrx::FileExists(qrx::ToWindowsPath(marker(0))));
    for (int i = 1; i <= n; ++i) EXPECT_FALSE(qrx::FileExists(qrx::ToWindowsPath(marker(i)))) << i;
    ::unsetenv("QRX_STUB_OUT");
}

}  // namespace
