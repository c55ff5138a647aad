// The stamp line of a returned confirmation, written into the record file
// of the note the confirmation request was sent from.
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace {

constexpr char kEndMark = 26;
constexpr std::string_view kStampKey = "T-stamp:";
// Lines this long are copied as they are, never read as a header (a stamp
// line is read whatever its length).
constexpr size_t kLineLimit = 5000;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A name that stays inside its folder.
bool PlainBaseName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i))
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return false;
    return true;
}

// The note folder named by the mail header must lie below the library root
// of this machine: a package chooses which record, never which file.
bool InsideLibraryRoot(const std::string& folder) {
    std::string root = GetRootDir();
    if (root.empty() || folder.empty()) return false;
    AppendBackslashStr(root);
    std::string f = folder;
    AppendBackslashStr(f);
    if (f.size() <= root.size() || !qrx::EqualsNoCase(f.substr(0, root.size()), root)) return false;
    // No step back out of it.
    size_t start = root.size();
    for (size_t i = start; i < f.size(); i += qrx::CharLenAt(f, i)) {
        if (f[i] != '\\' && f[i] != '/') continue;
        const std::string part = f.substr(start, i - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = i + 1;
    }
    return true;
}

// The record file's lines: CR dropped, up to the end mark.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : bytes) {
        if (c == kEndMark) break;
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        line += c;
        open = true;
    }
    if (open) lines.push_back(line);
    return lines;
}

}  // namespace

bool MergeReplySeals(const std::string& stampText, std::string& merged) {
    XHanAry list;
    list.FromText(stampText, true, false);
    bool added = false;
    for (const XHanAry& received : Package().ReceivedSealLists)
        for (const XHan& seal : received.entries)
            if (list.AddIfAbsent(seal)) added = true;
    list.ToText(merged, false);
    return added;
}

int StampConfirmationReply(int& sectionIndex) {
    sectionIndex = 0;
    const MailHeaderFields& h = Package().MailHeader;
    if (!PlainBaseName(h.ksxName) || !InsideLibraryRoot(h.usrDir)) return -1;
    std::string base = h.usrDir;
    AppendBackslashStr(base);
    base += h.ksxName;
    const std::string recordFile = base + ".KSX";
    const std::string prefix = h.docName + " ";
    const std::string target = prefix + h.docDate;

    // Read, stamped and written back under the record file's lock: a
    // change another program makes to it meanwhile is not lost.
    qrx::FileRewriteLock lock;
    if (!lock.Take(recordFile)) {
        FioShowError(0, FIO_CREATE_FAILED, recordFile.c_str());
        return -1;
    }
    int in = FioOpenRead(recordFile.c_str());
    if (in < 0) return -1;
    std::string bytes;
    char buf[10000];
    long n = 0;
    while ((n = FioRead(in, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
    FioClose(in);
    // A short last block is the end of the file; a failed read is not, and
    // a record file rewritten from part of it would lose the rest.
    FioError &= ~FIO_SHORT_READ;
    if (n < 0) FioError |= FIO_READ_FAILED;
    if (FioError) {
        FioShowError(0, FioError, recordFile.c_str());
        return -1;
    }

    enum { FirstLine, Searching, InTarget, Done } state = FirstLine;
    std::string out, oldStamp;
    bool added = false;
    int sections = 0;
    auto writeLine = [&](std::string_view line) {
        out.append(line);
        out += "\r\n";
    };
    auto writeStamp = [&] {
        std::string merged;
        added = MergeReplySeals(oldStamp, merged);
        writeLine(std::string(kStampKey) + merged);
    };
    for (const std::string& line : SplitLines(bytes)) {
        const bool header = line.size() < kLineLimit && !line.empty() && line[0] == ':';
        const std::string_view text = header ? std::string_view(line).substr(1) : std::string_view();
        switch (state) {
            case FirstLine:
                writeLine(line);
                state = Searching;
                break;
            case Searching:
                if (header && StartsWith(text, prefix)) {
                    if (StartsWith(text, target)) {
                        state = InTarget;
                        sectionIndex = sections;
                    }
                    ++sections;
                }
                writeLine(line);
                break;
            case InTarget:
                if (header) {
                    writeStamp();
                    writeLine(line);
                    state = Done;
                } else if (StartsWith(line, kStampKey)) {
                    // Read whatever its length: a stamp line grows with
                    // every reply, and one passed over would be doubled.
                    oldStamp = line.substr(kStampKey.size());
                } else {
                    writeLine(line);
                }
                break;
            case Done:
                writeLine(line);
                break;
        }
    }
    if (state == InTarget) writeStamp();
    // No target section, and a file without any line, is nothing to stamp.
    if (state == Searching || state == FirstLine) return -1;
    if (!added) return -2;
    out += kEndMark;

    // A work file of this process's own; one left by an earlier run has
    // gone, so none lends its tail to this one.
    std::string workFile;
    const int outHandle = FioCreateWork(lock, workFile);
    if (outHandle >= 0) {
        FioWrite(outHandle, out.data(), out.size());
        FioCloseTracked(outHandle);
    }
    if (outHandle < 0 || FioError) {
        const int word = FioError;
        lock.Release();  // the work file goes with the hold
        FioShowError(0, word, recordFile.c_str());
        return -1;
    }
    // The new record file replaces the old one whole.
    if (!lock.PutInPlace(workFile)) {
        lock.Release();
        FioShowError(0, FIO_CREATE_FAILED, recordFile.c_str());
        return -1;
    }
    return 0;
}
