// A folder a group shares (2775), where another member may put a link or
// a file at any name: a write follows a link only when it is the user's
// own or nobody else may add names to its folder; a replaced file lends
// its mode only when it was a regular file of the user's own, never a
// set-id or sticky bit; a log is added to only when it is the user's own.
// Tests run as root, so "another user" is a link or file handed to
// another uid: the layer must judge by owners and modes, not by access.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

using qrx::testing::ReadLinuxFile;
using qrx::testing::WriteLinuxFile;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t OwnerOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// The process's umask for one test, given back after.
class UmaskFor {
public:
    explicit UmaskFor(mode_t m) : old_(::umask(m)) {}
    ~UmaskFor() { ::umask(old_); }

private:
    mode_t old_;
};

class SharedFolder : public qrx::testing::QrxTest {
protected:
    // A folder of the drive with its mode and owner.
    std::string Folder(const char* name, mode_t mode, uid_t owner = ::geteuid()) {
        const std::string f = qrx::ToLinuxPath("C:\\") + name;
        fs::create_directories(f);
        EXPECT_EQ(::chmod(f.c_str(), mode), 0);
        EXPECT_EQ(::chown(f.c_str(), owner, owner), 0);
        return f;
    }
    // A link of the owner's at the path.
    static void Plant(const std::string& at, const std::string& to, uid_t owner) {
        fs::remove(at);
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    }
};

// Every writer that reaches a file by its name, through a link at it or at
// a folder on the way (their names in lower case, which the look-up finds
// for the upper-case ones): followed when the link is the user's own or its
// folder lets nobody else add names; otherwise refused, the file it leads
// to as it was (or not made) and the link as it was.
TEST_F(SharedFolder, AWriteFollowsALinkOnlyWhenItIsTheUsersOwn) {
    const uid_t me = ::geteuid();
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool dangling;
        bool viaAnotherLink;  // the link leads to another's link in a group folder
        bool atFolder;        // the link stands at the folder on the way, not at the name
        bool followed;
    } cases[] = {
        {"the user's own link in a group folder", 02775, me, me, false, false, false, true},
        {"another's link in a group folder", 02775, me, kOther, false, false, false, false},
        {"another's link in a sticky group folder", 03775, me, kOther, false, false, false, false},
        {"another's link in a folder everyone writes", 01777, me, kOther, false, false, false, false},
        {"another's link in a folder only the user writes", 0755, me, kOther, false, false, false, true},
        {"another's link in that user's own folder", 0755, kOther, kOther, false, false, false, false},
        {"another's link to no file yet in a group folder", 02775, me, kOther, true, false, false, false},
        {"the user's own link to no file yet in a group folder", 02775, me, me, true, false, false, true},
        {"the user's own link to another's link in a group folder", 02775, me, me, false, true, false, false},
        {"another's link at a folder on the way in a group folder", 02775, me, kOther, false, false, true, false},
        {"the user's own link at a folder on the way in a group folder", 02775, me, me, false, false, true, true},
    };
    struct Writer {
        const char* what;
        bool makes;  // makes a missing file
        std::function<bool(const std::string& winPath)> write;
    } writers[] = {
        {"FileOpen", true,
         [](const std::string& w) {
             const int fd = qrx::FileOpen(w, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
             const bool ok = fd >= 0 && qrx::FileWrite(fd, "new", 3) == 3;
             return qrx::FileClose(fd) == 0 && ok;
         }},
        {"FileOpen of a file there", false,
         [](const std::string& w) {
             const int fd = qrx::FileOpen(w, qrx::kOpenReadWrite);
             const bool ok = fd >= 0 && qrx::FileWrite(fd, "new", 3) == 3;
             return qrx::FileClose(fd) == 0 && ok;
         }},
        {"StreamOpen", true,
         [](const std::string& w) {
             FILE* f = qrx::StreamOpen(w, "wb");
             const bool ok = f && std::fputs("new", f) >= 0;
             return f && std::fclose(f) == 0 && ok;
         }},
        {"StreamOpen for update", false,
         [](const std::string& w) {
             FILE* f = qrx::StreamOpen(w, "r+b");
             const bool ok = f && std::fputs("new", f) >= 0;
             return f && std::fclose(f) == 0 && ok;
         }},
        {"the rewrite lock", true, [](const std::string& w) { return qrx::RewriteSharedFile(w, "new"); }},
    };
    const std::string elsewhere = Folder("ELSEWHERE", 0700), outside = elsewhere + "/users.txt";
    const std::string other = Folder("OTHERS", 02775) + "/theirs";
    for (const Case& c : cases) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.what);
            const std::string shared = Folder("SHARED", c.folderMode, c.folderOwner);
            const std::string link = shared + (c.atFolder ? "/sub" : "/qrxweb.ini");
            fs::remove(outside);
            if (!c.dangling) WriteLinuxFile(outside, "the user's own bytes");
            if (c.viaAnotherLink) {
                ASSERT_NO_FATAL_FAILURE(Plant(other, outside, kOther));
            }
            const std::string to = c.atFolder ? elsewhere : c.viaAnotherLink ? other : outside;
            ASSERT_NO_FATAL_FAILURE(Plant(link, to, c.linkOwner));
            const bool wrote = w.write(c.atFolder ? "C:\\SHARED\\SUB\\USERS.TXT" : "C:\\SHARED\\QRXWEB.INI");
            EXPECT_EQ(wrote, c.followed && (w.makes || !c.dangling));
            if (wrote) {
                EXPECT_EQ(ReadLinuxFile(outside).substr(0, 3), "new");
            } else if (c.dangling) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "made through the link";
            } else {
                EXPECT_EQ(ReadLinuxFile(outside), "the user's own bytes");
            }
            EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
            EXPECT_EQ(OwnerOf(link), c.linkOwner);
            std::vector<std::string> beside;
            for (const auto& e : fs::directory_iterator(shared)) beside.push_back(e.path().filename());
            EXPECT_EQ(beside, std::vector<std::string>{fs::path(link).filename()});
            fs::remove_all(shared);
            fs::remove(other);
        }
    }
}

// Names are made, renamed onto and removed only in a folder reached as a
// write would reach it: through another's link at a folder on the way,
// nothing in the folder it leads to changes.
TEST_F(SharedFolder, NamesChangeOnlyInAFolderReachedAsTheUsersOwn) {
    struct Op {
        const char* what;
        std::function<bool()> run;
    } ops[] = {
        {"a file replaced whole", [] { return qrx::WriteFileReplacing("C:\\SHARED\\SUB\\NEW.TXT", "new"); }},
        {"a file removed", [] { return qrx::DeleteFileAt("C:\\SHARED\\SUB\\USERS.TXT"); }},
        {"a file moved away", [] { return qrx::MoveFileTo("C:\\SHARED\\SUB\\USERS.TXT", "C:\\SHARED\\MOVED.TXT"); }},
        {"a file moved in", [] { return qrx::MoveFileTo("C:\\SHARED\\MINE.TXT", "C:\\SHARED\\SUB\\MINE.TXT"); }},
        {"a folder made", [] { return qrx::CreateFolder("C:\\SHARED\\SUB\\NEWDIR"); }},
        {"a backup made", [] { return qrx::KeepBackupAs("C:\\SHARED\\MINE.TXT", "C:\\SHARED\\SUB\\MINE.BAK"); }},
    };
    const std::string elsewhere = Folder("ELSEWHERE", 0700);
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(elsewhere)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const uid_t owner : {::geteuid(), kOther}) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.what) + (owner == ::geteuid() ? ", the user's own link" : ", another's link"));
            fs::remove_all(elsewhere);
            Folder("ELSEWHERE", 0700);
            WriteLinuxFile(elsewhere + "/users.txt", "the user's own bytes");
            const std::string shared = Folder("SHARED", 02775);
            WriteLinuxFile(shared + "/MINE.TXT", "mine");
            ASSERT_NO_FATAL_FAILURE(Plant(shared + "/sub", elsewhere, owner));
            const bool own = owner == ::geteuid();
            EXPECT_EQ(op.run(), own);
            if (!own) {
                EXPECT_EQ(listing(), std::vector<std::string>{"users.txt"});
                EXPECT_EQ(ReadLinuxFile(elsewhere + "/users.txt"), "the user's own bytes");
            } else {
                EXPECT_NE(listing(), std::vector<std::string>{"users.txt"});
            }
            fs::remove_all(shared);
        }
    }
}

// A file's mode and times change through a link only as a write would go.
TEST_F(SharedFolder, ModesAndTimesChangeThroughALinkOnlyWhenItIsTheUsersOwn) {
    const std::string shared = Folder("SHARED", 02775), outside = Folder("ELSEWHERE", 0700) + "/users.txt";
    for (const uid_t owner : {::geteuid(), kOther}) {
        SCOPED_TRACE(owner);
        const bool own = owner == ::geteuid();
        WriteLinuxFile(outside, "bytes");
        ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
        qrx::FileTimes old;
        ASSERT_TRUE(qrx::GetFileTimesAt(qrx::ToWindowsPath(outside), old));
        ASSERT_NO_FATAL_FAILURE(Plant(shared + "/a.txt", outside, owner));
        EXPECT_EQ(qrx::SetFileReadOnly("C:\\SHARED\\A.TXT", true), own);
        EXPECT_EQ(ModeOf(outside), own ? 0444u : 0644u);
        qrx::FileTimes t = old;
        t.write -= int64_t(86400) * 10000000;
        t.creation = 0;
        EXPECT_EQ(qrx::SetFileTimesAt("C:\\SHARED\\A.TXT", t), own);
        qrx::FileTimes now;
        ASSERT_TRUE(qrx::GetFileTimesAt(qrx::ToWindowsPath(outside), now));
        EXPECT_EQ(now.write, own ? t.write : old.write);
        ::chmod(outside.c_str(), 0644);
    }
}

// Refused under an operation of the user's: its end names the file and
// says why.
TEST_F(SharedFolder, ASettingsWriteRefusedForAnothersLinkIsSaidNamingTheFile) {
    const std::string shared = Folder("SHARED", 02775), outside = Folder("ELSEWHERE", 0700) + "/notes.txt";
    WriteLinuxFile(outside, "the user's notes\n");
    ASSERT_NO_FATAL_FAILURE(Plant(shared + "/qrxweb.ini", outside, kOther));
    qrx::testing::MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_FALSE(qrx::WriteProfileString("Inst", "Ver", "1.0", "C:\\SHARED\\QRXWEB.INI"));
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("設定ファイルに書き込めませんでした。") + "\nC:\\SHARED\\QRXWEB.INI" +
                                         qrx::SJ("（他のユーザが置いたリンクです）"));
    EXPECT_EQ(ReadLinuxFile(outside), "the user's notes\n");
}

// A file replaced by a new copy: the copy keeps the mode of a regular file
// of the user's own, without set-id or sticky bits; another's file gives
// no more than the user's umask allows (nor any set-id or sticky bit), so
// a file that was private stays private; a link or nothing at the name
// lends nothing, and the copy has the mode the umask gives a new file.
TEST_F(SharedFolder, AReplacedFileLendsItsModeNeverWiderThanItWas) {
    const std::string shared = Folder("SHARED", 02775), target = shared + "/out.pdf";
    const std::string outside = Folder("ELSEWHERE", 0700) + "/users.txt";
    enum Kind { None, OwnFile, OthersFile, OwnLinkToOwnFile };
    struct Case {
        const char* what;
        Kind kind;
        mode_t mode;  // of the file replaced (or the one the link leads to)
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"nothing there", None, 0, 022, 0644},
        {"the user's own private file", OwnFile, 0600, 022, 0600},
        {"the user's own shared file", OwnFile, 0664, 022, 0664},
        {"the user's own set-id file", OwnFile, 06755, 022, 0755},
        {"the user's own sticky file", OwnFile, 01644, 022, 0644},
        {"another's set-id file everyone writes", OthersFile, 06777, 022, 0644},
        {"another's file everyone writes, under a group's umask", OthersFile, 0666, 002, 0664},
        {"another's private file", OthersFile, 0600, 022, 0600},
        {"another's file the group may read, under a group's umask", OthersFile, 0640, 002, 0640},
        {"the user's own link to a private file", OwnLinkToOwnFile, 0600, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UmaskFor mask(c.umask);
        fs::remove(target);
        if (c.kind == OwnFile || c.kind == OthersFile) {
            WriteLinuxFile(target, "earlier");
            ASSERT_EQ(::chown(target.c_str(), c.kind == OthersFile ? kOther : ::geteuid(), ::getegid()), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        }
        if (c.kind == OwnLinkToOwnFile) {
            WriteLinuxFile(outside, "the user's own bytes");
            ASSERT_EQ(::chmod(outside.c_str(), c.mode), 0);
            Plant(target, outside, ::geteuid());
        }
        ASSERT_TRUE(qrx::WriteFileReplacing("C:\\SHARED\\out.pdf", "new"));
        EXPECT_EQ(ReadLinuxFile(target), "new");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(OwnerOf(target), ::geteuid());
        EXPECT_EQ(ModeOf(target), c.expected);
        if (c.kind == OwnLinkToOwnFile) {
            EXPECT_EQ(ReadLinuxFile(outside), "the user's own bytes");
            EXPECT_EQ(ModeOf(outside), c.mode);
        }
    }
}

namespace {
// Every write into a file of the process's, with the modes the file had.
std::vector<std::pair<std::string, mode_t>> g_writes;
void NoteWrite(int fd) {
    struct stat st;
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    if (n > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        g_writes.emplace_back(std::string(buf, size_t(n)), st.st_mode & 07777);
}
}  // namespace

// Every file the program makes, a new copy of a file it rewrites as well
// as a file it makes in place, is the user's alone while it is written:
// another member who opens it then holds nothing the finished file would
// not give, nor anything of a private file. Written, it takes its final
// mode: the replaced file's (the user's own), or the umask's with the
// group of a folder the group shares for a file new there.
TEST_F(SharedFolder, EveryNewFileIsTheUsersAloneUntilItIsWritten) {
    const std::string shared = Folder("SHARED", 02775);
    ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), kOther), 0);
    const std::string jov = Folder("JOV", 0755);
    UmaskFor mask(002);
    struct Road {
        const char* what;
        std::string file;                               // Linux
        mode_t earlier;                                 // its mode before; 0: none there
        std::function<bool(const std::string&)> write;  // its Windows path
        mode_t expected;
        gid_t group;
    } roads[] = {
        {"a private settings file rewritten", jov + "/QRXWEB.INI", 0600,
         [](const std::string& win) { return qrx::WriteProfileString("PROXY", "ID", "me", win); }, 0600, 0},
        {"a shared settings file rewritten", shared + "/SITE.INI", 0664,
         [](const std::string& win) { return qrx::WriteProfileString("SITE", "Name", "A", win); }, 0664, kOther},
        {"a file replaced whole", shared + "/out.dat", 0,
         [](const std::string& win) { return qrx::WriteFileReplacing(win, "whole"); }, 0664, kOther},
        {"a file made in place", shared + "/made.dat", 0,
         [](const std::string& win) {
             const int fd = qrx::FileOpen(win, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
             bool ok = fd >= 0 && qrx::FileWrite(fd, "made", 4) == 4;
             return qrx::FileClose(fd) == 0 && ok;
         },
         0664, kOther},
        {"a stream made in place", shared + "/stream.dat", 0,
         [](const std::string& win) {
             FILE* f = qrx::StreamOpen(win, "wb");
             if (!f) return false;
             bool ok = std::fwrite("made", 1, 4, f) == 4 && std::fflush(f) == 0;
             // Written, not yet closed: still the user's alone.
             struct stat st;
             ok = ok && ::stat(qrx::ToLinuxPath(win).c_str(), &st) == 0 && (st.st_mode & 077) == 0;
             return std::fclose(f) == 0 && ok;
         },
         0664, kOther},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        fs::remove(r.file);
        if (r.earlier) {
            WriteLinuxFile(r.file, "[PROXY]\r\nID=earlier\r\n");
            ASSERT_EQ(::chmod(r.file.c_str(), r.earlier), 0);
            ASSERT_EQ(::chown(r.file.c_str(), ::geteuid(), r.group), 0);
        }
        g_writes.clear();
        qrx::SetWriteHookForTest(NoteWrite);
        const bool written = r.write(qrx::ToWindowsPath(r.file));
        qrx::SetWriteHookForTest(nullptr);
        ASSERT_TRUE(written);
        for (const auto& [path, mode] : g_writes) EXPECT_EQ(mode & 077, 0u) << path << " was open to others";
        struct stat st;
        ASSERT_EQ(::lstat(r.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, r.expected);
        EXPECT_EQ(st.st_gid, r.group);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

// A settings file of the user's own that the root's group may write, in a
// folder of the user's: rewritten, it stays the group's to write, as the
// mode says, and never becomes a file of the user's alone whose entries
// the group put there; the group that may read it still may.
TEST_F(SharedFolder, ARewrittenFileKeepsTheGroupItsModeWasGivenTo) {
    const std::string ini = Folder("JOV", 0755) + "/QRXWEB.INI";
    for (const mode_t mode : {mode_t(0664), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        UmaskFor mask(022);
        WriteLinuxFile(ini, "[OPTION]\r\nDBG_LogFile=C:\\LOG\\dbg.txt\r\n");
        ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), kOther), 0);
        ASSERT_EQ(::chmod(ini.c_str(), mode), 0);
        ASSERT_TRUE(qrx::WriteProfileString("Inst", "Ver", "1", "C:\\JOV\\QRXWEB.INI"));
        struct stat st;
        ASSERT_EQ(::lstat(ini.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_gid, kOther);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(qrx::GetProfileStr("Inst", "Ver", "", "C:\\JOV\\QRXWEB.INI"), "1");
    }
}

// Logs: added to only in a folder nobody else may add names to, and only
// when the file at the name is the user's own with a single link (or made
// now). One another made under the day's name beforehand, a second name
// of a document of the user's, or any file in a folder the group shares,
// is left as it was, and said.
TEST_F(SharedFolder, ALogIsAddedToOnlyWhenItIsTheUsersOwn) {
    const std::string document = Folder("DOCS", 0755) + "/report.wqd";
    struct Writer {
        const char* what;
        std::function<bool(const std::string&)> append;
    } writers[] = {
        {"FileOpen",
         [](const std::string& win) {
             const int fd =
                 qrx::FileOpen(win, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink);
             const bool ok = fd >= 0 && qrx::FileWrite(fd, "line\n", 5) == 5;
             return qrx::FileClose(fd) == 0 && ok;
         }},
        {"StreamOpen",
         [](const std::string& win) {
             FILE* f = qrx::StreamOpen(win, "ab");
             const bool ok = f && std::fputs("line\n", f) >= 0;
             return f && std::fclose(f) == 0 && ok;
         }},
    };
    enum Kind { Missing, Own, Others, SecondName };
    struct Case {
        mode_t folder;
        Kind kind;
        bool added;
        const char* why;  // as said among the files not added to
    } cases[] = {
        {0755, Missing, true, nullptr},
        {0755, Own, true, nullptr},
        {0755, Others, false, "他のユーザのファイルです"},
        {0755, SecondName, false, "ほかにも名前（ハードリンク）のあるファイルです"},
        {02775, Missing, false, "他のユーザも名前を置けるフォルダにあります"},
        {02775, Own, false, "他のユーザも名前を置けるフォルダにあります"},
        {02775, Others, false, "他のユーザも名前を置けるフォルダにあります"},
        {02775, SecondName, false, "他のユーザも名前を置けるフォルダにあります"},
    };
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + " folder " + std::to_string(c.folder) + " kind " +
                         std::to_string(c.kind));
            const std::string log = Folder("LOGS", c.folder) + "/OpeLog_20240603.txt";
            const std::string win = "C:\\LOGS\\OpeLog_20240603.txt";
            WriteLinuxFile(document, "the user's document\n");
            ASSERT_EQ(::chmod(document.c_str(), 0664), 0);
            if (c.kind == Own || c.kind == Others) {
                WriteLinuxFile(log, "earlier\n");
                ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
                ASSERT_EQ(::chown(log.c_str(), c.kind == Others ? kOther : ::geteuid(), ::getegid()), 0);
            }
            if (c.kind == SecondName) {
                ASSERT_EQ(::link(document.c_str(), log.c_str()), 0);
            }
            const std::string before = c.kind == Missing ? "" : ReadLinuxFile(log);
            qrx::StartRunForTest();
            qrx::testing::MessageBoxRecorder boxes;
            bool added = false;
            {
                qrx::WriteOperation op(0, "test");
                added = w.append(win);
            }
            EXPECT_EQ(added, c.added);
            EXPECT_EQ(ReadLinuxFile(document), "the user's document\n");
            EXPECT_EQ(ModeOf(document), mode_t(0664));
            if (c.added) {
                EXPECT_EQ(ReadLinuxFile(log), before + "line\n");
                EXPECT_EQ(OwnerOf(log), ::geteuid());
                EXPECT_TRUE(boxes.Calls().empty());
            } else {
                if (c.kind == Missing)
                    EXPECT_FALSE(fs::exists(log));
                else
                    EXPECT_EQ(ReadLinuxFile(log), before);
                ASSERT_EQ(boxes.Calls().size(), 1u);
                const std::string said = qrx::Cp932ToUtf8(boxes.Calls()[0].text);
                EXPECT_NE(said.find("次のファイルには書き込みませんでした。"), std::string::npos) << said;
                EXPECT_NE(said.find(std::string("OpeLog_20240603.txt（") + c.why + "）"), std::string::npos) << said;
            }
            fs::remove_all(Root() + "/drive_c/LOGS");
        }
    }
}

// A backup of a file kept elsewhere through the user's own link: a second
// name of the file the link leads to, not of the link.
TEST_F(SharedFolder, ABackupThroughTheUsersOwnLinkHoldsTheFilesBytes) {
    const std::string shared = Folder("SHARED", 02775), outside = Folder("ELSEWHERE", 0700) + "/set.ssv";
    WriteLinuxFile(outside, "the set's bytes");
    ASSERT_NO_FATAL_FAILURE(Plant(shared + "/SET.SSV", outside, ::geteuid()));
    std::string made;
    ASSERT_TRUE(qrx::KeepBackupBeside("C:\\SHARED\\SET.SSV", "C:\\SHARED\\SET.SBV", made));
    EXPECT_FALSE(fs::is_symlink(qrx::ToLinuxPath(made)));
    EXPECT_EQ(ReadLinuxFile(qrx::ToLinuxPath(made)), "the set's bytes");
    ASSERT_TRUE(qrx::DeleteFileAt(made));
}

}  // namespace
