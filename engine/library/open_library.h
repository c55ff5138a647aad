#pragma once
// The library state of the open document: its note, the names of its
// common records and its library list (the sheet's groups: key the
// document-set file, value its title). They live while the document is
// open; the open starts them afresh.
#include <memory>

class MNote;
class VCnames;
class TDicAry;

MNote& CurrentLibraryNote();
VCnames& CurrentCommonNames();
TDicAry& CurrentLibraryList();
// The note of a document read from the library takes the open note's place.
void SetCurrentLibraryNote(std::unique_ptr<MNote> note);
// A fresh note without name and title, and empty lists.
void ResetOpenLibrary();
