#pragma once
// Facilities over heavy outside libraries (HTTP over libcurl, the Access
// reader, the secret store, the cabinet reader, printing, SHA-256 over
// libcrypto) live in libraries of their own beside the platform library and
// are loaded on first use, so a program maps only the outside libraries it
// uses. Each library,
// libqrxplatform_<name>.so, exports one table of entry points under the
// name "QrxFacility_<name>"; the platform's own calls forward to it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cabinet/cabinet.h"
#include "platform/digest/digest.h"
#include "platform/http.h"
#include "platform/mdb/mdb_database.h"
#include "platform/print/printer.h"
#include "platform/secret/secret_store.h"

// Marks the one entry a facility library exports.
#define QRX_FACILITY_ENTRY extern "C" __attribute__((visibility("default")))

namespace qrx {

struct HttpFacility {
    HttpResponse (*perform)(const HttpRequest& request, const HttpSink& sink);
};

struct MdbFacility {
    std::unique_ptr<MdbDatabase> (*open)(std::string_view winPath, std::string& error);
};

struct CabinetFacility {
    bool (*isCabinet)(std::string_view winPath);
    bool (*copy)(std::string_view winPath, const std::function<int(const CabMember&)>& copyFile,
                 const std::function<bool(const CabMember&, int fd)>& closeFile);
};

// A SHA-256 context: made, fed, finished (which frees it) or discarded.
struct DigestFacility {
    void* (*begin)();
    bool (*update)(void* ctx, const void* data, std::size_t n);
    bool (*finish)(void* ctx, unsigned char* out32);
    void (*discard)(void* ctx);
};

struct SecretFacility {
    std::shared_ptr<SecretBackend> (*desktop)();
};

// A print job's device, the printer or the PDF file, as the print library
// makes it; PrintJob's calls go to it one for one.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;  // a job not ended reaches no printer
    virtual int CopiesPerPass() const = 0;
    virtual void ResetPage(const PageSetup& page) = 0;
    virtual int StartDoc(const std::string& docName) = 0;
    virtual int StartPage() = 0;
    virtual int EndPage() = 0;
    virtual int EndDoc() = 0;
    virtual void Abort() = 0;
    virtual Dc& dc() = 0;
    virtual Size PhysicalPageSize() const = 0;
    virtual std::string DeviceName() const = 0;
    virtual std::string OutputName() const = 0;
};

class FileOutput;

struct PrintFacility {
    std::vector<std::string> (*printerNames)();
    std::string (*defaultPrinterName)();
    std::vector<PaperInfo> (*printerPapers)(const std::string& printer);
    // The job is drawn as a PDF into out (the caller's, a file it holds):
    // the PDF file itself, or the spool file the caller hands to the printer.
    std::unique_ptr<PrintDevice> (*createJob)(const PrintTarget& target, const PageSetup& first, FileOutput* out);
};

// A facility's table, its library loaded on first use. nullptr when the
// library does not load: the person is told once per facility (a message
// box naming the facility and the reason), and the caller fails as it
// would without the facility.
const HttpFacility* HttpLibrary();
const MdbFacility* MdbLibrary();
const CabinetFacility* CabinetLibrary();
const SecretFacility* SecretLibrary();
const DigestFacility* DigestLibrary();
const PrintFacility* PrintLibrary();

// Tests: facility libraries are looked for in this Linux folder (empty:
// beside the platform library again); the next use loads them anew and a
// failure is told again.
void SetFacilityFolderForTest(const std::string& linuxFolder);

}  // namespace qrx
