#pragma once
// The window of a document with edits not yet saved is not closed without
// the user's word: a digest of the document's state right after the open
// (and after each save) is kept, and a close compares the digest of the
// state it has then.
#include "platform/types.h"

// Takes the document as it is now for its saved state.
void MarkDocumentSaved();
// Forgets the saved state (the document is closed).
void ForgetDocumentState();
// True when the document differs from its saved state, or when its state
// could not be read to tell. A document the user may not edit never has
// edits.
bool DocumentHasUnsavedEdits();

enum class CloseAnswer {
    Close,    // no edits (or the page is being left): close
    Save,     // update to the server (inPlace) or save a copy first
    Discard,  // close without saving, as the user said
    Stay,     // go on editing
};
// Asked when the user closes the window: with edits a box asks what to do.
CloseAnswer AskBeforeClosing(qrx::Hwnd owner, bool inPlace);
