// The multi-file upload: the dropped path list (NUL-separated, ended by an
// empty path) up to its end, then the server's replies as length-prefixed
// pieces: the level request's (WRTATTR, LVLMAX, DRLVL), then those of the
// folders and files made (NEWID, STATUS). The measuring and the transfer
// run over a small tree with a link out of it, against a scripted server
// on loopback. A file is sent only as its own bytes, into a folder the
// server named; a file behind the link goes only when a dropped path
// names it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "fuzz/reply_server.h"
#include "host/net/param_list.h"
#include "host/upload/multi_upload.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

constexpr size_t kReplies = 8;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "upload: %s\n", what);
    std::abort();
}

// The files of the tree and their bytes.
const std::vector<std::pair<std::string, std::string>>& Contents() {
    static const std::vector<std::pair<std::string, std::string>> files{
        {"a.txt", "aaaa"},       {"b.txt", "bb"},       {"c.txt", "c"},
        {"one.txt", "1"},        {".hidden", "hidden"}, {qrx::SJ("表.txt"), "table"},
        {"secret.txt", "SECRET"}};
    return files;
}

void Tree() {
    qrxfuzz::WriteInput("C:\\UP\\tree\\a.txt", "aaaa");
    qrxfuzz::WriteInput("C:\\UP\\tree\\sub\\b.txt", "bb");
    qrxfuzz::WriteInput("C:\\UP\\tree\\sub\\deep\\c.txt", "c");
    qrxfuzz::WriteInput("C:\\UP\\tree\\.hidden", "hidden");
    qrxfuzz::WriteInput("C:\\UP\\one.txt", "1");
    qrxfuzz::WriteInput("C:\\UP\\" + qrx::SJ("ソ\\表.txt"), "table");
    qrxfuzz::WriteInput("C:\\OUTSIDE\\secret.txt", "SECRET");
    const std::string link = qrx::ToLinuxPath("C:\\UP\\tree\\link");
    if (::symlink(qrx::ToLinuxPath("C:\\OUTSIDE").c_str(), link.c_str()) != 0) Fault("no link planted");
}

// One name, without a folder (a backslash may be a trail byte).
bool Plain(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '\\' && !qrx::IsTrailPosition(name, i)) return false;
    return true;
}

// Dropped paths stay inside C:\UP (the measuring walks whatever they
// name); one that resolves to the link's folder may send what lies there,
// and a hidden file goes only when it is dropped itself.
bool Confined(const std::vector<std::string>& paths, bool& namesOutside, bool& namesHidden) {
    namesOutside = namesHidden = false;
    const std::string outside = std::filesystem::weakly_canonical(qrx::ToLinuxPath("C:\\OUTSIDE")).string();
    for (const std::string& p : paths) {
        if (p.size() < 6 || !qrx::EqualsNoCase(p.substr(0, 6), "C:\\UP\\") || p.find("..") != std::string::npos ||
            p.find(':', 2) != std::string::npos || p.find('/') != std::string::npos)
            return false;
        std::error_code ec;
        const std::string real = std::filesystem::weakly_canonical(qrx::ToLinuxPath(p), ec).string();
        if (!ec && real.compare(0, outside.size(), outside) == 0) namesOutside = true;
        if (p.size() >= 8 && qrx::EqualsNoCase(p.substr(p.size() - 8), "\\.hidden")) namesHidden = true;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    // The list as the engine hands it over: always ended by an empty path.
    size_t end = in.find(std::string("\0\0", 2));
    const std::string list = end == std::string::npos ? in + std::string(2, '\0') : in.substr(0, end + 2);
    const std::string rest = end == std::string::npos ? std::string() : in.substr(end + 2);
    const std::vector<std::string> paths = SplitPathList(list.c_str());
    qrxfuzz::ResetRoot();
    Tree();
    bool namesOutside = false, namesHidden = false;
    if (!Confined(paths, namesOutside, namesHidden)) return 0;
    const std::vector<std::string> pieces = qrxfuzz::SplitPieces(rest, kReplies);
    std::vector<qrxfuzz::ScriptedReply> replies;
    for (const std::string& r : pieces) {
        qrxfuzz::ScriptedReply reply;
        reply.body = r;
        replies.push_back(std::move(reply));
    }
    qrxfuzz::ScriptedReply fallback;
    fallback.body = "STATUS=0\nNEWID=101\n";
    qrxfuzz::ScriptReplies(std::move(replies), fallback);

    const UploadServerInfo server{qrxfuzz::ReplyServerUrl() + "wqd_rcv", "S1", "G1", "U1"};
    CFileUploadDlg dlg(0, server, "5", paths);
    const bool measured = dlg.Measure();
    const int transferred = measured ? dlg.Transfer() : 0;
    if (transferred != 0 && transferred != -2) Fault("a transfer nobody stopped was aborted");

    // Folders the server made: files and folders go only into those and the target.
    std::set<std::string> folders{"5"};
    const std::vector<qrxfuzz::SeenRequest> seen = qrxfuzz::SeenRequests();
    for (size_t i = 0; i < seen.size(); ++i) {
        const qrxfuzz::SeenRequest& rq = seen[i];
        const std::string function = rq.Field("CSVFNC");
        if (i == 0) {
            if (function != "GETDRLVL" || rq.Field("LVLID") != "5") Fault("the level is not asked first");
            continue;
        }
        if (!measured) Fault("a request after a failed measuring");
        if (!folders.count(rq.Field("LVLID"))) Fault("sent into a folder the server never named");
        if (function == "MAKEDIR") {
            const std::string name = rq.Field("DIRNAME");
            if (!Plain(name)) Fault("a folder name that is no plain name");
            // The folder's own reply names it.
            const std::string& reply = i < pieces.size() ? pieces[i] : fallback.body;
            std::string id;
            GetReplyValue(reply.substr(0, reply.find('\0')), "NEWID", id);
            if (std::atoi(id.c_str()) > 0) folders.insert(std::to_string(std::atoi(id.c_str())));
        } else if (function == "MAKEFILE") {
            const std::string name = rq.Field("FILENAME");
            if (!Plain(name)) Fault("a file name that is no plain name");
            const std::string payload = rq.Payload();
            if (payload == "SECRET" && !namesOutside) Fault("a file behind a link was sent");
            if (payload == "hidden" && !namesHidden) Fault("a hidden file in a folder was sent");
            bool known = false;
            for (const auto& [file, bytes] : Contents()) {
                if (!qrx::EqualsNoCase(name, file)) continue;
                known = true;
                if (payload != bytes) Fault("a file was sent with other bytes than its own");
            }
            if (!known) Fault("a file of the tree that is not there was sent");
        } else {
            Fault("an unknown request");
        }
    }
    return 0;
}
