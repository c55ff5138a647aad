#pragma once
// A sheet library (<system folder>\<name>.SSD): named members, each the
// stored form of one document form (its sheet). SSDlib names a library
// and one of its members.
//
// Results: 0; -1 general failure; -2 a name conflict or a missing current
// member; -4 a file that is no 2927 container of an accepted version. No
// operation shows a message: the callers do.
//
// Reading a member: FindMember, read from the returned handle (ReadSheet),
// Close. Writing one: BeginWriteMember, WriteSheet, EndWriteMember. A
// sheet whose head word is 0 or more is followed, inside the member, by
// the figure document of its form.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library/containers/container.h"

class MNote;
class TDic;
class TDicAry;
class Tkdats;
class VCnames;

// The caller's view of a sheet; the caller owns every object.
struct SSDSheet {
    int32_t headWord = -1;
    TDicAry* groups = nullptr;  // key: document-set file; value: its title
    VCnames* names = nullptr;
    Tkdats* items = nullptr;
    MNote* note = nullptr;
    std::string* description = nullptr;
};

// One sheet of a library as listed.
struct SSDocInfo {
    int state = 0;  // 0x100 has a description, 0x200 the library is read-only
    int64_t dataOffset = 0;
    std::string name;
    std::string comment;
    std::string archivePath;
};
using SSDocInfoAry = std::vector<SSDocInfo>;

// Longest description a sheet holds (its length field counts the NUL).
inline constexpr size_t kSheetDescriptionMax = 65534;

class SSDlib {
public:
    SSDlib() = default;
    ~SSDlib();
    SSDlib(const SSDlib&) = delete;
    SSDlib& operator=(const SSDlib&) = delete;

    std::string library;
    std::string member;
    int handle = -1;
    int64_t dataOffset = 0;
    int64_t entryPosition = 0;

    // --- libraries ---
    static int Exists(std::string_view name);
    // The open file at the directory, or -1 / -4.
    int OpenHeader(uint32_t& count, uint32_t& dirSize, uint32_t& number, std::string& title,
                   const char* path = nullptr) const;
    int ReadTitle(std::string& title) const;
    int CreateArchive(std::string_view title);
    int CopyLibrary(const TDic& entry);
    int DeleteLibrary();
    static int ListLibraries(TDicAry& list);
    int SetInfo(const TDic& entry);
    int OpenLibrary();
    void CloseLibrary();
    int ReplaceLibrary(const std::string& work, const char* name = nullptr);

    // --- members ---
    int FindMember(uint32_t& size, TDic* entry = nullptr);
    int Close();
    int ListMembers(TDicAry& list);
    int NewMember(const TDic& entry);
    int DeleteMember();
    int RenameMember(const TDic& entry);
    int DuplicateMember(const TDic& entry);
    int AddMember(const char* target);
    int BeginWriteMember(const TDic& entry, const char* replace = nullptr);
    int EndWriteMember(bool cancel);

    // --- sheets ---
    int ReadSheet(SSDSheet& sheet);
    int WriteSheet(const SSDSheet& sheet);
    int ReadDescription(const TDic& entry, std::string& text);
    int WriteDescription(const TDic& entry, std::string_view text);
    int ListSheets(SSDocInfoAry& list);
    int CheckSheet(int64_t offset, int& listForm);

private:
    enum class DataFrom { Source, Other, EmptySheet, Written };
    struct Planned {
        container::GRPAry e;
        DataFrom from = DataFrom::Source;
    };
    // Writes the library anew from the plan; with keepOpen the work file
    // stays open in the handle for the last member's data.
    int Rewrite(const container::Header& h, int src, int other, const std::vector<Planned>& plan, bool keepOpen);
    // Holds the library of that name from its read to its replacement
    // (another program may rewrite it too); false when it cannot be had.
    bool HoldLibrary(std::string_view name);
    // Opens the header and reads the directory: the handle, or -1 / -4.
    int OpenDirectory(container::Header& h, std::vector<container::GRPAry>& entries) const;
    // An edit of the members: the planner maps the directory to the plan
    // (0, or -2 for a name conflict or a missing member) and the library is
    // rewritten from it; a new name longer than a directory text is refused.
    using Planner = std::function<int(const std::vector<container::GRPAry>&, std::vector<Planned>&)>;
    int RewriteMembers(std::string_view newName, bool keepOpen, const Planner& planner);
    std::string work_;
    qrx::FileRewriteLock rewriteLock_;  // the library being rewritten
};
