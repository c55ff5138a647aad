#pragma once
// A document-set file (<system folder>\<name>.SSV, backup ".SBV"): one
// member per document, each the document's item layout. SSVlib names such
// a file and one of its documents.
//
// A member: i16 version, i16 item count, the items in the layout form.
// The flat form of a whole set is one item list in which each document
// starts with a header item (flag 0x10, name = the document's comment,
// comment text = the document's name).
#include <cstdint>
#include <string>
#include <string_view>

class TDic;
class TDicAry;
class Tkdat;
class Tkdats;

class SSVlib {
public:
    std::string name;
    std::string member;

    // The open file at the directory, or -1 for every failure.
    int OpenHeader(uint32_t& count, uint32_t& dirSize, uint32_t& number, std::string& title,
                   const char* path = nullptr) const;
    // The open file after the directory, with one entry per document
    // (number = data offset, key = name, value = comment); -1 on failure.
    int ReadInfo(TDicAry& list, std::string* title) const;
    // 0, or -1 when the document's items do not read whole.
    int ReadItems(int handle, int64_t offset, Tkdats& items) const;
    int CloseInfo(int handle) const;

    static int Exists(std::string_view name);
    int CreateArchive(std::string_view title);
    int CopyLibrary(const TDic& entry);
    int DeleteLibrary();
    static int ListLibraries(TDicAry& list);
    int ListMembers(TDicAry& list);
    int SetInfo(const TDic& entry);
    int ListItemNames(TDicAry& list);
    int ReadItemAt(int n, Tkdat& out);
    int ReadAll(TDic& entry, Tkdats& items);
    int SaveAll(const TDic& entry, const Tkdats& items);
};
