#pragma once
// The program's window around the document, and the way a document is
// opened in it and run. A document the browser handed over (an address)
// gets the in-place frame with the update and end-edit buttons, beside a
// hidden main frame that carries the auto-save; a file gets the main frame.
#include <memory>
#include <string>

#include "host/frames/host_frames.h"

struct HostCommandLine;
class CZerivoDoc;

inline constexpr int kCmdUpdate = 32778;
inline constexpr int kCmdEndEdit = 32827;

// The frame that shows the document.
using CZerivoFrame = CHostFrame;

// Value of "WQD_GDTMD" in the server information (0 when absent).
int GetGdtmdFlags();

// The document this process serves; null before the open and after the close.
CZerivoDoc* CurrentHostDocument();

// Opens the document (a path, or an http/https address downloaded first)
// in the program's window and runs until it closes. Answers the exit code.
int RunHostDocument(const HostCommandLine& cmd);
// The same, without the message loop: the window and document stay for the
// caller (tests) until CloseHostDocument. inPlace: the frame of a document
// handed over by the browser (an address always is). shownName: the file as
// the user named it, for the messages (empty: fileOrUrl).
bool OpenHostDocument(const std::string& fileOrUrl, std::unique_ptr<CZerivoFrame>& frame, bool inPlace = false,
                      const std::string& shownName = std::string());
void CloseHostDocument(std::unique_ptr<CZerivoFrame>& frame);
