#pragma once
// A real proxy that asks for basic credentials (squid from the
// distribution), started on loopback for a test and pointed at by
// http_proxy while it runs.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qrx::testing {

class SquidProxy {
public:
    // The one user the proxy lets through.
    static constexpr const char* kUser = "proxyuser";
    static constexpr const char* kPass = "proxypass";

    SquidProxy() = default;
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;
    ~SquidProxy() { Stop(); }

    // Fails the test (fatally) where the proxy cannot be started: call it
    // under ASSERT_NO_FATAL_FAILURE.
    void Start();
    void Stop();

    // Requests the proxy turned away asking for credentials, and those it
    // let through, as its log lists them.
    int LogCount(const std::string& what) const;
    // The proxy logs a request after answering it: waits (a while at most)
    // until it has logged n of them.
    int LogCountOnce(const std::string& what, int n) const;

private:
    // One start of squid on a fresh port; false when it did not come up.
    bool TryStart();
    std::string CacheLog() const;
    std::string dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qrx::testing
