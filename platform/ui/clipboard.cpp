#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

struct Formats {
    std::map<std::string, unsigned> byName;  // upper-cased name
    std::map<unsigned, std::string> names;
    unsigned next = 0xC000;
};
Formats& F() {
    static Formats f;
    return f;
}

QClipboard* Board() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// CR LF, LF CR, a lone CR and a lone LF are each one line break, written
// as `brk`. Neither byte is ever part of a double-byte character.
std::string WithBreaks(std::string_view s, std::string_view brk) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < s.size() && s[i + 1] == pair) ++i;
        out += brk;
    }
    return out;
}

// ---- the clipboard shared through a file (QRX_CLIPBOARD_FILE)
// Without a display (the offscreen platform) every process has a clipboard
// of its own. Programs that must exchange data there, such as tests of two
// engine processes, name one file in QRX_CLIPBOARD_FILE; it then holds the
// clipboard of all of them: per type, its name and its bytes, each after
// its 32-bit little-endian length.
using MimeItems = std::map<std::string, std::string>;
constexpr size_t kMaxSharedClipboard = 64u << 20;

const char* SharedClipboardFile() {
    const char* f = std::getenv("QRX_CLIPBOARD_FILE");
    return f && *f ? f : nullptr;
}

void PutLength(std::string& out, size_t n) {
    for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
}

bool TakeLength(std::string_view& in, size_t& n) {
    if (in.size() < 4) return false;
    n = 0;
    for (int i = 0; i < 4; ++i) n |= size_t(static_cast<unsigned char>(in[size_t(i)])) << (8 * i);
    in.remove_prefix(4);
    return n <= in.size();
}

// The shared file's Windows form, for the file layer and the rewrite lock.
std::string SharedWinPath(const char* file) { return ToWindowsPath(file); }

// A damaged file reads as far as it is whole.
MimeItems LoadShared(const char* file) {
    MimeItems items;
    std::string bytes;
    if (!ReadFileWhole(SharedWinPath(file), bytes) || bytes.size() > kMaxSharedClipboard) return items;
    std::string_view in(bytes);
    size_t n = 0;
    while (!in.empty()) {
        if (!TakeLength(in, n)) break;
        std::string type(in.substr(0, n));
        in.remove_prefix(n);
        if (!TakeLength(in, n)) break;
        items[type] = std::string(in.substr(0, n));
        in.remove_prefix(n);
    }
    return items;
}

// Written beside the file and renamed over it, so a reader never sees half,
// under its lock through a work file of this process: another program's
// change is not lost, nor its work file shared.
bool SaveShared(const char* file, const MimeItems& items) {
    std::string out;
    for (const auto& [type, data] : items) {
        PutLength(out, type.size());
        out += type;
        PutLength(out, data.size());
        out += data;
    }
    if (out.size() > kMaxSharedClipboard) return false;
    return RewriteSharedFile(SharedWinPath(file), out);
}

const std::string* SharedItem(const MimeItems& items, const std::string& type) {
    auto it = items.find(type);
    return it == items.end() ? nullptr : &it->second;
}

std::string ToDesktopLines(std::string_view s) { return WithBreaks(s, "\n"); }
std::string FromDesktopLines(std::string_view s) { return WithBreaks(s, "\r\n"); }

}  // namespace

unsigned RegisterClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    std::string key = UpperAscii(name);
    auto it = F().byName.find(key);
    if (it != F().byName.end()) return it->second;
    if (F().next > 0xFFFF) return 0;
    unsigned id = F().next++;
    F().byName[key] = id;
    F().names[id] = std::string(name);
    return id;
}

std::string ClipboardFormatName(unsigned format) {
    auto it = F().names.find(format);
    return it == F().names.end() ? std::string() : it->second;
}

std::string ClipboardMimeType(unsigned format) {
    if (format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT) return "text/plain";
    auto it = F().names.find(format);
    if (it == F().names.end()) return std::string();
    // Names ignore case, so the type is made of the lower-cased name; other
    // bytes are written as _XX so that two names never share a type.
    std::string out = "application/x-qrx-";
    for (unsigned char c : LowerAscii(it->second)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

bool IsClipboardFormatAvailable(unsigned format) {
    if (const char* shared = SharedClipboardFile()) {
        const std::string mime = ClipboardMimeType(format);
        return !mime.empty() && SharedItem(LoadShared(shared), mime);
    }
    QClipboard* cb = Board();
    if (!cb) return false;
    const QMimeData* md = cb->mimeData();
    if (!md) return false;
    if (format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT) return md->hasText();
    std::string mime = ClipboardMimeType(format);
    return !mime.empty() && md->hasFormat(QString::fromStdString(mime));
}

bool ClipboardGetText(std::string& cp932) {
    if (const char* shared = SharedClipboardFile()) {
        const MimeItems items = LoadShared(shared);
        const std::string* text = SharedItem(items, "text/plain");
        if (!text) return false;
        cp932 = FromDesktopLines(Utf8ToCp932(*text));
        return true;
    }
    QClipboard* cb = Board();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (!md || !md->hasText()) return false;
    cp932 = FromDesktopLines(Utf8ToCp932(md->text().toStdString()));
    return true;
}

bool ClipboardGetData(unsigned format, std::string& bytes) {
    if (format == CF_TEXT || format == CF_OEMTEXT) return ClipboardGetText(bytes);
    if (const char* shared = SharedClipboardFile()) {
        const MimeItems items = LoadShared(shared);
        const std::string mime = ClipboardMimeType(format);
        const std::string* data = mime.empty() ? nullptr : SharedItem(items, mime);
        if (!data) return false;
        bytes = *data;
        return true;
    }
    QClipboard* cb = Board();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    std::string mime = ClipboardMimeType(format);
    if (!md || mime.empty() || !md->hasFormat(QString::fromStdString(mime))) return false;
    QByteArray data = md->data(QString::fromStdString(mime));
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}

void ClipboardWriter::SetText(std::string_view cp932) { items_.emplace_back(CF_TEXT, std::string(cp932)); }

void ClipboardWriter::SetData(unsigned format, std::string_view bytes) {
    items_.emplace_back(format, std::string(bytes));
}

bool ClipboardWriter::Commit() {
    if (const char* shared = SharedClipboardFile()) {
        MimeItems items;
        for (const auto& [format, bytes] : items_) {
            std::string mime = ClipboardMimeType(format);
            if (mime.empty()) return false;
            if (mime == "text/plain")
                items[mime] = Cp932ToUtf8(ToDesktopLines(bytes.substr(0, bytes.find('\0'))));
            else
                items[mime] = bytes;
        }
        items_.clear();
        return SaveShared(shared, items);
    }
    QClipboard* cb = Board();
    if (!cb) return false;
    auto* md = new QMimeData;
    for (const auto& [format, bytes] : items_) {
        if (format == CF_TEXT || format == CF_OEMTEXT) {
            // A text ends at its first NUL, as the system's does.
            std::string text = bytes.substr(0, bytes.find('\0'));
            md->setText(QString::fromStdString(Cp932ToUtf8(ToDesktopLines(text))));
            continue;
        }
        std::string mime = ClipboardMimeType(format);
        if (mime.empty()) {
            delete md;
            return false;
        }
        md->setData(QString::fromStdString(mime), QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    cb->setMimeData(md);
    items_.clear();
    return true;
}

bool ClipboardSetText(std::string_view cp932) {
    ClipboardWriter w;
    w.SetText(cp932);
    return w.Commit();
}

bool ClipboardSetData(unsigned format, std::string_view bytes) {
    ClipboardWriter w;
    w.SetData(format, bytes);
    return w.Commit();
}

bool ClipboardAddData(unsigned format, std::string_view bytes) {
    const std::string mime = ClipboardMimeType(format);
    if (mime.empty() || mime == "text/plain") return false;
    if (const char* shared = SharedClipboardFile()) {
        // Read, changed and written under one hold of the file.
        FileRewriteLock hold;
        if (!hold.Take(SharedWinPath(shared))) return false;
        MimeItems items = LoadShared(shared);
        items[mime] = std::string(bytes);
        return SaveShared(shared, items);
    }
    QClipboard* cb = Board();
    if (!cb) return false;
    auto* md = new QMimeData;
    if (const QMimeData* old = cb->mimeData()) {
        // A picture is kept as the picture it is, the rest by its bytes.
        if (old->hasImage()) md->setImageData(old->imageData());
        for (const QString& f : old->formats())
            if (f != QLatin1String("application/x-qt-image") && !md->hasFormat(f)) md->setData(f, old->data(f));
    }
    md->setData(QString::fromStdString(mime), QByteArray(bytes.data(), qsizetype(bytes.size())));
    cb->setMimeData(md);
    return true;
}

bool EmptyClipboard() {
    if (const char* shared = SharedClipboardFile()) return SaveShared(shared, {});
    QClipboard* cb = Board();
    if (!cb) return false;
    cb->clear();
    return true;
}

}  // namespace qrx
