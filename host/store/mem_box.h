#pragma once
// The temporary-save store: local copies of unfinished entries in the
// folder "WqdBox" beside the program, an index file "WQDBOX" and one data
// file "KBXnnnn.TMP" per entry. A store object lives for one command: built,
// locked, loaded, used, saved, destroyed.
//
// Crash safety: data files are written before the index names them, the
// index is replaced by writing a complete new copy and renaming it, and the
// data files of removed entries are deleted only after the index that no
// longer names them is in place.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

// The " [自動保存] " mark in front of an auto-save entry's site (CP932).
const std::string& AutoSaveSiteMark();

class CMemBoxEntry {
public:
    std::string dataFile;     // name of the data file in the store folder
    std::string site;         // CP932; auto-saves begin with AutoSaveSiteMark()
    std::string document;     // CP932
    int32_t time = 0;         // seconds since 1970-01-01 00:00 UTC
    bool deleteMark = false;  // memory only

    bool IsAutoSave() const;
    // One entry in the index layout; appended to / read from the bytes.
    // Read answers -1 at a short read (a text length that runs past the end).
    int Read(const std::string& bytes, std::size_t& pos);
    int Write(std::string& out) const;
};

// Computes the store folder once from the program folder ("<program
// folder>WqdBox"). Both frames call it; harmless to call again.
void InitStoreFolder();
// Store folder and index path (Windows paths, no trailing backslash).
const std::string& StoreFolder();
std::string StoreIndexPath();
// Tests: the store in a folder of their own; empty restores the default.
void SetStoreFolderForTest(const std::string& winFolder);

class CMemBox {
public:
    static constexpr uint16_t kMagic = 0x0C5A;
    static constexpr uint16_t kVersion = 1;
    static constexpr std::size_t kMaxEntries = 32767;

    CMemBox();
    ~CMemBox();  // releases the lock
    CMemBox(const CMemBox&) = delete;
    CMemBox& operator=(const CMemBox&) = delete;

    // Takes the store's lock "QrxWeb_WQDBOX", a lock file in the store
    // folder (made when missing), never waiting; -1 when another store
    // object, in this process or another, holds it, or when the lock
    // cannot be had at all (LockFault says why).
    int Lock();
    // Why the last Lock could not have the lock, other than another
    // holder (CP932, on lines of its own: what cannot be used, the folder
    // or the lock file, and why); empty otherwise. The store is not used
    // then.
    const std::string& LockFault() const { return lockFault_; }
    bool IsLocked() const { return lockFd_ >= 0; }
    // Makes the store folder when needed (-1 when that fails) and reads the
    // index when there is one: 0. An index that cannot be read whole (an
    // error or an early end of the file) is -1 with an empty array, and no
    // Save of this object writes over it until a Load reads it. A damaged
    // index keeps the entries read before the damage; an entry naming one
    // of the store's own files is damage too and is left out. Damaged()
    // tells, and the damaged file is kept as "WQDBOX.BAD" (or, when an
    // earlier damage holds that name, "WQDBOX.BAD2" and on) beside the
    // index before the next save replaces it.
    int Load();
    enum class LoadFailure { None, Folder, Read };
    // Why the last Load answered -1.
    LoadFailure LastLoadFailure() const { return loadFailure_; }
    // The file the last Load could not use, or found damaged, and why: the
    // store folder or the index (platform/failure.h); no cause for an index
    // that is not there.
    qrx::Failure WhyNotLoaded() const;
    // Reads the index at path into the array (emptied first); -1 at a short
    // read of the bytes, a wrong magic or version (entries read before
    // stay); -2 when the file cannot be read whole (array empty).
    int ReadIndex(const std::string& path);
    // Parses index bytes; the same answers as ReadIndex.
    int ReadIndexBytes(const std::string& bytes);
    // Removes marked entries and writes the index; -1 on failure, with the
    // array and the files on disk as they were before the call. -1 too
    // after a Load that could not read the index.
    int Save();
    // From now on a Save does not delete the data files its index no longer
    // names but renames them to "<name>.DEL" (a rename is quick, a delete of
    // a large file is not); TakeRetiredFiles hands them over to be deleted
    // after the command. A crash before that leaves only what SweepOrphans
    // takes away.
    void DeferDeletes() { deferDeletes_ = true; }
    std::vector<std::string> TakeRetiredFiles();
    // With the lock held and the index read whole and undamaged, or no
    // index there at all: deletes the store folder's data files ("KBX*")
    // that no entry names, left by a process that ended inside a save.
    // Answers how many went.
    int SweepOrphans();
    // The index bytes of the array (count, then entries).
    std::string WriteIndex() const;
    // Copies file into a new data file and appends the entry. An auto-save
    // replaces today's auto-save of the same site and document (its data
    // file goes at the next successful Save). -1 when the copy fails or the
    // store is full; the array is then unchanged.
    int Add(const CMemBoxEntry& entry, const std::string& file);
    // Removes the entry; its data file is deleted once the next Save has
    // written an index without it.
    void RemoveAt(std::size_t index);
    // Marks auto-saves older than days x 86400 seconds; answers how many.
    int MarkOldAutoSaves(int days);
    void MarkForDelete(std::size_t index);
    // Empty when the entry's data file name is not a plain name.
    std::string GetDataPath(std::size_t index) const;
    const CMemBoxEntry& GetAt(std::size_t index) const { return entries_[index]; }
    std::size_t GetCount() const { return entries_.size(); }
    bool Damaged() const { return damaged_; }

private:
    // An entry whose data file is the index, one of its copies or the lock
    // is damage: it goes from the array (the file stays). True when one went.
    bool DropEntriesNamingStoreFiles();

    // Keeps the damaged index's bytes beside it; false when that fails.
    bool KeepDamagedIndex(const std::string& index);

    std::vector<CMemBoxEntry> entries_;
    std::string lockFault_;
    std::string damagedBytes_;                 // the index as read, while damaged_
    std::vector<std::string> pendingDeletes_;  // data files to delete after the next Save
    std::vector<std::string> unsavedFiles_;    // copied in, named by no written index yet
    std::vector<std::string> retiredFiles_;    // Windows paths of renamed data files to delete
    bool deferDeletes_ = false;
    bool indexReadWhole_ = false;  // the last Load read an index without damage
    int lockFd_ = -1;
    bool damaged_ = false;
    LoadFailure loadFailure_ = LoadFailure::None;
};

// Tests: the step of Save or Add at which a file operation fails (1 the
// first, 2 the second, ...); 0 for none. Counts every file operation of
// the store (create, write, close, rename, copy, delete).
void SetStoreFailureStepForTest(int step);
// Tests: waits until the data files handed over for deletion are gone.
void WaitForStoreDeletesForTest();
