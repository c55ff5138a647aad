#pragma once
// Switching the shown document of the open set: what the switch keeps
// besides the page view's own members.
#include <functional>
#include <string>
#include <vector>

#include "engine/document/package/package_writer.h"
#include "platform/types.h"

class Tkdats;

// Reads the body of the document entry n that the package handle is
// positioned on, as a switch reads it, and lets it go again: false when it
// does not read. For checks of the reader on its own.
bool ReadDocumentBodyOnly(qrx::Hwnd owner, int h, int n);

// The appended-file table of the shown document (read at each switch).
void ReleaseAppendedFiles();

// Documents left with unsaved edits are kept here, by display index, until
// they are shown again or the set is closed; a switch back shows them as
// they were left instead of reading them again from the package.
int CachedDocumentCount();
void ForgetCachedDocuments();
// The entry items of every kept document, in the set's stored order.
void ForEachCachedDocumentItems(const std::function<void(const Tkdats&)>& visit);
// The changed entry layers of the kept documents, with where each one's
// stored layer lies in the package, for a rewrite to write them.
std::vector<KeptEntryLayer> CachedEntryLayers();

// The caption set on the host's view window at every switch.
std::string MakeViewCaption(const std::string& packageTitle, const std::string& documentTitle, bool mailHeader);

// Message 0x200B to the host's view: an attachment opened for editing.
inline constexpr unsigned WM_QRX_ATTACHMENT_OPENED = 0x200B;
