/*
 * Runs a small HTTP server on the loopback address for tests: it hands out sample document
 * packages, answers the commands a client posts back, and records the requests it has read in
 * full. One thread accepts connections and gives each its own worker, which reads a request,
 * records it, takes the next planned fault if one is queued, builds a reply and sends it before
 * closing. Tests set up tables, files and faults through setters and read the record back from
 * their own threads, so this state is shared under one mutex. The same condition variable
 * announces new requests and the stop. Replies to posted commands are lines of KEY=value, with a
 * NUL byte before an attached file.
 */
#include "testing/docserver/doc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

namespace qrx::testing {
namespace {

// Id of the package record holding the server's lines; WithServerInfo extends such a record, or
// inserts one when the package has none.
constexpr uint16_t kServerInfoRecord = 0x1001;
// Checked before each further read, so a header may pass it by up to one read of 8192 bytes before
// the connection is dropped.
constexpr size_t kMaxHeader = 64 * 1024;

// The caller must have checked that at + 1 is inside s. The casts to uint8_t keep a byte above
// 0x7F from being sign-extended into the upper bits. The bytes 55 0B give 0x0B55, which is 2901,
// one of the two package marks.
uint16_t Le16(const std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t Le32(const std::string_view s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
void PutLe16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
// Lowest byte first, the order Le32 reads back: a length of 300 (0x12C) goes out as 2C 01 00 00.
void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a client that hung up into a false return, where SIGPIPE would by default end the whole
// test process.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Changes A to Z only, whatever the locale. Serve stores header names through it, so lookups such
// as "content-length" must be written in lower case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A missing file and an empty one both give an empty string; the index page relies on this to
// leave either out of its list.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 407:
            return "Proxy Authentication Required";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Any other number still makes a valid status line; HTTP clients go by the number, not
            // by this text.
            return "Status";
    }
}

// Works on the name as it arrived, without URL decoding. Two dots in a row are refused anywhere,
// so "a..b.wqd" is turned down as well as "../b.wqd".
bool SafeName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

void DocServer::SetCsvTable(std::string name, CsvTable table) {
    std::lock_guard<std::mutex> lock(mu_);
    csvTables_[std::move(name)] = std::move(table);
}

// Decodes form text: "a+b%2Fc" becomes "a b/c". A percent sign without two hex digits after it is
// kept as it stands, so "50%" stays "50%"; the digit check also keeps std::stoi from throwing.
std::string UrlDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
                   std::isxdigit(uint8_t(text[i + 2]))) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A posted body is form text, optionally followed by a NUL and raw bytes. Cutting at the first NUL
// keeps an "&" or "=" inside those bytes from being read as form fields.
std::string ReceivedRequest::Form() const {
    const size_t nul = body.find('\0');
    return nul == std::string::npos ? body : body.substr(0, nul);
}

namespace {
// Walks the pairs between "&" signs and takes the first whose decoded name matches, so a repeated
// name yields its first value. Splitting comes before decoding, which lets a value carry "%26"
// without ending its pair. For "A=1&B", B is found with an empty value.
bool FindFormValue(const std::string& form, std::string_view name, std::string& value) {
    size_t i = 0;
    while (i <= form.size()) {
        size_t amp = form.find('&', i);
        if (amp == std::string::npos) amp = form.size();
        const std::string_view pair(form.data() + i, amp - i);
        const size_t eq = pair.find('=');
        if (UrlDecode(pair.substr(0, eq)) == name) {
            value = eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
            return true;
        }
        // At the last pair amp is form.size(), so this puts i one past it and ends the loop.
        i = amp + 1;
    }
    return false;
}
}  // namespace

// Empty both for an absent name and for an empty value; HasFormValue tells the two apart.
std::string ReceivedRequest::FormValue(std::string_view name) const {
    std::string v;
    FindFormValue(Form(), name, v);
    return v;
}

bool ReceivedRequest::HasFormValue(std::string_view name) const {
    std::string v;
    return FindFormValue(Form(), name, v);
}

// Only the first NUL separates, so further NUL bytes in the payload are kept. A body without one
// has no payload.
std::string ReceivedRequest::Payload() const {
    const size_t nul = body.find('\0');
    return nul == std::string::npos ? std::string() : body.substr(nul + 1);
}

DocServer::DocServer(std::string samplesDir) : samplesDir_(std::move(samplesDir)) {}

// The threads use this object's members, so they must be joined before those members are
// destroyed.
DocServer::~DocServer() { Stop(); }

// Port 0 lets the system pick a free port; BaseUrl gives the one in use afterwards. False means
// the socket could not be made, bound or listened on, and no thread was started.
bool DocServer::Start(uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Read back from the socket because the request may have been for port 0. It is set before the
    // thread starts, since workers build their replies from it.
    port_ = ntohs(addr.sin_port);
    // Stop leaves this true, so a later Start has to clear it before the new loop tests it.
    stopping_ = false;
    // Back only once the thread runs its loop: a test that forks next must
    // not copy a lock its start-up holds (the allocator's), or the children
    // wait on it for ever.
    std::promise<void> running;
    std::future<void> started = running.get_future();
    acceptThread_ = std::thread([this, &running] {
        running.set_value();
        AcceptLoop();
    });
    started.wait();
    return true;
}

// The order matters: the accept thread is joined first, so no worker or descriptor can be added
// after that; then open connections are shut down and the workers joined. A second call finds
// listenFd_ at -1 and returns at once.
void DocServer::Stop() {
    if (listenFd_ < 0) return;
    {
        // Under the lock, so a worker about to wait cannot miss it.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(mu_);
        // Wakes workers held up in a poll or a send. The descriptors are only shut down here,
        // since each worker closes its own in finish.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    cv_.notify_all();
    // Joined without the lock, because a worker needs mu_ in finish and would otherwise wait for
    // this thread for ever. The list can be walked unlocked as the accept thread has ended.
    for (Worker& w : workers_)
        if (w.thread.joinable()) w.thread.join();
    workers_.clear();
    ::close(listenFd_);
    listenFd_ = -1;
}

std::string DocServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void DocServer::SetSessionId(std::string sid) {
    std::lock_guard lock(mu_);
    sid_ = std::move(sid);
}
void DocServer::SetExtraServerInfo(std::string lines) {
    std::lock_guard lock(mu_);
    extraInfo_ = std::move(lines);
}
void DocServer::SetNextPage(std::string url) {
    std::lock_guard lock(mu_);
    nextPage_ = std::move(url);
    // Tells an empty address given on purpose (ServerInfo then writes no RURL line) from none
    // given (it names this server's own /next page).
    nextPageSet_ = true;
}
void DocServer::AddFile(std::string name, std::string bytes) {
    std::lock_guard lock(mu_);
    files_[std::move(name)] = std::move(bytes);
}
void DocServer::AddProgram(std::string name, std::string bytes, std::string ftime, bool sendsFile) {
    std::lock_guard lock(mu_);
    programs_[std::move(name)] = {std::move(bytes), std::move(ftime), sendsFile};
}
void DocServer::SetCallReply(std::string text, std::string file) {
    std::lock_guard lock(mu_);
    callText_ = std::move(text);
    callFile_ = std::move(file);
}
// failFileAt counts MAKEFILE commands from 1 since this call. With 2, the first file is stored,
// the second gets an error and the third is stored again; 0 fails none. Items already in the store
// stay there.
void DocServer::EnableFileStore(std::string levelReply, int failFileAt) {
    std::lock_guard lock(mu_);
    fileStoreOn_ = true;
    levelReply_ = std::move(levelReply);
    failFileAt_ = failFileAt;
    filesSeen_ = 0;
}
std::vector<DocServer::StoredItem> DocServer::FileStore() const {
    std::lock_guard lock(mu_);
    return fileStore_;
}
// Adds to the queue instead of replacing it; each recorded request uses up one entry. To fault
// only the third request, queue kNone with a count of 2 and then the fault with a count of 1.
void DocServer::SetFault(Fault fault, int count, int status) {
    std::lock_guard lock(mu_);
    for (int i = 0; i < count; ++i) faults_.push_back({fault, status});
}
void DocServer::SetSaveFolder(std::string folder) {
    std::lock_guard lock(mu_);
    saveFolder_ = std::move(folder);
}

// Returns a copy, so the caller can go through it without the lock while workers add more.
std::vector<ReceivedRequest> DocServer::Received() const {
    std::lock_guard lock(mu_);
    return received_;
}

// Received gives a temporary copy, so moving requests out of it leaves the server's own record
// whole.
std::vector<ReceivedRequest> DocServer::ReceivedCommands(std::string_view cmd) const {
    std::vector<ReceivedRequest> out;
    for (ReceivedRequest& r : Received())
        if (r.method == "POST" && r.FormValue("CMD") == cmd) out.push_back(std::move(r));
    return out;
}

// Goes by the requests recorded, not by how they were answered: a package whose SENDWQD met a
// fault or could not be written is returned too.
std::string DocServer::LastSavedPackage() const {
    const auto saved = ReceivedCommands("SENDWQD");
    return saved.empty() ? std::string() : saved.back().Payload();
}

// n is the total recorded, not the number of new ones. A request counts before its answer is
// built, so a true result does not mean that its reply was sent or that its command has changed
// the stores.
bool DocServer::WaitForRequests(size_t n, int ms) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= n; });
}

// Takes mu_ itself, so it must not be called with the lock held, as AnswerCommand holds it.
std::string DocServer::ServerInfo() const {
    std::lock_guard lock(mu_);
    std::string info = "WQD_RCV=" + BaseUrl() + "/wqd_rcv\n";
    const std::string next = nextPageSet_ ? nextPage_ : BaseUrl() + "/next";
    if (!next.empty()) info += "RURL=" + next + "\n";
    if (!sid_.empty()) info += "SID=" + sid_ + "\n";
    info += "*HLPURL=" + BaseUrl() + "/help\n";
    if (!documentUser_.empty()) info += "UID=" + documentUser_ + "\n";
    info += extraInfo_;
    // WithServerInfo puts the sample's own keys straight after this text; without the line end its
    // first key would join the last line here.
    if (!info.empty() && info.back() != '\n') info += '\n';
    return info;
}

namespace {

// A document handed out for a first edit is not a re-edit: the sample's
// "/E" option would make the engine refuse edits without the unit program.
// Keeps a received package in the folder as WQD<n>.wqd from the number
// given on: a file made anew (never through a link, never over a file
// already there, a taken name gives way to the next number). The number
// taken, or -1 when none could be written whole.
int KeepPackage(const std::string& folder, int from, const std::string& package) {
    constexpr int kNumbers = 10000;
    for (int n = from; n < from + kNumbers; ++n) {
        const std::string path = folder + "/WQD" + std::to_string(n) + ".wqd";
        // O_EXCL makes the test for a free name and the creation one step, so two writers cannot
        // both take a number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // With WQD1.wqd and WQD2.wqd present and from at 1, two rounds end here and the
            // package goes to WQD3.wqd.
            if (errno == EEXIST) continue;
            return -1;
        }
        bool whole = true;
        for (size_t done = 0; whole && done < package.size();) {
            const ssize_t w = ::write(fd, package.data() + done, package.size() - done);
            if (w < 0 && errno == EINTR) continue;
            // A write that takes nothing counts as a failure too, which keeps the loop from going
            // round without progress.
            whole = w > 0;
            if (whole) done += size_t(w);
        }
        // The close runs whatever happened before, as it stands first in the expression; its
        // result counts because some file systems report a write error only then.
        whole = ::close(fd) == 0 && whole;
        if (!whole) {
            ::unlink(path.c_str());
            return -1;
        }
        return n;
    }
    return -1;
}

// Drops the word "/E" from lines that begin with WQDOPTION= and joins the remaining words with
// single spaces: "WQDOPTION=/A /E /B" becomes "WQDOPTION=/A /B". Only the exact word goes, so
// "/EX" would stay.
std::string WithoutReEditOption(std::string text) {
    size_t at = 0;
    while ((at = text.find("WQDOPTION=", at)) != std::string::npos) {
        // A match inside a line belongs to another key or value; the search goes on after its 10
        // characters.
        if (at != 0 && text[at - 1] != '\n') {
            at += 10;
            continue;
        }
        const size_t begin = at + 10;
        const size_t end = std::min(text.find('\n', begin), text.size());
        std::string kept;
        std::istringstream words(text.substr(begin, end - begin));
        for (std::string w; words >> w;)
            if (w != "/E") kept += (kept.empty() ? "" : " ") + w;
        text.replace(begin, end - begin, kept);
        // Resumes after the shortened value, since the replacement has moved all that follows.
        at = begin + kept.size();
    }
    return text;
}

}  // namespace

// Rebuilds the package record by record. After a 4-byte head, each record has a 2-byte id, a
// 2-byte attribute, a 4-byte length and that many bytes, so one with 5 bytes of data takes 13.
// Other records are copied unchanged. The result is empty when the mark is wrong or a record runs
// past the end.
std::string DocServer::WithServerInfo(std::string_view package, std::string_view info) {
    // 2902: the same package marked to be viewed only (the file-transfer panel).
    if (package.size() < 4 || (Le16(package, 0) != 2901 && Le16(package, 0) != 2902)) return {};
    std::string out(package.substr(0, 4));
    bool placed = false;
    size_t p = 4;
    auto putInfo = [&](uint16_t attr, std::string text) {
        // The stored length includes this closing NUL: a text of 20 characters is written with
        // length 21.
        text += '\0';
        PutLe16(out, kServerInfoRecord);
        PutLe16(out, attr);
        PutLe32(out, uint32_t(text.size()));
        out += text;
        placed = true;
    };
    while (p + 8 <= package.size()) {
        const uint16_t id = Le16(package, p), attr = Le16(package, p + 2);
        const uint32_t len = Le32(package, p + 4);
        // Compared by subtraction, which cannot wrap because the loop has checked p + 8 against
        // the size; adding a huge len to p could pass the end unnoticed where size_t is narrow.
        if (len > package.size() - p - 8) return {};
        if (id == kServerInfoRecord) {
            // The sample's own keys stay; the server's lines come first.
            std::string own(package.substr(p + 8, len));
            // The record's text ends at its first NUL. It is cut there because putInfo adds a NUL
            // of its own, and one left in the middle would end the text early.
            if (const size_t nul = own.find('\0'); nul != std::string::npos) own.resize(nul);
            putInfo(attr, std::string(info) + WithoutReEditOption(own));
        } else {
            out += package.substr(p, 8 + len);
        }
        p += 8 + len;
    }
    if (!placed) {
        // Before the first document record, where the reader expects it.
        std::string rest = out.substr(4);
        out.resize(4);
        putInfo(1, std::string(info));
        out += rest;
    }
    return out;
}

// The password given here is not compared for the user that is also the document user;
// AnswerCommand checks the server code for that one. Adding an id again replaces its entry.
void DocServer::AddSealUser(std::string id, std::string password, std::string idData) {
    std::lock_guard lock(mu_);
    sealUsers_[std::move(id)] = {std::move(password), std::move(idData)};
}

void DocServer::SetDocumentUser(std::string id) {
    std::lock_guard lock(mu_);
    documentUser_ = std::move(id);
}

void DocServer::AddSampleSealUsers() {
    // CP932 texts: 現場, 現場 一郎, 見本工事, 工事課; 確認, 確認 花子, 品質管理課.
    const std::string site = "\x8C\xBB\x8F\xEA", siteName = "\x8C\xBB\x8F\xEA \x88\xEA\x98\x59";
    const std::string works = "\x8C\xA9\x96\x7B\x8D\x48\x8E\x96", worksSection = "\x8D\x48\x8E\x96\x89\xDB";
    const std::string check = "\x8A\x6D\x94\x46", checkName = "\x8A\x6D\x94\x46 \x89\xD4\x8E\x71";
    const std::string quality = "\x95\x69\x8E\xBF\x8A\xC7\x97\x9D\x89\xDB";
    // The document's user has no password of its own: the server code stands in.
    AddSealUser(kSampleDocumentUser, {},
                std::string("UID=") + kSampleDocumentUser + ",PIX=" + site + ",NAME=" + siteName + ",CMNT1=" + works +
                    ",CMNT2=" + worksSection);
    AddSealUser(kSampleSealId, kSampleSealPassword,
                std::string("UID=") + kSampleSealId + ",PIX=" + check + ",NAME=" + checkName + ",CMNT1=" + works +
                    ",CMNT2=" + quality);
    SetDocumentUser(kSampleDocumentUser);
}

// The bytes a GET of /doc/ with this name would carry, or an empty string when it would be
// refused; the refusal log is not called.
std::string DocServer::PackageFor(std::string_view name) const { return AnswerSample(name).body; }

// Either a body ready to send, or a status with the reason in why. The reason names paths on this
// machine, so Answer passes it to the log and sends the client the status alone. ServerInfo locks
// mu_, so the caller must not hold it.
DocServer::SampleAnswer DocServer::AnswerSample(std::string_view name) const {
    SampleAnswer a;
    const auto refuse = [&](int status, std::string why) {
        a.status = status;
        a.body.clear();
        a.why = std::string(name) + ": " + why;
        return a;
    };
    if (samplesDir_.empty()) return refuse(404, "no samples folder is served");
    if (!SafeName(name)) return refuse(404, "a name the server does not hand out");
    const std::string path = samplesDir_ + "/" + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, as building the messages below may change errno.
        const int err = errno;
        if (err == ENOENT) return refuse(404, "no such file in " + samplesDir_);
        if (err == EACCES) return refuse(403, "not readable by the server (" + path + ")");
        return refuse(403, "cannot be opened (" + path + "): " + std::strerror(err));
    }
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the one read below. A folder can be
    // opened for reading, which is why it has to be caught here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(
            404, S_ISDIR(st.st_mode) ? "a folder, not a document (" + path + ")" : "not a plain file (" + path + ")");
    }
    std::string bytes;
    char buf[65536];
    ssize_t n;
    // An interrupted read goes round again with nothing appended; the loop ends with n at 0 for
    // the end of the file or below 0 for a real error.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(buf, size_t(n));
    // Taken before the close, which may set errno itself.
    const int readErr = n < 0 ? errno : 0;
    ::close(fd);
    if (readErr) return refuse(500, "read failed (" + path + "): " + std::strerror(readErr));
    if (const std::string fault = PackageFault(bytes); !fault.empty()) return refuse(500, fault + " (" + path + ")");
    a.body = WithServerInfo(bytes, ServerInfo());
    if (a.body.empty()) return refuse(500, "not a package (" + path + ")");
    return a;
}

// Walks the records by the same layout as WithServerInfo but says what is wrong, where that one
// only returns an empty string. A change to the layout has to be made in both. Empty means no
// fault was found.
std::string DocServer::PackageFault(std::string_view package) {
    if (package.empty()) return "an empty file, not a package";
    if (package.size() < 4 || (Le16(package, 0) != 2901 && Le16(package, 0) != 2902))
        return "not a package (no package mark at its start)";
    for (size_t p = 4; p + 8 <= package.size();) {
        const uint32_t len = Le32(package, p + 4);
        if (len > package.size() - p - 8)
            return "a damaged package: the record at byte " + std::to_string(p) + " runs past its end";
        p += 8 + len;
    }
    return {};
}

// The function is called on worker threads, possibly several at once.
void DocServer::SetRefusalLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(mu_);
    refusalLog_ = std::move(log);
}

void DocServer::AcceptLoop() {
    while (!stopping_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        // The timeout lets the loop look at stopping_ ten times a second when no client comes, so
        // Stop waits only briefly for it.
        if (::poll(&pfd, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mu_);
        // Finished workers go, so a long run keeps no threads of old requests.
        for (auto it = workers_.begin(); it != workers_.end();) {
            // The flag is set after Serve has returned, when the worker needs mu_ no more; joining
            // it under the lock therefore cannot block on that lock.
            if (*it->done) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Listed before the worker starts, so finish has an entry to remove and Stop can reach the
        // connection.
        openFds_.push_back(fd);
        // Shared between the list entry and the thread, so the flag does not move when the
        // container moves its entries.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                Serve(fd);
                                *done = true;
                            }),
                            done});
    }
}

// Handles one request and then closes the connection. Every way out goes through finish. A request
// that breaks off before its header or body is complete is neither recorded nor charged a fault.
void DocServer::Serve(int fd) {
    std::string data;
    char buf[8192];
    size_t headerEnd = std::string::npos;
    // Adds the next bytes to data, waiting as long as the client stays connected. False means the
    // client closed, the read failed or the server is stopping, which is looked at after each poll
    // of up to 100 ms.
    auto readMore = [&]() {
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            const int r = ::poll(&pfd, 1, 100);
            if (stopping_) return false;
            if (r <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.append(buf, size_t(n));
            return true;
        }
    };
    // Removes and closes the descriptor under one lock. Otherwise Stop could shut down a number
    // that the system had already given to another connection.
    auto finish = [&] {
        std::lock_guard lock(mu_);
        std::erase(openFds_, fd);
        ::close(fd);
    };
    // Searches all the data again after each read, so a blank line split between two reads is
    // found.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeader || !readMore()) return finish();
    }
    ReceivedRequest rq;
    std::istringstream head(data.substr(0, headerEnd));
    std::string line, target;
    std::getline(head, line);
    {
        std::istringstream first(line);
        // Extraction stops at white space, which also leaves off the carriage return at the line's
        // end.
        first >> rq.method >> target;
    }
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        rq.headers[Lower(line.substr(0, colon))] = line.substr(v);
    }
    // Absolute targets come through a proxy.
    if (target.rfind("http://", 0) == 0) {
        const size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const size_t q = target.find('?');
    rq.path = target.substr(0, q);
    rq.query = q == std::string::npos ? std::string() : target.substr(q + 1);
    size_t length = 0;
    if (auto it = rq.headers.find("content-length"); it != rq.headers.end())
        length = std::strtoul(it->second.c_str(), nullptr, 10);
    // Part or all of the body may have come in with the header.
    rq.body = data.substr(headerEnd + 4);
    while (rq.body.size() < length) {
        const size_t before = data.size();
        if (!readMore()) return finish();
        // readMore appends to data, so only what lies beyond the old size is new to the body.
        rq.body.append(data, before, std::string::npos);
    }
    // Cuts off anything sent past the declared length; without a Content-Length header the body is
    // empty.
    rq.body.resize(std::min(rq.body.size(), length));

    FaultPlan fault{Fault::kNone, 0};
    {
        // The fault is taken and the request recorded under one lock, so with parallel clients the
        // faults still fall in the order of received_.
        std::lock_guard lock(mu_);
        if (!faults_.empty()) {
            fault = faults_.front();
            faults_.pop_front();
        }
        received_.push_back(rq);
    }
    cv_.notify_all();

    Reply reply;
    if (fault.fault == Fault::kNeverAnswer) {
        std::unique_lock lock(mu_);
        // Holds the connection open without a byte until Stop; the lock is released while waiting,
        // and again before finish, which takes it itself.
        cv_.wait(lock, [&] { return stopping_.load(); });
        lock.unlock();
        return finish();
    }
    // This fault and kNoStatusWord bypass Answer, so a command they meet changes no store. The
    // faults handled further down spoil only the sending; the command itself has been carried out.
    if (fault.fault == Fault::kStatus) {
        reply.status = fault.status;
        reply.contentType = "text/html";
        reply.body = "<html><body>error " + std::to_string(fault.status) + "</body></html>";
    } else if (fault.fault == Fault::kNoStatusWord) {
        reply.body = "ERROR=busy\n";
    } else {
        reply = Answer(rq);
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.status == 302) out += "Location: " + BaseUrl() + "/\r\n";
    if (fault.fault == Fault::kTruncated) {
        // Promises more than is sent: a body of 200 bytes is announced as 1200, and 100 follow
        // before the connection closes.
        out += "Content-Length: " + std::to_string(reply.body.size() + 1000) + "\r\nConnection: close\r\n\r\n";
        out += reply.body.substr(0, reply.body.size() / 2);
    } else if (fault.fault == Fault::kStallMidway) {
        // The announced length is right, but after half the body the connection stays open and
        // silent until Stop.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body.substr(0, reply.body.size() / 2);
        SendAll(fd, out);
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopping_.load(); });
        lock.unlock();
        return finish();
    } else if (fault.fault == Fault::kDrip) {
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        bool sent = SendAll(fd, out);
        for (size_t i = 0; sent && i < reply.body.size(); ++i) {
            // Waits its interval, or less once the server is told to stop.
            std::unique_lock lock(mu_);
            // A true result means the server is stopping, not that the interval passed; the
            // time-out is the usual case and lets the next byte go.
            if (cv_.wait_for(lock, std::chrono::milliseconds(dripMs_.load()), [&] { return stopping_.load(); })) break;
            lock.unlock();
            sent = SendAll(fd, std::string_view(reply.body).substr(i, 1));
        }
        ::shutdown(fd, SHUT_WR);
        return finish();
    } else {
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
    }
    if (const size_t rate = sendRate_; rate == 0) {
        SendAll(fd, out);
    } else {
        // A twentieth of a second's bytes at a time, until the client hangs up.
        const size_t step = std::max<size_t>(1, rate / 20);
        std::string_view rest(out);
        while (!rest.empty() && !stopping_ && SendAll(fd, rest.substr(0, std::min(step, rest.size())))) {
            rest.remove_prefix(std::min(step, rest.size()));
            if (!rest.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ::shutdown(fd, SHUT_WR);
    finish();
}

// Called without mu_ held, since the branches that need it lock it themselves. The query has
// already been split off, so the paths compare exactly.
DocServer::Reply DocServer::Answer(const ReceivedRequest& rq) {
    Reply r;
    if (rq.method == "POST" && rq.path == "/wqd_rcv") return AnswerCommand(rq);
    if (rq.method != "GET") {
        r.status = 404;
        return r;
    }
    if (rq.path == "/" || rq.path == "/index.html") {
        r.contentType = "text/html; charset=Shift_JIS";
        r.body = "<html><body><h1>Documents</h1><ul>\n";
        if (!samplesDir_.empty()) {
            // Only these two names are listed, but any name that AnswerSample accepts can be
            // fetched under /doc/.
            for (const char* name : {"sample1.wqd", "sample2.wqd"}) {
                if (!ReadFileBytes(samplesDir_ + "/" + name).empty())
                    r.body += std::string("<li><a href=\"/doc/") + name + "\">" + name + "</a></li>\n";
            }
        }
        r.body += "</ul></body></html>\n";
        return r;
    }
    if (rq.path.rfind("/doc/", 0) == 0) {
        SampleAnswer a = AnswerSample(rq.path.substr(5));
        if (a.status != 200) {
            // The client hears a status; the server's own terminal hears why.
            std::function<void(const std::string&)> log;
            {
                std::lock_guard lock(mu_);
                log = refusalLog_;
            }
            if (log) log(a.why);
            r.status = a.status;
            return r;
        }
        r.body = std::move(a.body);
        r.contentType = "application/x-wqd";
        return r;
    }
    if (rq.path.rfind("/files/", 0) == 0) {
        std::lock_guard lock(mu_);
        // The name is decoded here, so a file added as "a b.txt" is found under /files/a%20b.txt.
        auto it = files_.find(UrlDecode(rq.path.substr(7)));
        if (it == files_.end()) {
            r.status = 404;
            return r;
        }
        r.contentType = "application/octet-stream";
        r.body = it->second;
        return r;
    }
    if (rq.path == "/next" || rq.path == "/help") {
        r.contentType = "text/html";
        r.body = "<html><body>" + rq.path.substr(1) + " " + rq.query + "</body></html>\n";
        return r;
    }
    r.status = 404;
    return r;
}

// Holds mu_ for the whole choice of branches, the writing of a package to disk included. Nothing
// called from here may lock it again; BaseUrl does not, ServerInfo does.
DocServer::Reply DocServer::AnswerCommand(const ReceivedRequest& rq) {
    Reply r;
    const std::string cmd = rq.FormValue("CMD");
    std::lock_guard lock(mu_);
    if (cmd == "SENDWQD") {
        const std::string package = rq.Payload();
        if (package.empty()) {
            r.body = "ERROR=no package\n";
            return r;
        }
        int n = savedCount_ + 1;
        if (!saveFolder_.empty()) {
            n = KeepPackage(saveFolder_, n, package);
            // A package not kept whole is not answered as saved.
            if (n < 0) {
                r.body = "ERROR=cannot save the package\n";
                return r;
            }
        }
        // Continues from the number really used: if 1 and 2 were taken on disk and this package
        // became WQD3.wqd, the next try starts at 4.
        savedCount_ = n;
        const std::string name = "WQD" + std::to_string(n) + ".wqd";
        r.body = "SAVED\nWQDFNAME=" + name + "\nWQD_REDIRECT=" + BaseUrl() + "/next\n";
    } else if (cmd == "CANWQD") {
        r.body = "CANCEL\nWQD_REDIRECT=" + BaseUrl() + "/next\n";
    } else if (cmd == "CHKCPROG" || cmd == "GETCPROG") {
        // DATA is the name given to AddProgram; both commands share the lookup and its error
        // reply. CHKCPROG reports size and time only, GETCPROG the time and, if the program sends
        // its file, the bytes.
        auto it = programs_.find(rq.FormValue("DATA"));
        if (it == programs_.end()) {
            r.body = "STATUS=1\nERROR=no such program\n";
            return r;
        }
        if (cmd == "CHKCPROG") {
            r.body =
                "STATUS=0\nFSIZE=" + std::to_string(it->second.bytes.size()) + "\nFTIME=" + it->second.ftime + "\n";
        } else {
            r.body = "STATUS=0\nFTIME=" + it->second.ftime + "\n";
            if (it->second.sendsFile) {
                r.body += '\0';
                r.body += it->second.bytes;
            }
        }
    } else if (cmd == "CALCCALL" && fileStoreOn_ && !rq.FormValue("CSVFNC").empty()) {
        // --- file store of the multi-file upload
        const std::string fn = rq.FormValue("CSVFNC");
        if (fn == "GETDRLVL") {
            r.body = levelReply_;
        } else if (fn == "MAKEDIR") {
            // LVLID, the level the client names, is stored as given, without a check that it
            // exists. The id is put in the reply before the item is moved into the store.
            StoredItem item{"DIR", rq.FormValue("LVLID"), rq.FormValue("DIRNAME"), {}, nextDirId_++};
            r.body = "STATUS=0\nNEWID=" + std::to_string(item.newId) + "\n";
            fileStore_.push_back(std::move(item));
        } else if (fn == "MAKEFILE") {
            if (++filesSeen_ == failFileAt_) {
                r.body = "ERROR=disk full\n";
            } else {
                fileStore_.push_back({"FILE", rq.FormValue("LVLID"), rq.FormValue("FILENAME"), rq.Payload(), 0});
                r.body = "STATUS=0\n";
            }
        } else {
            r.body = "STATUS=9\n";
        }
        // --- end of the file store
    } else if (cmd == "CALCCALL" && rq.FormValue("DATA") == "PLANDEX.DLL" &&
               (rq.FormValue("CSVFNC") == "GETINFO" || rq.FormValue("CSVFNC") == "GETCSV")) {
        // --- table store of the CSV download
        auto it = csvTables_.find(rq.FormValue("CSVFNAME"));
        if (it == csvTables_.end()) {
            r.body = "ECODE=9\n";
        } else if (rq.FormValue("CSVFNC") == "GETINFO") {
            const CsvTable& t = it->second;
            r.body = "ECODE=" + t.getInfoEcode + "\n";
            if (!t.caType.empty()) r.body += "CA_TYPE=" + t.caType + "\n";
            if (!t.caTime.empty()) r.body += "CA_TIME=" + t.caTime + "\n";
            if (!t.mergeKey.empty()) r.body += "MRGKEY=" + t.mergeKey + "\n";
        } else {
            const CsvTable& t = it->second;
            // The HTTP status and the ECODE line are set separately, so a test can combine a
            // failing status with a good code or the reverse.
            r.status = t.getCsvStatus;
            r.body = "ECODE=" + t.getCsvEcode + "\n";
            // Goes by the flag, not by the size: an empty table with filePart set still sends the
            // NUL, which a client can tell from no file at all.
            if (t.filePart) {
                r.body += '\0';
                r.body += t.bytes;
            }
        }
        // --- end of the table store
    } else if (cmd == "CALCCALL" && rq.FormValue("DATA") == "BROVEK.DLL") {
        // --- seal users
        const std::string id = rq.FormValue("UID"), password = rq.FormValue("PSW");
        // The replies differ in ECODE: 1 for an id not in the list, 2 for a wrong password, 0 with
        // the user's data. The document user must have been added as well, or it gets 1 like any
        // other.
        auto it = sealUsers_.find(id);
        const bool documentUser = !documentUser_.empty() && id == documentUser_;
        if (it == sealUsers_.end())
            r.body = "STATUS=0\nECODE=1\n";
        else if (password != (documentUser ? std::string(kDefaultServerCode) : it->second.password))
            r.body = "STATUS=0\nECODE=2\n";
        else
            r.body = "STATUS=0\nECODE=0\nIDDATA=" + it->second.idData + "\n";
        // --- end of the seal users
    } else if (cmd == "CALCCALL") {
        // Any other CALCCALL gets the text from SetCallReply. The NUL is left out when that file
        // is empty, so an empty attachment cannot be sent this way.
        r.body = callText_;
        if (!callFile_.empty()) {
            r.body += '\0';
            r.body += callFile_;
        }
    } else {
        r.body = "STATUS=9\nERROR=unknown command\n";
    }
    return r;
}

}  // namespace qrx::testing
