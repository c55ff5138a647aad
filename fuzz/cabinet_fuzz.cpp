// The cabinet reader: the cabinet test and the copy of every member into
// a file of the private root (the call-backs write nothing outside it).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_env.h"
#include "platform/cabinet/cabinet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kIn = "C:\\DL\\IN.CAB";
    qrxfuzz::ResetRoot();
    if (!qrxfuzz::WriteInput(kIn, qrxfuzz::Bytes(data, size))) return 0;
    if (!qrx::IsCabinetFile(kIn)) return 0;
    const std::string out = qrxfuzz::Root() + "/member.out";
    int members = 0;
    qrx::CopyCabinet(
        kIn,
        [&](const qrx::CabMember&) -> int {
            // Every third member is passed over; at most 64 are written.
            if (++members > 64) return -1;
            if (members % 3 == 0) return 0;
            return ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        },
        [](const qrx::CabMember&, int fd) {
            ::close(fd);
            return true;
        });
    return 0;
}
