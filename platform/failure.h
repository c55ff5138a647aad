#pragma once
// Why a file could not be used, carried from the call that met it to the
// one place that words it, so every program says a failure the same way
// and by its true cause: not there, not readable and why, damaged and
// where, another's link and the link, kept locked by another program, a
// name the code page cannot hold, too costly.
//
// The file layer keeps the last failed open of each thread (FileOpen,
// StreamOpen and what calls them): its file and errno. The place that says
// the failure asks FailureFor(file) and gets that record, sharpened by a
// look at the name (what stands there or on its way); a reader that found
// the bytes wrong notes the damage itself (NoteDamaged), with where.
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

enum class Cause {
    None,
    NotThere,          // no file at the name
    MissingFolder,     // a folder on its way is not there (at: that folder)
    FileOnWay,         // no folder stands on its way (at: what stands there)
    Folder,            // a folder at the name
    NotAFile,          // a pipe, a socket or a device
    NotReadable,       // its mode lets the user not read it
    ClosedFolder,      // a folder on its way the user may not enter (at: that folder)
    NotWritable,       // its mode, or its folder's, lets the user not write it
    ForeignLink,       // another user's link at the name or on its way (at: the link)
    DanglingLink,      // a link that leads nowhere
    LinkLoop,          // a link that leads round (at: that link, when on the way)
    Link,              // a link at a name the call never reaches through one (its own files, a log)
    NameTooLong,       // its name, a folder's on its way or the whole path is longer than the file system, or the engine, takes
    Damaged,           // the bytes are not what they must be (where: what was wrong)
    Empty,             // it holds nothing where something must be
    Cut,               // it ends before its content does
    Unended,           // its last line has no line end, as a file cut short would (its writers end every line)
    Locked,            // kept locked by another program
    NoCp932Name,       // its name holds a character the code page cannot hold (at: the folder whose name does)
    TooCostly,         // reading it would cost more than is allowed
    OverLimit,         // a value, a line or a count longer than its reader takes (where: which, and the limit)
    NoSuchPrinter,     // the print system has no printer of that name (file: the name)
    NotSpooled,        // the print system's client did not take the job (file: the printer; where: what it said,
                       // or that it is not there or did not end)
    NoSetting,         // a settings file without what is looked for in it (where: the setting)
    Undrawable,        // a picture its decoder gave up on, for a reason it kept (where: what was wrong, when known)
    NoSpace,           // the disk or the user's quota is full
    ReadOnlyPlace,     // a file system mounted read-only, or an unchangeable file
    InputOutput,       // the device reported an error
    OutsideRoot,       // a place a shared settings file names lies outside the data root (at: the root)
    NotTheirsToWrite,  // a place such a file names for a write that those who may change the file
                       // could not write themselves (at: where, when not the place itself)
    OthersMayRename,   // a place handed to another program lies where someone else may rename
                       // an entry on its way (at: the folder, or another's entry, where they may)
    Other,             // errno says what (err)
};

struct Failure {
    std::string file;  // the file as the user knows it (CP932; a Windows path, an address or a name)
    Cause cause = Cause::None;
    int err = 0;        // the errno of the call that failed, when one did
    std::string at;     // a Linux path (UTF-8) the cause stands at, when not the file's own name
    std::string where;  // Damaged and the like: what was wrong (CP932)
    explicit operator bool() const { return cause != Cause::None; }
};

// The last failed open of this thread is kept by the file layer; a caller
// that failed on a descriptor it holds (a read, a write) notes its errno.
void NoteFileFailure(std::string_view winPath, int err);
// A reader that found the bytes wrong: what was wrong, in a few words
// (CP932), or empty.
void NoteDamaged(std::string_view winPath, Cause cause = Cause::Damaged, std::string_view where = {});
// What is kept for the file (the same file spelt in any case), judged: the
// last failure of this thread noted for it, sharpened by what stands at its
// name now; with none noted, what stands at its name alone (a file that is
// there and readable then says no cause: None). Reading takes nothing.
Failure FailureFor(std::string_view winPath, bool writing = false);
// The same for a call that failed with errno err at the path just now.
Failure FailureOf(std::string_view winPath, int err, bool writing = false);
// A failure of the path's name itself: its Linux form would hold a
// character that CP932 cannot (the user's file, or a folder on its way, is
// called so; at: that folder).
Failure NoCp932NameFailure(std::string_view linuxPath);

// The one wording (CP932). The cause alone, "（ファイルがありません）",
// "（他のユーザが置いたリンクです：/x/link）"; empty for None.
std::string CauseText(const Failure& f);
// The file and its cause on one line.
std::string FileWithCause(const Failure& f);
// A message: the heading (a specified text stays as it stands), a blank
// line and the file with its cause.
std::string FailureText(std::string_view heading, const Failure& f);
// Whether a failure says the file is there but its bytes are wrong: a
// specified "damaged" message fits it, and no other.
bool IsDamage(const Failure& f);

// What a print or a drawing went on without, on purpose (a site file that
// cannot be used means no site; a picture that cannot be drawn an empty
// frame): said where it is not in the way. Each is written to the log that
// is set (the engine's debug log), at once, and kept for the terminal of
// a print without a window; one file and cause once in a run.
void NoteLeftOut(const Failure& f, std::string_view part = {});
// The lines kept so far (CP932): "<part>: <file>（<cause>）" or the file
// and its cause; taking forgets them.
std::vector<std::string> TakeLeftOut();
// The same under a heading, for a terminal: the heading and a line for
// each (CP932, no control byte of a name raw); empty when none.
std::string TakeLeftOutText(std::string_view heading);
// Where each left-out line is written as it comes (CP932); null: nowhere.
using LeftOutLog = void (*)(const std::string& line);
void SetLeftOutLog(LeftOutLog log);

// The failures this thread notes from a point on: a caller that handed a
// read to a library, which chose the file itself, asks what it met there.
class FailureWatch {
public:
    FailureWatch();
    // The last failure noted since the watch began, judged as FailureFor
    // judges it; None when nothing was noted since.
    Failure Last(bool writing = false) const;

private:
    unsigned long from_;
};

// The file layer: an open of the file succeeded, so what was noted for it
// before is past (a later question about it is not answered with that).
void NoteFileOpened(std::string_view winPath);

// Why a screen the environment names cannot be used, found before the
// toolkit meets it (see ChooseScreen): the toolkit itself would end the
// process in its own words, or wait for good.
enum class ScreenCause {
    None,
    NotNamed,         // the platform asked for needs the variable, which is not set
    NoServer,         // nothing takes a connection at the name
    NotAllowed,       // the server refuses this user: no key of the server's, or another one
    Refused,          // the server refuses the connection for another reason
    NoAnswer,         // it takes the connection and never answers
    NoRuntimeFolder,  // a Wayland name and no XDG_RUNTIME_DIR to look for it in
    NoToolkitPart,    // the toolkit has no part installed that draws there
};

struct ScreenFailure {
    std::string variable;  // DISPLAY or WAYLAND_DISPLAY
    std::string name;      // its value (UTF-8), as the environment gives it
    ScreenCause cause = ScreenCause::None;
    int waitedMs = 0;  // NoAnswer: how long it was waited for
    explicit operator bool() const { return cause != ScreenCause::None; }
};

// The one wording (CP932): the name and its cause,
// "（DISPLAY=:5：サーバーが応答しません。5 秒待ちました）"; empty for None.
std::string ScreenCauseText(const ScreenFailure& f);

// Test seam: nothing noted, nothing kept.
void ForgetFailuresForTest();

}  // namespace qrx
