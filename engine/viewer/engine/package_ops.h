#pragma once
// Writing and reading back the open document set for the host: the whole
// document or the upload form of it, the save under a name, the names the
// host files a temporary save under and the working-state image. Writes
// answer -1 when the copy or the rewrite failed, so the host never takes a
// broken file for a written one.
//
// Documents of the set that were edited and then switched away from are
// kept in memory (document switching); their changed values go into every
// rewrite ahead of the shown document's, which win where names meet.
#include <cstddef>

class TGWinMain;

// mode 1: the whole document; any other mode: the upload form.
int MakeDocumentFile(TGWinMain& view, const char* file, int mode);
int SaveDocumentToFile(TGWinMain& view, const char* file);

// Buffer size of each name of GetDocumentInfo and of the image path.
inline constexpr std::size_t kDocumentInfoSize = 256;
// The package title and the title of the set's first document, each cut to
// fit 256 bytes: 0; -1 with both emptied when editing is not allowed.
int GetDocumentInfo(char* out1, char* out2);
