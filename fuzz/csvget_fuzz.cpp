// The CSV download's readers of outside input, with the server answered
// here. First byte % 3: 0 the information reply (the input to its first NUL
// byte) and the table reply (the rest) through GetCsvRun, with a local table
// present or not (bit 4 of the first byte: 12 is a local table) and a mode
// chosen from the second byte; 1 "CSVINFO.DAT" read, a stamp set, read
// back, every other name's line as it was; 2 two tables (split at the
// first NUL) merged by the key named in the second byte's choice. The
// local table is never left damaged: it is either as before or a complete
// table, which reads back within the reader's limits, and a merge writes
// it only from bytes the reader takes whole (no CR that ends no line, no
// byte after a Ctrl-Z that ends it); a table and its line in
// "CSVINFO.DAT" agree.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "csvdownload/csvget/csv_get.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

namespace {

std::string ReadAll(const char* winPath) {
    FILE* f = qrx::StreamOpen(winPath, "rb");
    if (!f) return {};
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qrxfuzz::ResetRoot();
    const std::string input(qrxfuzz::Bytes(data + 2, size - 2));
    const size_t nul = input.find('\0');
    const std::string first = input.substr(0, nul), second = nul == std::string::npos ? "" : input.substr(nul + 1);
    const int kind = data[0] % 3;
    if (kind == 0) {
        constexpr const char* kLocal = "C:\\PRG\\CDATA\\t.csv";
        const std::string before = "K,A\r\n1,a\r\n";
        if (data[0] & 4) qrxfuzz::WriteInput(kLocal, before);
        SetCsvModeChooserForTest([&](bool) { return int(data[1] % 4) - 1; });
        SetCsvPostFormForTest([&](const std::string&, const std::string& form, std::string& reply, const char* file) {
            if (form.find("GETINFO") != std::string::npos) {
                reply = first;
                return;
            }
            const size_t cut = second.find('\0');
            reply = second.substr(0, cut);
            if (file && cut != std::string::npos) qrxfuzz::WriteInput(file, second.substr(cut + 1));
        });
        const int r = GetCsvRun(1, 1, "t.csv", "C:\\PRG\\", "http://127.0.0.1:1/x", "S");
        SetCsvPostFormForTest(nullptr);
        SetCsvModeChooserForTest(nullptr);
        if (r < -1 || r > 1) std::abort();
        if (r == -1 && (data[0] & 4) && ReadAll(kLocal) != before) std::abort();
        // The table and its line agree: a line is there only for a table
        // downloaded with that time, and no update is left half done.
        std::string line;
        if (GetTimeByCsvInfo("C:\\PRG\\CDATA\\CSVINFO.DAT", "t.csv", line) &&
            (!qrx::FileExists(kLocal) || LocalFileStampToTheSecond(kLocal) != line.substr(0, 14)))
            std::abort();
        if (qrx::FileExists("C:\\PRG\\CDATA\\CSVINFO.UPD")) std::abort();
        return 0;
    }
    if (kind == 1) {
        constexpr const char* kInfo = "C:\\PRG\\CDATA\\CSVINFO.DAT";
        if (!qrxfuzz::WriteInput(kInfo, input)) return 0;
        // Names the file may hold: the text before each line's first comma.
        std::vector<std::string> names;
        for (size_t at = 0; at <= input.size() && names.size() < 64;) {
            size_t end = input.find('\n', at);
            if (end == std::string::npos) end = input.size();
            const std::string line = input.substr(at, end - at);
            names.push_back(line.substr(0, line.find(',')));
            at = end + 1;
        }
        std::vector<std::pair<bool, std::string>> before;
        for (const std::string& name : names) {
            std::string stamp;
            const bool found = GetTimeByCsvInfo(kInfo, name, stamp);
            before.emplace_back(found, stamp);
        }
        std::string stamp;
        GetTimeByCsvInfo(kInfo, "t.csv", stamp);
        if (SetTimeToCsvInfo(kInfo, "t.csv", "20240101000000")) {
            if (!GetTimeByCsvInfo(kInfo, "t.csv", stamp) || stamp != "20240101000000") std::abort();
            // Every other table keeps its line, however long.
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == "t.csv") continue;
                std::string now;
                const bool found = GetTimeByCsvInfo(kInfo, names[i], now);
                if (found != before[i].first || (found && now != before[i].second)) std::abort();
            }
        }
        return 0;
    }
    constexpr const char* kLocal = "C:\\PRG\\L.CSV";
    constexpr const char* kServer = "C:\\PRG\\S.CSV";
    if (!qrxfuzz::WriteInput(kLocal, first) || !qrxfuzz::WriteInput(kServer, second)) return 0;
    const char* keys[] = {"K", "", "A", "\x83\x5C"};
    const int r = MergeCsvTables(kLocal, kServer, keys[data[1] % 4]);
    if (r != 0 && ReadAll(kLocal) != first) std::abort();
    if (ReadAll(kLocal) != first) {
        // Written only from what the reader takes whole: a CR of either
        // table ends a line, and the local table's Ctrl-Z, if any, is its
        // last byte and begins a line. The server's table ends at its own.
        const std::string serverData = second.substr(0, second.find('\x1A'));
        for (const std::string* t : {&first, &serverData})
            for (size_t i = 0; i < t->size(); ++i)
                if ((*t)[i] == '\r' && (i + 1 == t->size() || (*t)[i + 1] != '\n')) std::abort();
        const size_t z = first.find('\x1A');
        if (z != std::string::npos && (z + 1 != first.size() || (z > 0 && first[z - 1] != '\n'))) std::abort();
    }
    if (qrx::FileExists(std::string(kLocal) + ".WRK")) std::abort();
    // A table the merge wrote holds every value whole: it reads back within
    // the reader's limits, record by record.
    if (ReadAll(kLocal) != first) {
        CCsvFile back(0);
        if (back.Open(kLocal, CCsvFile::kRead) != 0) std::abort();
        CCsvRow row;
        while (back.ReadRow(&row) == 0)
            if (back.RowBeyondLimits() != CCsvFile::Beyond::None) std::abort();
    }
    return 0;
}
