#pragma once
// What keeps the open document as it is: a package that lets nobody edit
// it, or a placed seal that locks it. The writers of the document model
// (values of the entry items, figures of the entry layer, attached files)
// ask here before they change anything, so that every road into them keeps
// the lock, not only the commands whose buttons grey.
#include <functional>
#include <string>

#include "platform/types.h"

class FigureListDocument;
class Tkdat;
class Tkdats;

// The seal-lock mode of the document options: -1 (no /S option) a placed
// seal locks all editing; 1 (/S1) it refuses the values (entry screen,
// date and text bar) and leaves the page's drawing; 0 (/S2) no lock.
extern int SealLockMode;

// 0 no lock; else SealLockMode, once either seal list holds a seal of a
// kind other than 1.
int GetStampLockState();

// Why the document cannot change, as the user is told.
enum class EditLock { None, Seal, ReEditRefused, DeadlinePassed, ReadOnlyDocument };

// What keeps the values of the entry items: any seal lock, or a package
// that allows no editing.
EditLock ValuesLock();
// What keeps the entry layer's figures: a seal lock of all editing, or a
// package that allows no editing.
EditLock PageLock();
inline bool PageTakesEdits() { return PageLock() == EditLock::None; }
inline bool ValuesTakeEdits() { return ValuesLock() == EditLock::None; }

// "承認印が押されているため編集できません" and its siblings; empty for None.
std::string EditLockText(EditLock lock);
// Tells why in one box owned by the window, once per refused road: true
// when there was a lock to tell.
bool TellEditLock(qrx::Hwnd owner, EditLock lock);

// The open document's entry items, registered by the viewer; a write into
// another item set (a record being built, a copy) is no edit of the document.
void SetOpenDocumentItems(const Tkdats* items);
bool IsOpenDocumentItems(const Tkdats& items);
// Whether a figure document is a layer (entry or form) of the open
// document, as the viewer holds them now.
void SetOpenLayerQuery(std::function<bool(const FigureListDocument*)> query);

// Held over a change of the seal lists: one that makes the values take no
// edits holds the document's attached and stored files as they are when it
// ends (HoldFilesAsTheyAre); one that lets them take edits again lets them
// go. Only the outermost of nested ones counts.
class SealChangeWatch {
public:
    SealChangeWatch();
    ~SealChangeWatch();
    SealChangeWatch(const SealChangeWatch&) = delete;
    SealChangeWatch& operator=(const SealChangeWatch&) = delete;

private:
    bool outer_;
    bool lockedBefore_;
};

// Held over a write that is no edit of the document: building the shown
// document from its package (values, pictures placed into frames), or
// sealing, which keeps rules of its own. A fill it lets in may bring seals
// that lock the document: it watches the seal lists as well.
class EditLockExempt {
public:
    EditLockExempt();
    ~EditLockExempt();
    EditLockExempt(const EditLockExempt&) = delete;
    EditLockExempt& operator=(const EditLockExempt&) = delete;

private:
    SealChangeWatch watch_;
};

// Whether values may be written into the set: not the open document's, or
// its values take edits.
bool ValuesWritable(const Tkdats& items);
// The same for a run of items that may lie inside the open document's set.
bool ValuesWritable(const Tkdat* items, int count);
// Whether the figures of a figure document may change: not a layer of the
// open document, or its page takes edits.
bool FiguresWritable(const FigureListDocument* document);
// Whether files may be attached to the open package, reordered or opened
// for writing: any seal lock keeps them, as it keeps the values.
bool AttachmentsWritable();
