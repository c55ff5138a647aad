// Confirmation replies: the input is the note's record file that a
// returned confirmation is stamped into. A stamp that was written is
// there the next time: stamping again finds nothing new.
#include <cstdlib>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"

namespace {

constexpr const char* kRecord = "C:\\LIBROOT\\SITE\\NOTE1\\REC.KSX";

void ReplyOfOneSeal() {
    ResetPackageState();
    SetRootAndSite("C:\\LIBROOT\\", "SITE");
    MailHeaderFields& h = Package().MailHeader;
    h.usrDir = "C:\\LIBROOT\\SITE\\NOTE1";
    h.ksxName = "REC";
    h.docName = "Doc";
    h.docDate = "2024/05/01";
    XHanAry back;
    XHan seal;
    seal.UID = "boss";
    seal.PIX = "BO";
    seal.CPOSX = 100;
    seal.CPOSY = 200;
    seal.HKIND = SEAL_CONFIRMATION;
    back.entries.push_back(seal);
    Package().ReceivedSealLists = {back};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ReplyOfOneSeal();
    if (!qrxfuzz::WriteInput(kRecord, qrxfuzz::Bytes(data, size))) return 0;
    int index = 0;
    if (StampConfirmationReply(index) == 0) {
        if (index < 0) std::abort();
        if (StampConfirmationReply(index) != -2) std::abort();
    }
    ResetPackageState();
    return 0;
}
