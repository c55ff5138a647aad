#pragma once
// One operation of the user's that writes files other programs write too
// (a registration, a print, a close, a settings dialog). A lock another
// program keeps costs the whole run (the process) one wait: a file whose
// lock was waited for in vain fails at once from then on, while the same
// holder keeps it; and while an operation lives on this thread, any other
// file gets a short grace only after such a wait. Every file a write could
// not write is kept, and the end of the outermost operation says which
// files they were, each once in the run. Operations nest: an inner one
// joins the outer.
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/types.h"

namespace qrx {

class WriteOperation {
public:
    // The owner and caption of the message said at the end.
    WriteOperation(Hwnd owner, std::string caption);
    ~WriteOperation();
    WriteOperation(const WriteOperation&) = delete;
    WriteOperation& operator=(const WriteOperation&) = delete;
    // The files this operation's own writes (an inner one's included) did
    // not write and that were not taken yet (each once, as the user knows
    // it: a Windows path, one on Z: its Linux path; and why), for a caller
    // that says them in its own words (FileWithCause); the operation says
    // them no more. A file said
    // earlier in the run is among them all the same: the caller asked for
    // that write.
    std::vector<Failure> TakeNotWritten();
    // Some write of the operation (an outer one's included) failed so far.
    bool Failed() const;

private:
    bool outermost_ = false;
    size_t from_ = 0;  // where this operation's own files begin
};

// What a file not written is to the user: a settings file, or a log (a
// copy the operation log keeps), each said under its own heading.
enum class FileKind { Settings, Log };

// A file a write of this thread could not write, and why: kept by the
// operation that runs, and said with its cause; nothing outside one (the
// caller's answer tells then). The rewrite lock notes its own failures.
void NoteFileNotWritten(const Failure& why, FileKind kind = FileKind::Settings);
// The same, the cause judged from the file's last failed call and what
// stands at its name now (FailureFor).
void NoteFileNotWritten(std::string_view winPath, FileKind kind = FileKind::Settings);
// The same for a file not written because another user's link stands at
// its name in a folder others can write (WriteTargetAt, files.h): said
// with that cause.
void NoteLinkRefused(std::string_view winPath, FileKind kind = FileKind::Settings);

// The same for a file that is no regular file (a pipe, a device), which
// is never opened as one: said with that cause among the settings not
// written, else named among the files that could not be used.
void NoteNotAFile(std::string_view winPath);

// The same for a file not read because another user's link stands on its
// way (folder_walk.h): named among the files that could not be used, with
// the link.
void NoteReadRefused(std::string_view winPath);

// Tells what a step met of the reads refused for another's link
// (NoteReadRefused): a reader that would take such a file as missing or
// damaged says the refusal in its place, for the file may be there and
// whole. A settings file (a profile, the registry store) read refused is
// one the program goes on without, with its defaults, as without the
// file; a file of data (a document, a site's file, a library) leaves out
// what it holds.
class ReadRefusalWatch {
public:
    // Watches this thread's reads from now on.
    ReadRefusalWatch();
    // Watches this thread's reads of the whole run (StartRunForTest begins
    // a new one).
    static ReadRefusalWatch OfRun();
    // The reads it watched until now, and no later one: what a step read
    // before another began (the settings that say where a library lies).
    ReadRefusalWatch Ended() const;
    // Watches what the other watches as well.
    ReadRefusalWatch& Add(const ReadRefusalWatch& other);
    // Some read was refused since, a settings file's only when asked.
    bool Met(bool settingsToo = true) const;
    // The message for those files (CP932): "次のファイルは読み込めませんでした。"
    // and each file with its link, the same words as the end of an
    // operation; empty when none. The operation that runs names them no
    // more, nor does a later one.
    std::string TakeText(bool settingsToo = true) const;

private:
    struct Span {
        unsigned from, until;  // the serials after from, up to until
    };
    explicit ReadRefusalWatch(unsigned from) : spans_{{from, ~0u}} {}
    bool Watches(unsigned serial) const;
    std::vector<Span> spans_;
};

// A settings file (a profile, the registry store) that is there, or may
// be, yet could not be read, and why: the program goes on with its
// defaults, as without the file. Said at the end of the operation that
// runs, or of the next one, once in the run. A missing file is no failure
// (its defaults are what it gives), nor is one another's link kept from
// being read (NoteReadRefused says it) or a pipe (NoteNotAFile).
void NoteSettingsNotRead(const Failure& why);
// For a program that says it in a box of its own: the paragraph naming the
// settings files not read and not said yet, each with its cause (CP932),
// "次の設定ファイルを読み込めませんでした。既定の設定で続けます。"; empty when
// none. No operation says them after.
std::string TakeSettingsNotReadText();
// A settings file and its cause said by a message of its own (where the
// file left out a part, say): not said again among the settings not read.
void NoteSettingsSaid(const Failure& f);

// A file not added to (a log): a line is appended only to a file the
// program made, or a regular file of the user's own with a single link,
// in a folder nobody else may add names to (files.h). Named among the
// files that could not be used, with why (CP932: "他のユーザのファイルです").
void NoteAppendRefused(std::string_view winPath, std::string_view why);
// A paragraph of its own (CP932) for the end of the next operation, once
// in the run: what cannot be used at all (a log folder, say) and why.
void NoteCannotUse(std::string_view text);
// A place a settings entry names, passed over (MayNamePlace,
// trusted_start.h), with its message (CP932): what the road goes on
// without, as a settings file not read is. A watch that meets it
// (ReadRefusalWatch, settings too) says that message in place of its own
// (a form not in its library, a list or a table missing, when the place
// passed over is where they were to be), each time it would say its own;
// otherwise the end of the next operation says it, once in the run.
// `read`: a place of data refused for another's link, a read refused as
// NoteReadRefused's are (a print is not made without it).
void NotePlacePassedOver(std::string_view text, bool read = false);

// Test seam: a new run of the program begins (no file is taken as given up
// on or said in it yet).
void StartRunForTest();

}  // namespace qrx
