#pragma once
// The attached and stored files a document holds while it takes no edits.
// Their working copies lie in folders of the user's, and a program the user
// runs may change them (an editor writing a new file over the read-only
// copy, another program rewriting a stored file): while the values are
// locked, the package writer takes these files as the document holds them,
// never from the working copies.
//
// What a document holds is the package it was read from, until a change
// of the seal lists makes a document that took edits take none: then the
// files as they are at that moment are copied once into a file of this
// process, and that copy is held until the document takes edits again.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whether the package writer takes the attached and stored files as held:
// the values take no edits (the attached files follow the values lock, and
// the stored files, pictures the values name among them, with them).
bool DocumentFilesHeld();

// Where held bytes lie in the copy taken when the lock began.
struct HeldFilesCopy {
    std::string path;
    // Per entry of KDocAry: the attached file's bytes (offset, length); an
    // offset of -1 for an entry the copy does not hold.
    std::vector<std::pair<int64_t, uint64_t>> bodies;
    // The stored files' records, one run of bytes.
    int64_t storedStart = 0, storedEnd = 0;
};

// Where the held files are taken from.
enum class HeldFrom {
    Package,        // the package the document was read from
    Copy,           // the copy taken when the lock began (HeldCopy)
    WorkingCopies,  // no copy could be taken: the user was told so
};
HeldFrom HeldFilesFrom();
// The copy held now; null unless HeldFilesFrom() is Copy.
const HeldFilesCopy* HeldCopy();

// Where the attached file at index of KDocAry is taken from while its
// files are held: its own record in the package the document was read
// from (Package), the held copy (Copy, at the place given), or its working
// copy as it stands (WorkingCopies: one taken in after the lock began, on a
// road the lock lets through).
HeldFrom HeldAttachmentFrom(size_t index, std::pair<int64_t, uint64_t>& inCopy);
// The attached file at index as held: 1 with a handle of its own (the
// caller closes it) at its bytes and their length; 0 when its working copy
// goes as it stands; -1 when the held bytes cannot be read.
int OpenHeldAttachment(size_t index, int& handle, uint64_t& length);

// The document stopped taking edits: its files as they are now are copied
// and held. False when the copy could not be made whole: the user is told,
// and the working copies are written as they stand when a save comes.
bool HoldFilesAsTheyAre();
// The document takes edits again, or another package is read: the copy goes.
void ReleaseHeldFiles();

// The shown document's held files, set aside while another package is
// read: given back unless the other package is taken in its place.
class HeldFilesAside {
public:
    HeldFilesAside();
    ~HeldFilesAside();
    HeldFilesAside(const HeldFilesAside&) = delete;
    HeldFilesAside& operator=(const HeldFilesAside&) = delete;
    // The other package is shown now: what was set aside goes.
    void Drop();

private:
    std::optional<HeldFilesCopy> copy_;
    bool failed_ = false;
    bool dropped_ = false;
};
