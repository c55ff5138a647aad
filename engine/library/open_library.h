#pragma once
// The library state of the open document: its note, the names of its
// common records and its library list (the sheet's groups: key the
// document-set file, value its title). They live while the document is
// open; the open starts them afresh.
class MNote;
class VCnames;
class TDicAry;

MNote& CurrentLibraryNote();
VCnames& CurrentCommonNames();
TDicAry& CurrentLibraryList();
// A fresh note without name and title, and empty lists.
void ResetOpenLibrary();
