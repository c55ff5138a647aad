// The document server's replies as the host takes them, over a real
// exchange with a scripted server on loopback. First byte % 4: 0 a
// session's reply text split at its NUL from the file that follows (the
// host's and the CSV library's builds, and a GET); 1 the program check's
// STATUS, FSIZE and FTIME and the program fetched after it; 2 a call's
// reply into the engine's area; 3 a file fetched by address. The rest of
// the first byte and the second choose the answer's status and the chunks
// it comes in. A target is replaced only by what a complete answer
// brought, and nothing is left beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "fuzz/reply_server.h"
#include "host/app/engine_binding.h"
#include "host/doc/callbacks.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/winpath.h"

namespace {

constexpr const char* kTarget = "C:\\TEMP\\DL\\got.bin";
constexpr const char* kProgramFolder = "C:\\PROG\\download\\";
constexpr const char* kProgram = "C:\\PROG\\download\\tool.exe";
const std::string kOld = "old bytes";
const int kStatuses[8] = {200, 200, 200, 201, 404, 500, 401, 302};

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "exchange: %s\n", what);
    std::abort();
}

std::string Read(const std::string& winPath) {
    std::string out;
    if (FILE* f = std::fopen(qrx::ToLinuxPath(winPath).c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// The names in a folder: a target's folder must hold the target alone.
std::vector<std::string> Names(const std::string& winFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(qrx::ToLinuxPath(winFolder), ec))
        out.push_back(e.path().filename().string());
    return out;
}

void OnlyIn(const std::string& winFolder, const char* name) {
    const std::vector<std::string> names = Names(winFolder);
    if (names.size() != 1 || names[0] != name) Fault("something was left beside the target");
}

std::string Text(const std::string& body) { return body.substr(0, body.find('\0')); }
bool HasFile(const std::string& body) { return body.find('\0') != std::string::npos; }
std::string AfterNul(const std::string& body) { return HasFile(body) ? body.substr(body.find('\0') + 1) : ""; }

qrxfuzz::ScriptedReply Reply(std::string body, int status, uint8_t cut) {
    qrxfuzz::ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    // Chunks of 1 to 15 bytes, or the answer in one piece.
    if (cut & 15) r.chunks.assign(r.body.size() / (cut & 15) + 1, size_t(cut & 15));
    return r;
}

std::string& ServerInfo() {
    static std::string info;
    return info;
}

int FakeServerInfo(char* out) {
    std::strncpy(out, ServerInfo().c_str(), 2047);
    out[2047] = '\0';
    return 0;
}

// 0: a session's reply and the file after its NUL.
void Session(unsigned how, uint8_t cut, const std::string& body) {
    const int status = kStatuses[how & 7];
    const int road = int((how >> 3) % 3);  // the host's POST, the library's POST, a GET
    const bool withFile = (how & 0x20) != 0 || road == 2;
    qrxfuzz::WriteInput(kTarget, kOld);
    qrxfuzz::ScriptReplies({Reply(body, status, cut)});
    std::string reply;
    int r;
    if (road == 1) {
        reply = "kept?";
        r = PostFormForDownload(qrxfuzz::ReplyServerUrl(), "CMD=X", reply, withFile ? kTarget : nullptr);
        if (r != 0) Fault("the library's request answers 0");
    } else {
        if (road == 2) reply = kGetFileRequest;
        CServerSession session;
        r = session.Request(qrxfuzz::ReplyServerUrl(), "CMD=X", reply, nullptr, withFile ? kTarget : nullptr);
    }
    const bool refused = status == 401 || status == 302;
    const bool fileCame = road == 2 ? status / 100 == 2 : HasFile(body);
    if (road != 1) {
        const int expect = refused ? 1 : road == 2 && status / 100 != 2 ? status : 0;
        if (r != expect) Fault("unexpected result");
    }
    // A refused answer adds nothing; the library's build starts empty.
    if (road != 2 && reply != (refused ? "" : Text(body))) Fault("the reply text is not the text before the NUL");
    const std::string file = Read(kTarget);
    if (!withFile || refused || !fileCame) {
        if (file != kOld) Fault("the target changed without a whole file");
    } else if (file != (road == 2 ? body : AfterNul(body))) {
        Fault("the target is not what came");
    }
    OnlyIn("C:\\TEMP\\DL", "got.bin");
}

// 1: the program check, then the fetch of a new version.
void Program(bool agree, uint8_t cut, const std::string& in) {
    const std::vector<std::string> replies = qrxfuzz::SplitPieces(in, 2);
    SetNewProgramConfirm([agree](const std::string&) { return agree; });
    qrxfuzz::WriteInput(kProgram, "OLDPROG");
    qrxfuzz::ScriptReplies({Reply(replies[0], 200, 0), Reply(replies[1], 200, cut)});
    const int r = CallbackCProg("tool.exe", kProgram, 7, "20240101120000");
    const std::vector<qrxfuzz::SeenRequest> seen = qrxfuzz::SeenRequests();
    const std::string file = Read(kProgram);
    if (r == 0 && seen.size() == 1) {
        if (file != "OLDPROG") Fault("a program found current was changed");
    } else if (r == 0) {
        if (seen.size() != 2 || !agree || replies[1].compare(0, 6, "STATUS") != 0 || !HasFile(replies[1]) ||
            file != AfterNul(replies[1]))
            Fault("a program was put in place that was not fetched whole and agreed to");
    } else if (file != "OLDPROG") {
        Fault("a failed fetch changed the program");
    }
    OnlyIn(kProgramFolder, "tool.exe");
    // The check's time text alone, on a file of its own.
    std::string ftime;
    GetReplyValue(Text(replies[0]), "FTIME", ftime);
    qrxfuzz::WriteInput("C:\\PROG\\stamp", "");
    SetFileTimeFromText("C:\\PROG\\stamp", ftime);
}

// 2: a call's reply, which must reach the engine's area whole.
void Call(unsigned how, uint8_t cut, const std::string& body) {
    static const size_t kSizes[4] = {1, 9, 64, 4096};
    const size_t size = kSizes[how & 3];
    qrxfuzz::WriteInput(kTarget, kOld);
    qrxfuzz::ScriptReplies({Reply(body, 200, cut)});
    std::vector<char> area(size + 1, '\x7F');
    const int r =
        CallbackCallSProg("X.DLL", (how & 4) ? "&A=1" : "", area.data(), size, nullptr, (how & 8) ? kTarget : nullptr);
    if (area[size] != '\x7F') Fault("written past the engine's area");
    if (r == 0) {
        const std::string text = Text(body);
        if (text.compare(0, 6, "STATUS") != 0 || text.size() + 1 > size ||
            std::memcmp(area.data(), text.c_str(), text.size() + 1) != 0)
            Fault("the engine was given another reply than the one sent");
        if ((how & 8) && Read(kTarget) != (HasFile(body) ? AfterNul(body) : kOld))
            Fault("the call's file is not what came");
    }
    OnlyIn("C:\\TEMP\\DL", "got.bin");
}

// 3: a file fetched by address.
void Fetch(unsigned how, uint8_t cut, const std::string& body) {
    const int status = kStatuses[how & 7];
    qrxfuzz::WriteInput(kTarget, kOld);
    qrxfuzz::ScriptReplies({Reply(body, status, cut)});
    const int r = CallbackGetFile((qrxfuzz::ReplyServerUrl() + "files/a.bin").c_str(), kTarget);
    const bool ok = status / 100 == 2;
    if ((r == 0) != ok || Read(kTarget) != (ok ? body : kOld)) Fault("a fetched file is not the whole answer");
    OnlyIn("C:\\TEMP\\DL", "got.bin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qrxfuzz::ResetRoot();
    ServerInfo() = "WQD_RCV=" + qrxfuzz::ReplyServerUrl() + "wqd_rcv\nSID=S1\nGID=G1\n";
    Qelto().GetSvrInfo = FakeServerInfo;
    SetProgramDownloadFolderForTest(kProgramFolder);
    const unsigned how = data[0] / 4;
    const uint8_t cut = data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 4) {
        case 0:
            Session(how, cut, rest);
            break;
        case 1:
            Program((how & 1) != 0, cut, rest);
            break;
        case 2:
            Call(how, cut, rest);
            break;
        default:
            Fetch(how, cut, rest);
            break;
    }
    SetNewProgramConfirm(nullptr);
    return 0;
}
