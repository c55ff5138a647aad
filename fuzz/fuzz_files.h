#pragma once
// Inputs that carry a main file and further files of the same folder: the
// parts are separated by kFileMark, each further part is "name NUL bytes".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrxfuzz {

inline constexpr std::string_view kFileMark = "\n#FILE#";

struct InputFiles {
    std::string_view main;
    std::vector<std::pair<std::string, std::string_view>> others;  // bare names only
};

inline InputFiles SplitInputFiles(std::string_view bytes) {
    InputFiles out;
    size_t at = bytes.find(kFileMark);
    out.main = bytes.substr(0, at);
    while (at != std::string_view::npos && out.others.size() < 16) {
        size_t start = at + kFileMark.size();
        at = bytes.find(kFileMark, start);
        std::string_view part = bytes.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        size_t nul = part.find('\0');
        if (nul == std::string_view::npos || nul == 0 || nul > 64) continue;
        std::string name(part.substr(0, nul));
        if (name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos) continue;
        out.others.emplace_back(std::move(name), part.substr(nul + 1));
    }
    return out;
}

// The form SplitInputFiles takes apart (the seed writer uses it).
inline std::string JoinInputFiles(std::string_view main,
                                  const std::vector<std::pair<std::string, std::string>>& others) {
    std::string s(main);
    for (const auto& [name, bytes] : others) {
        s += kFileMark;
        s += name;
        s.push_back('\0');
        s += bytes;
    }
    return s;
}

}  // namespace qrxfuzz
