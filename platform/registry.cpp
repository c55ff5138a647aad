#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "platform/write_operation_p.h"

namespace qrx {
namespace {

namespace fs = std::filesystem;

struct Key {
    std::string name;                           // as first written
    std::map<std::string, std::string> vnames;  // lower -> as written
    std::map<std::string, RegValue> values;     // by lower name
};
using Store = std::map<std::string, Key>;  // by lower path

// Only a backslash parts a key's path: a '/' belongs to the name
// ("application/x-wqd"), as on Windows.
std::string Normal(std::string_view key) {
    std::string k(key);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    while (!k.empty() && k.front() == '\\') k.erase(0, 1);
    return k;
}

fs::path FileOf(RegRoot root) {
    const char* n = root == RegRoot::ClassesRoot   ? "classes_root"
                    : root == RegRoot::CurrentUser ? "current_user"
                                                   : "local_machine";
    return fs::path(QrxRoot()) / "registry" / (std::string(n) + ".reg");
}

std::string Hex(std::string_view s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string Unhex(std::string_view s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
    return out;
}

bool IsHex(const std::string& s, bool dashForEmpty) {
    if (dashForEmpty && s == "-") return true;
    if (s.empty() || s.size() % 2) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A line as the store's writer writes it: a key, or a value under a key.
bool WholeLine(const std::string& line, bool inKey) {
    std::istringstream ls(line);
    std::string tag, a, b, c, more;
    ls >> tag;
    if (tag == "K") return !(ls >> a) || (IsHex(a, false) && !(ls >> more));  // the root's name is empty
    if (tag != "V" || !inKey) return false;
    if (!(ls >> a >> b >> c) || (ls >> more)) return false;
    const bool number = !a.empty() && std::all_of(a.begin(), a.end(), [](char d) { return d >= '0' && d <= '9'; });
    return number && IsHex(b, true) && IsHex(c, true);
}

// Lines: "K <hex path>" starts a key, "V <type> <hex name> <hex data>" a value.
// False when the store exists but was not read whole: nothing may be
// written back from it then.
bool Load(RegRoot root, Store& st) {
    st.clear();
    const std::string linuxFile = FileOf(root).string();
    // A data root whose name the code page cannot hold has no Windows name
    // for the store: never read or written through another name.
    if (!Cp932HoldsUtf8(linuxFile)) {
        NoteSettingsNotRead(NoCp932NameFailure(linuxFile));
        return false;
    }
    const std::string file = ToWindowsPath(linuxFile);
    std::string data;
    {
        const write_operation_detail::SettingsRead settings;
        if (!ReadFileWhole(file, data)) {
            NoteSettingsNotRead(FailureFor(file));
            return false;
        }
    }
    std::istringstream in(data);
    std::string line;
    Key* cur = nullptr;
    int lineNo = 0, firstBad = 0;
    bool anyWhole = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (WholeLine(line, cur != nullptr))
            anyWhole = true;
        else if (!firstBad)
            firstBad = lineNo;
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        try {
            if (tag == "K") {
                std::string h;
                ls >> h;
                std::string name = Unhex(h);
                cur = &st[LowerAscii(name)];
                cur->name = name;
            } else if (tag == "V" && cur) {
                int type = 0;
                std::string hn, hd;
                ls >> type >> hn >> hd;
                std::string vn = Unhex(hn == "-" ? "" : hn);
                cur->vnames[LowerAscii(vn)] = vn;
                cur->values[LowerAscii(vn)] = RegValue{static_cast<RegType>(type), Unhex(hd == "-" ? "" : hd)};
            }
        } catch (...) {
            // A damaged line is skipped; the rest of the store stays usable.
        }
    }
    // Its writer ends every line: a store that ends inside one was cut,
    // and one with a line it never writes is damaged. Said once; what is
    // whole is used.
    Failure damage;
    if (!data.empty() && !anyWhole) {
        damage.cause = Cause::Damaged;
        damage.where = SJ("設定ファイルの形式ではありません");
    } else if (!data.empty() && data.back() != '\n') {
        damage.cause = Cause::Cut;
        damage.where = SJ("最後の行が途中で終わっています");
    } else if (firstBad) {
        damage.cause = Cause::Damaged;
        damage.where = std::to_string(firstBad) + SJ(" 行目");
    }
    if (damage) {
        damage.file = file;
        NoteSettingsNotRead(damage);
    }
    return true;
}

// For readers: a store that cannot be read holds nothing.
Store Load(RegRoot root) {
    Store st;
    if (!Load(root, st)) st.clear();
    return st;
}

// Every change reads, changes and rewrites the store under its lock, so a
// change another program makes meanwhile is not lost.
bool LockStore(RegRoot root, FileRewriteLock& lock) {
    const fs::path file = FileOf(root);
    if (!MayChangeFileAt(file.string())) return false;
    if (!Cp932HoldsUtf8(file.string())) {
        NoteFileNotWritten(NoCp932NameFailure(file.string()));
        return false;
    }
    // Its folder in the data root, made from the root held for the run.
    (void)MakeFolderWalked(file.parent_path().string(), 0777);
    return lock.Take(ToWindowsPath(file.string()));
}

// The store locked and read, to be changed: one not read whole is not
// written back, and said with why.
bool LoadToChange(RegRoot root, FileRewriteLock& lock, Store& st) {
    if (!LockStore(root, lock)) return false;
    if (Load(root, st)) return true;
    const std::string linuxFile = FileOf(root).string();
    NoteFileNotWritten(Cp932HoldsUtf8(linuxFile) ? FailureFor(ToWindowsPath(linuxFile))
                                                 : NoCp932NameFailure(linuxFile));
    return false;
}

// Rewritten through the lock: a work file of this process's own, on its
// list, so another process's rewrite never renames this one's half-written
// copy into place.
bool Save(FileRewriteLock& lock, const Store& st) {
    std::ostringstream out;
    for (const auto& [lk, k] : st) {
        out << "K " << Hex(k.name) << "\n";
        for (const auto& [lv, v] : k.values) {
            std::string hn = Hex(k.vnames.at(lv)), hd = Hex(v.data);
            out << "V " << static_cast<int>(v.type) << " " << (hn.empty() ? "-" : hn) << " " << (hd.empty() ? "-" : hd)
                << "\n";
        }
    }
    return lock.Rewrite(out.str());
}

void Create(Store& st, const std::string& key) {
    for (size_t pos = 0;;) {
        size_t sep = key.find('\\', pos);
        std::string part = key.substr(0, sep);
        Key& k = st[LowerAscii(part)];
        if (k.name.empty()) k.name = part;
        if (sep == std::string::npos) break;
        pos = sep + 1;
    }
}

}  // namespace

std::string RegStoreFile(RegRoot root) { return FileOf(root).string(); }

RegStoreHold::RegStoreHold(RegRoot root) { LockStore(root, lock_); }

bool RegKeyExists(RegRoot root, std::string_view key) {
    Store st = Load(root);
    return st.count(LowerAscii(Normal(key))) > 0;
}

bool RegCreateKey(RegRoot root, std::string_view key) {
    std::string k = Normal(key);
    if (k.empty()) return false;
    FileRewriteLock lock;
    Store st;
    if (!LoadToChange(root, lock, st)) return false;
    Create(st, k);
    return Save(lock, st);
}

std::optional<RegValue> RegGetValue(RegRoot root, std::string_view key, std::string_view name) {
    Store st = Load(root);
    auto it = st.find(LowerAscii(Normal(key)));
    if (it == st.end()) return std::nullopt;
    auto v = it->second.values.find(LowerAscii(name));
    if (v == it->second.values.end()) return std::nullopt;
    return v->second;
}

bool RegSetValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) {
    std::string k = Normal(key);
    if (k.empty()) return false;
    FileRewriteLock lock;
    Store st;
    if (!LoadToChange(root, lock, st)) return false;
    Create(st, k);
    Key& kk = st[LowerAscii(k)];
    kk.vnames[LowerAscii(name)] = std::string(name);
    kk.values[LowerAscii(name)] = value;
    return Save(lock, st);
}

bool RegDeleteTree(RegRoot root, std::string_view key) {
    std::string lk = LowerAscii(Normal(key));
    if (lk.empty()) return false;
    FileRewriteLock lock;
    Store st;
    if (!LoadToChange(root, lock, st) || !st.count(lk)) return false;
    for (auto it = st.begin(); it != st.end();) {
        if (it->first == lk || it->first.compare(0, lk.size() + 1, lk + "\\") == 0)
            it = st.erase(it);
        else
            ++it;
    }
    return Save(lock, st);
}

std::vector<std::string> RegSubKeys(RegRoot root, std::string_view key) {
    std::string lk = LowerAscii(Normal(key));
    Store st = Load(root);
    std::vector<std::string> out;
    for (const auto& [k, v] : st) {
        if (k.size() > lk.size() + 1 && k.compare(0, lk.size() + 1, lk + "\\") == 0 &&
            k.find('\\', lk.size() + 1) == std::string::npos)
            out.push_back(v.name.substr(lk.size() + 1));
    }
    return out;
}

}  // namespace qrx
