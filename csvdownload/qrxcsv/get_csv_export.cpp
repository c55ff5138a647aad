// The library's one entry point, and the lines its load and unload leave
// in the debug log.
#include "csvdownload/csvget/csv_get.h"
#include "platform/cp932.h"
#include "platform/work_files.h"

extern "C" __attribute__((visibility("default"))) int GetCsv(int hwnd, int forceOnline, const char* baseName,
                                                             const char* prgDir, const char* url, const char* sid) {
    return GetCsvRun(hwnd, forceOnline, baseName, prgDir, url, sid);
}

namespace {

struct CQrxCsvApp {
    CQrxCsvApp() {
        WriteDebugLog(qrx::SJ("▼▼▼QrxCsv.DLL 開始▼▼▼"));
        // Work files a killed program left beside the tables and their
        // bookkeeping go as the library is loaded, whoever loads it.
        qrx::SweepDeadWorkFiles();
    }
    ~CQrxCsvApp() { WriteDebugLog(qrx::SJ("△△△QrxCsv.DLL 終了△△△")); }
};
CQrxCsvApp theApp;

}  // namespace
