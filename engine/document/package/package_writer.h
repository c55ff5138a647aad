#pragma once
// The package rewriter: every save, mail, hand-off and export copies the
// open package record by record into a new file, leaves out what editing
// has made stale and appends fresh records: the seal lists first, then the
// kept records, the attached files as they now are, the changed values,
// the changed layers and the files of the working folder.
//
// The new package is written to a working copy beside the target and
// renamed over it only when it is whole; a rewrite that fails (a record of
// the source cut short, a file attached in this session whose copy is gone,
// a write error) answers failure with FioError saying why, and the target
// stays as it was. An attached file of the package without its copy is
// written from its own record in the source.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/package/package.h"

class GFILE_DATA;
class Tkdats;

// A document of the set drawn on while another one is shown: its record is
// written with this entry layer in place of the one stored in the source.
struct KeptEntryLayer {
    int32_t bodyOffset = -1;  // the document's body in the source (Tkmx)
    int64_t layerStart = 0;   // the stored entry layer's bytes in the source
    int64_t layerEnd = 0;
    GFILE_DATA* layer = nullptr;
};

// Writes target from source: 1 written whole, 0 failed. A source that
// cannot be opened shows a "ropen err" box; a target that cannot be made,
// a "wopen err" box naming its Linux path and why; other failures leave their word in FioError
// for the caller's message. Items, layers may be none: without an entry
// layer no attached file is written (the data-only export); without a form
// layer the picture records are kept.
int AppendTxtToFile(const char* source, const char* target, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                    bool stampSend);
// The same, with the entry layers of documents kept edited besides the shown
// one (written only when an entry layer is given).
int AppendTxtToFile(const char* source, const char* target, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                    bool stampSend, const std::vector<KeptEntryLayer>& kept);

// The same rewrite (without stamp send) into a handle the caller opened and
// closes, a sink for one (FioOpenSink): nothing is made or renamed. 1, or 0
// with FioError saying why; a source that cannot be opened shows its box.
int AppendTxtToHandle(const char* source, int out, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                      const std::vector<KeptEntryLayer>& kept);

// One record 0x0401 with attribute 1 for an attached file: 0, or -1 when its
// extracted copy cannot be read whole (nothing of it is then written).
int WriteDocRecord(const KDoc& doc, int handle);
// Record 0x0501 with the document seal list (none when it is empty) and
// record 0x0701 with the editing seal list (always). False on a write error.
bool WriteStampTextChunk(int handle);
bool WriteStampListChunk(int handle);
// One record 0x1301 per non-empty file of the working folder, in name
// order; false when a file could not be read whole or a write failed.
bool wqd_WrtSdir(int handle);
// A copy of the package with the editing seal list in front: 1, or 0.
int CopyPackageWithStampList(const char* source, const char* target);
// True when the last AppendTxtToFile or CopyPackageWithStampList showed
// its own box for its failure: the caller then says nothing more.
bool RewriteFailureShown();

// A text that fits in size bytes with its NUL and keeps its extension when
// it can: the stem is shortened (never cutting a double-byte character);
// an extension too long for the field is cut as well.
std::string ShortenFileName(std::string_view text, size_t size);
// The name and the title of an attached file as its record 0x0401 holds them.
std::string DocRecordName(std::string_view name);
std::string DocRecordTitle(std::string_view title);

// Stamps the first record 0x0201 of the package with the current time
// (once per process: Send2Stamp set answers true at once).
bool StampSend2Record(const char* path);
