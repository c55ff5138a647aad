#pragma once
// The entry check before saving: required, numeric and date items as the
// document's designer marked them in the items' input-option words. Numbers
// and dates are rewritten into one form on the way; every finding goes to
// the user, who may ignore it, ignore all further findings or cancel.
#include <string>
#include <string_view>

#include "platform/types.h"

class Tkdat;
class Tkdats;

// Check letters of an input-option word.
enum : int {
    CHECK_REQUIRED = 1,  // X
    CHECK_NUMBER = 2,    // N
    CHECK_DATE = 4,      // D
    CHECK_DELETE = 8,    // H: with N, a non-numeric value is deleted
};

// Check state of one run.
enum : int {
    CHECKSTATE_SAVING = 1,      // the run may be cancelled
    CHECKSTATE_IGNORE_ALL = 2,  // no further finding is shown
};

// What a finding is about.
enum class EntryFailure { Required, Number, Date };

// Where findings go. The default shows the entry-check dialog and the
// engine's message box; tests record them.
class EntryCheckReporter {
public:
    virtual ~EntryCheckReporter() = default;
    // 0 ignore, 1 ignore all, -1 cancel.
    virtual int AskFailure(qrx::Hwnd window, const std::string& title, const std::string& message,
                           bool cancelAllowed) = 0;
    virtual void TellNumberDeleted(qrx::Hwnd window, const std::string& title, const std::string& message) = 0;
    // A value was rewritten.
    virtual void Repaint(qrx::Hwnd window) = 0;
};

// The dialog and message box reporter.
EntryCheckReporter& DefaultEntryCheckReporter();

// Index of the first blank-separated word whose first byte is c1, c2 or
// c3; -1 when there is none. Two blanks in a row make an empty word.
int FindWordStart(std::string_view text, char c1, char c2, char c3);
// The check letters (CHECK_*) of the first word beginning with "I".
int CheckLetters(std::string_view attr);
// Full-width characters that have an ASCII form become that form; every
// occurrence of `dropped` (after conversion) goes; 0 drops nothing.
void StripChar(std::string_view text, std::string& out, char dropped);
// 0 empty or already normal; 1 out holds the normal form; -1 no number
// (out empty). Only decimal numbers are read: digits with an optional
// sign, point and exponent; text after the number is dropped.
int NormalizeNumber(std::string_view text, std::string& out);
// 0 empty or already in the pattern's form; 1 out holds the normal form
// ("2026/01/02"; blanks for a month or day left out: "1993/03/  "); -1 no
// date.
int NormalizeDate(std::string_view text, std::string& out);

// Runs the check over every item; false when the user cancelled. Values
// rewritten before a cancel stay rewritten.
bool CheckEntryItems(bool saving, qrx::Hwnd window, Tkdats& items);
bool CheckEntryItems(bool saving, qrx::Hwnd window, Tkdats& items, EntryCheckReporter& reporter);
// One table item; false when the user cancelled.
bool CheckTableItem(qrx::Hwnd window, Tkdat& item, int& state, EntryCheckReporter& reporter, bool rewrite = true);

// Shows one finding unless ignore all is set; false when cancelled.
bool ReportEntryFailure(qrx::Hwnd window, const std::string& name, int& state, EntryFailure kind,
                        EntryCheckReporter& reporter);
void ReportNumberDeleted(qrx::Hwnd window, const std::string& name, int state, EntryCheckReporter& reporter);
