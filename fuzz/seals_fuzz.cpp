// Seals: the first byte picks the reader. 0: the server's reply to the seal
// login's ID lookup; 1: the text form of a seal list, read, drawn and
// written (writing what was read and reading it again gives the same text);
// 2: the reply and list helpers on their own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"
#include "platform/gdi/recording_dc.h"

namespace {

// Runs one input through the seal code, with the first byte modulo 3 choosing the reader and the
// remaining bytes being its text. In the lookup case g_reply holds that text and ServerReply,
// installed as the callSprog callback, hands it out as the server's answer. The list case reads,
// draws, hit-tests and writes a list and aborts if a second pass gives other text; the default
// case calls the text helpers. g_reply is a view into the fuzzer's buffer, so it is good just for
// the run that set it.
std::string_view g_reply;

int ServerReply(const char*, const char*, char* reply, std::size_t replySize, const char*, const char*) {
    // With no room at all, replySize - 1 below would wrap round to a huge size. With a replySize
    // of 4 and six bytes of text, n is 3 and reply[3] takes the terminator.
    if (replySize == 0) return -1;
    const size_t n = std::min(g_reply.size(), replySize - 1);
    std::memcpy(reply, g_reply.data(), n);
    reply[n] = '\0';
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text = qrxfuzz::Bytes(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            qrxfuzz::ResetRoot();
            ResetSysEnvForTest();
            ResetPackageState();
            ResetSealLoginState();
            // A document of a server user: the lookup asks the server.
            Package().ServerInfoText = "UID=SRV01\r\nWQDOPTION=XXXX/SB\r\n";
            g_reply = text;
            GetHostCallbacks().callSprog = &ServerReply;
            // The first UID differs from the one in the server text above and the second equals
            // it.
            for (const char* uid : {"U001", "SRV01"}) {
                XHan entry;
                entry.UID = uid;
                LoadSealInfo(0, entry, "pw1");
            }
            GetHostCallbacks().callSprog = nullptr;
            ResetPackageState();
            break;
        }
        case 1: {
            // Example: 0x82 is 130, which leaves 1 modulo 3 and has the top bit set.
            const bool onlyConfirmation = data[0] & 0x80;
            XHanAry list;
            list.FromText(text, true, onlyConfirmation);
            qrx::RecordingDc dc;
            for (int page = 0; page < 2; ++page) list.DrawPage(dc, page);
            for (int i = 0; i < list.Count() && i < 8; ++i) {
                qrx::Rect r;
                list.GetSealRect(i, r);
                list.SealAtPoint(list.entries[size_t(i)].PAGE, list.entries[size_t(i)].CPOSX,
                                 list.entries[size_t(i)].CPOSY);
            }
            std::string once, twice;
            list.ToText(once, onlyConfirmation);
            XHanAry again;
            again.FromText(once, true, onlyConfirmation);
            again.ToText(twice, onlyConfirmation);
            // The input itself is not compared, since reading may normalise it; the first written
            // text is the reference.
            if (once != twice) {
                std::fprintf(stderr, "seal text changes on a second pass:\n%s\n%s\n", once.c_str(), twice.c_str());
                std::abort();
            }
            break;
        }
        default: {
            for (const char* key : {"ECODE", "IDDATA", "UID"}) ReplyValue(text, key);
            Tstrs parts;
            SplitText(',', text, parts);
            std::string left, right, folded;
            for (const auto& p : parts) ParseKeyValue('=', std::string(p), left, right);
            FoldFullWidthAscii(text, folded, ' ');
            SealLoginParams(text, text);
            break;
        }
    }
    return 0;
}
