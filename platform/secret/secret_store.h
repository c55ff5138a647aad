#pragma once
// The desktop's secret store (the Secret Service over D-Bus, through
// libsecret): a password kept under a set of attributes, looked up and
// cleared by the same attributes. Texts are CP932; they are UTF-8 only
// inside the store.
//
// Without a session bus, without a secret service on it, or when the
// service does not answer in time, the store answers kNotAvailable and
// the caller remembers nothing. No call waits longer than the bound set
// with SetSecretStoreTimeout.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrx {

enum class SecretResult {
    kOk,
    kNotFound,      // lookup: nothing stored under these attributes
    kNotAvailable,  // no secret store to talk to
    kFailed,        // the store refused, or the text cannot be kept as it is
};

// Name and value pairs, CP932; names are ASCII in practice.
using SecretAttributes = std::vector<std::pair<std::string, std::string>>;

// Where secrets go. The desktop's store is the default; tests put their
// own in its place.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual SecretResult Store(const SecretAttributes& attrs, std::string_view label, std::string_view secret) = 0;
    virtual SecretResult Lookup(const SecretAttributes& attrs, std::string& secret) = 0;
    virtual SecretResult Clear(const SecretAttributes& attrs) = 0;
};

// Replaces an earlier secret under the same attributes.
SecretResult StoreSecret(const SecretAttributes& attrs, std::string_view label, std::string_view secret);
// secret is emptied unless the answer is kOk.
SecretResult LookupSecret(const SecretAttributes& attrs, std::string& secret);
// kOk also when nothing was stored.
SecretResult ClearSecret(const SecretAttributes& attrs);

// Null puts the desktop's store back.
void SetSecretBackend(std::shared_ptr<SecretBackend> backend);
// The desktop's store, whatever is set.
std::shared_ptr<SecretBackend> DesktopSecretBackend();

// Longest wait for the secret service, in milliseconds, per call (the
// service may ask the person to unlock a keyring meanwhile).
void SetSecretStoreTimeout(int ms);
int SecretStoreTimeout();

// A store in memory, for tests and for callers that want one.
class MemorySecretBackend : public SecretBackend {
public:
    SecretResult Store(const SecretAttributes& attrs, std::string_view label, std::string_view secret) override;
    SecretResult Lookup(const SecretAttributes& attrs, std::string& secret) override;
    SecretResult Clear(const SecretAttributes& attrs) override;

    struct Entry {
        SecretAttributes attrs;  // sorted by name
        std::string label, secret;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace qrx
