#pragma once
// The host's small dialogs (templates in the "qrxweb" resources).
#include <string>

#include "platform/types.h"

// The date a date text opens the dialog on: today, or the text's date with
// a year outside 1900..2200, a month outside 1..12 or a day outside 1..31
// replaced by today's. Invalid days of a month fall back to today's day.
struct DialogDate {
    int year = 0, month = 0, day = 0;
};
DialogDate InitialDialogDate(const std::string& dateText);
// "%04d/%02d/%02d" of a date typed into the dialog; false when it is no
// real date.
bool FormatDialogDate(const std::string& typed, std::string& out);

// The date call-back's dialog: true on OK with dateText replaced.
bool RunDateDialog(const std::string& title, std::string& dateText);
// "処理中です。": closes itself once the messages already queued are handled.
void ShowBusyNotice(qrx::Hwnd owner);
// The modeless notice shown while a package is sent; destroyed by EndUploadingNotice.
void BeginUploadingNotice(qrx::Hwnd owner);
void EndUploadingNotice();
// The About command: the help address of the server information in the
// user's browser when there is one, else the version box.
void OnAppAbout(const std::string& helpUrl);
// The version box (dialog 100): "Version " + the program's version.
void ShowAboutBox(qrx::Hwnd owner);
