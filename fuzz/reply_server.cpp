/*
 * Runs a small HTTP server on a detached thread and lets the calling thread script its answers and
 * inspect what was asked. The first request for the URL binds a loopback port and starts the
 * thread, which then accepts, reads, records, answers and closes one connection after another.
 * Script, fallback and recorded requests are shared between the two threads under one mutex. A
 * caller sets the script before its client connects and reads the requests afterwards. The form
 * decoding and the input splitting work on their arguments alone and need no server.
 */
#include "fuzz/reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>

namespace qrxfuzz {
namespace {

struct State {
    std::mutex mu;
    std::deque<ScriptedReply> script;
    ScriptedReply fallback;
    std::vector<SeenRequest> seen;
    std::string url;
};

// Never freed: a plain static would be destroyed at exit while the detached thread could still
// lock its mutex.
State& S() {
    static State* s = new State;  // lives as long as the serving thread
    return *s;
}

// Waits for the socket at most a few seconds: a client that went away
// never holds the server.
bool Readable(int fd) {
    // A hang-up or socket error also makes poll return 1; the recv that follows then reports it. A
    // timeout gives 0 and ends the request.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1;
}

// Returns false on a timeout, a closed connection or a malformed request line; Serve then closes
// the socket without recording or answering anything.
bool ReadRequest(int fd, SeenRequest& rq) {
    std::string in;
    char buf[16384];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        if (!Readable(fd)) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
        // Searches all that has arrived, so a blank line split across two reads is still found.
        headEnd = in.find("\r\n\r\n");
    }
    const std::string head = in.substr(0, headEnd);
    // What was received past the blank line is already the start of the body and stays in the
    // buffer.
    in.erase(0, headEnd + 4);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, which makes the target the four
    // characters from 4.
    const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    rq.method = head.substr(0, sp1);
    rq.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    // Each step stands on the CR LF before a header line, which skips the request line. For the
    // last header the inner find gives npos, and substr cuts the oversized count to what is left.
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
        if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
    while (in.size() < length) {
        if (!Readable(fd)) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
    }
    // Without a Content-Length the length stays 0 and the body is empty; bytes beyond the stated
    // length are dropped.
    rq.body = in.substr(0, length);
    return true;
}

// With body "abcdef" and chunks {2, 0, 3} the pieces sent are "ab", "cde" and the remainder "f";
// the 0 is skipped.
std::string Response(const ScriptedReply& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Scripted\r\nConnection: close\r\n";
    if (r.chunks.empty()) return out + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
    out += "Transfer-Encoding: chunked\r\n\r\n";
    auto chunk = [&out](std::string_view piece) {
        if (piece.empty()) return;  // an empty chunk would end the body
        char size[32];
        // Chunk sizes are written in hexadecimal: 26 bytes go out as "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size;
        out += piece;
        out += "\r\n";
    };
    std::string_view rest = r.body;
    for (size_t n : r.chunks) {
        chunk(rest.substr(0, n));
        // substr shortens a length that is too large, but remove_prefix past the end is undefined,
        // hence the min.
        rest.remove_prefix(std::min(n, rest.size()));
    }
    chunk(rest);
    return out + "0\r\n\r\n";
}

void Serve(int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        SeenRequest rq;
        if (ReadRequest(fd, rq)) {
            ScriptedReply reply;
            {
                // The lock covers only the record and the choice of reply. Sending happens outside
                // it, so a slow client does not block the caller's access to the state.
                std::lock_guard<std::mutex> lock(S().mu);
                // Seen before it is answered: the client returns only after.
                S().seen.push_back(rq);
                if (S().script.empty()) {
                    reply = S().fallback;
                } else {
                    reply = std::move(S().script.front());
                    S().script.pop_front();
                }
            }
            const std::string out = Response(reply);
            for (size_t at = 0; at < out.size();) {
                // send may take only part of the data, so the loop advances by what it took.
                // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
                // that would end the process.
                const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;  // the client stopped reading
                at += size_t(n);
            }
        }
        ::close(fd);
    }
}

std::string Start() {
    // Loopback is never sent through a proxy the environment names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname then writes it back into this
    // struct for the URL.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("reply server");
        std::abort();
    }
    std::thread(Serve, listener).detach();
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Turns "a%20b+c" into "a b c". A percent sign without two hex digits after it is kept as it
// stands.
std::string Decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string SeenRequest::Form() const { return body.substr(0, body.find('\0')); }

// Splits on & and = before decoding, so an encoded %26 stays inside its value. The first match
// wins, and a missing field looks the same as an empty one.
std::string SeenRequest::Field(std::string_view name) const {
    const std::string form = Form();
    for (size_t at = 0; at <= form.size();) {
        size_t end = form.find('&', at);
        if (end == std::string::npos) end = form.size();
        const std::string_view field = std::string_view(form).substr(at, end - at);
        const size_t eq = field.find('=');
        if (eq != std::string_view::npos && Decode(field.substr(0, eq)) == name) return Decode(field.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

std::string SeenRequest::Payload() const {
    const size_t nul = body.find('\0');
    return nul == std::string::npos ? std::string() : body.substr(nul + 1);
}

std::string ReplyServerUrl() {
    // Initialising a local static happens once even with concurrent callers, so a single server is
    // started.
    static const std::string url = Start();
    return url;
}

void ScriptReplies(std::vector<ScriptedReply> replies, ScriptedReply fallback) {
    ReplyServerUrl();
    std::lock_guard<std::mutex> lock(S().mu);
    S().script.assign(std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    S().fallback = std::move(fallback);
    S().seen.clear();
}

std::vector<SeenRequest> SeenRequests() {
    std::lock_guard<std::mutex> lock(S().mu);
    // Returns a copy made under the lock, since the serving thread may append at any time.
    return S().seen;
}

// With count 3, the bytes 02 00 a b 05 00 c give "ab", then "c" because only one of five bytes is
// left, then an empty last piece. A lone byte where a length should start is discarded.
std::vector<std::string> SplitPieces(std::string_view in, size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < count; ++i) {
        size_t n = 0;
        if (in.size() >= 2) {
            n = uint8_t(in[0]) | size_t(uint8_t(in[1])) << 8;
            in.remove_prefix(2);
        } else {
            in = {};
        }
        n = std::min(n, in.size());
        out.emplace_back(in.substr(0, n));
        in.remove_prefix(n);
    }
    out.emplace_back(in);
    return out;
}

}  // namespace qrxfuzz
