#pragma once
// A package mailed as a confirmation request: the notice shown once when it
// is displayed, the registration of a returned confirmation into the
// document that was sent, and the mail back to the sender.
#include <string>
#include <vector>

#include "platform/types.h"

// One notice for the package shown (by its mail header, its sender's seal
// list and the user's own address); sets the confirmation flag except when
// the request came back to its sender.
void ShowConfirmationNotice(qrx::Hwnd window);

// Asks, stamps the reply into the target document's record file and offers
// to open it in the library program. True when that program was started.
bool RegisterConfirmationReply(qrx::Hwnd window);

// Mails the file to the "SENDER" of the mail header.
void MailToSender(qrx::Hwnd window, const char* path);

// " " + DOCNAME + " " + DOCCMNT, the comment without its leading "[...]".
void BuildMailSubject(std::string& out);

// Writes the "T-stamp:" line of the target section (DOCNAME + " " + DOCDATE
// of the mail header) in the note's record file USRDIR\KSXNAME.KSX: 0
// stamped, -1 no such record (or a file error, or a record file outside
// the library root), -2 nothing new; sectionIndex is the number of the
// document's sections before the target.
int StampConfirmationReply(int& sectionIndex);
// The seals of the stamp text with those the package brought back added;
// true when one was added.
bool MergeReplySeals(const std::string& stampText, std::string& merged);

// Starts the library program "TALVEX.EXE" of the system folder on the
// target section of the mail header's note: true when started. The
// program is started only when it is installed there, and only as
// StartProgramNamedIn allows: `refused` (optional, CP932) says why not.
bool RunConfirmationRegistration(int sectionIndex, std::string* refused = nullptr);
// Its arguments (CP932), as the program receives them.
std::vector<std::string> ConfirmationRegistrationArgs(int sectionIndex);
