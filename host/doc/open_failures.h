#pragma once
// What the user is told when the document cannot be opened: the file
// cannot be read, and why, or its address did not hand it over. Each box
// names the file or address; the same line goes to standard error for
// whoever started the program from a terminal.
#include <string>

#include "platform/failure.h"

// failure: why, its file the name the user gave (platform/failure.h);
// refused: the paragraph that names the files another's link kept from
// being read (ReadRefusalWatch), said in its place.
void SayDocumentFileUnreadable(const qrx::Failure& failure, const std::string& refused = std::string());
// No working copy of the document could be made in the temporary folder
// (err: the errno of the failure): the folder and the cause.
void SayNoDocumentCopy(int err);
// result: the exchange's answer (2 no connection or time-out, an HTTP
// status of 100 or more, kRequestCancelled when the user cancelled, else
// the routine's error number).
void SayDocumentNotReceived(const std::string& address, int result);
// The text of that box (CP932).
std::string DocumentNotReceivedText(const std::string& address, int result);
// No file could be made in the temporary folder to receive it into.
void SayDocumentNotReceivedNoTempFile(const std::string& address);
