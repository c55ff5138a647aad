#pragma once
// GetCsv of the CSV download library: keeps a local copy of a server table
// up to date in the table folder "CDATA" under the caller's program folder.
// It asks the server for the table's time stamp and merge key; a changed
// local copy is kept, replaced or merged as the user chooses. The local
// table is replaced only by a complete download, and rewritten only through
// a work file; a download takes the table's place only together with its
// line in CSVINFO.DAT, or the update fails and says which file it could not
// write.
#include <functional>
#include <string>
#include <string_view>

// The server exchange as GetCsv uses it: post a form, get the reply text,
// and the bytes after the reply's NUL written to downloadFile (when one is
// given and such bytes came). Tests may put another in its place.
using CsvPostForm =
    std::function<void(const std::string& url, const std::string& form, std::string& reply, const char* downloadFile)>;
void SetCsvPostFormForTest(CsvPostForm post);
// The choice of the mode dialog (0 keep, 1 replace, 2 merge; -1 cancel).
using CsvModeChooser = std::function<int(bool mergeAllowed)>;
void SetCsvModeChooserForTest(CsvModeChooser chooser);

int GetCsvRun(int hwnd, int forceOnline, const char* baseName, const char* prgDir, const char* url, const char* sid);

// CSVINFO.DAT: one "name,stamp" line a table.
bool GetTimeByCsvInfo(const std::string& infoPath, const std::string& baseName, std::string& stamp);
// False when the file could not be written (the old one is kept then).
bool SetTimeToCsvInfo(const std::string& infoPath, const std::string& baseName, const std::string& stamp);
// Why DownloadCsv brought no table.
struct CsvDownloadFault {
    bool cancelled = false;   // an ending signal ended the exchange
    int fileError = 0;        // errno: the local file did not take the table
    long status = 0;          // the server answered other than success (an error page)
    std::string ecode;        // the reply's ECODE when it was not "0" (empty: no reply)
    bool noFilePart = false;  // ECODE=0 without the table after it
};
// 0 when the reply says ECODE=0 and carried the table; the target is then
// complete. -1 otherwise (the target is not there), with why in fault.
int DownloadCsv(const std::string& url, const std::string& sid, const std::string& baseName, const std::string& target,
                CsvDownloadFault* fault = nullptr);
// A temporary file of this process for the table, made anew in the
// temporary folder ("qrxcsv.<pid>.<random part>_<base name>"); empty when
// none can be made.
void MakeTempFileName(std::string& out, const std::string& baseName);
// Merges the server's table (serverPath, which the user knows as
// serverName) into the local one by the key column. 0 merged or refused
// (message shown, local table unchanged): a key missing, or a record the
// reader cannot take whole (a field or line beyond its limits, a NUL). -1
// when a file could not be read or written (local table unchanged; a
// write that failed is told).
int MergeCsvTables(const std::string& localPath, const std::string& serverPath, const std::string& key,
                   const std::string& serverName = {});

// "YYYYMMDDhhmm00" of the file's modification time (local time); "" when missing.
std::string LocalFileStamp(const std::string& winPath);
// The same with the time's own seconds, "YYYYMMDDhhmmss": what the stamps
// are compared with.
std::string LocalFileStampToTheSecond(const std::string& winPath);
// Sets the modification time from a 14-digit local stamp, ahead of the
// clock or not; false (the file's time then may be another) for a stamp
// that is no valid local time, or one past the file system's range.
bool SetFileStamp(const std::string& winPath, std::string_view stamp);
// Whether the stamp's first 14 characters name a valid local date and time.
bool IsValidStamp(std::string_view stamp);

// The debug log (on when "LOG"/"CSV" of the Windows folder's "QrxWeb.ini"
// is nonzero): "hh:mm:ss text" lines in DBGLOG_yyyy-mm-dd.txt of the log
// folder, a file only the user may read.
void WriteDebugLog(std::string_view text);
void SetDebugLogFolder(const std::string& winFolder);
