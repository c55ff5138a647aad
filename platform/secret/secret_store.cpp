/*
 * Sends each store, lookup and clear to one current backend: the one last set, or the desktop's
 * when none is. The desktop's is a thin front that asks the loaded library for its backend at each
 * call and answers kNotAvailable when there is none. The store in memory shares no state with it
 * and matches attributes in two ways, exactly when storing and by subset when looking up or
 * clearing.
 */
#include "platform/secret/secret_store.h"

#include <algorithm>

#include "platform/facility.h"

namespace qrx {

namespace {

int g_timeoutMs = 20000;

// The desktop's store, its library loaded at the first call: without the
// library there is no store (the person was told why).
class DesktopStore : public SecretBackend {
public:
    SecretResult Store(const SecretAttributes& attrs, std::string_view label, std::string_view secret) override {
        std::shared_ptr<SecretBackend> b = Backend();
        return b ? b->Store(attrs, label, secret) : SecretResult::kNotAvailable;
    }
    SecretResult Lookup(const SecretAttributes& attrs, std::string& secret) override {
        std::shared_ptr<SecretBackend> b = Backend();
        return b ? b->Lookup(attrs, secret) : SecretResult::kNotAvailable;
    }
    SecretResult Clear(const SecretAttributes& attrs) override {
        std::shared_ptr<SecretBackend> b = Backend();
        return b ? b->Clear(attrs) : SecretResult::kNotAvailable;
    }

private:
    static std::shared_ptr<SecretBackend> Backend() {
        const SecretFacility* lib = SecretLibrary();
        return lib ? lib->desktop() : nullptr;
    }
};

// Returned by reference so that SetSecretBackend can assign to it; null means no override.
std::shared_ptr<SecretBackend>& Override() {
    static std::shared_ptr<SecretBackend> backend;
    return backend;
}

// The caller gets no share in the ownership, so an override must not be replaced while a call on
// it still runs.
SecretBackend& Current() {
    std::shared_ptr<SecretBackend>& o = Override();
    if (o) return *o;
    static std::shared_ptr<SecretBackend> desktop = DesktopSecretBackend();
    return *desktop;
}

// Pairs sort by name, then value, so {b=2, a=1} and {a=1, b=2} give the same key.
SecretAttributes Sorted(SecretAttributes attrs) {
    std::sort(attrs.begin(), attrs.end());
    return attrs;
}

// The service finds every item that carries all the attributes asked for.
bool Holds(const SecretAttributes& have, const SecretAttributes& want) {
    // An empty want is held by every entry: a lookup then takes the first one, and a clear removes
    // them all.
    return std::all_of(want.begin(), want.end(),
                       [&](const auto& a) { return std::find(have.begin(), have.end(), a) != have.end(); });
}

}  // namespace

SecretResult StoreSecret(const SecretAttributes& attrs, std::string_view label, std::string_view secret) {
    return Current().Store(attrs, label, secret);
}

SecretResult LookupSecret(const SecretAttributes& attrs, std::string& secret) {
    secret.clear();
    SecretResult r = Current().Lookup(attrs, secret);
    // Cleared again because a backend may have written to it before failing.
    if (r != SecretResult::kOk) secret.clear();
    return r;
}

SecretResult ClearSecret(const SecretAttributes& attrs) { return Current().Clear(attrs); }

void SetSecretBackend(std::shared_ptr<SecretBackend> backend) { Override() = std::move(backend); }

std::shared_ptr<SecretBackend> DesktopSecretBackend() {
    static std::shared_ptr<SecretBackend> backend = std::make_shared<DesktopStore>();
    return backend;
}

// Zero or less becomes 1 ms, so the bound is always positive.
void SetSecretStoreTimeout(int ms) { g_timeoutMs = ms > 0 ? ms : 1; }
int SecretStoreTimeout() { return g_timeoutMs; }

SecretResult MemorySecretBackend::Store(const SecretAttributes& attrs, std::string_view label,
                                        std::string_view secret) {
    SecretAttributes key = Sorted(attrs);
    for (Entry& e : entries_) {
        // The whole set must be equal here: storing {a=1} leaves an entry under {a=1, b=2} alone.
        if (e.attrs == key) {
            e.label.assign(label);
            e.secret.assign(secret);
            return SecretResult::kOk;
        }
    }
    entries_.push_back(Entry{std::move(key), std::string(label), std::string(secret)});
    return SecretResult::kOk;
}

SecretResult MemorySecretBackend::Lookup(const SecretAttributes& attrs, std::string& secret) {
    // The earliest stored match wins, and a replaced secret keeps its place.
    for (const Entry& e : entries_) {
        if (Holds(e.attrs, attrs)) {
            secret = e.secret;
            return SecretResult::kOk;
        }
    }
    return SecretResult::kNotFound;
}

SecretResult MemorySecretBackend::Clear(const SecretAttributes& attrs) {
    std::erase_if(entries_, [&](const Entry& e) { return Holds(e.attrs, attrs); });
    return SecretResult::kOk;
}

}  // namespace qrx
