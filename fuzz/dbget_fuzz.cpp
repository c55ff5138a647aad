// The import window's readers of outside text. First byte even: a link
// text (ParseDbLink, its pairs matched against a header from the input's
// last line, the link rebuilt and read again: the same links); odd: the
// search-state file beside a table (LoadSearchState), saved again and read
// back the same.
#include <cstdlib>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/extdata/dbget/db_link.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    SetSystemDir("C:\\TEMP\\DB\\");
    const std::string input(qrxfuzz::Bytes(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        const size_t cut = input.rfind('\n');
        const std::string link = input.substr(0, cut == std::string::npos ? input.size() : cut);
        CsvRecord header;
        if (cut != std::string::npos) {
            std::string rest = input.substr(cut + 1);
            for (size_t at = 0; at <= rest.size();) {
                const size_t c = rest.find(',', at);
                header.push_back(rest.substr(at, c == std::string::npos ? std::string::npos : c - at));
                if (c == std::string::npos) break;
                at = c + 1;
            }
        }
        DbLink parsed;
        ParseDbLink(link, parsed);
        if (parsed.pairsPos > link.size()) std::abort();
        if (parsed.baseName.size() > kDbLinkNameMax) std::abort();
        const std::vector<DbLinkPair> pairs = ReadDbLinkPairs(link, parsed.pairsPos);
        for (const DbLinkPair& p : pairs)
            if (p.column.size() > kDbLinkPairMax || p.item.size() > kDbLinkPairMax) std::abort();
        Nstrs items;
        for (const DbLinkPair& p : pairs) items.push_back({p.item, -1});
        for (const std::string& h : header) items.push_back({h, -1});
        std::vector<uint8_t> marks;
        const int linked = MatchDbColumns(header, items, pairs, marks);
        if (marks.size() != header.size() || linked < 0 || size_t(linked) > items.size()) std::abort();
        for (const Nstr& n : items)
            if (n.number < -1 || (n.number >= 0 && size_t(n.number) >= header.size())) std::abort();
        const std::string rebuilt = RebuildDbLink(parsed.path, parsed.overwrite, items, header);
        DbLink again;
        ParseDbLink(rebuilt, again);
        if (!rebuilt.empty() && again.overwrite != parsed.overwrite) std::abort();
        return 0;
    }
    constexpr const char* kTable = "C:\\TEMP\\DB\\T.CSV";
    if (!qrxfuzz::WriteInput("C:\\TEMP\\DB\\T.KSC", input)) return 0;
    Nstrs conditions;
    int substring = 0;
    LoadSearchState(kTable, conditions, substring);
    for (const Nstr& c : conditions)
        if (c.number < 0 || c.number > 200) std::abort();
    // Conditions of a line the reader takes whole come back as they went.
    Nstrs plain;
    for (const Nstr& c : conditions)
        if (!c.text.empty() && c.text.size() < 400 && c.text.find('\n') == std::string::npos &&
            c.text.find('\r') == std::string::npos && c.text.find('\0') == std::string::npos)
            plain.push_back(c);
    if (!SaveSearchState(kTable, plain, substring)) return 0;
    Nstrs back;
    int substringBack = 0;
    LoadSearchState(kTable, back, substringBack);
    if (back.size() != plain.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].text != plain[i].text || back[i].number != plain[i].number) std::abort();
    return 0;
}
