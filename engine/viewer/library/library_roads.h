#pragma once
// The shown document and the site's document library: the save of its
// values, layers and attachments as the update document or a record of
// its form's note, and the fill of the document from any record of it.
#include <memory>
#include <string>
#include <vector>

#include "engine/document/figdoc/gfile.h"
#include "platform/types.h"

class MNote;
class TGWinMain;
class Tkdat;
class Tkdats;
class VCnames;

// Copies the document's values into the sheet's items by name (hidden
// items take no part; a table and a plain item of one name copy nothing).
void MergeItemValues(Tkdats& library, const Tkdats& document);
// Copies table columns by column name; the sheet's cells are emptied first.
void CopyItemValuesByName(Tkdat& library, const Tkdat& document);
// The common-record names a package carries (0x01-separated: a first
// field, then name and comment pairs) into the names list and the note's
// common-record list. -2 without a names text.
int ParseItemNameMap(MNote& note, VCnames& names, const std::string& text);
// The update-information record step: common records, then the note's
// own record unless the note says it is kept read-only. 0 or -1 (shown).
int SaveLibraryFiles(qrx::Hwnd window, MNote& note, Tkdats& items, const VCnames& names);
// The arguments the library program is started with after a save.
std::vector<std::string> LibraryProgramArgs(const std::string& root, const std::string& site,
                                            const std::string& library, const std::string& form, int mode);
// Tells the unit program that the library changed; silent without one.
void NotifyUnitProgram();

// -1 when the library cannot be used, else 0 (also when cancelled or when a
// record could not be written; those are shown).
int SaveDocumentToLibrary(TGWinMain& view, const std::string& library, const std::string& form,
                          const std::string& siteName, const std::string& sender, int newSite, int mode);
// The layers a fill read from the note: the entry layer always, the form
// layer when the note keeps one.
struct FilledLayers {
    std::unique_ptr<GFILE_DATA> entry;
    std::unique_ptr<GFILE_DATA> form;
};
// 0 filled (values, seals and attachments taken, the layers in out), -1
// missing library or form, or cancelled.
int FillDocumentFromLibrary(TGWinMain& view, const std::string& library, const std::string& form,
                            const std::string& siteName, FilledLayers& out);

int RunSaveToLibrary(TGWinMain& view);
int RunFillFromLibrary(TGWinMain& view, FilledLayers& out);
