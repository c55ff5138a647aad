#include "platform/write_operation.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/cp932.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"
#include "platform/write_operation_p.h"

namespace qrx {

namespace {

// A holder lets go of a lock within milliseconds; once the operation has
// met one kept for good, another file waits no longer than this.
constexpr int kGraceMs = 300;

struct OperationState {
    int depth = 0;
    Hwnd owner = 0;
    std::string caption;
    bool waitedInVain = false;
    bool failed = false;
    std::vector<Failure> notWritten;       // not taken by a caller yet, each with why
    std::vector<std::string> taken;        // taken by a caller to be said in its words
    std::vector<std::string> notAFile;     // names met that are no regular file
    std::vector<std::string> notRead;      // names not read for another's link on the way
    std::vector<std::string> notReadLink;  // for each, that link
    std::vector<std::string> logs;         // of the files not written, the logs
    std::vector<Failure> settingsNotRead;  // settings files that could not be read
};

// What is met while no operation runs, for the next one to say.
struct Aside {
    std::vector<std::string> notAppended, notAppendedWhy;
    std::vector<std::string> cannotUse;
};

// Every file a read of this thread could not read for another's link,
// once each, with the serial of its latest refusal: a watch tells from it
// what a step met.
struct Refusal {
    std::string name, link;
    unsigned serial = 0;
    bool settings = false;
    std::string text;  // a place passed over: its whole message (name is the text)
};

// This thread's records, which go with it. At the process's exit they go
// before static objects do, and one of those (a loaded library's own) may
// still read or write a file then: what it meets goes into a scratch set
// of records nobody reads.
struct ThreadRecords {
    Aside aside;
    OperationState op;
    // Every name of this thread's that was met as no file: its cause is
    // said with it, though the write that failed came later.
    std::vector<std::string> notAFileOfRun;
    // Those met while no operation ran, for the next one to say.
    std::vector<std::string> notAFileAside;
    std::vector<std::string> notReadAside, notReadLinkAside;
    std::vector<Failure> settingsNotReadAside;
    std::vector<Refusal> refusals;
};
thread_local bool t_recordsGone = false;
struct RecordsSlot {
    ThreadRecords records;
    ~RecordsSlot() { t_recordsGone = true; }
};
thread_local RecordsSlot t_slot;
thread_local ThreadRecords* t_scratch = nullptr;

ThreadRecords& Here() {
    if (!t_recordsGone) return t_slot.records;
    if (!t_scratch) t_scratch = new ThreadRecords;
    return *t_scratch;
}
thread_local unsigned t_refusalSerial = 0;
thread_local int t_settingsReads = 0;

// What the whole run (the process) remembers: a program that keeps a lock
// for good costs the run one wait, and a file is said once in it.
struct KeptFile {
    std::string linuxPath;
    FileIdentity what;  // the file waited for, or the folder of a missing one
};
struct RunState {
    std::mutex mutex;
    std::vector<KeptFile> kept;
    std::vector<std::string> said;  // Windows paths
    std::vector<std::string> saidNotRead;
    std::vector<std::string> saidRefused;          // not read for another's link
    std::vector<std::string> saidOther;            // files not added to, paragraphs
    std::vector<std::string> saidNotReadSettings;  // SaidKey of settings files not read
};

RunState& Run() {
    static RunState run;
    return run;
}

// Windows paths ignore case, Linux paths do not.
bool HoldsWindowsPath(const std::vector<std::string>& list, std::string_view path) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& p) { return EqualsNoCase(p, path); });
}

void EraseWindowsPath(std::vector<std::string>& list, std::string_view path) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& p) { return EqualsNoCase(p, path); }),
               list.end());
}

// A file and its cause, as the run remembers what it said.
std::string SaidKey(const Failure& f) { return LowerAscii(f.file) + '\n' + CauseText(f); }

bool HoldsFile(const std::vector<Failure>& list, std::string_view path) {
    return std::any_of(list.begin(), list.end(), [&](const Failure& f) { return EqualsNoCase(f.file, path); });
}

// The settings files not read and not said in the run yet, taken from the
// list; the run remembers them as said. Called with the run's mutex held.
std::vector<Failure> NotReadSettingsToSay(std::vector<Failure>& list, RunState& run) {
    std::vector<Failure> out;
    for (Failure& f : list) {
        const std::string key = SaidKey(f);
        if (std::find(run.saidNotReadSettings.begin(), run.saidNotReadSettings.end(), key) !=
            run.saidNotReadSettings.end())
            continue;
        run.saidNotReadSettings.push_back(key);
        out.push_back(std::move(f));
    }
    list.clear();
    return out;
}

std::vector<KeptFile>::iterator FindKept(std::vector<KeptFile>& kept, const std::string& linuxPath) {
    return std::find_if(kept.begin(), kept.end(), [&](const KeptFile& k) { return k.linuxPath == linuxPath; });
}

// A name as the user knows it: one on Z: is a Linux path.
std::string ShownName(const std::string& winPath) {
    if (winPath.size() < 2 || (winPath[0] != 'Z' && winPath[0] != 'z') || winPath[1] != ':') return winPath;
    std::string out;
    for (size_t i = 2; i < winPath.size();) {
        const size_t n = CharLenAt(winPath, i);
        if (n == 1 && winPath[i] == '\\')
            out += '/';
        else
            out.append(winPath, i, n);
        i += n;
    }
    return out.empty() || out[0] != '/' ? "/" + out : out;
}

// A failure as the user is told it: a file on Z: by its Linux path.
Failure Shown(Failure f) {
    f.file = ShownName(f.file);
    return f;
}

std::string NotReadSettingsText(const std::vector<Failure>& files) {
    // Those not read at all, then those read as far as they were whole.
    std::string notRead, damaged;
    for (const Failure& f : files) (IsDamage(f) ? damaged : notRead) += "\n" + FileWithCause(Shown(f));
    std::string text;
    if (!notRead.empty()) text = SJ("次の設定ファイルを読み込めませんでした。既定の設定で続けます。") + notRead;
    if (!damaged.empty()) {
        if (!text.empty()) text += "\n\n";
        text += SJ("次の設定ファイルは内容が壊れています。読み取れない設定は既定の設定で続けます。") + damaged;
    }
    return text;
}

// The paragraph that names the files not read for another's link.
std::string NotReadText(const std::vector<std::string>& names, const std::vector<std::string>& links) {
    std::string text = SJ("次のファイルは読み込めませんでした。");
    for (size_t i = 0; i < names.size(); ++i)
        text += "\n" + ShownName(names[i]) + SJ("（他のユーザが置いたリンクです：") + Utf8ToCp932(links[i]) + SJ("）");
    return text;
}

}  // namespace

WriteOperation::WriteOperation(Hwnd owner, std::string caption) {
    outermost_ = Here().op.depth++ == 0;
    from_ = Here().op.notWritten.size();
    if (!outermost_) return;
    Here().op.owner = owner;
    Here().op.caption = std::move(caption);
    // What was met as no file while no operation ran (a log line dropped)
    // is said at the end of the next one.
    Here().op.notAFile = std::move(Here().notAFileAside);
    Here().notAFileAside.clear();
    Here().op.notRead = std::move(Here().notReadAside);
    Here().op.notReadLink = std::move(Here().notReadLinkAside);
    Here().notReadAside.clear();
    Here().notReadLinkAside.clear();
    Here().op.settingsNotRead = std::move(Here().settingsNotReadAside);
    Here().settingsNotReadAside.clear();
}

WriteOperation::~WriteOperation() {
    if (--Here().op.depth > 0) return;
    std::vector<Failure> files = std::move(Here().op.notWritten);
    std::vector<Failure> settingsNotRead = std::move(Here().op.settingsNotRead);
    std::vector<std::string> notAFile = std::move(Here().op.notAFile);
    std::vector<std::string> refused = std::move(Here().op.notRead);
    std::vector<std::string> refusedLink = std::move(Here().op.notReadLink);
    const std::vector<std::string> logs = std::move(Here().op.logs);
    Aside aside = std::move(Here().aside);
    Here().aside = Aside();
    const Hwnd owner = Here().op.owner;
    const std::string caption = std::move(Here().op.caption);
    Here().op = OperationState();
    {
        // A file said earlier in the run is not said again.
        RunState& run = Run();
        std::lock_guard<std::mutex> g(run.mutex);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const Failure& f) { return HoldsWindowsPath(run.said, f.file); }),
                    files.end());
        for (const Failure& f : files) run.said.push_back(f.file);
        settingsNotRead = NotReadSettingsToSay(settingsNotRead, run);
        // A file not written for the very cause it could not be read for
        // is said once, as not read.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const Failure& f) {
                                       return std::find(run.saidNotReadSettings.begin(), run.saidNotReadSettings.end(),
                                                        SaidKey(f)) != run.saidNotReadSettings.end();
                                   }),
                    files.end());
        // What was no file and not among the settings not written (read,
        // or a log added to) is named apart, once in the run.
        std::vector<std::string> notRead;
        for (const std::string& f : notAFile)
            if (!HoldsFile(files, f) && !HoldsWindowsPath(run.said, f) && !HoldsWindowsPath(run.saidNotRead, f))
                notRead.push_back(f);
        run.saidNotRead.insert(run.saidNotRead.end(), notRead.begin(), notRead.end());
        notAFile.swap(notRead);
        // A file not read for another's link is said once in the run.
        for (size_t i = 0; i < refused.size();) {
            // Nor one said among the files not written (its link named there).
            if (HoldsWindowsPath(run.saidRefused, refused[i]) || HoldsFile(files, refused[i]) ||
                HoldsWindowsPath(run.said, refused[i])) {
                refused.erase(refused.begin() + long(i));
                refusedLink.erase(refusedLink.begin() + long(i));
                continue;
            }
            run.saidRefused.push_back(refused[i]);
            ++i;
        }
    }
    {
        // A file not added to, and a paragraph, is said once in the run.
        RunState& run = Run();
        std::lock_guard<std::mutex> g(run.mutex);
        for (size_t i = 0; i < aside.notAppended.size();) {
            const std::string key = aside.notAppended[i] + aside.notAppendedWhy[i];
            if (HoldsWindowsPath(run.saidOther, key)) {
                aside.notAppended.erase(aside.notAppended.begin() + long(i));
                aside.notAppendedWhy.erase(aside.notAppendedWhy.begin() + long(i));
                continue;
            }
            run.saidOther.push_back(key);
            ++i;
        }
        for (size_t i = 0; i < aside.cannotUse.size();) {
            if (HoldsWindowsPath(run.saidOther, aside.cannotUse[i])) {
                aside.cannotUse.erase(aside.cannotUse.begin() + long(i));
                continue;
            }
            run.saidOther.push_back(aside.cannotUse[i]);
            ++i;
        }
    }
    if (files.empty() && settingsNotRead.empty() && notAFile.empty() && refused.empty() && aside.notAppended.empty() &&
        aside.cannotUse.empty())
        return;
    // Said once for the whole operation, every file named with its cause.
    std::string text;
    if (!settingsNotRead.empty()) text = NotReadSettingsText(settingsNotRead);
    // The settings, then the logs, each under its own heading.
    std::vector<Failure> settings, logFiles;
    for (Failure& f : files) (HoldsWindowsPath(logs, f.file) ? logFiles : settings).push_back(std::move(f));
    for (const auto* group : {&settings, &logFiles}) {
        if (group->empty()) continue;
        if (!text.empty()) text += "\n\n";
        text += group == &settings ? SJ("設定ファイルに書き込めませんでした。")
                                   : SJ("ログファイルに書き込めませんでした。");
        for (const Failure& f : *group) text += "\n" + FileWithCause(Shown(f));
    }
    if (!notAFile.empty()) {
        if (!text.empty()) text += "\n\n";
        text += SJ("次のファイルは通常のファイルではないため使えませんでした。");
        for (const std::string& f : notAFile) text += "\n" + f;
    }
    if (!refused.empty()) {
        if (!text.empty()) text += "\n\n";
        text += NotReadText(refused, refusedLink);
    }
    if (!aside.notAppended.empty()) {
        if (!text.empty()) text += "\n\n";
        text += SJ("次のファイルには書き込みませんでした。");
        for (size_t i = 0; i < aside.notAppended.size(); ++i)
            text += "\n" + aside.notAppended[i] + SJ("（") + aside.notAppendedWhy[i] + SJ("）");
    }
    for (const std::string& p : aside.cannotUse) {
        if (!text.empty()) text += "\n\n";
        text += p;
    }
    ShowMessageBox(owner, files.empty() ? text : WithTempFolderFault(text), caption, MB_OK | MB_ICONEXCLAMATION);
}

std::vector<Failure> WriteOperation::TakeNotWritten() {
    // Only what this operation's own writes (its inner ones' included)
    // missed: an outer one says its own.
    const size_t from = std::min(from_, Here().op.notWritten.size());
    std::vector<Failure> files(Here().op.notWritten.begin() + long(from), Here().op.notWritten.end());
    Here().op.notWritten.resize(from);
    for (const Failure& f : files) Here().op.taken.push_back(f.file);
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    for (Failure& f : files) {
        if (!HoldsWindowsPath(run.said, f.file)) run.said.push_back(f.file);
        f = Shown(std::move(f));
    }
    return files;
}

bool WriteOperation::Failed() const { return Here().op.failed; }

void NoteFileNotWritten(const Failure& why, FileKind kind) {
    if (Here().op.depth == 0 || why.file.empty()) return;
    Here().op.failed = true;
    if (kind == FileKind::Log && !HoldsWindowsPath(Here().op.logs, why.file)) Here().op.logs.push_back(why.file);
    if (HoldsFile(Here().op.notWritten, why.file) || HoldsWindowsPath(Here().op.taken, why.file)) return;
    Failure f = why;
    // A name met as no file earlier is said so, whatever the write met.
    if (f.cause == Cause::None && HoldsWindowsPath(Here().notAFileOfRun, f.file)) f.cause = Cause::NotAFile;
    Here().op.notWritten.push_back(std::move(f));
}

void NoteFileNotWritten(std::string_view winPath, FileKind kind) {
    if (Here().op.depth == 0 || winPath.empty()) return;
    NoteFileNotWritten(FailureFor(winPath, true), kind);
}

void NoteLinkRefused(std::string_view winPath, FileKind kind) {
    if (Here().op.depth == 0 || winPath.empty()) return;
    Failure f;
    f.file = std::string(winPath);
    f.cause = Cause::ForeignLink;
    f.err = EACCES;
    std::string link = LastRefusedLink();
    std::string named = ToLinuxPath(winPath);
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    // A link at the name itself is said as before; one elsewhere (a folder
    // on the way, or the name reached through the user's own links) is named.
    if (!EqualsNoCase(link, named)) f.at = std::move(link);
    NoteFileNotWritten(f, kind);
}

void NoteNotAFile(std::string_view winPath) {
    if (winPath.empty()) return;
    if (!HoldsWindowsPath(Here().notAFileOfRun, winPath)) Here().notAFileOfRun.emplace_back(winPath);
    if (Here().op.depth == 0) {
        if (!HoldsWindowsPath(Here().notAFileAside, winPath)) Here().notAFileAside.emplace_back(winPath);
        return;
    }
    if (HoldsWindowsPath(Here().op.notAFile, winPath)) return;
    Here().op.notAFile.emplace_back(winPath);
}

void NoteReadRefused(std::string_view winPath) {
    if (winPath.empty()) return;
    {
        const auto at = std::find_if(Here().refusals.begin(), Here().refusals.end(),
                                     [&](const Refusal& r) { return EqualsNoCase(r.name, winPath); });
        Refusal& r = at != Here().refusals.end() ? *at : Here().refusals.emplace_back();
        r.name = winPath;
        r.link = LastRefusedLink();
        r.serial = ++t_refusalSerial;
        r.settings = t_settingsReads > 0;
    }
    std::vector<std::string>& names = Here().op.depth == 0 ? Here().notReadAside : Here().op.notRead;
    std::vector<std::string>& links = Here().op.depth == 0 ? Here().notReadLinkAside : Here().op.notReadLink;
    if (HoldsWindowsPath(names, winPath)) return;
    names.emplace_back(winPath);
    links.push_back(LastRefusedLink());
}

ReadRefusalWatch::ReadRefusalWatch() : ReadRefusalWatch(t_refusalSerial) {}

ReadRefusalWatch ReadRefusalWatch::OfRun() { return ReadRefusalWatch(0u); }

ReadRefusalWatch ReadRefusalWatch::Ended() const {
    ReadRefusalWatch ended(*this);
    for (Span& s : ended.spans_) s.until = std::min(s.until, t_refusalSerial);
    return ended;
}

ReadRefusalWatch& ReadRefusalWatch::Add(const ReadRefusalWatch& other) {
    spans_.insert(spans_.end(), other.spans_.begin(), other.spans_.end());
    return *this;
}

bool ReadRefusalWatch::Watches(unsigned serial) const {
    return std::any_of(spans_.begin(), spans_.end(),
                       [&](const Span& s) { return serial > s.from && serial <= s.until; });
}

bool ReadRefusalWatch::Met(bool settingsToo) const {
    return std::any_of(Here().refusals.begin(), Here().refusals.end(),
                       [&](const Refusal& r) { return Watches(r.serial) && (settingsToo || !r.settings); });
}

std::string ReadRefusalWatch::TakeText(bool settingsToo) const {
    std::vector<std::string> names, links, places;
    for (const Refusal& r : Here().refusals) {
        if (!Watches(r.serial) || (!settingsToo && r.settings)) continue;
        if (!r.text.empty()) {
            places.push_back(r.text);
            continue;
        }
        names.push_back(r.name);
        links.push_back(r.link);
    }
    // A place passed over is said here, before what was not read for it,
    // and no operation's end says it again.
    std::string said;
    for (const std::string& p : places) {
        Here().aside.cannotUse.erase(std::remove(Here().aside.cannotUse.begin(), Here().aside.cannotUse.end(), p),
                                     Here().aside.cannotUse.end());
        {
            RunState& run = Run();
            std::lock_guard<std::mutex> g(run.mutex);
            if (!HoldsWindowsPath(run.saidOther, p)) run.saidOther.push_back(p);
        }
        if (!said.empty()) said += "\n\n";
        said += p;
    }
    if (names.empty()) return said;
    if (!said.empty()) said += "\n\n";
    // Said here: neither this operation's end nor a later one names them.
    for (auto* list : {&Here().op.notRead, &Here().notReadAside}) {
        auto* linkList = list == &Here().op.notRead ? &Here().op.notReadLink : &Here().notReadLinkAside;
        for (size_t i = 0; i < list->size();) {
            if (HoldsWindowsPath(names, (*list)[i])) {
                list->erase(list->begin() + long(i));
                linkList->erase(linkList->begin() + long(i));
                continue;
            }
            ++i;
        }
    }
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    for (const std::string& n : names)
        if (!HoldsWindowsPath(run.saidRefused, n)) run.saidRefused.push_back(n);
    return said + NotReadText(names, links);
}

void NoteSettingsNotRead(const Failure& why) {
    // Missing is no failure; another's link is said as a refused read, a
    // pipe or a device among the files that are no file (NoteNotAFile).
    if (why.file.empty() || why.cause == Cause::None || why.cause == Cause::NotThere ||
        why.cause == Cause::ForeignLink || why.cause == Cause::NotAFile)
        return;
    std::vector<Failure>& list = Here().op.depth == 0 ? Here().settingsNotReadAside : Here().op.settingsNotRead;
    const auto same = [&](const Failure& f) { return SaidKey(f) == SaidKey(why); };
    if (std::any_of(list.begin(), list.end(), same)) return;
    {
        RunState& run = Run();
        std::lock_guard<std::mutex> g(run.mutex);
        if (std::find(run.saidNotReadSettings.begin(), run.saidNotReadSettings.end(), SaidKey(why)) !=
            run.saidNotReadSettings.end())
            return;
    }
    list.push_back(why);
}

void NoteSettingsSaid(const Failure& f) {
    if (f.file.empty() || f.cause == Cause::None) return;
    const std::string key = SaidKey(f);
    const auto same = [&](const Failure& g) { return SaidKey(g) == key; };
    for (std::vector<Failure>* list : {&Here().settingsNotReadAside, &Here().op.settingsNotRead})
        list->erase(std::remove_if(list->begin(), list->end(), same), list->end());
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    if (std::find(run.saidNotReadSettings.begin(), run.saidNotReadSettings.end(), key) == run.saidNotReadSettings.end())
        run.saidNotReadSettings.push_back(key);
}

std::string TakeSettingsNotReadText() {
    std::vector<Failure> files;
    {
        RunState& run = Run();
        std::lock_guard<std::mutex> g(run.mutex);
        files = NotReadSettingsToSay(Here().settingsNotReadAside, run);
        for (Failure& f : NotReadSettingsToSay(Here().op.settingsNotRead, run)) files.push_back(std::move(f));
    }
    return files.empty() ? std::string() : NotReadSettingsText(files);
}

void NoteAppendRefused(std::string_view winPath, std::string_view why) {
    if (winPath.empty()) return;
    for (size_t i = 0; i < Here().aside.notAppended.size(); ++i)
        if (EqualsNoCase(Here().aside.notAppended[i], winPath) && Here().aside.notAppendedWhy[i] == why) return;
    Here().aside.notAppended.emplace_back(winPath);
    Here().aside.notAppendedWhy.emplace_back(why);
}

void NoteCannotUse(std::string_view text) {
    if (text.empty()) return;
    for (const std::string& t : Here().aside.cannotUse)
        if (t == text) return;
    Here().aside.cannotUse.emplace_back(text);
}

void NotePlacePassedOver(std::string_view text, bool read) {
    if (text.empty()) return;
    const auto at =
        std::find_if(Here().refusals.begin(), Here().refusals.end(), [&](const Refusal& r) { return r.text == text; });
    Refusal& r = at != Here().refusals.end() ? *at : Here().refusals.emplace_back();
    r.name = text;
    r.text = text;
    r.serial = ++t_refusalSerial;
    r.settings = !read;
    NoteCannotUse(text);
}

void StartRunForTest() {
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    run.kept.clear();
    run.said.clear();
    run.saidNotRead.clear();
    run.saidRefused.clear();
    run.saidOther.clear();
    run.saidNotReadSettings.clear();
    Here().settingsNotReadAside.clear();
    Here().aside = Aside();
    Here().notAFileOfRun.clear();
    Here().notAFileAside.clear();
    Here().notReadAside.clear();
    Here().notReadLinkAside.clear();
    Here().refusals.clear();
}

namespace write_operation_detail {

int WaitMsFor(const std::string& linuxPath, const FileIdentity& now, int full) {
    {
        RunState& run = Run();
        std::lock_guard<std::mutex> g(run.mutex);
        auto it = FindKept(run.kept, linuxPath);
        if (it != run.kept.end()) {
            // The same holder still keeps it: one try, no wait. A file put
            // anew meanwhile has left its hung holder behind.
            if (it->what == now) return 0;
            run.kept.erase(it);
        }
    }
    if (Here().op.depth == 0) return full;
    return Here().op.waitedInVain ? std::min(kGraceMs, full) : full;
}

void WaitedInVain(const std::string& linuxPath, const FileIdentity& what) {
    if (Here().op.depth > 0) Here().op.waitedInVain = true;
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    auto it = FindKept(run.kept, linuxPath);
    if (it != run.kept.end())
        it->what = what;
    else
        run.kept.push_back({linuxPath, what});
}

void LockHad(const std::string& linuxPath) {
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    auto it = FindKept(run.kept, linuxPath);
    if (it != run.kept.end()) run.kept.erase(it);
}

void FileWritten(std::string_view winPath) {
    RunState& run = Run();
    std::lock_guard<std::mutex> g(run.mutex);
    EraseWindowsPath(run.said, winPath);
}

SettingsRead::SettingsRead() { ++t_settingsReads; }
SettingsRead::~SettingsRead() { --t_settingsReads; }

}  // namespace write_operation_detail

}  // namespace qrx
