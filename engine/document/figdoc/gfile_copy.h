#pragma once
// Figure document files beside the page store: copies of a whole document
// (CopyFigureFile, declared with GFILE_DATA), a peek at the first page's
// paper settings, and archive members asked for or removed in a given kind.
#include "engine/document/figdoc/gfile.h"

// The page count of the figure document at the handle, with settings 1-4 of
// its first page; -1 when the header is wrong, the document has no page or
// the first page lies outside the file.
int ReadFigureFilePageSize(int handle, GPageSize& out);

// Kind 0 leaves the current archive kind as it is; any other kind is
// selected for the call and the previous one restored after it.
bool IsArchiveMemberOfKind(const char* archive, const char* member, int kind);
int RemoveArchiveMemberOfKind(const char* archive, const char* member, int kind);
