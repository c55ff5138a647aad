#pragma once
// Base fixture: every test runs against a fresh, empty QRX_ROOT, with the
// temporary folder, clock, process id and command line reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msgbox.h"

namespace qrx::testing {

class QrxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Linux folder of the test's root.
    const std::string& Root() const { return root_; }
    // A folder beside the root, outside it ("<root>-outside"; not made):
    // where a place of the user's outside the data root lies. Removed with
    // all it holds when the test ends.
    const std::string& OutsideRoot();
    // Writes a file (CP932 bytes) at a Windows path, making its folders.
    void WriteFile(std::string_view winPath, std::string_view bytes);
    // Reads a file whole; empty when missing.
    std::string ReadFile(std::string_view winPath);

private:
    std::string root_;
    std::string outside_;
};

// Sets (or, with no value, removes) an environment variable for a scope,
// then puts back what was there.
class EnvFor {
public:
    EnvFor(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A null value removes it.
    EnvFor(const char* name, const char* value)
        : EnvFor(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~EnvFor() {
        if (was_)
            ::setenv(name_.c_str(), was_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    std::string name_;
    std::optional<std::string> was_;
};

// Records every message box while alive and answers from a queue (or the
// style's default button when the queue is empty).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    void Answer(int id) { answers_.push_back(id); }
    const std::vector<MessageBoxCall>& Calls() const { return calls_; }

private:
    std::vector<MessageBoxCall> calls_;
    std::vector<int> answers_;
};

// This process's work files beside a target ("<target>.<pid>.<part><ending>",
// NewWorkFile's names), Windows paths: what a write left behind.
std::vector<std::string> WorkFilesBeside(std::string_view winTarget);

// Makes every folder of a Windows path (the path names a folder).
void MakeFolders(std::string_view winFolder);

// A file by its Linux path, read or written directly (not through the
// layer under test): what a test lays out or checks outside the drives.
std::string ReadLinuxFile(const std::string& linuxPath);
void WriteLinuxFile(const std::string& linuxPath, std::string_view bytes);

// Bytes that differ all along, so a block lost, copied twice or out of
// place shows.
inline std::string PatternBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

}  // namespace qrx::testing
