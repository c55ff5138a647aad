#pragma once
// File access of the engine: thin wrappers that keep one sticky file-error
// word. A writer runs a sequence of operations, then tests FioError once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/types.h"

namespace qrx {
class FileRewriteLock;
}

// An output of the handle calls that is not a file: a writer that writes
// to a handle (records, lengths filled in after their record, figure
// documents) writes unchanged into it. Bytes written at the end are
// appended; bytes written over earlier ones (a length filled in) come as a
// patch. Nothing can be read back from it.
class FioSink {
public:
    virtual ~FioSink() = default;
    virtual bool Append(const void* data, size_t n) = 0;
    virtual bool Patch(int64_t at, const void* data, size_t n) = 0;
    // The rest of an open file appended whole (an attached file's copy):
    // the bytes appended, -1 when the file could not be read to its end.
    // By default its bytes are read and appended a block at a time.
    virtual int64_t AppendFile(int fd);
};

// Bits of the file-error word.
enum : int {
    FIO_OPEN_FAILED = 1,    // opening for reading failed (shows no message)
    FIO_CREATE_FAILED = 2,  // create/open for writing failed, stream open failed, or read-only
    FIO_SHORT_READ = 4,
    FIO_WRITE_FAILED = 8,
    // A read failed, or the file ended before its size: it was not read
    // whole. Kept apart from FIO_SHORT_READ, which callers clear after a
    // block that may end early.
    FIO_READ_FAILED = 32,
};

// The process-wide file-error word; every open sets it to 0 first.
extern int FioError;

bool FioIsReadOnly(const char* path);
int FioOpenRead(const char* path);
long FioRead(int handle, void* buf, size_t count);
int FioClose(int handle);
int FioCreate(const char* path);
// A new work file of this process beside the stem's target, or in its
// folder under its prefix (qrx::NewWorkFile): made exclusively, never
// through a link, under a name nobody can foresee, and listed. Its handle
// and its name in work; -1 with FioWorkFileFailure's word.
int FioCreateWork(const std::string& stem, const char* ending, std::string& work);
// The same for a rewrite under the lock (qrx::FileRewriteLock::NewWorkFile),
// beside the file it holds.
int FioCreateWork(qrx::FileRewriteLock& lock, std::string& work);
// That work file as a stream for writing ("wb", or "w" for text as on
// Windows); null with FioWorkFileFailure's word.
FILE* FioFOpenWork(qrx::FileRewriteLock& lock, std::string& work, const char* mode);
// The word for a work file that could not be made, by its errno: no room
// on the disk (or in the quota, or past the file-size limit), for the file
// or for its line on the work-file list, is FIO_WRITE_FAILED, as a write
// that finds the disk full;
// anything else FIO_CREATE_FAILED.
int FioWorkFileFailure(int error);
long FioWrite(int handle, const void* buf, size_t count);
int FioCloseTracked(int handle);
// Positioning for record readers (no effect on the word).
int64_t FioSeek(int handle, int64_t offset, int whence);
int64_t FioTell(int handle);
int64_t FioFileSize(int handle);
// Cuts or extends the file at the current length (used after a rewrite in place).
bool FioTruncate(int handle, int64_t length);
// A handle that writes into the sink until it is closed: FioWrite, FioSeek
// (not past the end), FioTell, FioFileSize and the closes work on it; reads
// fail. A sink that refused bytes fails the write and FioCloseTracked.
int FioOpenSink(FioSink& sink);
bool FioIsSink(int handle);
// The rest of the file `from` appended to a sink's handle as its sink
// takes it (FioSink::AppendFile); false as a failed write or read.
bool FioSinkAppendFile(int handle, int from);

FILE* FioFOpenWrite(const char* path, const char* mode);
int FioFPuts(const char* text, FILE* stream);
int FioFPutc(int c, FILE* stream);
int FioFClose(FILE* stream);
FILE* FioFOpenRead(const char* path, const char* mode);
// Null at the end and on a failed read; a failed read adds FIO_READ_FAILED.
char* FioFGets(char* buf, int size, FILE* stream);
// A stream whose reading failed (fgets, fread, getc or a CSV reader on it)
// adds FIO_READ_FAILED here, so a reader tests the word after the close.
int FioFCloseRead(FILE* stream);

// Turns the word into its one message (subtitle "ファイルエラー").
int FioShowError(qrx::Hwnd owner, int word, const char* fileName);
// Whether the word has a message there: an open for reading that failed,
// or no failure, shows none.
bool FioErrorShows(int word);

// 0 copied, 1 failed.
int CopyFileKeepTime(const char* dst, const char* src);
// 1 all copied, 0 a copy failed.
int CopyFolderFiles(const char* dstDir, const char* srcDir, const char* pattern, bool skipSiteFile);

// Lock files.
long OpenLockingFile(const char* path);
void CloseLockingFile();
bool IsLockedByOther(const char* path, bool ownFileAnswer);
int OpenLockFile(const char* path);
void CloseLockFile();
bool IsFileLocked(const char* path);

// Test seam: the Nth following write (1 = the next) fails; 0 switches it off.
void FioFailWriteAfterForTest(int n);
