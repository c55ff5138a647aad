/*
 * Builds named inputs for four fuzz targets (exchange, upload, unpack and command_line) and hands
 * them to the seed callback as raw bytes. HostSeeds runs the groups one after another. Three of
 * them assemble their bytes with small lambdas, out of selector bytes, NUL separators and the
 * length prefixes from Piece, so these layouts must stay in step with what the targets parse. The
 * unpack group instead runs the gcab program in a scratch folder through CabinetMaker, patches in
 * names that gcab would not store, and takes the remaining cabinets from StoredCabinet. Only that
 * group can report a failure through fail.
 */
#include "fuzz/seeds/host_seeds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "fuzz/seeds/seed_formats.h"
#include "platform/cp932.h"

namespace seeds {
namespace {

namespace fs = std::filesystem;
using qrx::SJ;

// A piece of a scripted input: its 16-bit little-endian length, then it.
std::string Piece(const std::string& s) { return std::string{char(s.size() & 0xFF), char((s.size() >> 8) & 0xFF)} + s; }

// The NUL is added as a counted one-character string, because appending the literal "\0" would add
// nothing.
std::string Nul(const std::string& text, const std::string& file) { return text + std::string(1, '\0') + file; }

// ---- the exchange: first byte % 4 the road, / 4 its options; second byte the chunks.

void ExchangeSeeds(const SeedWriter& seed) {
    // Multiplying by 4 leaves the low two bits 0, which selects this road, and how must stay below
    // 64 to fit the byte. For example 0x25 becomes 148: 148 % 4 is 0, and 148 / 4 gives back 0x25,
    // which is status 500 with a file.
    auto session = [&](const char* name, unsigned how, uint8_t cut, const std::string& body) {
        seed("exchange", name, std::string{char(how * 4), char(cut)} + body);
    };
    // how: bits 0-2 the status (0-2 200, 3 201, 4 404, 5 500, 6 401, 7 302),
    // bits 3-4 the road (host POST, library POST, GET), bit 5 a file after the NUL.
    session("post-text", 0, 0, "STATUS=0\nSID=S1\nWQD_REDIRECT=http://h/next\n");
    session("post-file-chunked", 0x20, 3, Nul("STATUS=0\nFSIZE=4\n", "DATA"));
    // The text part is empty here, so the body starts with the NUL itself.
    session("post-nul-first", 0x20, 1, Nul("", "only a file"));
    session("post-no-nul-with-file", 0x20, 2, "STATUS=0\n");
    session("post-500", 0x25, 0, Nul("STATUS=9\n", "x"));
    session("post-401", 0x26, 0, Nul("STATUS=0\n", "never"));
    session("post-302", 0x27, 4, "moved");
    session("library-file", 0x28, 7, Nul("ECODE=0\n", "a,b\r\n1,2\r\n"));
    session("library-text", 0x08, 0, "ECODE=9\n");
    session("get", 0x10, 5, Nul("file bytes", "after a nul"));
    session("get-empty", 0x13, 0, "");
    session("get-404", 0x14, 0, "not found");

    // The first byte is 1, or 5 when agree is set. The check reply carries a length because the
    // fetch reply follows it directly and may hold NULs of its own; the fetch reply needs no
    // length, as it takes whatever is left.
    auto program = [&](const char* name, bool agree, uint8_t cut, const std::string& check, const std::string& fetch) {
        seed("exchange", name, std::string{char(1 + 4 * (agree ? 1 : 0)), char(cut)} + Piece(check) + fetch);
    };
    program("program-current", false, 0, "STATUS=0\nFSIZE=7\nFTIME=20240101120000\n", "");
    // FSIZE=9 matches the nine bytes of NEWPROG!!, while the second reply gives a later FTIME than
    // the first.
    program("program-new", true, 3, "STATUS=0\nFSIZE=9\nFTIME=20240202000000\n",
            Nul("STATUS=0\nFTIME=20240202103000\n", "NEWPROG!!"));
    program("program-refused", false, 0, "STATUS=0\nFSIZE=9\nFTIME=20240202000000\n", Nul("STATUS=0\n", "NEW"));
    program("program-no-status", true, 0, "STATUS=0\nFSIZE=x\n", Nul("ERROR=1\n", "NEW"));
    program("program-no-file", true, 0, "STATUS=0\nFSIZE=-1\nFTIME=\n", "STATUS=0\n");
    // The size does not fit in 32 bits, and the time has month 13, day 99, hour 25, minute 61 and
    // second 99. The second reply then offers a time made of negative parts.
    program("program-odd-times", true, 2, "STATUS=0\nFSIZE=99999999999\nFTIME=99991399256199\n",
            Nul("STATUS=0\nFTIME=-999-1-1-1-1-1\n", "N"));

    // Road 2, with how in the bits above it: 3 | 4 | 8 is 15, so the first byte is 62, meaning the
    // 4096-byte area, extra fields and a file.
    auto call = [&](const char* name, unsigned how, uint8_t cut, const std::string& body) {
        seed("exchange", name, std::string{char(2 + 4 * how), char(cut)} + body);
    };
    // how: bits 0-1 the engine's area (1, 9, 64, 4096 bytes), bit 2 extra fields, bit 3 a file.
    call("call", 3, 0, "STATUS=0\nRESULT=1\n");
    call("call-file", 3 | 4 | 8, 6, Nul("STATUS=0\n", "payload"));
    // The reply is 18 bytes long against the 9-byte area that how 1 selects. The next seed is
    // exactly 9 bytes, so the pair sits on both sides of that limit; changing either text moves it
    // off the boundary.
    call("call-too-long", 1, 0, "STATUS=0\nRESULT=1\n");
    call("call-just-fits", 1, 0, "STATUS=01");
    call("call-no-status", 2, 0, "ECODE=1\n");

    // Road 3, with a status number from the same table as session: 4 gives the first byte 19, and
    // 19 / 4 is 4 again, the 404.
    auto fetch = [&](const char* name, unsigned status, uint8_t cut, const std::string& body) {
        seed("exchange", name, std::string{char(3 + 4 * status), char(cut)} + body);
    };
    fetch("fetch", 0, 2, "fetched file");
    fetch("fetch-404", 4, 0, "missing");
    fetch("fetch-redirect", 7, 0, "");
}

// ---- the upload: the dropped list, then the replies.

void UploadSeeds(const SeedWriter& seed) {
    // Each path ends in a NUL and one more NUL closes the list, so an empty path in the middle
    // would read as its end. The replies follow as Pieces, in the order in which they are to be
    // handed out.
    auto upload = [&](const char* name, const std::vector<std::string>& paths,
                      const std::vector<std::string>& replies) {
        std::string in;
        for (const std::string& p : paths) in += p + std::string(1, '\0');
        in += std::string(1, '\0');
        for (const std::string& r : replies) in += Piece(r);
        seed("upload", name, in);
    };
    const std::string level = "STATUS=0\nWRTATTR=1\nLVLMAX=7\nDRLVL=1\n";
    const std::string dir = "STATUS=0\nNEWID=200\n", file = "STATUS=0\n";
    // One level reply comes first, then folder and file replies in turn. The order of this list is
    // part of the seed, since a reply carries nothing that says which request it answers.
    upload("tree", {"C:\\UP\\tree", "C:\\UP\\one.txt"}, {level, dir, file, dir, file, dir, file});
    upload("folders-forbidden", {"C:\\UP\\tree"}, {"STATUS=0\nWRTATTR=0\nLVLMAX=7\nDRLVL=1\n"});
    upload("shallow", {"C:\\UP\\tree"}, {"STATUS=0\nWRTATTR=1\nLVLMAX=2\nDRLVL=1\n", dir, file, dir});
    upload("no-level", {"C:\\UP\\one.txt"}, {"STATUS=0\nWRTATTR=1\n"});
    upload("not-status", {"C:\\UP\\one.txt"}, {"ERROR\n"});
    upload("folder-without-id", {"C:\\UP\\tree"}, {level, "STATUS=0\n", "STATUS=0\nNEWID=0\n"});
    upload("negative-id", {"C:\\UP\\tree"}, {level, "STATUS=0\nNEWID=-5\n"});
    upload("file-refused", {"C:\\UP\\tree", "C:\\UP\\one.txt"}, {level, dir, "ERROR\n", file, file, "NO\n"});
    // DRLVL is one below the largest 32-bit signed number and LVLMAX is that number, so going down
    // one level reaches the limit and a second step would overflow an int.
    upload("odd-numbers", {"C:\\UP\\tree"}, {"STATUS=0\nWRTATTR=1\nLVLMAX=2147483647\nDRLVL=2147483646\n", dir});
    // In CP932 the character ソ is the bytes 83 5C, and 5C is also the backslash, so a bytewise
    // search for separators would split this name.
    upload("link-and-names", {"C:\\UP\\tree\\link", "C:\\UP\\" + SJ("ソ"), "C:\\UP\\tree\\.hidden", "C:\\UP\\"},
           {level, dir, file, dir, file});
    upload("case", {"C:\\up\\TREE\\SUB", "c:\\UP\\ONE.TXT"}, {level, "STATUS=0\nNEWID=7\n", file});
}

// ---- cabinets the server delivers: made by gcab, as a server's tools make them.

class CabinetMaker {
    static constexpr time_t kStamp = 1714555800;  // 2024-05-01 09:30 UTC

public:
    explicit CabinetMaker(const SeedFailure& fail) : fail_(fail), dir_(fs::path(qrxfuzz::Root()) / "gcab") {}

    // The members with their bytes; with a folder in the name, gcab keeps it.
    std::string Make(const std::vector<std::pair<std::string, std::string>>& members, bool compressed) {
        // Errors from the folder calls land in ec instead of being thrown. Clearing the folder
        // first removes the out.cab and members of the previous call, so an old cabinet cannot be
        // read back as the new one.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_, ec);
        std::vector<std::string> args{"gcab", "-c"};
        if (compressed) args.push_back("-z");
        args.push_back("out.cab");
        for (const auto& [name, bytes] : members) {
            // Names come in as CP932 but are used on disk and on gcab's command line as UTF-8, so
            // both places must convert in the same way.
            const fs::path file = dir_ / qrx::Cp932ToUtf8(name);
            fs::create_directories(file.parent_path(), ec);
            // The stream is a temporary that closes at the end of this statement. The bytes are
            // therefore written out before utimensat sets the time; a later flush would change the
            // time again.
            std::ofstream(file, std::ios::binary) << bytes;
            // gcab stores the file's time: a fixed one keeps the seeds, and so
            // a fixed run's inputs, the same from run to run.
            const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
            // The name is passed relative to dir_, which works because Run changes into that
            // folder before starting gcab.
            args.push_back(qrx::Cp932ToUtf8(name));
        }
        // An empty string stands for failure. WithName recognises it and then reports a failure of
        // its own.
        if (!Run(args)) {
            fail_("gcab did not make a cabinet (is gcab installed?)");
            return {};
        }
        std::ifstream in(dir_ / "out.cab", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A member name gcab will not store, put in place of a stand-in name
    // of the same length (the names are not covered by any checksum).
    std::string WithName(std::string cab, const std::string& standIn, const std::string& name) {
        // The member entries start where the header's coffFiles says.
        const size_t files = cab.size() < 20 ? cab.size()
                                             : size_t(uint8_t(cab[16])) | size_t(uint8_t(cab[17])) << 8 |
                                                   size_t(uint8_t(cab[18])) << 16 | size_t(uint8_t(cab[19])) << 24;
        // The closing NUL belongs to the search text so that the match ends where the stored name
        // ends. A cabinet under 20 bytes has no complete offset field; the search then starts at
        // its end and finds nothing.
        const size_t at = cab.find(standIn + std::string(1, '\0'), files);
        // The lengths must be equal because the cabinet holds absolute offsets, and a longer or
        // shorter name would shift everything behind it.
        if (cab.empty() || standIn.size() != name.size() || at == std::string::npos) {
            fail_("no member name to replace in a gcab cabinet");
            return {};
        }
        return cab.replace(at, name.size(), name);
    }

private:
    // Starts gcab in a child process and waits for it. The working folder is changed in the child
    // only, so the caller's own stays as it was.
    bool Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        // execvp wants pointers to writable characters, and these point into copy, which therefore
        // must not change or go away before the call.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // Both calls return here only on failure. _exit then ends the child without running
            // the parent's exit handlers or flushing its buffered output a second time.
            if (::chdir(dir_.c_str()) == 0) ::execvp("gcab", argv.data());
            ::_exit(127);
        }
        int status = 0;
        // A gcab that was killed by a signal, returned an error or never started (127) counts as a
        // failure.
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    SeedFailure fail_;
    // Scratch folder, emptied at the start of each Make and left in place after the last one.
    fs::path dir_;
};

void UnpackSeeds(const SeedWriter& seed, const SeedFailure& fail, const std::string& package) {
    CabinetMaker gcab(fail);
    seed("unpack", "base-mszip.cab", gcab.Make({{"BASE.wqd", package}}, true));
    seed("unpack", "base-stored.cab", gcab.Make({{"BASE.wqd", package}}, false));
    seed("unpack", "base-and-note.cab", gcab.Make({{"BASE.wqd", package}, {"note.txt", "memo"}}, true));
    seed("unpack", "base-other-case.cab", gcab.Make({{"base.WQD", package}}, true));
    seed("unpack", "in-a-folder.cab", gcab.Make({{"sub/x.txt", "x"}, {"BASE.wqd", "WQD"}}, true));
    // Both Japanese names contain the byte 5C as the second half of a character (83 5C and 95 5C),
    // which must not be taken for a folder separator.
    seed("unpack", "japanese-name.cab", gcab.Make({{SJ("ソ.txt"), "so"}, {SJ("表"), "table"}}, true));
    // Names that would leave the folder, each beside a package.
    const std::string hostile[] = {"..\\..\\x.bat",
                                   "C:x.bat",
                                   "/abs/y",
                                   "..",
                                   ".",
                                   "sub\\..\\z",
                                   "a:b",
                                   std::string("\x81\x7F.txt", 6),
                                   "ok\\",
                                   std::string("\x83", 1)};
    int n = 0;
    for (const std::string& name : hostile) {
        // One Q for each byte of the wanted name, as WithName needs: "..\..\x.bat" gives eleven.
        // No Q occurs in BASE.wqd, so the search cannot hit the package's entry.
        const std::string standIn(name.size(), 'Q');
        const std::string cab =
            gcab.WithName(gcab.Make({{"BASE.wqd", "WQD"}, {standIn, "evil"}}, n % 2 == 0), standIn, name);
        // The number goes up only here, after it has chosen the compression above, so
        // even-numbered cabinets are compressed and odd ones stored.
        seed("unpack", "hostile-" + std::to_string(n++) + ".cab", cab);
    }
    // Two members of one name; a read-only package; members stored by the
    // project's own builder with the attributes gcab does not write.
    seed("unpack", "twice.cab", StoredCabinet({{"BASE.wqd", "first"}, {"base.wqd", "second"}}));
    seed("unpack", "read-only.cab", StoredCabinet({{"BASE.wqd", package, 0x01}}));
    // Taking the substring from position 0 is valid even for the empty string that a failed Make
    // returns.
    seed("unpack", "damaged.cab", gcab.Make({{"BASE.wqd", package}}, true).substr(0, 200));
}

// ---- command lines: first byte even, UTF-8 arguments; odd, CP932.

void CommandLineSeeds(const SeedWriter& seed) {
    // NULs stand between the arguments and not after the last one. Empty arguments therefore
    // survive as bare separators: {"", "", "a.wqd"} becomes the selector byte, two NULs and the
    // name.
    auto line = [&](const char* name, bool cp932, const std::vector<std::string>& args) {
        std::string in(1, cp932 ? '\1' : '\0');
        for (size_t i = 0; i < args.size(); ++i) in += (i ? std::string(1, '\0') : std::string()) + args[i];
        seed("command_line", name, in);
    };
    line("print-to-printer", false, {"/pt", "doc.wqd", "printer", "driver", "port"});
    line("print-to-pdf", false, {"/pt", "/tmp/a.wqd", "/tmp/out.PDF"});
    line("print-short", false, {"/pt"});
    line("print-default", false, {"/p", "X:\\docs\\a.wqd"});
    line("reg", false, {"/reg"});
    line("regserver", false, {"/RegServer"});
    line("reg-and-file", false, {"/REG", "a.wqd"});
    line("browser", false, {"-b", "/Embedding", "http://h/doc/sample3.wqd"});
    line("several", false, {"a.wqd", "b.wqd", "./c.wqd", "../../d.wqd"});
    line("options", false, {"/U", "-Automation", "--help", "/tmp", "/", "-"});
    // Up steps that reach a folder that is there, and one after a name that is not.
    line("up-steps", false, {"@R/..", "@R/../.", "@R/missing/../..", "/tmp/../tmp/"});
    line("japanese", false, {"書類.wqd", "/u", "二つ目.wqd"});
    line("japanese-cp932", true, {SJ("書類.wqd"), "/u", SJ("二つ目.wqd")});
    line("empty-arguments", false, {"", "", "a.wqd"});
}

}  // namespace

void HostSeeds(const SeedWriter& seed, const SeedFailure& fail, const std::string& package) {
    ExchangeSeeds(seed);
    UploadSeeds(seed);
    UnpackSeeds(seed, fail, package);
    CommandLineSeeds(seed);
}

}  // namespace seeds
