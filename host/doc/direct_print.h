#pragma once
// The shell's print commands ("/p", "/pt"): the open document printed
// without the print dialog.
struct HostCommandLine;

// Prints the document and answers the program's exit code: 0 when the job
// reached its printer or its PDF file whole, else 1 after saying so (on
// standard error, and in a box unless the print already showed one). A
// document some file of which another's link kept from being read in this
// run is not printed: the message names the files. What a print made goes
// without on purpose (qrx::NoteLeftOut: a site's file that cannot be used,
// a stored picture that cannot be drawn) is named on standard error, a
// line for each file with its cause, and the exit stays 0.
int PrintOpenDocument(const HostCommandLine& cmd);
