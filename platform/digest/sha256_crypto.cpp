// The digest facility library: SHA-256 over libcrypto, whose code uses the
// processor's SHA instructions where it has them.
#include <openssl/evp.h>

#include "platform/facility.h"

namespace qrx {
namespace {

void* Begin() {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1) return ctx;
    EVP_MD_CTX_free(ctx);
    return nullptr;
}

bool Update(void* ctx, const void* data, std::size_t n) {
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), data, n) == 1;
}

bool Finish(void* ctx, unsigned char* out) {
    unsigned int n = 0;
    const bool ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx), out, &n) == 1 && n == 32;
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx));
    return ok;
}

void Discard(void* ctx) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx)); }

}  // namespace
}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_digest() {
    static const qrx::DigestFacility table{qrx::Begin, qrx::Update, qrx::Finish, qrx::Discard};
    return &table;
}
