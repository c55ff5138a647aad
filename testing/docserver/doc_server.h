#pragma once
// A small document server for tests and the run script, on loopback only.
// It speaks the exchange the host expects: a page linking the sample
// packages, each handed out with server information that points back here
// ("WQD_RCV", "RURL", "SID", "*HLPURL"); POSTs to /wqd_rcv with CMD=SENDWQD,
// CANWQD, CHKCPROG, GETCPROG and CALCCALL; GETs of files under /files/.
// Faults can be scripted for the next requests: an error status, a reply
// without its status word, a truncated reply, no answer at all, one that
// stops halfway, or one that drips; and replies can be sent slowly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qrx::testing {

struct ReceivedRequest {
    std::string method;                          // "GET", "POST"
    std::string path;                            // without the query
    std::string query;                           // after "?", as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The form: the body up to its first NUL.
    std::string Form() const;
    // A value of the form, URL-decoded; empty when absent.
    std::string FormValue(std::string_view name) const;
    bool HasFormValue(std::string_view name) const;
    // The bytes after the form's NUL (the uploaded file).
    std::string Payload() const;
};

enum class Fault {
    kNone,
    kStatus,        // answers the given HTTP status with a short page
    kNoStatusWord,  // a 200 reply whose text lacks "SAVED"/"CANCEL"/"STATUS"
    kTruncated,     // promises more bytes than it sends, then closes
    kNeverAnswer,   // reads the request and stays silent until stopped
    kStallMidway,   // sends the reply's head and half its body, then stays silent until stopped
    kDrip,          // sends the reply's head, then its body a byte at a time (SetDripInterval)
};

class DocServer {
public:
    // samplesDir: where the sample packages (*.wqd) lie; "" for none.
    explicit DocServer(std::string samplesDir = {});
    ~DocServer();
    DocServer(const DocServer&) = delete;
    DocServer& operator=(const DocServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free one).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    std::string ReceiveUrl() const { return BaseUrl() + "/wqd_rcv"; }
    std::string NextPageUrl() const { return BaseUrl() + "/next"; }
    // Address of a sample package as the page links it.
    std::string DocumentUrl(std::string_view name) const { return BaseUrl() + "/doc/" + std::string(name); }

    // The session id and extra server-information lines put into packages.
    void SetSessionId(std::string sid);
    void SetExtraServerInfo(std::string lines);
    // RURL handed out ("" leaves it out so the reply's WQD_REDIRECT is used).
    void SetNextPage(std::string url);
    // A sample's bytes with this server's information in place of its own;
    // empty when the sample is missing or not a package.
    std::string PackageFor(std::string_view name) const;
    // How a sample is answered: 200 with the package; 404 when no file
    // stands at the name (or the name is refused); 403 when the server may
    // not read it; 500 when it is no package it can hand out. `why` says
    // the true cause for the server's terminal (empty for 200).
    struct SampleAnswer {
        int status = 200;
        std::string body;
        std::string why;
    };
    SampleAnswer AnswerSample(std::string_view name) const;
    // Where each refused sample's line goes as it is refused; null: nowhere.
    void SetRefusalLog(std::function<void(const std::string&)> log);
    static std::string WithServerInfo(std::string_view package, std::string_view info);
    // What keeps bytes from being a package to hand out, in a few words;
    // empty when nothing does.
    static std::string PackageFault(std::string_view package);

    // Served at /files/<name>.
    void AddFile(std::string name, std::string bytes);
    // Programs for CHKCPROG/GETCPROG, with their time "YYYYMMDDhhmmss".
    // sendsFile false: its fetch answers STATUS=0 with no file after it.
    void AddProgram(std::string name, std::string bytes, std::string ftime, bool sendsFile = true);
    // The reply text (and file) of CALCCALL.
    void SetCallReply(std::string text, std::string file = {});

    // --- File store of the multi-file upload (CALCCALL with CSVFNC
    // GETDRLVL, MAKEDIR, MAKEFILE): once enabled, GETDRLVL answers
    // levelReply, MAKEDIR a new folder id (from 100), MAKEFILE "STATUS=0";
    // the MAKEFILE numbered failFileAt (from 1) answers without "STATUS".
    struct StoredItem {
        std::string kind;    // "DIR" or "FILE"
        std::string parent;  // LVLID
        std::string name;    // DIRNAME or FILENAME, decoded
        std::string bytes;   // of a file
        int newId = 0;       // of a folder
    };
    void EnableFileStore(std::string levelReply, int failFileAt = 0);
    std::vector<StoredItem> FileStore() const;
    // --- end of the file store

    // --- Table store of the CSV download (CALCCALL with DATA=PLANDEX.DLL,
    // CSVFNC GETINFO or GETCSV, CSVFNAME the table): GETINFO answers ECODE,
    // CA_TYPE, CA_TIME and MRGKEY (a key left empty is left out), GETCSV
    // ECODE=0, a NUL and the table's bytes. An unknown table answers ECODE=9.
    struct CsvTable {
        std::string bytes;
        std::string caType = "0";  // "" leaves CA_TYPE out
        std::string caTime;        // "YYYYMMDDhhmmss"
        std::string mergeKey;
        std::string getInfoEcode = "0";
        std::string getCsvEcode = "0";
        bool filePart = true;    // GETCSV sends its NUL and the file
        int getCsvStatus = 200;  // the HTTP status GETCSV's answer carries
    };
    void SetCsvTable(std::string name, CsvTable table);
    // --- end of the table store

    // --- Seal users of the seal login (CALCCALL with DATA=BROVEK.DLL, UID
    // and PSW): an unknown UID answers ECODE=1, a wrong password ECODE=2,
    // else ECODE=0 and IDDATA, the user's seal as "UID=..,PIX=..,NAME=..,
    // CMNT1=..,CMNT2=.." (CP932). The document's user, named as UID in the
    // server information handed out, is let in with the viewer's server code
    // in place of a password, as the viewer sends for that user.
    void AddSealUser(std::string id, std::string password, std::string idData);
    void SetDocumentUser(std::string id);
    // The sample users of the run script: the document's user and one more
    // who logs in with a typed password.
    void AddSampleSealUsers();
    // --- end of the seal users

    // Faults for the next count requests (any path).
    void SetFault(Fault fault, int count = 1, int status = 500);
    // Replies go out at this many bytes a second, as over a slow line
    // (0: at once).
    void SetSendRate(size_t bytesPerSecond) { sendRate_ = bytesPerSecond; }
    // How long a dripping reply (Fault::kDrip) waits before each byte of
    // its body; until the client hangs up or the server stops.
    void SetDripInterval(int ms) { dripMs_ = ms; }
    // Where received packages are also written (the run script's view); a
    // package that cannot be written there is answered with an error.
    void SetSaveFolder(std::string folder);

    std::vector<ReceivedRequest> Received() const;
    // Requests whose form carries CMD=cmd.
    std::vector<ReceivedRequest> ReceivedCommands(std::string_view cmd) const;
    // The package of the last CMD=SENDWQD; empty when none came.
    std::string LastSavedPackage() const;
    // Waits until n requests have come (or ms passed).
    bool WaitForRequests(size_t n, int ms) const;

private:
    struct Reply {
        int status = 200;
        std::string contentType = "text/plain";
        std::string body;
    };
    void AcceptLoop();
    void Serve(int fd);
    Reply Answer(const ReceivedRequest& rq);
    Reply AnswerCommand(const ReceivedRequest& rq);
    std::string ServerInfo() const;

    std::string samplesDir_;
    std::function<void(const std::string&)> refusalLog_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> sendRate_{0};
    std::atomic<int> dripMs_{1000};
    std::thread acceptThread_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;
    std::vector<int> openFds_;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<ReceivedRequest> received_;
    std::string sid_ = "S0001";
    std::string extraInfo_;
    std::string nextPage_;
    bool nextPageSet_ = false;
    std::map<std::string, std::string> files_;
    struct Program {
        std::string bytes, ftime;
        bool sendsFile = true;
    };
    std::map<std::string, Program> programs_;
    std::string callText_ = "STATUS=0\n", callFile_;
    struct FaultPlan {
        Fault fault;
        int status;
    };
    std::deque<FaultPlan> faults_;
    std::string saveFolder_;
    int savedCount_ = 0;
    // File store of the multi-file upload.
    bool fileStoreOn_ = false;
    std::string levelReply_;
    int failFileAt_ = 0, filesSeen_ = 0, nextDirId_ = 100;
    std::vector<StoredItem> fileStore_;
    std::map<std::string, CsvTable> csvTables_;
    struct SealUser {
        std::string password, idData;
    };
    std::map<std::string, SealUser> sealUsers_;
    std::string documentUser_;
};

// The sample seal users (AddSampleSealUsers).
inline constexpr const char* kSampleDocumentUser = "genba01";
inline constexpr const char* kSampleSealId = "kakunin02";
inline constexpr const char* kSampleSealPassword = "hanko02";
// What the viewer sends for the document's user unless its SVRCODE setting
// says otherwise.
inline constexpr const char* kDefaultServerCode = "\xFFsvrseal";

// Decodes "%XX" and "+" of a form value.
std::string UrlDecode(std::string_view text);

}  // namespace qrx::testing
