#pragma once
// Writing the open document set for the host: the whole document or the
// upload form of it, and the save under a name. Both answer -1 when the
// copy or the rewrite failed, so the host never takes a broken file for a
// written one.
class TGWinMain;

// mode 1: the whole document; any other mode: the upload form.
int MakeDocumentFile(TGWinMain& view, const char* file, int mode);
int SaveDocumentToFile(TGWinMain& view, const char* file);
