#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/write_operation.h"
#include "platform/write_operation_p.h"

namespace qrx {

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// A file's bytes as its lines, without their line ends.
void SplitLines(const std::string& data, std::vector<std::string>& lines) {
    lines.clear();
    size_t start = 0;
    for (size_t i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\n') {
            std::string line = data.substr(start, i - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (i < data.size() || !line.empty()) lines.push_back(line);
            start = i + 1;
        }
    }
}

// The file's lines; false when the file exists (or may) but was not read
// whole (a missing file is an empty one): the program goes on with its
// defaults, and the file is said with why.
bool ReadLines(std::string_view file, std::vector<std::string>& lines) {
    lines.clear();
    const write_operation_detail::SettingsRead settings;
    const std::string path = ResolveProfilePath(file);
    std::string data;
    if (!ReadFileWhole(path, data)) {
        NoteSettingsNotRead(FailureFor(path));
        return false;
    }
    // What is there is read; a damaged file is said, what it lost falls to the defaults.
    Failure damage;
    damage.cause = SettingsDamage(data, &damage.where);
    if (damage) {
        damage.file = path;
        NoteSettingsNotRead(damage);
    }
    SplitLines(data, lines);
    return true;
}

// "[name]" → name; otherwise false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

size_t CopyOut(std::string_view v, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    size_t n = SafeCutLength(v, size - 1);
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
    return n;
}

// Copies a NUL-separated list, ended by a double NUL; cut to fit.
size_t CopyList(const std::vector<std::string>& items, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    size_t pos = 0;
    for (const std::string& it : items) {
        if (pos + it.size() + 1 > size - 1) {
            size_t room = size - 1 - pos;
            if (room > 0) {
                size_t n = SafeCutLength(it, room - 1);
                std::memcpy(buf + pos, it.data(), n);
                pos += n;
                buf[pos++] = 0;
            }
            buf[pos] = 0;
            return size - 2;
        }
        std::memcpy(buf + pos, it.data(), it.size());
        pos += it.size();
        buf[pos++] = 0;
    }
    buf[pos] = 0;
    return pos;
}

}  // namespace

Cause SettingsDamage(std::string_view bytes, std::string* where) {
    while (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
    std::string said;
    Cause cause = Cause::None;
    // An entry is a section, a key or a comment; blank lines are none.
    const auto entry = [](std::string_view line, bool& blank) {
        const size_t text = line.find_first_not_of(" \t\r");
        blank = text == std::string_view::npos;
        if (blank) return false;
        line.remove_prefix(text);
        if (line[0] == ';') return true;
        if (line[0] == '[') return line.find(']') != std::string_view::npos;
        return line.find('=') != std::string_view::npos;
    };
    bool anyEntry = false, anyText = false;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        const std::string_view line =
            bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        bool blank = false;
        const bool isEntry = entry(line, blank);
        anyEntry = anyEntry || isEntry;
        anyText = anyText || !blank;
        if (end == std::string_view::npos && !blank && !isEntry) {
            cause = Cause::Cut;
            said = SJ("最後の行が項目の途中で終わっています");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (anyText && !anyEntry) {
        cause = Cause::Damaged;
        said = SJ("設定ファイルの形式ではありません");
    }
    if (where) *where = cause == Cause::None ? std::string() : said;
    return cause;
}

std::string ResolveProfilePath(std::string_view file) {
    std::string f(file);
    bool bare = true;
    for (size_t i = 0; i < f.size();) {
        size_t n = CharLenAt(f, i);
        if (n == 1 && (f[i] == '\\' || f[i] == '/' || f[i] == ':')) bare = false;
        i += n;
    }
    return bare ? WindowsFolder() + "\\" + f : f;
}

size_t GetProfileString(const char* section, const char* key, const char* def, char* buf, size_t size,
                        std::string_view file) {
    std::vector<std::string> lines;
    // A file that cannot be read answers as an empty one: the defaults.
    if (!ReadLines(file, lines)) lines.clear();
    if (!section) {
        std::vector<std::string> names;
        std::string n;
        for (const auto& l : lines)
            if (SectionName(l, n)) names.push_back(n);
        return CopyList(names, buf, size);
    }
    bool in = false;
    std::vector<std::string> keys;
    for (const auto& l : lines) {
        std::string n;
        if (SectionName(l, n)) {
            if (in) break;  // the first matching section answers
            in = EqualsNoCase(n, section);
            continue;
        }
        if (!in) continue;
        std::string k, v;
        if (!KeyOf(l, k, v)) continue;
        if (!key) {
            keys.push_back(k);
        } else if (EqualsNoCase(k, key)) {
            return CopyOut(v, buf, size);
        }
    }
    if (!key) return CopyList(keys, buf, size);
    return CopyOut(Trim(def ? def : ""), buf, size);
}

std::string GetProfileStr(const char* section, const char* key, const char* def, std::string_view file,
                          size_t bufSize) {
    std::vector<char> buf(bufSize ? bufSize : 1);
    size_t n = GetProfileString(section, key, def, buf.data(), buf.size(), file);
    return std::string(buf.data(), n);
}

int GetProfileInt(const char* section, const char* key, int def, std::string_view file) {
    // A sentinel no real value can hold tells a missing key apart.
    static const char kMissing[] = "\x01missing\x01";
    std::string v = GetProfileStr(section, key, kMissing, file, 256);
    if (v == kMissing) return def;
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    long long r = 0;
    if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
        for (i += 2; i < v.size(); ++i) {
            char c = v[i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) break;
            r = (r * 16 + d) & 0xFFFFFFFFLL;
        }
    } else {
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) r = (r * 10 + (v[i] - '0')) & 0xFFFFFFFFLL;
    }
    int out = int(static_cast<unsigned int>(r));
    return neg ? -out : out;
}

namespace {

// Writes key=value into the lines (a null value deletes the key, a null key
// the section); false when that changes nothing (a key to delete that is
// not there).
bool ApplyWrite(std::vector<std::string>& lines, const char* section, const char* key, const char* value) {
    std::vector<std::string> out;
    bool in = false, found = false, sectionSeen = false;
    size_t insertAt = std::string::npos;  // after the last key line of the section
    for (const auto& l : lines) {
        std::string n;
        if (SectionName(l, n)) {
            if (in && insertAt == std::string::npos) insertAt = out.size();
            in = EqualsNoCase(n, section) && !sectionSeen;
            if (in) {
                sectionSeen = true;
                if (!key) continue;  // dropping the whole section
            }
            out.push_back(l);
            continue;
        }
        if (in) {
            if (!key) continue;
            std::string k, v;
            if (KeyOf(l, k, v) && EqualsNoCase(k, key)) {
                found = true;
                if (value) out.push_back(k + "=" + value);  // the stored spelling stays
                continue;
            }
            if (!Trim(l).empty()) insertAt = out.size() + 1;
        }
        out.push_back(l);
    }
    if (key && value && !found) {
        std::string line = std::string(key) + "=" + value;
        if (!sectionSeen) {
            out.push_back(std::string("[") + section + "]");
            out.push_back(line);
        } else {
            if (insertAt == std::string::npos || insertAt > out.size()) {
                // Section runs to the end of the file: after its last non-empty line.
                size_t pos = out.size();
                while (pos > 0 && Trim(out[pos - 1]).empty()) --pos;
                insertAt = pos;
            }
            out.insert(out.begin() + long(insertAt), line);
        }
    } else if (!found && key && !value) {
        return false;  // nothing to delete
    }
    lines = std::move(out);
    return true;
}

// Read, changed and written back under the file's lock: another program's
// write in between would otherwise be lost. The change answers whether it
// changed anything; nothing changed is nothing to write.
template <typename Change>
bool RewriteProfile(std::string_view file, const Change& change) {
    std::string path = ResolveProfilePath(file);
    if (IsFileReadOnly(path)) {
        Failure readOnly;
        readOnly.file = path;
        readOnly.cause = Cause::NotWritable;
        readOnly.err = EACCES;
        NoteFileNotWritten(readOnly);
        return false;
    }
    FileRewriteLock lock;
    if (!lock.Take(path)) return false;
    // Written back from the file held, read whole: a file not read whole
    // stays as it is, and what another folder at its path holds is never
    // written into this one.
    std::vector<std::string> lines;
    std::string held;
    if (!lock.ReadHeld(held)) {
        NoteFileNotWritten(FailureOf(lock.Target(), errno, false));
        return false;
    }
    SplitLines(held, lines);
    if (!change(lines)) return true;
    std::string data;
    for (const auto& l : lines) data += l + "\r\n";
    // Through a work file of this process's own (two processes writing
    // settings at once never write into one), to the file a link names.
    return lock.Rewrite(data);
}

}  // namespace

bool WriteProfileString(const char* section, const char* key, const char* value, std::string_view file) {
    if (!section) return false;
    return RewriteProfile(file,
                          [&](std::vector<std::string>& lines) { return ApplyWrite(lines, section, key, value); });
}

bool WriteProfileStrings(const std::vector<ProfileEntry>& entries, std::string_view file) {
    for (const ProfileEntry& e : entries)
        if (e.section.empty()) return false;
    return RewriteProfile(file, [&](std::vector<std::string>& lines) {
        bool changed = false;
        for (const ProfileEntry& e : entries)
            changed = ApplyWrite(lines, e.section.c_str(), e.key.c_str(), e.value.c_str()) || changed;
        return changed;
    });
}

}  // namespace qrx
