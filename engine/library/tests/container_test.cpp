// Sheet libraries and document-set files: the container's bytes, every
// member operation, sheets with their links, and rewrites that must leave
// a library whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/common/items/record_io.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/containers/ssvlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tests/library_fixture.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"

namespace {

using librarytest::Items;
using librarytest::Plain;
using librarytest::Table;

// One TDic carries the arguments of nearly every operation here. For a member, the key is its
// name, the value its comment and the number its attribute; for SetInfo they are the library's new
// name, title and number.
TDic Entry(std::string key, std::string value, int32_t number = 0) {
    TDic d;
    d.number = number;
    d.key = std::move(key);
    d.value = std::move(value);
    return d;
}

// Builds the 64 bytes a library file begins with: 2 + 2 + 4 + 4 + 4 = 16 bytes of numbers, then
// the title padded with NULs to 48. The directory of dirSize bytes follows at offset 64, and the
// members' data after it. The tests compare whole files against this, so any change of the layout
// shows up here first.
std::string Header(uint32_t count, uint32_t dirSize, const std::string& title = "", uint16_t version = 1) {
    std::string b;
    RecordWriter w(b);
    w.U16(2927);
    w.U16(version);
    w.U32(0);
    w.U32(count);
    w.U32(dirSize);
    std::string t = title;
    t.resize(48, '\0');
    w.Bytes(t.data(), 48);
    return b;
}

// The fixture's helpers open a fresh SSDlib for each question, so the answers come from the file
// on disk and not from what an earlier object still remembers.
class Containers : public librarytest::LibraryTest {
protected:
    std::unique_ptr<SSDlib> Lib(const char* name = "LIB", const char* member = "") {
        auto lib = std::make_unique<SSDlib>();
        lib->library = name;
        lib->member = member;
        return lib;
    }
    // A library of members A, B, C holding the data "a", "bb", "ccc".
    void ThreeMembers() {
        // The directory and the data are built side by side because an entry holds a size but no
        // offset: a member's data begins after the sizes of all entries before it. The attributes
        // are 10, 11 and 12. Each entry takes 8 + 4 + 4 = 16 bytes, so C's data begins at 64 + 48
        // + 1 + 2 = 115.
        std::string dir, data;
        RecordWriter w(dir);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            w.U32(uint32_t(i + 1));
            w.U32(uint32_t(10 + i));
            w.Text(names[i]);
            w.Text("c");
            data += std::string(size_t(i + 1), char('a' + i));
        }
        WriteFile(Sys("LIB.SSD"), Header(3, uint32_t(dir.size())) + dir + data);
    }
    std::string Member(const char* name) {
        // FindMember opens the library, sets the size and returns a handle already standing at the
        // member's first data byte, so the read needs no seek. The handle belongs to the SSDlib
        // and stays open until Close. A negative answer becomes "<missing>", which no test data
        // equals.
        auto lib = Lib("LIB", name);
        uint32_t size = 0;
        const int h = lib->FindMember(size);
        if (h < 0) return "<missing>";
        std::string data(size, '\0');
        FioRead(h, data.data(), size);
        lib->Close();
        return data;
    }
    // Gives the member names in directory order, so comparing the result also checks where a new,
    // renamed or rewritten member ended up.
    std::vector<std::string> Names(const char* lib = "LIB") {
        TDicAry list;
        Lib(lib)->ListMembers(list);
        std::vector<std::string> out;
        for (const TDic& d : list) out.push_back(d.key);
        return out;
    }
    // Rewrites go through a .WRK file in the system folder. One still lying there after an
    // operation, failed or not, means the operation did not clean up.
    bool NoWorkFile() { return qrx::FindFiles(Sys("*.WRK")).empty(); }
};

TEST_F(Containers, EmptyLibraryAndNewMemberBytes) {
    auto lib = Lib();
    ASSERT_EQ(lib->CreateArchive(""), 0);
    EXPECT_EQ(ReadFile(Sys("LIB.SSD")), Header(0, 0));
    ASSERT_EQ(lib->NewMember(Entry("Form", "note", 7)), 0);
    // The expected entry of a new member. Its size is 4 because NewMember gives it four 0xFF bytes
    // of data, which ReadSheet later answers as a head word of -1, a member without a sheet.
    std::string dir;
    {
        RecordWriter w(dir);
        w.U32(4);
        w.U32(7);
        w.Text("Form");
        w.Text("note");
    }
    // The fixed 14 bytes are the two 4-byte numbers and, for each of the two texts, a 2-byte
    // length and a closing NUL. The characters of "Form" and "note" add 4 each, 22 in all.
    ASSERT_EQ(dir.size(), 14u + 4 + 4);
    EXPECT_EQ(ReadFile(Sys("LIB.SSD")), Header(1, uint32_t(dir.size())) + dir + "\xff\xff\xff\xff");
    uint32_t size = 0;
    lib->member = "Form";
    const int h = lib->FindMember(size);
    ASSERT_GE(h, 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(FioTell(h), 64 + int64_t(dir.size()));
    EXPECT_EQ(lib->Close(), 0);
    EXPECT_TRUE(NoWorkFile());
}

TEST_F(Containers, TitlesAndHeaderChecks) {
    auto lib = Lib();
    // The title field keeps at most 47 bytes and a NUL. The two-byte character occupies bytes 47
    // and 48, so a plain cut at 47 would leave half of it; the title must end before it, at 46.
    // The single-byte title of 60 below is cut at the full 47.
    const std::string longTitle = std::string(46, 'x') + qrx::SJ("表") + "yyyyyyyyyy";  // 58 bytes
    ASSERT_EQ(lib->CreateArchive(longTitle), 0);
    std::string title;
    ASSERT_EQ(lib->ReadTitle(title), 0);
    EXPECT_EQ(title, std::string(46, 'x')) << "cut on a character boundary";
    ASSERT_EQ(lib->SetInfo(Entry("LIB", std::string(60, 't'), 9)), 0);
    ASSERT_EQ(lib->ReadTitle(title), 0);
    EXPECT_EQ(title, std::string(47, 't'));
    // Setting the name, number and title the library already has must leave the bytes as they are.
    const std::string before = ReadFile(Sys("LIB.SSD"));
    EXPECT_EQ(lib->SetInfo(Entry("LIB", std::string(60, 't'), 9)), 0);
    EXPECT_EQ(ReadFile(Sys("LIB.SSD")), before);
    TDicAry libs;
    EXPECT_EQ(SSDlib::ListLibraries(libs), 1);
    EXPECT_EQ(libs[0].number, 9);

    // A rename onto a present library refuses and writes nothing into it.
    auto other = Lib("OTHER");
    ASSERT_EQ(other->CreateArchive("other"), 0);
    const std::string otherBytes = ReadFile(Sys("OTHER.SSD"));
    EXPECT_EQ(lib->SetInfo(Entry("OTHER", "x", 1)), -1);
    EXPECT_EQ(ReadFile(Sys("OTHER.SSD")), otherBytes);
    EXPECT_EQ(lib->library, "LIB");
    // On success the object follows its library to the new name, so later calls on it reach NEW.
    // After the refused rename above it still had to say LIB. Exists answers 0 for a library that
    // is there and -1 for one that is not.
    ASSERT_EQ(lib->SetInfo(Entry("NEW", "n", 1)), 0);
    EXPECT_EQ(lib->library, "NEW");
    EXPECT_EQ(SSDlib::Exists("NEW"), 0);
    EXPECT_EQ(SSDlib::Exists("LIB"), -1);

    // Version 2 and a wrong magic are not containers; a short header fails.
    WriteFile(Sys("V2.SSD"), Header(0, 0, "", 2));
    // Replaces only the two magic bytes; the rest of the header stays valid, so the refusal can
    // come from nothing else.
    WriteFile(Sys("BAD.SSD"), "XX" + Header(0, 0).substr(2));
    // Only 30 of the 64 header bytes. This answers -1 like a missing file, while content that is
    // not a library, or is empty, answers -4; the noted cause is what tells the -1 cases apart.
    WriteFile(Sys("SHORT.SSD"), Header(0, 0).substr(0, 30));
    WriteFile(Sys("EMPTY.SSD"), "");
    uint32_t c, d, n;
    // What the reader found is noted for the message (failure.h).
    struct Case {
        const char* name;
        int want;
        const char* cause;
    } cases[] = {
        {"V2", -4, "（内容が壊れています：ライブラリの形式ではありません）"},
        {"BAD", -4, "（内容が壊れています：ライブラリの形式ではありません）"},
        {"SHORT", -1, "（途中で切れています：ライブラリの見出し）"},
        {"EMPTY", -4, "（空のファイルです）"},
        {"MISSING", -1, "（ファイルがありません）"},
    };
    // OpenHeader, FindMember and NewMember must agree on the same answer for the same file.
    // NewMember matters most, since it would otherwise rewrite a file it could not read.
    for (const Case& k : cases) {
        auto l = Lib(k.name, "A");
        EXPECT_EQ(l->OpenHeader(c, d, n, title), k.want) << k.name;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureFor(Sys(std::string(k.name) + ".SSD")))), k.cause)
            << k.name;
        uint32_t size;
        EXPECT_EQ(l->FindMember(size), k.want) << k.name;
        EXPECT_EQ(l->NewMember(Entry("X", "")), k.want == -4 ? -4 : -1) << k.name;
    }
}

TEST_F(Containers, MemberOperationsByTable) {
    // Each row runs one operation on a fresh A, B, C library. The answers to keep apart are 0 for
    // done, -2 for a name that is already taken or a member that is not there, and -1 for a
    // failure or a name that cannot be stored. The names column also fixes the order: a new or
    // duplicated member goes last, a renamed one keeps its place.
    struct Case {
        const char* what;
        std::function<int(SSDlib&)> run;
        int want;
        std::vector<std::string> names;
    } cases[] = {
        {"new", [](SSDlib& l) { return l.NewMember(Entry("D", "")); }, 0, {"A", "B", "C", "D"}},
        {"new present", [](SSDlib& l) { return l.NewMember(Entry("B", "")); }, -2, {"A", "B", "C"}},
        {"delete first",
         [](SSDlib& l) {
             l.member = "A";
             return l.DeleteMember();
         },
         0,
         {"B", "C"}},
        {"delete missing",
         [](SSDlib& l) {
             l.member = "Z";
             return l.DeleteMember();
         },
         -2,
         {"A", "B", "C"}},
        {"rename",
         [](SSDlib& l) {
             l.member = "B";
             return l.RenameMember(Entry("BB", "x"));
         },
         0,
         {"A", "BB", "C"}},
        {"rename onto present",
         [](SSDlib& l) {
             l.member = "B";
             return l.RenameMember(Entry("C", "x"));
         },
         -2,
         {"A", "B", "C"}},
        {"rename missing",
         [](SSDlib& l) {
             l.member = "Z";
             return l.RenameMember(Entry("Y", ""));
         },
         -2,
         {"A", "B", "C"}},
        {"duplicate",
         [](SSDlib& l) {
             l.member = "B";
             return l.DuplicateMember(Entry("B2", ""));
         },
         0,
         {"A", "B", "C", "B2"}},
        {"duplicate onto earlier",
         [](SSDlib& l) {
             l.member = "C";
             return l.DuplicateMember(Entry("A", ""));
         },
         -2,
         {"A", "B", "C"}},
        {"duplicate missing",
         [](SSDlib& l) {
             l.member = "Z";
             return l.DuplicateMember(Entry("Y", ""));
         },
         -2,
         {"A", "B", "C"}},
        {"too long a name",
         [](SSDlib& l) { return l.NewMember(Entry(std::string(256, 'n'), "")); },
         -1,
         {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        // Written anew for every row, since the successful rows change the file and the next row
        // counts on A, B and C.
        ThreeMembers();
        const std::string before = ReadFile(Sys("LIB.SSD"));
        auto lib = Lib();
        EXPECT_EQ(c.run(*lib), c.want) << c.what;
        EXPECT_EQ(Names(), c.names) << c.what;
        // A refused operation must leave the file identical byte for byte, not merely with the
        // same names.
        if (c.want != 0) {
            EXPECT_EQ(ReadFile(Sys("LIB.SSD")), before) << c.what;
        }
        EXPECT_TRUE(NoWorkFile()) << c.what;
    }
    // Data stays with its member after a rewrite; a duplicate copies it.
    ThreeMembers();
    // Deleting A shortens both the directory and the data, so B and C move in two ways at once.
    // Reading them back shows that the data was copied in step with the entries that locate it.
    auto lib = Lib("LIB", "A");
    ASSERT_EQ(lib->DeleteMember(), 0);
    EXPECT_EQ(Member("B"), "bb");
    EXPECT_EQ(Member("C"), "ccc");
    lib->member = "C";
    ASSERT_EQ(lib->DuplicateMember(Entry("C2", "", 5)), 0);
    EXPECT_EQ(Member("C2"), "ccc");

    // Read-only: every rewrite refuses and leaves no work file.
    ThreeMembers();
    // Exists answers 1 for a read-only library, which is present but cannot be rewritten.
    // BeginWriteMember has to refuse too, before a caller writes data that could never be kept.
    ASSERT_TRUE(qrx::SetFileReadOnly(Sys("LIB.SSD"), true));
    EXPECT_EQ(SSDlib::Exists("LIB"), 1);
    auto ro = Lib("LIB", "A");
    EXPECT_EQ(ro->NewMember(Entry("D", "")), -1);
    EXPECT_EQ(ro->DeleteMember(), -1);
    EXPECT_EQ(ro->RenameMember(Entry("Y", "")), -1);
    EXPECT_EQ(ro->DuplicateMember(Entry("Y", "")), -1);
    EXPECT_EQ(ro->BeginWriteMember(Entry("Y", "")), -1);
    EXPECT_EQ(ro->DeleteLibrary(), -1);
    EXPECT_TRUE(NoWorkFile());
}

TEST_F(Containers, AddMemberAndWriteMember) {
    ThreeMembers();
    auto target = Lib("T");
    ASSERT_EQ(target->CreateArchive("t"), 0);
    auto lib = Lib("LIB", "B");
    // AddMember copies the object's current member, B, into the library named by the argument. The
    // second call finds B already there and answers -2. B's attribute is 10 + 1 = 11 from
    // ThreeMembers.
    ASSERT_EQ(lib->AddMember("T"), 0);
    EXPECT_EQ(Names("T"), std::vector<std::string>{"B"});
    EXPECT_EQ(lib->AddMember("T"), -2);
    TDicAry list;
    target->ListMembers(list);
    EXPECT_EQ(list[0].number, 11) << "the attribute travels with the member";

    // Replacing a member of the same name: the new one is last, the old data gone.
    lib->member = "";
    // The writing sequence is BeginWriteMember, data written straight to lib->handle, then
    // EndWriteMember. The second argument names the member to be replaced; without it a name
    // already present is refused with -2, as B is below. EndWriteMember(false) puts the new
    // library in place, and true throws the work away.
    ASSERT_EQ(lib->BeginWriteMember(Entry("A", "new", 3), "A"), 0);
    FioWrite(lib->handle, "12345", 5);
    ASSERT_EQ(lib->EndWriteMember(false), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Member("A"), "12345");
    EXPECT_EQ(Member("B"), "bb");
    EXPECT_EQ(lib->BeginWriteMember(Entry("B", "")), -2);
    const std::string before = ReadFile(Sys("LIB.SSD"));
    // A write begun and then abandoned must leave the library's bytes alone and take its work file
    // away.
    ASSERT_EQ(lib->BeginWriteMember(Entry("D", "")), 0);
    ASSERT_EQ(lib->EndWriteMember(true), 0);
    EXPECT_EQ(ReadFile(Sys("LIB.SSD")), before);
    EXPECT_TRUE(NoWorkFile());

    // A failed write at any step keeps the library as it was.
    for (int step = 1; step < 20; ++step) {
        ThreeMembers();
        const std::string old = ReadFile(Sys("LIB.SSD"));
        auto l = Lib("LIB", "A");
        FioFailWriteAfterForTest(step);
        const int r = l->DuplicateMember(Entry("Z", ""));
        FioFailWriteAfterForTest(0);
        EXPECT_TRUE(NoWorkFile()) << step;
        if (r == 0) break;
        EXPECT_EQ(ReadFile(Sys("LIB.SSD")), old) << step;
    }
}

// When the work file cannot take the library's place, the old file stays
// and the work file goes.
TEST_F(Containers, AFailedRenameKeepsTheOldFile) {
    // A folder with a file in it stands where the library would go. A file cannot be renamed over
    // a folder, so the work file gets written and only the last step fails.
    qrx::testing::MakeFolders("C:\\SYS\\DIR.SSD\\");
    WriteFile("C:\\SYS\\DIR.SSD\\inside", "x");
    EXPECT_EQ(Lib("DIR")->CreateArchive("t"), -1);
    EXPECT_TRUE(qrx::DirectoryExists("C:\\SYS\\DIR.SSD"));
    EXPECT_TRUE(NoWorkFile());
}

TEST_F(Containers, DamagedDirectoriesAnswerMinusFour) {
    std::string dir;
    {
        RecordWriter w(dir);
        // The entry itself is well formed and 15 bytes long; it promises 100 bytes of data where
        // the file has 2. FindMember has to compare the sizes with the file's length to notice.
        w.U32(100);  // more data than the file holds
        w.U32(0);
        w.Text("A");
        w.Text("");
    }
    WriteFile(Sys("BIG.SSD"), Header(1, uint32_t(dir.size())) + dir + "xx");
    // The name claims 300 bytes, and the file really holds 600 after that, more than the directory
    // size of 600 needs. The refusal therefore comes from the length of the name, not from a file
    // that ends too soon.
    std::string longName = Header(1, 600);
    {
        RecordWriter w(longName);
        w.U32(0);
        w.U32(0);
        w.U16(300);
    }
    longName += std::string(600, 'n');
    WriteFile(Sys("LONG.SSD"), longName);
    // A thousand entries cannot fit in 14 bytes, so the count has to be checked against the
    // directory and not believed.
    WriteFile(Sys("COUNT.SSD"), Header(1000, 14) + std::string(14, '\0'));
    // The header promises a directory of 200 bytes and only 15 follow.
    WriteFile(Sys("CUT.SSD"), Header(1, 200) + dir);
    // What was wrong, and where, is noted for the message (failure.h).
    struct Case {
        const char* name;
        const char* cause;
    } cases[] = {
        {"BIG", "（途中で切れています：書式 A のデータ）"},
        {"LONG", "（内容が壊れています：ライブラリの目次）"},
        {"COUNT", "（内容が壊れています：ライブラリの目次）"},
        {"CUT", "（途中で切れています：ライブラリの目次）"},
    };
    for (const Case& k : cases) {
        auto lib = Lib(k.name, "A");
        uint32_t size;
        EXPECT_EQ(lib->FindMember(size), -4) << k.name;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureFor(Sys(std::string(k.name) + ".SSD")))), k.cause)
            << k.name;
        TDicAry list;
        // The same damage gives -4 from FindMember but -1 from ListMembers, so a caller cannot
        // treat the two answers alike.
        EXPECT_EQ(lib->ListMembers(list), -1) << k.name;
    }
}

// Items of a document-set document: "L" with a choice list and a comment.
Tkdats SetItems() {
    Tkdat l = Plain("L", "", ITEM_CHOICES);
    l.attr = "attr-from-set";
    l.comment = "from the set";
    return Items({l, Plain("other", "")});
}

TEST_F(Containers, DocumentSetRoundTripAndBackup) {
    // In the flat list an ITEM_NOT_ENTRY item opens a document, and the items after it belong to
    // that document up to the next such item. Its fields are crossed: the comment holds the
    // document's name, here "D", and the name holds the document's comment, here "C". The member
    // chosen further down is therefore "D".
    Tkdat h1 = Plain("C", "", ITEM_NOT_ENTRY);
    h1.comment = "D";
    Tkdat h2 = Plain("C2", "", ITEM_NOT_ENTRY);
    h2.comment = "D2";
    Tkdats flat = Items({Plain("before", "")});
    flat.items.push_back(h1);
    for (const Tkdat& k : SetItems().items) flat.items.push_back(k);
    flat.items.push_back(h2);
    SSVlib set;
    ASSERT_EQ(set.SaveAll(Entry("SET", "title"), flat), 0);
    EXPECT_EQ(set.name, "SET");
    TDic got;
    Tkdats back(5, 0, 5);
    ASSERT_EQ(set.ReadAll(got, back), 0);
    EXPECT_EQ(got.value, "title");
    // Seven fields of flat input are not needed to follow this: header C, items L and other, then
    // header C2 make four. The item "before" belongs to no document and is dropped.
    ASSERT_EQ(back.items.size(), 4u) << "items before the first header are not saved";
    EXPECT_EQ(back.items[0].flags, ITEM_NOT_ENTRY);
    EXPECT_EQ(back.items[0].name, "C");
    EXPECT_EQ(back.items[0].comment, "D");
    EXPECT_EQ(back.items[1].name, "L");
    EXPECT_EQ(back.items[3].comment, "D2") << "two headers in a row: a document without items";
    TDicAry list;
    set.ListMembers(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 0);

    // ListItemNames and ReadItemAt work on the document named by member. Index 1 is the second
    // item after the header, which is not counted, so index 2 is past the end. A document that is
    // not there answers -2 from the first and -1 from the second.
    set.member = "D";
    TDicAry names;
    ASSERT_EQ(set.ListItemNames(names), 0);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].value, "from the set");
    Tkdat one;
    EXPECT_EQ(set.ReadItemAt(1, one), 0);
    EXPECT_EQ(one.name, "other");
    EXPECT_EQ(set.ReadItemAt(2, one), -1);
    set.member = "nosuch";
    EXPECT_EQ(set.ListItemNames(names), -2);
    EXPECT_EQ(set.ReadItemAt(0, one), -1);

    // The previous file becomes the backup; a second save replaces it.
    const std::string first = ReadFile(Sys("SET.SSV"));
    ASSERT_EQ(set.SaveAll(Entry("SET", "second"), flat), 0);
    EXPECT_EQ(ReadFile(Sys("SET.SBV")), first);
    const std::string second = ReadFile(Sys("SET.SSV"));
    ASSERT_EQ(set.SaveAll(Entry("SET", "third"), flat), 0);
    EXPECT_EQ(ReadFile(Sys("SET.SBV")), second);
    // A failed save keeps file and backup.
    const std::string third = ReadFile(Sys("SET.SSV"));
    // Fails the first write of the save. Neither the set nor its backup may have been touched by
    // then, or a failed save would cost the user the older copy.
    FioFailWriteAfterForTest(1);
    EXPECT_EQ(set.SaveAll(Entry("SET", "fourth"), flat), -1);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(ReadFile(Sys("SET.SSV")), third);
    EXPECT_EQ(ReadFile(Sys("SET.SBV")), second);
    EXPECT_TRUE(NoWorkFile());

    // A short file is a failure, not items of zeros.
    WriteFile(Sys("CUT.SSV"), third.substr(0, third.size() - 5));
    SSVlib cut;
    cut.name = "CUT";
    EXPECT_EQ(cut.ReadAll(got, back), -1);
    std::string title;
    // ReadInfo leaves the file open on success, so CloseInfo has to follow. The number it lists
    // for a document is what ReadItems takes to find that document's items.
    const int h = cut.ReadInfo(list, &title);
    if (h >= 0) {
        Tkdats items(5, 0, 5);
        EXPECT_EQ(cut.ReadItems(h, list[0].number, items), -1);
        cut.CloseInfo(h);
    }
}

// A save that fails at the backup's second name, at a sync or at a rename
// keeps the set and the previous backup as they were; one whose set is in
// place but whose backup cannot take its name keeps the previous backup.
TEST_F(Containers, ASetSaveThatFailsKeepsThePreviousBackup) {
    // arm switches on one kind of failure and step says at which occurrence it strikes. The save
    // renames twice, first the set and then the backup, so a rename failure at step 2 comes when
    // the new set is already in place and the save counts as done.
    struct Case {
        const char* what;
        void (*arm)(int);
        int step;
        bool saved;
    };
    const Case cases[] = {{"second name", qrx::FailBackupAfterForTest, 1, false},
                          {"sync", qrx::FailSyncAfterForTest, 1, false},
                          {"rename of the set", qrx::FailRenameAfterForTest, 1, false},
                          {"rename of the backup", qrx::FailRenameAfterForTest, 2, true}};
    Tkdat head = Plain("C", "", ITEM_NOT_ENTRY);
    head.comment = "D";
    Tkdats flat = Items({head});
    for (const Tkdat& k : SetItems().items) flat.items.push_back(k);
    for (const Case& c : cases) {
        qrx::DeleteFileAt(Sys("SET.SSV"));
        qrx::DeleteFileAt(Sys("SET.SBV"));
        SSVlib set;
        // Three saves are needed so that set and backup both exist and differ: the set is "third"
        // and the backup "second". With fewer, a backup wrongly replaced could go unnoticed.
        ASSERT_EQ(set.SaveAll(Entry("SET", "first"), flat), 0) << c.what;
        ASSERT_EQ(set.SaveAll(Entry("SET", "second"), flat), 0) << c.what;
        ASSERT_EQ(set.SaveAll(Entry("SET", "third"), flat), 0) << c.what;
        const std::string current = ReadFile(Sys("SET.SSV")), backup = ReadFile(Sys("SET.SBV"));
        ASSERT_NE(current, backup);
        c.arm(c.step);
        const int r = set.SaveAll(Entry("SET", "fourth"), flat);
        // Switched off before anything is read or checked, and before the next row makes its own
        // three saves.
        c.arm(0);
        EXPECT_EQ(r, c.saved ? 0 : -1) << c.what;
        TDic got;
        Tkdats back(5, 0, 5);
        ASSERT_EQ(set.ReadAll(got, back), 0) << c.what;
        EXPECT_EQ(got.value, c.saved ? "fourth" : "third") << c.what;
        // The backup must still be "second" in every row, even in the last, where the set has
        // become "fourth". The pattern below looks for the temporary name the new backup was kept
        // under.
        EXPECT_EQ(ReadFile(Sys("SET.SBV")), backup) << c.what;
        EXPECT_TRUE(qrx::FindFiles(Sys("SET.SBV.*.~wr")).empty()) << c.what;
        EXPECT_TRUE(NoWorkFile()) << c.what;
    }
}

TEST_F(Containers, NamedValueRecordsShortForm) {
    VCnames names;
    names.emplace_back(-1, 0, "A");
    names.emplace_back(-1, 0, "B");
    names[0].group = 0;
    names[1].group = 1;
    std::string bytes;
    {
        RecordWriter w(bytes);
        names.Write(w, false);
    }
    // The short form is a 2-byte count, then for each record a 2-byte group and the name with its
    // length, NUL included: 2 + 2 × (2 + 2 + 2) = 14 bytes. The length has to be given, as a
    // string built from the literal alone would end at the first NUL. Numbers and comments are not
    // stored, so reading gives 0 and an empty comment.
    EXPECT_EQ(bytes, std::string("\x02\x00\x00\x00\x02\x00\x41\x00\x01\x00\x02\x00\x42\x00", 14));
    VCnames back;
    // Read must replace what the list holds, not add to it; with this record left in, the size
    // below would be 3.
    back.emplace_back(-1, 0, "stale");
    RecordReader r(bytes);
    ASSERT_TRUE(back.Read(r, false));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].group, 1);
    EXPECT_EQ(back[0].number, 0);
    EXPECT_STREQ(back[0].GetComment(), "");
    // Group -1 sign-extends; an empty name is length 1 and a NUL; full form keeps the comment.
    VCnames full;
    full.emplace_back(-1, 0, nullptr);
    full[0].number = 3;
    full[0].SetComment("cm");
    std::string fb;
    {
        RecordWriter w(fb);
        full.Write(w, true);
    }
    // The full form puts the number before the group and the comment after the name: 2 + 2 + 2 +
    // (2 + 1) + (2 + 3) = 14 bytes. The literal is split before "cm" because c is a hexadecimal
    // digit and would otherwise be read as part of the \x00 escape.
    EXPECT_EQ(fb, std::string("\x01\x00\x03\x00\xff\xff\x01\x00\x00\x03\x00"
                              "cm\x00",
                              14));
    RecordReader fr(fb);
    ASSERT_TRUE(back.Read(fr, true));
    EXPECT_EQ(back[0].group, -1);
    EXPECT_EQ(back[0].number, 3);
    EXPECT_STREQ(back[0].GetComment(), "cm");
    // A count of 0 empties; a name length of 300 is damage.
    RecordReader zero(std::string_view("\x00\x00", 2));
    ASSERT_TRUE(back.Read(zero, false));
    EXPECT_TRUE(back.empty());
    // One record of group 0 with a name length of 0x012C, which is 300. All 300 bytes do follow,
    // so it is the length that is refused and not a lack of data.
    std::string longName("\x01\x00\x00\x00\x2c\x01", 6);
    longName += std::string(300, 'x');
    RecordReader lr(longName);
    EXPECT_FALSE(back.Read(lr, false));
    // FindOrAdd: the same name under another group is another record.
    TDicAry groups;
    VCnames list;
    // FindOrAdd answers the record's index and adds a group to the list when its key is new. The
    // second call finds record 0 again; G2 becomes group 1, and the same name N under it becomes
    // record 1.
    EXPECT_EQ(list.FindOrAdd("G1", "N", groups), 0);
    EXPECT_EQ(list.FindOrAdd("G1", "N", groups), 0);
    EXPECT_EQ(list.FindOrAdd("G2", "N", groups), 1);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(list[1].group, 1);
}

// Adds whole sheets to the container tests: Write and Read go through a real library file, so what
// is compared has passed through the stored bytes and not just through memory.
class Sheets : public Containers {
protected:
    // Writes a sheet as member "F" of library "LIB".
    int Write(SSDSheet& s, const char* replace = nullptr) {
        // The answers -9, -8 and -7 tell which step of the helper failed, apart from WriteSheet's
        // own answer. A sheet that fails to write is dropped by EndWriteMember(true), so the
        // library never takes in half a sheet. With replace null, a member F already present makes
        // this fail with -8.
        auto lib = Lib("LIB");
        if (SSDlib::Exists("LIB") < 0 && lib->CreateArchive("lib") != 0) return -9;
        if (lib->BeginWriteMember(Entry("F", "form"), replace) != 0) return -8;
        const int r = lib->WriteSheet(s);
        return lib->EndWriteMember(r != 0) == 0 ? r : -7;
    }
    int Read(SSDSheet& s) {
        auto lib = Lib("LIB", "F");
        uint32_t size;
        // FindMember must come first: it leaves the library open at the member's data, and
        // ReadSheet reads on from there.
        if (lib->FindMember(size) < 0) return -9;
        const int r = lib->ReadSheet(s);
        lib->Close();
        return r;
    }
    // An SSDSheet only points to its parts, and this owns them. The pointers lead into the same
    // object, so a Parts must stay where it was made: a copy's sheet would still read and write
    // the parts of the original.
    struct Parts {
        TDicAry groups;
        VCnames names;
        Tkdats items{5, 0, 5};
        MNote note;
        std::string description;
        SSDSheet sheet;
        Parts() {
            sheet.groups = &groups;
            sheet.names = &names;
            sheet.items = &items;
            sheet.note = &note;
            sheet.description = &description;
        }
    };
};

TEST_F(Sheets, EmptyMemberReadsAsNoSheet) {
    auto lib = Lib();
    ASSERT_EQ(lib->CreateArchive(""), 0);
    ASSERT_EQ(lib->NewMember(Entry("F", "")), 0);
    Parts p;
    // Old contents in the parts show that reading a member without a sheet still empties them, so
    // nothing of a sheet read earlier stays behind.
    p.groups.push_back(Entry("stale", ""));
    p.description = "stale";
    EXPECT_EQ(Read(p.sheet), 0);
    EXPECT_EQ(p.sheet.headWord, -1);
    EXPECT_STREQ(p.note.GetName(), "F");
    // With no sheet there is no stored record name, so the note takes the library's own name.
    EXPECT_STREQ(p.note.GetArchivePath(), "LIB");
    EXPECT_TRUE(p.groups.empty());
    EXPECT_TRUE(p.description.empty());
    EXPECT_EQ(p.note.pageCount, 1);
    // The member exists but has no sheet to hold a description, which gives -2; a member that does
    // not exist gives -1.
    EXPECT_EQ(lib->WriteDescription(Entry("LIB", "F"), "x"), -2);
    SSDocInfoAry infos;
    ASSERT_TRUE(qrx::SetFileReadOnly(Sys("LIB.SSD"), true));
    ASSERT_EQ(lib->ListSheets(infos), 0);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].state, 0x200);
    EXPECT_EQ(infos[0].archivePath, "LIB");
}

TEST_F(Sheets, LinksCompactAndLayoutsComeFromTheDocumentSet) {
    // The document set the sheet's third record names.
    Tkdat head = Plain("comment of D", "", ITEM_NOT_ENTRY);
    head.comment = "D";
    Tkdats flat = Items({head});
    for (const Tkdat& k : SetItems().items) flat.items.push_back(k);
    SSVlib set;
    ASSERT_EQ(set.SaveAll(Entry("G3", "set title"), flat), 0);

    Parts p;
    p.sheet.headWord = 0;
    p.note.SetArchivePath("REC");
    p.note.SetOptions("V x");
    p.note.listForm = 1;
    p.description = "desc";
    // Links run through two lists: an item's group is an index into names, and a name's group is
    // an index into groups. Item L has 2, which leads to D, whose group 2 leads to G3. N1, N2, G1
    // and G2 are used by no item, so they are not written, and after reading the same chain is 0,
    // then D, then 0, then G3.
    for (const char* g : {"G1", "G2", "G3"}) p.groups.push_back(Entry(g, ""));
    for (const char* n : {"N1", "N2", "D"}) p.names.emplace_back(-1, 0, n);
    p.names[0].group = 0;
    p.names[1].group = 1;
    p.names[2].group = 2;
    p.items = Items({Plain("L", "v", 0, 2), Plain("own", "o"), Plain(qrx::SJ("工事名"), "stored", ITEM_MARKED)});
    ASSERT_EQ(Write(p.sheet), 0);
    // The renumbering is for the stored copy alone. A caller who goes on working with the sheet
    // still has the full lists, and an index changed to 0 here would point at N1.
    EXPECT_EQ(p.items.items[0].group, 2) << "the item's link in memory stays";

    // Made only after the sheet was stored, so the sheet's own content for this item is still
    // "stored". Finding the site file's value in content and initial shows it is fetched while
    // reading.
    WriteFile("C:\\LIB\\SITE\\GENBA.KYX",
              qrx::SJ(":GENBA:工事名") + "\r\nK-" + qrx::SJ("工事名") + ":" + qrx::SJ("駅前工事") + "\r\n\x1a");
    SetRootAndSite("C:\\LIB\\", "SITE");
    Parts q;
    ASSERT_EQ(Read(q.sheet), 0);
    EXPECT_EQ(q.sheet.headWord, 0);
    ASSERT_EQ(q.names.size(), 1u) << "only the used record is written";
    EXPECT_STREQ(q.names[0].GetName(), "D");
    EXPECT_EQ(q.names[0].group, 0);
    EXPECT_STREQ(q.names[0].GetComment(), "comment of D");
    ASSERT_EQ(q.groups.size(), 1u);
    EXPECT_EQ(q.groups[0].key, "G3");
    EXPECT_EQ(q.groups[0].value, "set title");
    EXPECT_EQ(q.note.commonCount, 1);
    EXPECT_STREQ(q.note.GetArchivePath(), "REC");
    EXPECT_STREQ(q.note.GetOptions(), "V x");
    EXPECT_EQ(q.note.listForm, 1);
    EXPECT_EQ(q.description, "desc");
    ASSERT_EQ(q.items.items.size(), 3u);
    const Tkdat& linked = q.items.items[0];
    EXPECT_EQ(linked.group, 0);
    EXPECT_EQ(linked.attr, "attr-from-set") << "the layout of the set's item";
    EXPECT_EQ(linked.comment, "from the set");
    const Tkdat& site = q.items.items[2];
    EXPECT_EQ(site.flags, 100) << "decimal";
    EXPECT_EQ(site.content, qrx::SJ("駅前工事"));
    EXPECT_EQ(site.initial, qrx::SJ("駅前工事"));
    EXPECT_EQ(site.group, -1);

    // Without the set the linked item keeps its stored layout and the group no title.
    ASSERT_TRUE(qrx::DeleteFileAt(Sys("G3.SSV")));
    Parts r;
    ASSERT_EQ(Read(r.sheet), 0);
    EXPECT_EQ(r.groups[0].value, "");
    EXPECT_STREQ(r.names[0].GetComment(), "");
    EXPECT_EQ(r.items.items[0].flags & (ITEM_NOT_ENTRY | ITEM_LINKED), ITEM_NOT_ENTRY | ITEM_LINKED);
    EXPECT_TRUE(r.items.items[0].attr.empty());

    // Check and list.
    auto lib = Lib();
    // CheckSheet works on the opened library and takes the data offset ListSheets gave, so the
    // library has to stay open from OpenLibrary to CloseLibrary. It also hands back the list form,
    // 1 as set above.
    ASSERT_GE(lib->OpenLibrary(), 0);
    SSDocInfoAry infos;
    ASSERT_EQ(lib->ListSheets(infos), 0);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].state, 0x100);
    EXPECT_EQ(infos[0].archivePath, "REC");
    int listForm = 0;
    EXPECT_EQ(lib->CheckSheet(infos[0].dataOffset, listForm), 0);
    EXPECT_EQ(listForm, 1);
    lib->CloseLibrary();
}

TEST_F(Sheets, ASheetEndingInShortCommonItemsReadsWhole) {
    // A common item's short record ends after its name: a few of them at
    // the end of the last member take fewer bytes than any other item.
    auto common = [](const char* name) { return Plain(name, "", ITEM_LINKED, 0); };
    const Tkdat commonTable = Table("T", {}, ITEM_LINKED, 0);
    struct Case {
        const char* what;
        std::vector<Tkdat> items;
    } cases[] = {
        {"plain common items", {Plain("own", "o"), common("A"), common("B"), common("C")}},
        {"one common item alone", {common("A")}},
        {"a common table among them", {Plain("own", "o"), commonTable, common("A"), common("B")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a library so that F is its last and only member. The file then
        // ends where the sheet's last item ends, and a reader that expects more bytes for the
        // items still to come would fail here.
        ASSERT_TRUE(SSDlib::Exists("LIB") < 0 || Lib("LIB")->DeleteLibrary() == 0);
        Parts p;
        p.sheet.headWord = 0;
        p.groups.push_back(Entry("G", ""));
        p.names.emplace_back(-1, 0, "N");
        for (const Tkdat& k : c.items) p.items.items.push_back(k);
        ASSERT_EQ(Write(p.sheet), 0);

        Parts q;
        ASSERT_EQ(Read(q.sheet), 0);
        ASSERT_EQ(q.items.items.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(q.items.items[i].name, c.items[i].name);
            EXPECT_EQ(q.items.items[i].group, c.items[i].group);
        }
        EXPECT_EQ(q.items.items.back().flags & ITEM_LINKED, ITEM_LINKED);
        auto lib = Lib();
        ASSERT_GE(lib->OpenLibrary(), 0);
        SSDocInfoAry infos;
        ASSERT_EQ(lib->ListSheets(infos), 0);
        ASSERT_EQ(infos.size(), 1u);
        int listForm = -1;
        // The check has to accept the short records as the reader does, or a sound sheet would be
        // reported as damaged.
        EXPECT_EQ(lib->CheckSheet(infos[0].dataOffset, listForm), 0);
        lib->CloseLibrary();
    }
}

TEST_F(Sheets, GroupKeysAndLibraryNamesThatArePathsNameNoFile) {
    // A document set outside the system folder that a path would reach.
    qrx::testing::MakeFolders("C:\\OUT\\");
    Tkdat head = Plain("c", "", ITEM_NOT_ENTRY);
    head.comment = "D";
    Tkdats flat = Items({head, Plain("L", "")});
    SSVlib set;
    ASSERT_EQ(set.SaveAll(Entry("G", "outside"), flat), 0);
    const std::string bytes = ReadFile(Sys("G.SSV"));
    // The set is copied whole to the folder the group key "..\OUT\G" leads to from C:\SYS. If the
    // path were followed, a valid set with a document D would be found and its title would appear,
    // so an empty title shows that it was not opened.
    WriteFile("C:\\OUT\\G.SSV", bytes);
    Parts p;
    p.sheet.headWord = 0;
    p.groups.push_back(Entry("..\\OUT\\G", ""));
    p.names.emplace_back(-1, 0, "D");
    p.names[0].group = 0;
    p.items = Items({Plain("L", "", 0, 0)});
    ASSERT_EQ(Write(p.sheet), 0);
    Parts q;
    ASSERT_EQ(Read(q.sheet), 0);
    EXPECT_EQ(q.groups[0].value, "") << "the path is not opened";
    EXPECT_STREQ(q.names[0].GetComment(), "");
    // The first two would reach the LIB.SSD that exists in the system folder if taken as paths.
    // Answering -1 for them shows that the name itself is refused and not that no file was found.
    for (const char* bad : {"..\\SYS\\LIB", "C:\\SYS\\LIB", "a/b", ""}) {
        EXPECT_EQ(SSDlib::Exists(bad), -1) << bad;
        EXPECT_EQ(SSVlib::Exists(bad), -1) << bad;
        auto lib = Lib(bad, "F");
        uint32_t size;
        EXPECT_EQ(lib->FindMember(size), -1) << bad;
    }
}

// The owned parts read as a sheet wired to them: every part, and the head.
TEST_F(Sheets, OwnedPartsReadEveryPart) {
    Parts p;
    p.sheet.headWord = 0;
    p.note.SetArchivePath("REC");
    p.note.listForm = 1;
    p.description = "desc";
    p.groups.push_back(Entry("G", ""));
    p.names.emplace_back(-1, 0, "N");
    p.names[0].group = 0;
    p.items = Items({Plain("L", "", 0, 0), Plain("own", "o")});
    ASSERT_EQ(Write(p.sheet), 0);
    auto lib = Lib("LIB", "F");
    uint32_t size;
    // ReadSheetParts reads from the library's current position, so the member must be found first
    // and the library closed afterwards by the caller.
    ASSERT_GE(lib->FindMember(size), 0);
    SheetParts q;
    q.groups.push_back(Entry("stale", ""));
    ASSERT_EQ(ReadSheetParts(*lib, q), 0);
    lib->Close();
    EXPECT_EQ(q.headWord, 0);
    EXPECT_STREQ(q.note->GetName(), "F");
    EXPECT_STREQ(q.note->GetArchivePath(), "REC");
    EXPECT_EQ(q.note->listForm, 1);
    EXPECT_EQ(q.description, "desc");
    ASSERT_EQ(q.groups.size(), 1u);
    EXPECT_EQ(q.groups[0].key, "G");
    ASSERT_EQ(q.names.size(), 1u);
    EXPECT_STREQ(q.names[0].GetName(), "N");
    ASSERT_EQ(q.items.items.size(), 2u);
    EXPECT_EQ(q.items.items[1].name, "own");
}

TEST_F(Sheets, Descriptions) {
    Parts p;
    p.sheet.headWord = 0;
    p.note.SetArchivePath("REC");
    p.description = "old description";
    p.items = Items({Plain("a", "")});
    ASSERT_EQ(Write(p.sheet), 0);
    auto other = Lib();
    // A member behind F, so that every change in the length of F's description moves Z's data and
    // an error in its place would show.
    ASSERT_EQ(other->NewMember(Entry("Z", "after")), 0);
    const std::string before = ReadFile(Sys("LIB.SSD"));
    auto lib = Lib();
    ASSERT_EQ(lib->WriteDescription(Entry("LIB", "F"), "old description"), 0);
    EXPECT_EQ(ReadFile(Sys("LIB.SSD")), before) << "the same text gives the same bytes";
    // Longer than a 2-byte length can hold, which ends at 65535. The write succeeds and the text
    // is cut to kSheetDescriptionMax; a length that simply wrapped round would leave the rest of
    // the text to be read as items.
    const std::string longText(70000, 'd');
    ASSERT_EQ(lib->WriteDescription(Entry("LIB", "F"), longText), 0);
    std::string text;
    ASSERT_EQ(lib->ReadDescription(Entry("LIB", "F"), text), 0);
    EXPECT_EQ(text, std::string(kSheetDescriptionMax, 'd'));
    // Now the member shrinks by a great deal. Any bytes left over from the long text would upset
    // the items that follow the description, which are read again below.
    ASSERT_EQ(lib->WriteDescription(Entry("LIB", "F"), "new"), 0);
    ASSERT_EQ(lib->ReadDescription(Entry("LIB", "F"), text), 0);
    EXPECT_EQ(text, "new");
    EXPECT_EQ(Member("Z"), "\xff\xff\xff\xff") << "later members move with the copy";
    Parts q;
    ASSERT_EQ(Read(q.sheet), 0);
    EXPECT_EQ(q.description, "new");
    EXPECT_EQ(q.items.items.size(), 1u);
    EXPECT_EQ(lib->WriteDescription(Entry("LIB", "nosuch"), "x"), -1);
    EXPECT_TRUE(NoWorkFile());
}

// Two processes rewriting two libraries of one folder at once leave both whole.
TEST_F(Containers, TwoProcessesRewriteTwoLibrariesAtOnce) {
    for (const char* name : {"ONE", "TWO"}) ASSERT_EQ(Lib(name)->CreateArchive(name), 0);
    pid_t kids[2];
    const char* libs[2] = {"ONE", "TWO"};
    for (int k = 0; k < 2; ++k) {
        // Each child rewrites only its own library, so what the two share is the folder and the
        // work files in it. A work file name used by both at once would mix the libraries or lose
        // members.
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            int bad = 0;
            for (int i = 0; i < 60; ++i) {
                auto lib = Lib(libs[k]);
                if (lib->NewMember(Entry(std::string(libs[k]) + std::to_string(i), "")) != 0) ++bad;
            }
            // The child leaves with _exit so that it runs none of the test program's own endings.
            // The number of failures is at most 60 and so fits in the exit status.
            _exit(bad);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char* name : libs) {
        const std::vector<std::string> names = Names(name);
        ASSERT_EQ(names.size(), 60u) << name;
        // Every name must be there and in the order it was added, which also catches a member lost
        // between two successful rewrites.
        for (int i = 0; i < 60; ++i) EXPECT_EQ(names[size_t(i)], std::string(name) + std::to_string(i));
    }
    EXPECT_TRUE(NoWorkFile());
}

// A library given a new name, number and title while other programs work
// on the names: the move waits for the library's own lock (another program
// rewrites it) and for the new name's (another is making a library of that
// name); while they keep them, it fails and both names stay as they were.
// Let go, the library moves whole and its header changes in a new copy.
TEST_F(Containers, ARenameWaitsForTheLocksOfBothNames) {
    // Limits the wait for a lock, as each refused move below has to wait until it gives up.
    qrx::SetRewriteLockWaitForTest(300);
    struct Case {
        const char* what;
        const char* kept;
    } cases[] = {
        {"the library kept", "LIB.SSD"},
        {"the new name kept", "NEW.SSD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        // A library left under the new name would also make SetInfo answer -1. Removing it makes
        // sure the refusal comes from the lock.
        qrx::DeleteFileAt(Sys("NEW.SSD"));
        ThreeMembers();
        const std::string before = ReadFile(Sys("LIB.SSD"));
        {
            // The lock is kept only as long as this object lives. The end of the block releases
            // it, and the same move is then expected to succeed.
            qrx::testing::LockKeptElsewhere kept(Sys(c.kept));
            ASSERT_TRUE(kept.Kept());
            auto lib = Lib();
            EXPECT_EQ(lib->SetInfo(Entry("NEW", "moved", 5)), -1);
            EXPECT_EQ(lib->library, "LIB");
            EXPECT_EQ(ReadFile(Sys("LIB.SSD")), before);
            EXPECT_FALSE(qrx::FileExists(Sys("NEW.SSD")));
        }
        auto lib = Lib();
        ASSERT_EQ(lib->SetInfo(Entry("NEW", "moved", 5)), 0);
        EXPECT_EQ(lib->library, "NEW");
        EXPECT_FALSE(qrx::FileExists(Sys("LIB.SSD")));
        std::string title;
        ASSERT_EQ(lib->ReadTitle(title), 0);
        EXPECT_EQ(title, "moved");
        TDicAry libs;
        ASSERT_EQ(SSDlib::ListLibraries(libs), 1);
        EXPECT_EQ(libs[0].number, 5);
        const std::string after = ReadFile(Sys("NEW.SSD"));
        // The first 64 bytes are the header, the only part a new title and number may change.
        // Everything after it, directory and data, has to be the same.
        EXPECT_EQ(after.substr(64), before.substr(64)) << "the members as they were";
        EXPECT_TRUE(NoWorkFile());
        qrx::DeleteFileAt(Sys("NEW.SSD"));
    }
}

// Programs renaming libraries of their own to one new name at once: the
// name goes to one of them and no library is lost under it; every other
// keeps its own name.
TEST_F(Containers, RenamesToOneNameAtOnceLoseNoLibrary) {
    qrx::testing::AtOnce run;
    run.processes = 6;
    run.each = 30;
    // Library names such as P2I7: process 2, round 7. The name is also stored as the title, so a
    // library that has moved to T7 still tells which one it was.
    auto own = [](int p, int i) { return "P" + std::to_string(p) + "I" + std::to_string(i); };
    for (int p = 0; p < run.processes; ++p)
        for (int i = 0; i < run.each; ++i) ASSERT_EQ(Lib(own(p, i).c_str())->CreateArchive(own(p, i)), 0);
    run.write = [&](int p, int i) {
        auto lib = Lib(own(p, i).c_str());
        return lib->SetInfo(Entry("T" + std::to_string(i), own(p, i))) == 0;
    };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    // Each of the 30 new names is wanted by 6 processes, 180 tries in all. With one winner a name
    // there are 30 moves and 150 refusals.
    int moved = 0;
    for (int refused : got.refused) moved += run.each - refused;
    EXPECT_EQ(moved, run.each) << "one rename a name";
    int lost = 0;
    for (int i = 0; i < run.each; ++i) {
        auto target = Lib(("T" + std::to_string(i)).c_str());
        std::string title;
        int stayed = 0;
        for (int p = 0; p < run.processes; ++p) stayed += SSDlib::Exists(own(p, i)) == 0 ? 1 : 0;
        // A name counts as lost unless its library can be read, exactly 5 of the 6 old names are
        // still there, and the old name found in the title is gone. Two moves onto one name would
        // leave only 4 old names, and a copy instead of a move would leave all 6.
        if (target->ReadTitle(title) != 0 || stayed != run.processes - 1 || SSDlib::Exists(title) == 0) ++lost;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(NoWorkFile());
}

int g_stoppedWriter = -1;  // the pipe a process held inside its write tells through

// A process killed in the middle of a library rewrite leaves its work file
// in the system folder; the next start's sweep takes it, the library whole.
TEST_F(Containers, AWorkFileOfAKilledRewriteGoesAtTheNextStart) {
    ASSERT_EQ(Lib("ONE")->CreateArchive("one"), 0);
    ASSERT_EQ(Lib("ONE")->NewMember(Entry("kept", "")), 0);
    const std::string before = ReadFile(Sys("ONE.SSD"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        g_stoppedWriter = ready[1];
        // The hook captures nothing, so it takes the pipe from the global. It looks up the path of
        // the file being written and lets everything but a .WRK file pass, so the child stops
        // while the work file exists and the library has not been replaced. readlink adds no NUL,
        // which is why the ending is taken from the returned length.
        qrx::SetWriteHookForTest([](int fd) {
            char buf[512];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
            if (n < 4 || std::string(buf + n - 4, 4) != ".WRK") return;
            char c = 'r';
            if (::write(g_stoppedWriter, &c, 1) != 1) _exit(1);
            for (;;) ::pause();
        });
        Lib("ONE")->NewMember(Entry("lost", ""));
        _exit(2);  // never stopped
    }
    char c = 0;
    // Waits for the child's byte. Killing it earlier could find no work file yet, and the test
    // would then show nothing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_FALSE(NoWorkFile());
    ::kill(kid, SIGKILL);
    ::waitpid(kid, nullptr, 0);
    // SIGKILL lets the child clean up nothing, and waitpid has made sure it is gone, so its work
    // file now belongs to no living process.
    qrx::SweepDeadWorkFiles();  // what a start does first
    EXPECT_TRUE(NoWorkFile());
    EXPECT_EQ(ReadFile(Sys("ONE.SSD")), before);
}

}  // namespace

namespace {

TEST_F(Sheets, ManyNamesAndDamagedMembers) {
    // More than 50 named value records: the note lists them all.
    Parts p;
    p.sheet.headWord = 0;
    for (int i = 0; i < 60; ++i) {
        p.names.emplace_back(-1, 0, ("N" + std::to_string(i)).c_str());
        // Item i links to record i, since only records in use are written. Without these items the
        // list would come back empty instead of with 60 names.
        p.items.items.push_back(Plain("I" + std::to_string(i), "", 0, i));
    }
    ASSERT_EQ(Write(p.sheet), 0);
    Parts q;
    ASSERT_EQ(Read(q.sheet), 0);
    EXPECT_EQ(q.note.commonCount, 60);
    EXPECT_EQ(q.note.CommonRecord(59), 59);

    // A library cut short is refused before its member is read.
    const std::string whole = ReadFile(Sys("LIB.SSD"));
    // The last cut leaves 70 bytes, the whole header and 6 bytes of the directory. Every cut keeps
    // the header, so the answer is -4 for damage and not the -1 of a header cut short.
    for (size_t cut : {size_t(8), size_t(40), whole.size() / 2, whole.size() - 70}) {
        WriteFile(Sys("CUT.SSD"), whole.substr(0, whole.size() - cut));
        auto lib = Lib("CUT", "F");
        uint32_t size = 0;
        EXPECT_EQ(lib->FindMember(size), -4) << cut;
    }
    // A member whose own lengths run past its bytes reads as damage.
    struct Case {
        const char* what;
        std::string data;
        bool descriptionDamaged = true;
    } cases[] = {
        {"base name longer than its bytes", std::string("\0\0\0\0\x40\x00"
                                                        "ab",
                                                        8)},
        {"description longer than its bytes", std::string("\0\0\0\0\x01\x00\x00\xff\xff", 9) + "xx"},
        {"item count beyond the bytes", std::string("\0\0\0\0\x01\0\0\x01\0\0\x01\0\0\0\0\0\0\x01\0\xff\x7f", 21),
         false},
    };
    for (const Case& c : cases) {
        auto lib = Lib("LIB");
        // RAW is named as the member to replace so that every round can use it again. In the first
        // round there is none yet, and that is no error.
        ASSERT_EQ(lib->BeginWriteMember(Entry("RAW", ""), "RAW"), 0);
        FioWrite(lib->handle, c.data.data(), c.data.size());
        ASSERT_EQ(lib->EndWriteMember(false), 0);
        auto reader = Lib("LIB", "RAW");
        uint32_t size = 0;
        // Finding the member must succeed, since the library around it is whole. The damage lies
        // inside the member's data, where only the sheet's readers can notice it.
        ASSERT_GE(reader->FindMember(size), 0) << c.what;
        Parts r;
        EXPECT_EQ(reader->ReadSheet(r.sheet), -1) << c.what;
        reader->Close();
        std::string text;
        EXPECT_EQ(Lib("LIB")->ReadDescription(Entry("LIB", "RAW"), text), c.descriptionDamaged ? -1 : 0) << c.what;
    }
}

}  // namespace
