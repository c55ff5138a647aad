#pragma once
// One synchronous exchange with the document server over libcurl: a POST
// of a URL-encoded form (optionally followed by one NUL byte and a file),
// whose reply is a text up to its first NUL and then, optionally, the bytes
// of a file; or a GET that downloads a file. Failures are shown in a
// message box by the routine and answered as a number.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// A protocol error of the exchange; the number is the routine's result.
class PEKTA_Err : public std::exception {
public:
    explicit PEKTA_Err(int number) : number_(number) {}
    int Number() const { return number_; }
    const char* what() const noexcept override { return "PEKTA_Err"; }

private:
    int number_;
};
[[noreturn]] void ThrowPektaErr(int number);

// Request's result when its progress call-back stopped the exchange; the
// routine says nothing of it, the caller does.
inline constexpr int kRequestCancelled = -1;

// The reply text that asks Request for a GET download.
inline constexpr const char* kGetFileRequest = "(GETFILE)";

// Where the builds of the exchange differ: the host's, and the one the
// CSV download library carries.
struct ExchangeBuild {
    const char* agent;
    bool userAgentLine;    // a "User-Agent: PEKTA" header too
    bool timeoutSettings;  // read the time-out settings and use them
    // Without settings: the time-out for the connection and for a reply
    // that stays silent (no byte for so long). Never none: a server that
    // takes the request and never answers must not hold the caller for ever.
    long fixedTimeoutMs;
    bool allowGet;            // a reply preset to "(GETFILE)" asks for a GET
    bool errorCodeInMessage;  // a network failure's box shows its code
    const char* proxyPromptUtf8;
    const char* resourceModule;  // where dialog 146 lives
    // A download file that cannot be made or written is left to the
    // caller to say (DownloadFileError); else it is the protocol error 1.
    bool fileFailureToCaller;
    // Without settings: a reply that brings fewer bytes a second than this,
    // on average over the fixed time-out, ends as a silent one does (0:
    // only silence ends it).
    long minBytesPerSecond = 0;
};
const ExchangeBuild& HostExchangeBuild();
const ExchangeBuild& CsvLibraryExchangeBuild();

class CServerSession {
public:
    // Reads the time-out from "PEKTA"/"ReceiveTimeout" of the user's (then
    // the machine's) settings file; "PEKTA"/"InetDebug" shows the values.
    CServerSession();
    // The same for another build; a build without time-out settings reads
    // nothing and uses its fixed time-outs.
    explicit CServerSession(const ExchangeBuild& build);

    // Results: 0 done; 2 offline, a network failure or time-out; a GET
    // answered other than 2xx gives its status (404 ...), the target
    // untouched; otherwise the number of a PEKTA_Err (1 for every protocol
    // error). Downloads go to a temporary file in the target's folder that
    // replaces the target only when the whole body has arrived.
    int Request(const std::string& url, const std::string& form, std::string& reply, const char* uploadFile,
                const char* downloadFile);

    long TimeoutMs() const { return timeoutMs_; }
    // After Request: the answer's status (0 when none came), and errno when
    // the download file could not be made or written (the server answered;
    // the local folder did not take it).
    long Status() const { return status_; }
    int DownloadFileError() const { return fileError_; }
    // Told of the bytes received while the exchange lasts (total -1 while
    // unknown); false cancels it: the target is left as it was.
    using Progress = std::function<bool(int64_t received, int64_t total)>;
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

private:
    const ExchangeBuild& build_;
    long timeoutMs_ = 0;
    Progress progress_;
    long status_ = 0;
    int fileError_ = 0;
};

// What the time-out is when no setting gives one.
inline constexpr long kDefaultReceiveTimeoutMs = 30000;
// The CSV download library's fixed time-outs (it reads no settings), and
// the least rate of its replies over that time.
inline constexpr long kCsvLibraryTimeoutMs = 30000;
inline constexpr long kCsvLibraryMinBytesPerSecond = 1;
// Test seam: the fixed time-outs of the builds without settings, in
// milliseconds; 0 restores them.
void SetFixedTimeoutForTest(long ms);

// Offline when the settings' online switch ([DB_LOAD] ONLINE) reads 0.
bool IsOfflineMode();

// One request; always 0 (the callers judge the reply text).
int PostForm(const std::string& url, const std::string& form, std::string& reply, const char* uploadFile);
// What the CSV download library's request met besides its reply text.
struct DownloadOutcome {
    long status = 0;         // the answer's status; 0 when none came
    int fileError = 0;       // errno: the download file could not be made or written
    bool cancelled = false;  // an ending signal ended the exchange
};
// The CSV download library's request: no upload; the bytes after the
// reply's NUL go to the download file (none: dropped). Always 0. A
// download file the local folder does not take is the caller's to say
// (outcome), not the routine's.
int PostFormForDownload(const std::string& url, const std::string& form, std::string& reply, const char* downloadFile,
                        DownloadOutcome* outcome = nullptr);

// "*HLPURL" of the server information text, empty when absent.
std::string GetHelpUrl(std::string_view serverInfo);
