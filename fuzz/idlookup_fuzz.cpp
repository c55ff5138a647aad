// The ID lookup over its list: a CSV file or an Access database (first
// byte's bit 0), with IDs and passwords the seeds hold and do not hold,
// into reply buffers of several sizes; an Access list that finds an ID, cut
// short; a CSV list with a record its reader cannot take whole answers for
// nobody. Bit 1: the input up to its first NUL is the settings file
// "Xwidchk.ini" (its list path), the rest the list; a path longer than the
// settings hold names no list.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "fuzz/fuzz_env.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "idlookup/xwidchk/xwidchk_settings.h"
#include "platform/mdb/mdb_database.h"
#include "platform/profile.h"

namespace {

// Whether every record of the CSV list reads whole: -1 no header record,
// -3 a record beyond the reader's limits, else 0.
int CsvListState(const char* path) {
    CCsvFile file(0);
    if (file.Open(path, CCsvFile::kRead) != 0) return -1;
    CCsvRow row;
    if (file.ReadRow(&row) != 0) return -1;
    do {
        if (file.RowBeyondLimits() != CCsvFile::Beyond::None) return -3;
        row.clear();
    } while (file.ReadRow(&row) == 0);
    return file.ReadFailed() ? -1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    const char* path = data[0] % 2 ? "C:\\IDS\\IDLIST.MDB" : "C:\\IDS\\IDLIST.CSV";
    std::string_view list = qrxfuzz::Bytes(data + 1, size - 1);
    bool pathTooLong = false;
    if (data[0] & 2) {
        const size_t nul = list.find('\0');
        const std::string_view settings = list.substr(0, nul);
        list = nul == std::string_view::npos ? std::string_view() : list.substr(nul + 1);
        const std::string ini = XwidchkSettingsPath();
        if (!qrxfuzz::WriteInput(ini, settings)) return 0;
        pathTooLong = qrx::GetProfileStr(kXwidchkSection, kXwidchkPathKey, "", ini, 65536).size() > kXwidchkPathMax;
    }
    if (!qrxfuzz::WriteInput(path, list)) return 0;
    struct Ask {
        const char* id;
        const char* password;
    };
    static const Ask asks[] = {{"U001", "pw1"}, {"u001", "wrong"}, {"U002", ""}, {"", ""}};
    std::vector<char> reply(kReplyBufferSize + 1);
    for (const Ask& a : asks) {
        for (size_t cap : {kReplyBufferSize, size_t(16), size_t(1)}) {
            reply[cap] = '\x5A';
            const int r = GetDataBounded(path, a.id, a.password, reply.data(), cap, qrx::OpenMdbDatabase);
            // The reply never runs past the caller's buffer.
            if (reply[cap] != '\x5A' || std::memchr(reply.data(), '\0', cap) == nullptr) std::abort();
            // A path the settings cannot hold whole names no list.
            if (pathTooLong && (r != -1 || reply[0] != '\0')) std::abort();
        }
    }
    if (data[0] & 2) return 0;
    // A CSV list not read whole answers for nobody.
    if (data[0] % 2 == 0) {
        const int state = CsvListState(path);
        for (const Ask& a : asks) {
            const int r = GetDataBounded(path, a.id, a.password, reply.data(), kReplyBufferSize, qrx::OpenMdbDatabase);
            if (state == -3 && (r != -3 || reply[0] != '\0')) std::abort();
        }
        return 0;
    }
    // An Access list that finds an ID whole never answers, cut short inside
    // a page (an odd length), that the ID is not there or its password
    // wrong: it is said damaged, or not opened.
    const std::string_view whole = list;
    if (GetDataBounded(path, "U001", "pw1", reply.data(), kReplyBufferSize, qrx::OpenMdbDatabase) != 0) return 0;
    for (size_t part = 1; part < 8; ++part) {
        if (!qrxfuzz::WriteInput(path, whole.substr(0, (whole.size() * part / 8) | 1))) return 0;
        const int r = GetDataBounded(path, "U001", "pw1", reply.data(), kReplyBufferSize, qrx::OpenMdbDatabase);
        if (r != -3 && r != -1) std::abort();
    }
    return 0;
}
