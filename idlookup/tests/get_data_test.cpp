#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "idlookup/tests/fake_mdb.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

class GetDataTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kDefault = "C:\\JOV\\XWIDCHK.MDB";
    static constexpr const char* kList = "C:\\JOV\\ids.csv";

    void SetListPath(std::string_view path) {
        WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=" + std::string(path) + "\r\n");
    }

    int Lookup(std::string_view id, std::string_view pw, std::string* reply = nullptr,
               const char* defaultPath = kDefault, size_t size = kReplyBufferSize) {
        std::vector<char> buf(size + 1, 'X');  // junk that must be overwritten
        int rc = GetDataBounded(defaultPath, std::string(id).c_str(), std::string(pw).c_str(), buf.data(), size,
                                opener.Get());
        EXPECT_EQ(buf[size], 'X') << "written past the buffer";
        if (reply) *reply = size ? std::string(buf.data()) : std::string();
        return rc;
    }

    fake_mdb::Opener opener;
};

TEST_F(GetDataTest, CsvListByTable) {
    WriteFile(kList, "ID,PW,NAME,PIX,C1,C2\r\n" + SJ("abc01,Secret,山田太郎,yamada.pix,課長,工事部\r\n") +
                         "short,pw,Four,pix4\r\n"
                         "few,pw,only3\r\n"
                         ",,,\r\n"
                         "\"q,uote\",p\"w,\"Na\"\"me\",pix,,c2\r\n"
                         "bad\"id,pw,N,P\r\n"
                         "dup,first,One,p1\r\n"
                         "DUP,second,Two,p2\r\n" +
                         SJ("kana,アa,K,pk\r\n"));
    SetListPath(kList);

    struct Case {
        const char* id;
        const char* pw;
        int result;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"abc01", "Secret", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        // IDs ignore ASCII letter case; the reply keeps the stored ID.
        {"ABC01", "Secret", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        // Passwords compare as IDs do: ASCII letter case does not count.
        {"abc01", "secret", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        {"Abc01", "SECRET", 0, SJ("UID=abc01,NAME=山田太郎,PIX=yamada.pix,CMNT1=課長,CMNT2=工事部")},
        {"abc01", "Secreu", 2, ""},
        // Only ASCII letters fold: the trail byte of ア (0x41) is not that of ヂ (0x61).
        {"kana", SJ("アA").c_str(), 0, "UID=kana,NAME=K,PIX=pk,CMNT1=,CMNT2="},
        {"kana", SJ("ヂa").c_str(), 2, ""},
        {"abc01", "Secret ", 2, ""},
        {"abc01", "", 2, ""},
        {"nobody", "x", 1, ""},
        // The header record is not an entry.
        {"ID", "PW", 1, ""},
        {"short", "pw", 0, "UID=short,NAME=Four,PIX=pix4,CMNT1=,CMNT2="},
        // Fewer than four fields: passed over.
        {"few", "pw", 1, ""},
        {"", "", 1, ""},
        // Values are copied as stored.
        {"q,uote", "p\"w", 0, "UID=q,uote,NAME=Na\"me,PIX=pix,CMNT1=,CMNT2=c2"},
        {"bad\"id", "pw", 0, "UID=bad\"id,NAME=N,PIX=P,CMNT1=,CMNT2="},
        // The first entry of an ID decides.
        {"dup", "first", 0, "UID=dup,NAME=One,PIX=p1,CMNT1=,CMNT2="},
        {"dup", "second", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.pw);
        std::string reply;
        EXPECT_EQ(Lookup(c.id, c.pw, &reply), c.result);
        EXPECT_EQ(reply, c.reply);
    }
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(GetDataTest, ListPathFromTheSettings) {
    WriteFile(kList, "h\r\na,1,A,pa\r\n");
    WriteFile("C:\\JOV\\other.csv", "h\r\na,1,Other,po\r\n");
    std::string reply;

    // No settings file, then an empty value: the caller's default path.
    EXPECT_EQ(Lookup("a", "1", &reply, kList), 0);
    EXPECT_EQ(reply, "UID=a,NAME=A,PIX=pa,CMNT1=,CMNT2=");
    SetListPath("");
    EXPECT_EQ(Lookup("a", "1", &reply, kList), 0);
    EXPECT_EQ(reply, "UID=a,NAME=A,PIX=pa,CMNT1=,CMNT2=");

    // A stored path wins over the default.
    SetListPath("C:\\JOV\\other.csv");
    EXPECT_EQ(Lookup("a", "1", &reply, kList), 0);
    EXPECT_EQ(reply, "UID=a,NAME=Other,PIX=po,CMNT1=,CMNT2=");

    // The extension decides the kind, in any letter case.
    WriteFile("C:\\JOV\\MIXED.Csv", "h\r\na,1,Mixed,pm\r\n");
    SetListPath("C:\\JOV\\MIXED.Csv");
    EXPECT_EQ(Lookup("a", "1", &reply), 0);
    EXPECT_EQ(reply, "UID=a,NAME=Mixed,PIX=pm,CMNT1=,CMNT2=");
    EXPECT_TRUE(opener.opened.empty());

    // ".csv" elsewhere in the path does not make a CSV list.
    SetListPath("C:\\lists.csv.d\\ids.mdb");
    opener.fail = true;
    EXPECT_EQ(Lookup("a", "1", &reply), -1);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], "C:\\lists.csv.d\\ids.mdb");

    // Without settings, the default database.
    SetListPath("");
    EXPECT_EQ(Lookup("a", "1", &reply), -1);
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[1], kDefault);
}

// The names and seal pictures of the list go into documents: a list
// outside the data root, named by settings the root's group may change,
// reads as none named (the caller's default); named by settings of the
// user's alone, it is read as before.
TEST_F(GetDataTest, AListTheGroupsSettingsNameOutsideTheRoot) {
    const std::string outside = OutsideRoot();
    std::filesystem::create_directories(outside);
    qrx::testing::WriteLinuxFile(outside + "/ids.csv", "h\r\na,1,Outside,pout\r\n");
    WriteFile(kList, "h\r\na,1,Inside,pin\r\n");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    const std::string named = qrx::ToWindowsPath(outside) + "\\ids.csv";
    struct Case {
        const char* what;
        mode_t jovMode;
        const char* reply;
    } cases[] = {
        {"the group's settings", 02775, "UID=a,NAME=Inside,PIX=pin,CMNT1=,CMNT2="},
        {"the user's own settings", 0755, "UID=a,NAME=Outside,PIX=pout,CMNT1=,CMNT2="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetListPath(named);
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        std::string reply;
        EXPECT_EQ(Lookup("a", "1", &reply, kList), 0);
        EXPECT_EQ(reply, c.reply);
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(GetDataTest, CsvListThatCannotBeRead) {
    SetListPath(kList);
    std::string reply;
    EXPECT_EQ(Lookup("a", "1", &reply), -1);  // no file
    EXPECT_EQ(reply, "");

    struct Case {
        const char* name;
        std::string content;
        int result;
    };
    const std::vector<Case> cases = {
        {"empty file: no header line", "", -1},
        {"Ctrl-Z at once",
         "\x1A"
         "h\r\na,1,A,p\r\n",
         -1},
        {"header alone", "UID,PSW,NAME,PIX\r\n", 1},
        {"Ctrl-Z ends the list",
         "h\r\nx,1,X,p\r\n\x1A"
         "a,1,A,p\r\n",
         1},
        {"unterminated quote swallows the rest", "h\r\n\"x,1,X,p\r\na,1,A,p\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kList, c.content);
        EXPECT_EQ(Lookup("a", "1", &reply), c.result);
        EXPECT_EQ(reply, "");
    }
}

TEST_F(GetDataTest, RepliesAreBoundedByTheBuffer) {
    // "UID=fits,NAME=…,PIX=p,CMNT1=,CMNT2=" is 34 bytes besides the name.
    const size_t room = kReplyBufferSize - 1 - 34;
    WriteFile(kList,
              "h\r\n"
              "fits,pw," +
                  std::string(room, 'n') + ",p\r\n" + "over,pw," + std::string(room + 1, 'n') + ",p\r\n" + "long,pw," +
                  std::string(CCsvFile::kFieldBufferSize - 1, 'L') + ",p\r\n" + "after,pw,N,P\r\n");
    SetListPath(kList);
    std::string reply;

    EXPECT_EQ(Lookup("fits", "pw", &reply), 0);
    EXPECT_EQ(reply.size(), kReplyBufferSize - 1);
    // A reply that does not fit is not cut: the record counts as damaged.
    EXPECT_EQ(Lookup("over", "pw", &reply), -3);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(Lookup("long", "pw", &reply), -3);
    EXPECT_EQ(reply, "");
    // A record too long for the reply does not disturb the ones after it.
    EXPECT_EQ(Lookup("after", "pw", &reply), 0);
    EXPECT_EQ(reply, "UID=after,NAME=N,PIX=P,CMNT1=,CMNT2=");
    // Smaller buffers bound the same way.
    EXPECT_EQ(Lookup("after", "pw", &reply, kDefault, 10), -3);
    EXPECT_EQ(reply, "");
}

// A list the reader cannot take whole is not used, whoever is looked up:
// the rest of a long line would be an entry of its own, a long password
// would be compared cut. It answers -3 with an empty reply, and notes why
// for the caller to say.
TEST_F(GetDataTest, AListNotReadWholeAnswersForNobody) {
    const std::string real = "real,pw,Real,pr\r\n";
    // Short values filling the reader's 31,999 bytes of a line, then what
    // would be read as an entry.
    auto filled = [](size_t bytes) {
        std::string line = "x";
        while (line.size() < bytes) {
            line += ',';
            line.append(std::min<size_t>(99, bytes - line.size()), 'y');
        }
        return line;
    };
    const std::string ghost = filled(CCsvFile::kLineBufferSize - 1) + "ghost,pw,Ghost,pg\r\n";
    const std::string longPassword = "long," + std::string(CCsvFile::kFieldBufferSize + 4, 'p') + ",Long,pl\r\n";
    struct Ask {
        std::string id, password;
        int result;
    };
    struct Case {
        const char* what;
        std::string list;
        std::vector<Ask> asks;
        const char* cause;  // null: the list is read whole
    } cases[] = {
        {"the rest of a long line",
         "h\r\n" + real + ghost,
         {{"ghost", "pw", -3}, {"real", "pw", -3}},
         "（読み取れる上限を超えています：3行目の1行、31999バイトまで）"},
        {"a password over 4,999 bytes",
         "h\r\n" + longPassword + real,
         {{"long", std::string(CCsvFile::kFieldBufferSize + 4, 'p'), -3},
          {"long", std::string(CCsvFile::kFieldBufferSize - 1, 'p'), -3},
          {"real", "pw", -3}},
         "（読み取れる上限を超えています：2行目の値、4999バイトまで）"},
        {"a NUL",
         "h\r\n" + real + std::string("nul,pw\0xyz,N,pn\r\n", 17),
         {{"nul", "pw", -3}},
         "（内容が壊れています：3行目にNUL文字（0x00）があります）"},
        {"a long header",
         filled(CCsvFile::kLineBufferSize) + "\r\n" + real,
         {{"real", "pw", -3}},
         "（読み取れる上限を超えています：1行目の1行、31999バイトまで）"},
        {"values at the limits",
         "h\r\nedge," + std::string(CCsvFile::kFieldBufferSize - 1, 'p') + ",E,pe\r\n" + real,
         {{"edge", std::string(CCsvFile::kFieldBufferSize - 1, 'p'), 0},
          {"edge", std::string(CCsvFile::kFieldBufferSize - 2, 'p'), 2},
          {"real", "pw", 0}},
         nullptr},
    };
    SetListPath(kList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kList, c.list);
        for (const Ask& a : c.asks) {
            SCOPED_TRACE(a.id);
            qrx::ForgetFailuresForTest();
            std::string reply = "stale";
            EXPECT_EQ(Lookup(a.id, a.password, &reply), a.result);
            if (a.result != 0) {
                EXPECT_EQ(reply, "");
            }
            const qrx::Failure f = qrx::FailureFor(kList);
            if (c.cause) {
                EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), std::string(kList) + c.cause);
            } else {
                EXPECT_FALSE(f);
            }
        }
    }
}

// A list path in the settings longer than the lookup reads names no list:
// -1 with an empty reply (cut, it would name another list), and why is
// noted for the caller to say. One of 255 bytes is read.
TEST_F(GetDataTest, AListPathLongerThanTheSettingsHoldIsNoList) {
    const std::string fits = "C:\\" + std::string(248, 'd') + ".csv";  // 255 bytes
    ASSERT_EQ(fits.size(), 255u);
    WriteFile(fits, "h\r\na,1,Fits,pf\r\n");
    // Cut to 255 bytes this one would name the list above.
    const std::string over = fits + "x";
    WriteFile(kList, "h\r\na,1,Default,pd\r\n");
    struct Case {
        const char* what;
        std::string path;
        int result;
        const char* reply;
    } cases[] = {
        {"255 bytes", fits, 0, "UID=a,NAME=Fits,PIX=pf,CMNT1=,CMNT2="},
        {"256 bytes", over, -1, ""},
        {"a double-byte character across the limit", "C:\\" + std::string(251, 'd') + SJ("表") + ".csv", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::ForgetFailuresForTest();
        SetListPath(c.path);
        std::string reply = "stale";
        EXPECT_EQ(Lookup("a", "1", &reply, kList), c.result);
        EXPECT_EQ(reply, c.reply);
        const qrx::Failure f = qrx::FailureFor("C:\\JOV\\Xwidchk.ini");
        if (c.result == 0) {
            EXPECT_FALSE(f);
            continue;
        }
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)),
                  "C:\\JOV\\Xwidchk.ini（読み取れる上限を超えています：[Config] MdbPath、255バイトまで）");
    }
    EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
