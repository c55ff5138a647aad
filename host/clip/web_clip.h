#pragma once
// WEB clip: the server's page asks (server-information key "WQDCLIP") to
// copy the opened document into a local clip, to paste the clip to the
// server as a new document, or to clear it. Run after every open.
#include <string>

#include "platform/types.h"

void ProcessWebClip(qrx::Hwnd owner);

// Copies a package without its server-information record (tag 0x1001).
// 0 done, 1 the source cannot be opened, 2 the destination cannot be
// created, 3 the source is damaged (a record runs past the end of the file
// or stops inside its header): the destination is then removed.
int StripServerInfoRecord(const std::string& source, const std::string& destination, std::string& serverInfo);

// The paste dialog (template 151): 0, 1 or 2 after OK, -1 after cancel.
int RunWebPasteDialog(qrx::Hwnd owner);
// Sends the file as a new document and opens the next page in the browser.
void UploadClipFile(qrx::Hwnd owner, const std::string& path);

// The clip outlives the process: "wqdclip.tmp" in the user's temporary
// folder. The work file and the paste's package lie in this process's own
// working folder (mode 0700, made on first use under a name nothing else
// has, "WQDC<pid>" or "WQDC<pid>.<part>"; empty when it cannot be).
std::string WebClipFolder();
// Removes the working folder this process made (made anew at the next use).
void RemoveWebClipFolder();
std::string WebClipPath();
std::string WebClipWorkPath();
// Tests: a folder of their own; empty restores.
void SetWebClipFolderForTest(const std::string& winFolder);
