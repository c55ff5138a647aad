// A cabinet the server delivers in place of a document, as the host takes
// it: listed (ExtractCabinet without a folder), every member extracted
// into a folder (the member-name check decides which), the member
// "BASE.wqd" taken by name (ExtractCabinetFile), and the package put in
// the downloaded file's place (UnpackBaseWqd). Nothing is written outside
// the folder named, no member whose name would leave it is written, and
// the downloaded file is replaced only by the whole package of a cabinet
// that holds it alone.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "host/cab/cabinet.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDoc = "C:\\TEMP\\DOC\\doc.wqd";
constexpr const char* kCab = "C:\\TEMP\\IN\\in.cab";

[[noreturn]] void Fault(const char* what, const std::string& about = {}) {
    std::fprintf(stderr, "unpack: %s %s\n", what, about.c_str());
    std::abort();
}

std::string Read(const std::string& winPath) {
    std::ifstream f(qrx::ToLinuxPath(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Everything under the root, as paths relative to it.
std::set<std::string> Everything() {
    std::set<std::string> out;
    std::error_code ec;
    const fs::path root = qrxfuzz::Root();
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

// What appeared since `before` (names as on the disk); each must lie
// directly in the folder.
std::vector<std::string> NewIn(const std::set<std::string>& before, const std::string& winFolder) {
    const std::string folder = fs::path(qrx::ToLinuxPath(winFolder)).lexically_relative(qrxfuzz::Root()).string();
    std::vector<std::string> names;
    for (const std::string& p : Everything()) {
        if (before.count(p)) continue;
        const fs::path path(p);
        if (path.parent_path().string() != folder) Fault("a file was written outside the folder:", p);
        names.push_back(path.filename().string());
    }
    return names;
}

std::vector<std::string> Pieces(const std::string& names) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t slash; (slash = names.find('/', at)) != std::string::npos; at = slash + 1)
        out.push_back(names.substr(at, slash - at));
    if (!names.empty()) out.push_back(names.substr(at));
    return out;
}

// Names on the disk are UTF-8; the look-ups that made them ignore the case
// of ASCII letters only.
bool AmongNoCase(const std::vector<std::string>& list, const std::string& utf8) {
    for (const std::string& s : list)
        if (s.size() == utf8.size() && std::equal(s.begin(), s.end(), utf8.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

std::vector<std::string> Utf8(const std::vector<std::string>& cp932) {
    std::vector<std::string> out;
    for (const std::string& s : cp932) out.push_back(qrx::Cp932ToUtf8(s));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    const std::string_view in = qrxfuzz::Bytes(data, size);
    if (!qrxfuzz::WriteInput(kDoc, in) || !qrxfuzz::WriteInput(kCab, in)) return 0;
    std::error_code ec;
    for (const char* folder : {"C:\\TEMP\\OUT", "C:\\TEMP\\ONE"}) fs::create_directories(qrx::ToLinuxPath(folder), ec);

    // Listed only: nothing is written.
    std::set<std::string> before = Everything();
    std::string listed;
    const int listing = ExtractCabinet(kCab, nullptr, listed);
    if (Everything() != before) Fault("a listing wrote a file");

    // Every member into a folder: only plain names, only there.
    std::string extracted;
    const int all = ExtractCabinet(kCab, "C:\\TEMP\\OUT\\", extracted);
    const std::vector<std::string> written = NewIn(before, "C:\\TEMP\\OUT");
    const std::vector<std::string> taken = Pieces(extracted);
    for (const std::string& name : taken) {
        if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos)
            Fault("a member name that leaves the folder was taken");
        for (size_t i = 0; i < name.size(); ++i)
            if (name[i] == '\\' && !qrx::IsTrailPosition(name, i)) Fault("a member name with a folder was taken");
        if (listing == 0 && !AmongNoCase(Utf8(Pieces(listed)), qrx::Cp932ToUtf8(name)))
            Fault("a member taken that the listing did not name");
        if (all == 0 && !AmongNoCase(written, qrx::Cp932ToUtf8(name))) Fault("a member said taken was not written");
    }
    // A copy that failed part way may leave members it met; still only
    // members, and only in the folder.
    for (const std::string& name : written)
        if (all == 0 ? !AmongNoCase(Utf8(taken), name) : listing == 0 && !AmongNoCase(Utf8(Pieces(listed)), name))
            Fault("a file was written that no member names:", name);

    // The package alone, by name.
    before = Everything();
    const int one = ExtractCabinetFile(kCab, "C:\\TEMP\\ONE\\", "BASE.wqd");
    const std::vector<std::string> base = NewIn(before, "C:\\TEMP\\ONE");
    if (one == 0 && (base.size() != 1 || !AmongNoCase({"BASE.wqd"}, base[0])))
        Fault("the package taken by name is not the one file written");

    // In the downloaded file's place, or the file left as it came.
    before = Everything();
    const int unpacked = UnpackBaseWqd(kDoc);
    if (Everything() != before) Fault("unpacking left or took a file beside the document");
    const std::string doc = Read(kDoc);
    if (listing == 0 && listed == "BASE.wqd" && unpacked == 0) {
        if (one != 0 || doc != Read("C:\\TEMP\\ONE\\BASE.wqd")) Fault("the document is not the package it held");
    } else if (doc != in) {
        Fault("a cabinet that was not taken changed the document");
    }
    return 0;
}
