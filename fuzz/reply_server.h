#pragma once
// A document server stand-in on loopback for the targets that read its
// replies: each request is answered with the next reply of a script, its
// body sent in chunks cut where the script says, so that a reader meets
// every split of the bytes. Requests are kept for the targets' checks.
// One per process, started on first use; it serves one request at a time,
// as the programs ask one at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qrxfuzz {

struct ScriptedReply {
    int status = 200;
    std::string body;
    // Lengths of the chunks the body goes out in; what they leave goes in
    // one more. Empty: one piece with its length given.
    std::vector<size_t> chunks;
};

struct SeenRequest {
    std::string method;
    std::string target;  // the path and query
    std::string body;
    // The form: the body up to its first NUL, and a field of it decoded.
    std::string Form() const;
    std::string Field(std::string_view name) const;
    // What follows the form's NUL (an uploaded file).
    std::string Payload() const;
};

// "http://127.0.0.1:PORT/"; aborts when no server can be started.
std::string ReplyServerUrl();
// Replaces the script and forgets the requests seen. Requests beyond the
// script are answered with fallback.
void ScriptReplies(std::vector<ScriptedReply> replies, ScriptedReply fallback = {});
std::vector<SeenRequest> SeenRequests();

// Cuts an input into count pieces: each but the last is a 16-bit
// little-endian length and that many bytes (fewer when the input ends);
// the last is whatever remains.
std::vector<std::string> SplitPieces(std::string_view in, size_t count);

}  // namespace qrxfuzz
