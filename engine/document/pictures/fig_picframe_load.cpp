// Picture frames: what a bound value names, fetching it into the working
// folder, and loading the picture.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/document/pictures/single_object_file.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/metafile/metafile.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace {

// Turns the value bound to a frame into a loaded picture. LoadPicture drops the old picture, lets
// ResolvePictureName work out the kind and file name, and hands over to the loader for that kind,
// which fills dib_, metafile_ or object_. Resolving may first fetch a web or network file into the
// session's working folder, after which it is known by its bare name. Both fetches write under a
// temporary name and rename at the end, so they leave no half-written file under the final name.
// Metafiles and objects are also looked for among the files appended to the document, through a
// pointer shared by all frames.
constexpr std::size_t kPictureNameMax = 127;
constexpr std::size_t kReplyBufferSize = 2048;
constexpr int kUncTimeoutMax = 120;
constexpr std::size_t kBitmapFileHeaderSize = 14;

// Holds the pointer set by SetOpenAppendedFiles. It is borrowed and shared by all frames, so the
// caller must replace or clear it before the list it points to goes away.
const APDFiles*& OpenAppended() {
    static const APDFiles* files = nullptr;
    return files;
}

void LogLoad(const std::string& what) {
    if (IsDbgLogOn()) WriteDbgLog(("picture frame: " + what).c_str());
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && qrx::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// substr stops at the end of the text, so a value shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string CutName(std::string_view s) { return std::string(s.substr(0, qrx::SafeCutLength(s, kPictureNameMax))); }

// Positions of the single-byte character c (never a trail byte).
std::vector<std::size_t> PositionsOf(std::string_view s, char c) {
    std::vector<std::size_t> at;
    // Steps by whole characters because in code page 932 the second byte of a two-byte character
    // can equal a backslash. A plain byte search would split a path in the middle of such a
    // character.
    for (std::size_t i = 0; i < s.size(); i += qrx::CharLenAt(s, i))
        if (s[i] == c && qrx::CharLenAt(s, i) == 1) at.push_back(i);
    return at;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    // Without a folder the result is empty, which callers take as "no path". Joining anyway would
    // give a path starting at the root of the drive.
    return folder.empty() ? std::string() : folder + "\\" + name;
}

// ---- addresses of the document server

struct Origin {
    // After OriginOf succeeds, scheme and host are in lower case and the port is filled in, so two
    // origins can be compared field by field.
    std::string scheme, host, port;
};

// Scheme, host and port of an http or https address; false for anything else
// (and for an address with user information, which could disguise its host).
bool OriginOf(std::string_view url, Origin& out) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    out.scheme = qrx::LowerAscii(url.substr(0, colon));
    if (out.scheme != "http" && out.scheme != "https") return false;
    std::string_view rest = url.substr(colon + 1);
    if (!StartsWith(rest, "//")) return false;
    rest.remove_prefix(2);
    // The host part ends at the first of these characters, or at the end of the text. A backslash
    // counts too, since many URL readers treat it as a slash.
    const std::size_t end = rest.find_first_of("/?#\\");
    std::string_view authority = rest.substr(0, end);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    const std::size_t portAt = authority.rfind(':');
    std::string_view host = authority, port;
    // A colon with a closing bracket after it lies inside a bracketed IPv6 host and does not start
    // a port. With Host:8443 the last colon splits off host "host" and port "8443".
    if (portAt != std::string_view::npos && authority.find(']', portAt) == std::string_view::npos) {
        host = authority.substr(0, portAt);
        port = authority.substr(portAt + 1);
    }
    out.host = qrx::LowerAscii(host);
    // Filling in the default port makes an address that spells out 443 equal to one that leaves it
    // out under https.
    out.port = port.empty() ? (out.scheme == "https" ? "443" : "80") : std::string(port);
    return !out.host.empty();
}

// A download goes only to the document server the open package names.
bool IsServerAddress(std::string_view url) {
    std::string server;
    // With no server entry in the package nothing counts as a server address, so no download takes
    // place.
    if (!GetServerInfoValue(Package().ServerInfoText, "WQD_RCV=", server)) return false;
    while (!server.empty() && (server.back() == ' ' || server.back() == '\r')) server.pop_back();
    Origin a, b;
    // Scheme, host and port must all agree; the path is not compared.
    return OriginOf(url, a) && OriginOf(server, b) && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool FetchFromServer(const std::string& url, const std::string& base) {
    const std::string w = GetSessionTempFolder();
    const std::string local = InFolder(w, base);
    if (local.empty()) return false;
    // A file already in the working folder under this name is used as it is, so a picture shown in
    // several frames is downloaded once.
    if (qrx::FileExists(local)) return true;
    if (!IsServerAddress(url)) {
        LogLoad("address not of the document server: " + url);
        return false;
    }
    const std::string part = InFolder(w, "~dl" + base);
    // Clears what an interrupted earlier attempt may have left, so that the existence test after
    // the call speaks only of this download.
    qrx::DeleteFileAt(part);
    char reply[kReplyBufferSize] = {};
    const int rc = HostCallSPROG(url.c_str(), "", reply, sizeof reply, nullptr, part.c_str());
    // A zero return code is not enough: the file must also exist and take its final name.
    if (rc != 0 || !qrx::FileExists(part) || !qrx::MoveFileTo(part, local)) {
        qrx::DeleteFileAt(part);
        // Even after a failure, a file that has meanwhile appeared under the final name will do.
        return qrx::FileExists(local);
    }
    return true;
}

// ---- network paths

bool CopyWithTimeout(const std::string& srcLinux, const std::string& dstLinux, int seconds) {
    // Told to end, the program copies nothing more.
    if (qrx::EndingSignal()) return false;
    // The copy is made here, in the working folder as held; the share is
    // opened by the child alone, whose wait a dead server may hold.
    const int out = qrx::OpenWalked(dstLinux, qrx::LastLink::Keep, O_WRONLY | O_CREAT | O_EXCL);
    // O_EXCL makes the open fail when the file exists, which is why the caller deletes the
    // temporary file before coming here.
    if (out < 0) return false;
    // The root handle and its path are prepared before the fork, because building strings
    // allocates memory and the child may only make system calls.
    const int root = qrx::OpenDataRoot();
    std::string rootPath = qrx::AbsoluteLinuxPath(qrx::QrxRoot());
    while (rootPath.size() > 1 && rootPath.back() == '/') rootPath.pop_back();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out);
        if (root >= 0) ::close(root);
        return false;
    }
    // The child inherits the open output handle, copies into it and reports through its exit code.
    // It leaves by _exit, so none of the parent's exit handlers run and no buffered output is
    // written twice.
    if (pid == 0) {
        // Only system calls from here on: the share walked as every path is.
        const int in = qrx::OpenWalkedQuick(srcLinux.c_str(), O_RDONLY | O_NONBLOCK, 0, true, root, rootPath.c_str());
        if (in < 0) ::_exit(2);
        struct stat st;
        // Only regular files are copied. Opening with O_NONBLOCK keeps a named pipe from holding
        // up the open; once the type is known, the flag is taken off for ordinary reading.
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) ::_exit(2);
        ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
        // The buffer is on the stack because the child must not use the heap.
        char buf[64 * 1024];
        unsigned long long total = 0;
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ::_exit(4);
            }
            total += static_cast<unsigned long long>(n);
            // The limit is tested on the bytes really read and before they are written, so it
            // holds even if the file grows during the copy.
            if (total > kMaxPictureBytes) ::_exit(5);
            // A write may take fewer bytes than asked. If 40000 of 65536 are taken, the next round
            // writes the remaining 25536 from offset 40000.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) ::_exit(6);
                done += w;
            }
        }
        ::_exit(::close(out) == 0 ? 0 : 7);
    }
    ::close(out);
    // The parent's own copies of both handles are closed before waiting; the child has its own.
    if (root >= 0) ::close(root);
    // An ending signal ends the wait as its limit does.
    const int rc = qrx::WaitForChild(int(pid), seconds * 1000);
    if (rc == 0) return true;
    // A positive code is a failure the child reported itself. A negative one means the wait ended
    // first, and only that case is logged.
    if (rc >= 0) return false;
    LogLoad("network copy gave up after the wait: " + srcLinux);
    return false;
}

// Works as FetchFromServer does, but reads from a folder named in the settings. The server and
// share names of the path become folders below that root: \\srv\photos\a.jpg is looked for as
// srv/photos/a.jpg under it.
bool FetchFromShare(const std::string& unc, const std::string& base) {
    const std::string w = GetSessionTempFolder();
    const std::string local = InFolder(w, base);
    if (local.empty()) return false;
    if (qrx::FileExists(local)) return true;
    std::string root = qrx::GetProfileStr(kUncSection, kUncRootKey, "", ViewerIniPath(), 260);
    // A share the group's settings name elsewhere reads into no document.
    if (!qrx::MayNamePlace(ViewerIniPath(), kUncSection, kUncRootKey, root, qrx::PlaceUse::Read)) root.clear();
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    // Trailing separators were removed above, so a root made of separators alone also counts as
    // not set.
    if (root.empty()) {
        LogLoad("network path without a share folder: " + unc);
        return false;
    }
    // Every part of the path is a plain name inside the share folder.
    std::string linuxSource = qrx::ToLinuxPath(root);
    // Skips the two leading backslashes. The caller must have checked that they are there; substr
    // would throw on a text shorter than two bytes.
    std::string_view rest = std::string_view(unc).substr(2);
    std::size_t start = 0;
    for (std::size_t at : PositionsOf(rest, '\\')) {
        const std::string_view part = rest.substr(start, at - start);
        // Each part is checked before it joins the path, so an empty part or one made of dots ends
        // the fetch. The last part has no backslash after it and is checked after the loop.
        if (!IsSafePictureName(part)) return false;
        linuxSource += '/' + qrx::Cp932ToUtf8(part);
        start = at + 1;
    }
    if (!IsSafePictureName(rest.substr(start))) return false;
    linuxSource += '/' + qrx::Cp932ToUtf8(rest.substr(start));

    // A setting of zero or less still waits one second, and one above 120 is cut to 120.
    const int seconds = std::clamp(qrx::GetProfileInt(kUncSection, kUncTimeoutKey, kUncTimeoutDefault, ViewerIniPath()),
                                   1, kUncTimeoutMax);
    const std::string part = InFolder(w, "~unc" + base);
    qrx::DeleteFileAt(part);
    // The copy goes to the temporary name and only a complete one is moved. As with downloads, a
    // file found under the final name afterwards counts as success.
    if (!CopyWithTimeout(linuxSource, qrx::ToLinuxPath(part), seconds) || !qrx::MoveFileTo(part, local)) {
        qrx::DeleteFileAt(part);
        return qrx::FileExists(local);
    }
    return true;
}

// Reads size bytes at the handle in blocks; false when the file has fewer.
bool ReadBytes(int handle, int64_t size, std::string& out) {
    out.clear();
    // Tested before the first resize, so a wrong size taken from a file cannot cause a huge
    // allocation.
    if (size < 0 || size > int64_t(kMaxPictureBytes)) return false;
    for (int64_t left = size; left > 0;) {
        // A size of 150000 is read as 65536, 65536 and 18928 bytes. The text grows block by block,
        // so a file that ends early costs at most one block too many.
        const std::size_t n = std::size_t(std::min<int64_t>(left, 64 * 1024));
        const std::size_t at = out.size();
        out.resize(at + n);
        if (FioRead(handle, out.data() + at, n) != long(n)) return false;
        left -= int64_t(n);
    }
    return true;
}

// Decodes with the image error messages off while direct printing; why
// it gave no picture goes into `failure` all the same.
std::unique_ptr<qrx::Dib> DecodeJpegFile(qrx::Hwnd owner, const std::string& path, JpegFailure* failure) {
    const bool quiet = GetEngineState().directPrintMode != 0;
    if (quiet) SetImageErrorMessages(false);
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(owner, path.c_str(), failure);
    if (quiet) SetImageErrorMessages(true);
    return dib;
}

}  // namespace

// ---- seams ---------------------------------------------------------------------------------

void SetOpenAppendedFiles(const APDFiles* files) { OpenAppended() = files; }

// ---- names ---------------------------------------------------------------------------------------

std::string PictureNameOf(std::string_view value) {
    // Takes the text between the first parentheses, or the whole value when there are none:
    // 12(ABC.JPG) gives ABC.JPG. Without a closing one the name runs to the end. Plain searches
    // are enough here, since neither parenthesis can be the second byte of a code page 932
    // character.
    const std::size_t open = value.find('(');
    if (open == std::string_view::npos) return CutName(value);
    std::string_view inner = value.substr(open + 1);
    return CutName(inner.substr(0, inner.find(')')));
}

bool IsSafePictureName(std::string_view name) {
    if (!IsBareFileName(name)) return false;
    for (std::size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i)) {
        // Two-byte characters are passed over whole, because their second byte may equal the
        // vertical bar.
        if (qrx::CharLenAt(name, i) == 2) continue;
        if (std::string_view("*?\"<>|").find(name[i]) != std::string_view::npos) return false;
    }
    // ".", "..", and names of dots alone stay inside no folder on every system.
    return name.find_first_not_of('.') != std::string_view::npos;
}

// Decides the kind of picture from the frame name, parameter and value, and returns the bare name
// the loaders work with. An empty result means no picture, be it an unsupported kind, a refused
// name or a failed fetch. The call may block while a file is fetched.
ResolvedPicture ResolvePictureName(std::string_view frameName, std::string_view parameter, std::string_view value) {
    const bool photoList = frameName == qrx::SJ("写真リスト");
    const bool reference = StartsWith(parameter, qrx::SJ("参考図"));
    // This frame takes pictures only for the three parameters listed; any other gives none,
    // whatever the value.
    if (photoList && !(parameter == qrx::SJ("ＩＤ番号") || reference || parameter == qrx::SJ("全情報"))) return {};

    std::string n = PictureNameOf(value);
    if (photoList && parameter == qrx::SJ("全情報")) {
        const std::size_t open = value.find('(');
        // With this parameter the value names a metafile: 0012 becomes M0012.WMF and is then
        // handled by the .WMF case below.
        n = CutName("M" + std::string(open == std::string_view::npos ? value : value.substr(open + 1)) + ".WMF");
    }

    // Remote names are fetched into the working folder first.
    if ((StartsWithNoCase(n, "HTTP:") || StartsWithNoCase(n, "HTTPS:")) && n.find('/') != std::string::npos) {
        const std::string base = n.substr(n.rfind('/') + 1);
        // The part after the last slash becomes the local file name. An address ending in a query
        // is refused here, since a question mark is not allowed in a name.
        if (!IsSafePictureName(base) || !FetchFromServer(n, base)) return {};
        n = base;
    } else if (StartsWith(n, "\\\\") && !PositionsOf(std::string_view(n).substr(2), '\\').empty()) {
        // The condition above guarantees a backslash after the leading pair, so back() has an
        // element and the base is the file part.
        const std::string base = n.substr(PositionsOf(n, '\\').back() + 1);
        if (!IsSafePictureName(base) || !FetchFromShare(n, base)) return {};
        n = base;
    }
    // An empty name is let through on purpose: it is the Recompute case further down.
    if (!n.empty() && !IsSafePictureName(n)) {
        LogLoad("name refused: " + n);
        return {};
    }

    const std::size_t dot = n.find('.');
    // The extension runs from the first dot to the end, so A.B.JPG has the extension .B.JPG and is
    // turned down below.
    const std::string ext = dot == std::string::npos ? std::string() : qrx::UpperAscii(n.substr(dot));
    // The ending is cut off before the digit test, so 12.KGG becomes 12 and is treated as a photo
    // number. The object loader adds the ending again itself.
    if (ext == ".KGG") n.resize(dot);
    // True for digits alone and also for an empty name, which the next use tells apart.
    const bool numeric = n.find_first_not_of("0123456789") == std::string::npos;

    if (ext == ".WMF") return {PictureSource::Metafile, n};
    if (ext == ".BMP") return {PictureSource::Bitmap, n};
    if (!ext.empty() && ext != ".JPG" && ext != ".JPEG" && ext != ".KGG") return {};
    // Must come before the reference and object cases, which would otherwise claim bare numbers.
    if (numeric) return {n.empty() ? PictureSource::Recompute : PictureSource::Photo, n};
    if (ext == ".JPG" || ext == ".JPEG") return {PictureSource::Jpeg, n};
    if (photoList && reference) return {PictureSource::Reference, n};
    return {PictureSource::Object, n};
}

// ---- loading ----------------------------------------------------------------------------------------

void GGCX_DATA::DropPicture() {
    // The object has to be given back to the OLE library before the pointer is cleared. photoName_
    // is not touched here; the branches of LoadPicture that need to set or clear it do so.
    if (object_) OleDelete(object_);
    object_ = nullptr;
    metafile_.clear();
    metafileUnitsPerInch_ = 0;
    dib_.reset();
    pictureFailure_ = {};
}

void GGCX_DATA::LoadPicture() {
    // Dropping first means that a failed load leaves the frame without a picture instead of
    // showing the previous one.
    DropPicture();
    if (!link_ || link_->value.empty()) return;
    const ResolvedPicture r = ResolvePictureName(name_, parameter_, link_->value);
    const std::string w = GetSessionTempFolder();
    switch (r.source) {
        case PictureSource::None:
            return;
        case PictureSource::Recompute:
            // Nothing is loaded for an empty name; only the picture rectangle is worked out again.
            break;
        case PictureSource::Metafile:
            // The metafile and object loaders call CalcPictureRect themselves, so these cases
            // return instead of breaking.
            LoadMetafile(r.name);
            return;
        case PictureSource::Bitmap:
            LoadBitmapFile(InFolder(w, r.name));
            photoName_.clear();
            if (!dib_) return;
            break;
        case PictureSource::Photo:
            // The number is remembered even if the file cannot be loaded. For 0012 the file is
            // P0012.JPG in the working folder.
            photoName_ = r.name;
            if (!LoadJpegFile(InFolder(w, "P" + r.name + ".JPG"))) return;
            break;
        case PictureSource::Jpeg:
            photoName_.clear();
            if (!LoadJpegFile(InFolder(w, r.name))) return;
            break;
        case PictureSource::Reference:
            photoName_ = r.name;
            if (!LoadJpegFile(InFolder(w, r.name + ".JPG"))) return;
            break;
        case PictureSource::Object:
            LoadObjectFile(r.name);
            return;
    }
    CalcPictureRect();
}

bool GGCX_DATA::LoadJpegFile(const std::string& path) {
    // A missing file ends here quietly; pictureFailure_ and the note for printing concern only
    // files that exist but do not decode.
    if (path.empty() || !qrx::FileExists(path)) return false;
    dib_ = DecodeJpegFile(OwnerWindow(), path, &pictureFailure_);
    // A print says nothing while it decodes: what it goes without is noted.
    if (!dib_ && GetEngineState().directPrintMode != 0)
        NoteUndrawnPictureFile(owner_, path.substr(path.find_last_of('\\') + 1), pictureFailure_);
    return dib_ != nullptr;
}

void GGCX_DATA::LoadBitmapFile(const std::string& path) {
    const int h = path.empty() ? -1 : FioOpenRead(path.c_str());
    // Failures are not reported from here: dib_ stays null, and LoadPicture tests that.
    if (h < 0) return;
    std::string bytes;
    const bool read = ReadBytes(h, FioFileSize(h), bytes);
    FioClose(h);
    if (!read || bytes.size() < kBitmapFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return;
    // In a BMP file the 14 byte file header is followed directly by the info header, colours and
    // pixels, which is the packed form this reader takes.
    std::optional<qrx::Dib> dib = qrx::ReadPackedDib(std::string_view(bytes).substr(kBitmapFileHeaderSize));
    if (dib) dib_ = std::make_unique<qrx::Dib>(std::move(*dib));
}

// On success returns an open handle, which the caller must close, and puts the entry's length in
// *size. On failure returns -1 and leaves *size as it was.
int GGCX_DATA::OpenAppendedFile(const std::string& name, std::int64_t* size) const {
    const APDFiles* files = OpenAppended();
    if (!owner_ || !files) return -1;
    const std::string path = owner_->GetClientDocName();
    const int h = FioOpenRead(path.c_str());
    if (h < 0) return -1;
    const int s = files->SeekFile(h, name.c_str());
    if (s < 0) {
        FioClose(h);
        return -1;
    }
    *size = s;
    return h;
}

void GGCX_DATA::LoadMetafile(const std::string& name) {
    const std::string inW = InFolder(GetSessionTempFolder(), name);
    int h = inW.empty() ? -1 : FioOpenRead(inW.c_str());
    std::int64_t size = h >= 0 ? FioFileSize(h) : -1;
    // A copy in the working folder wins over one appended to the document.
    if (h < 0) h = OpenAppendedFile(name, &size);
    if (h < 0) return;
    std::string head, bits;
    // The size test comes first so that the second length cannot be negative. The two reads follow
    // each other on the same handle: the placeable header, then the records.
    const bool read = size >= int64_t(qrx::kPlaceableHeaderSize) &&
                      ReadBytes(h, int64_t(qrx::kPlaceableHeaderSize), head) &&
                      ReadBytes(h, size - int64_t(qrx::kPlaceableHeaderSize), bits);
    FioClose(h);
    if (!read) return;
    std::optional<qrx::PlaceableHeader> ph = qrx::ReadPlaceableHeader(head);
    if (!ph) return;
    // The members are filled only after the header has been accepted, so a damaged file leaves
    // metafile_ empty.
    metafile_ = std::move(bits);
    metafileBox_ = qrx::Rect{ph->left, ph->top, ph->right, ph->bottom};
    metafileUnitsPerInch_ = ph->unitsPerInch;
    CalcPictureRect();
}

void GGCX_DATA::LoadObjectFile(const std::string& name) {
    std::string site, system;
    MakeSysPathStr(site, SP_DIR_SITE, name.c_str(), "KGG");
    MakeSysPathStr(system, SP_DIR_SYSTEM, name.c_str(), "KGG");
    int h = FioOpenRead(site.c_str());
    // The site folder is tried first, then the system folder, then the appended files, so a site
    // can replace a supplied object with its own.
    if (h < 0) h = FioOpenRead(system.c_str());
    std::int64_t size = h >= 0 ? FioFileSize(h) : -1;
    if (h < 0) h = OpenAppendedFile(name, &size);
    if (h < 0) return;

    KggStreamScope scope(h);
    KggHeader head;
    // For an appended entry, size is the entry's length, so the test also keeps the header read
    // from running into the next entry.
    if (size < kKggHeaderSize || !ReadKggHeader(h, head)) {
        FioClose(h);
        return;
    }
    // The client and stream records are made on the first load and reused. The tables are static
    // because the records keep pointers to them for as long as the frame lives.
    if (!client_) {
        static const OleCallbackTables kTables;
        client_ = std::make_unique<GCXClient>();
        client_->lpvtbl = &kTables.frameClient;
        client_->figure = this;
        stream_ = std::make_unique<GCXStream>();
        stream_->lpstbl = &kTables.frameStream;
        stream_->figure = this;
    }
    const std::string objectName = owner_ ? owner_->NextObjectName() : std::string("ObjB0");
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    // The object reads no further than its own file or entry.
    stream_->readLimit = size - kKggHeaderSize;
    // Stays null when the load fails or the header names another type, and object_ then keeps the
    // null that DropPicture gave it.
    _XOLEOBJECT* loaded = nullptr;
    if (head.oleType == PIC_TYPE_STATIC) {
        // Only a failed static picture brings up a message; embedded and linked objects fail
        // silently.
        if (OleLoadFromStream(stream_.get(), "Static", client_.get(), doc, objectName.c_str(), &loaded) != 0)
            qrx::ShowMessageBox(OwnerWindow(), "OLE_ERROR_LOAD", GetAppName(), qrx::MB_OK);
    } else if (head.oleType == PIC_TYPE_EMBEDDED || head.oleType == PIC_TYPE_LINK) {
        if (OleLoadFromStream(stream_.get(), "StdFileEditing", client_.get(), doc, objectName.c_str(), &loaded) == 0)
            OleSetLinkUpdateOptions(loaded, 0);
    }
    // A negative limit means no limit, so the restriction does not carry over to later use of the
    // stream.
    stream_->readLimit = -1;
    FioClose(h);
    if (loaded) {
        object_ = loaded;
        oleType_ = head.oleType;
        // The host names are set once the object is kept; without an owner the document name is
        // blank.
        OleSetHostNames(object_, GetAppName(), owner_ ? owner_->GetClientDocName().c_str() : "");
    }
    CalcPictureRect();
}
