// The ID lookup over its list: a CSV file or an Access database (first
// byte), with IDs and passwords the seeds hold and do not hold, into reply
// buffers of several sizes; an Access list that finds an ID, cut short.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "platform/mdb/mdb_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    const char* path = data[0] % 2 ? "C:\\IDS\\IDLIST.MDB" : "C:\\IDS\\IDLIST.CSV";
    if (!qrxfuzz::WriteInput(path, qrxfuzz::Bytes(data + 1, size - 1))) return 0;
    struct Ask {
        const char* id;
        const char* password;
    };
    static const Ask asks[] = {{"U001", "pw1"}, {"u001", "wrong"}, {"U002", ""}, {"", ""}};
    std::vector<char> reply(kReplyBufferSize + 1);
    for (const Ask& a : asks) {
        for (size_t cap : {kReplyBufferSize, size_t(16), size_t(1)}) {
            reply[cap] = '\x5A';
            GetDataBounded(path, a.id, a.password, reply.data(), cap, qrx::OpenMdbDatabase);
            // The reply never runs past the caller's buffer.
            if (reply[cap] != '\x5A' || std::memchr(reply.data(), '\0', cap) == nullptr) std::abort();
        }
    }
    // An Access list that finds an ID whole never answers, cut short inside
    // a page (an odd length), that the ID is not there or its password
    // wrong: it is said damaged, or not opened.
    if (data[0] % 2) {
        const std::string_view whole = qrxfuzz::Bytes(data + 1, size - 1);
        if (GetDataBounded(path, "U001", "pw1", reply.data(), kReplyBufferSize, qrx::OpenMdbDatabase) != 0) return 0;
        for (size_t part = 1; part < 8; ++part) {
            if (!qrxfuzz::WriteInput(path, whole.substr(0, (whole.size() * part / 8) | 1))) return 0;
            const int r = GetDataBounded(path, "U001", "pw1", reply.data(), kReplyBufferSize, qrx::OpenMdbDatabase);
            if (r != -3 && r != -1) std::abort();
        }
    }
    return 0;
}
