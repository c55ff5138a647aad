#pragma once
// Cabinet unpacking: a server may deliver a document as a cabinet that
// holds the package under the member name "BASE.wqd"; the downloaded file
// is then replaced by the package it holds. Paths are Windows (CP932)
// paths. All failures are results; nothing is shown.
#include <cstdint>
#include <string>

// Extracts every member into the folder (or, with no folder, only lists
// them); the member names met, joined by "/", go to names. 0 success, -1
// the cabinet cannot be opened, -2 not a cabinet, -3 extraction failed.
int ExtractCabinet(const char* cabinet, const char* folder, std::string& names);

// Extracts only the member named (compared without case) into the folder:
// 0 when exactly that member was met, -1 otherwise or on any failure.
int ExtractCabinetFile(const char* cabinet, const char* folder, const char* member);

// When the cabinet at path holds the single member "BASE.wqd", replaces the
// file at path by that member: 0, else the failing result. A cabinet with
// any other member set is left as it is (0 when it could be listed).
int UnpackBaseWqd(const char* path);

// Notifications of the decompressor that CabNotify handles.
enum CabNotification { kCabCopyFile = 2, kCabCloseFileInfo = 3 };
struct CabNotifyRecord {
    std::string name;  // member name
    int handle = -1;   // close-file: the descriptor copy-file answered
    uint16_t dosDate = 0, dosTime = 0;
    unsigned attributes = 0;
};
// Copy-file: 0 passes the member over, -1 fails the copy, else the open
// descriptor to write it into. Close-file: 1 done, 0 failed.
int CabNotify(int notification, const CabNotifyRecord& record);
