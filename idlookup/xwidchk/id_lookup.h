#pragma once
// The ID lookup behind GetData: finds a seal ID in the local ID list (a CSV
// file or an Access database), checks its password and builds the reply
// "UID=..,NAME=..,PIX=..,CMNT1=..,CMNT2=..".
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mdb/mdb_database.h"

enum IdLookupResult : int {
    kIdFound = 0,
    kIdUnknown = 1,
    kIdWrongPassword = 2,
    kIdListNotOpened = -1,
    kIdListDamaged = -3,  // query failed, a list cut or damaged, or a reply that does not fit
};

// Bytes of the reply buffer the engine hands to GetData.
inline constexpr size_t kReplyBufferSize = 2000;

std::string BuildIdReply(std::string_view uid, std::string_view name, std::string_view pix, std::string_view cmnt1,
                         std::string_view cmnt2);

// True when the list path names a CSV file (extension ".csv", any case).
bool IsCsvListPath(std::string_view path);

// The CSV list: a header record, then ID, password, name, picture and up to
// two comments per record. ID and password both match without regard to
// ASCII letter case (the Access list compares its IDs so too, but its
// passwords exactly): lists stored so rely on it. A list with a record the
// reader cannot take whole (a value or a line beyond its limits, a NUL)
// answers kIdListDamaged, whatever else it holds.
int FindUserInCsv(std::string_view path, std::string_view id, std::string_view password, std::string& reply);

// The list path from the settings, or the default when they name none.
// False (path empty) when the settings name one longer than the lookup
// reads (noted as the settings file's failure): no list is used then.
bool IdListPath(std::string_view defaultPath, std::string& path);

// GetData with the reply buffer's size and the way databases are opened
// given: the reply is written only when it fits (NUL included); a reply that
// does not fit gives kIdListDamaged and the empty text.
int GetDataBounded(const char* defaultPath, const char* id, const char* password, char* reply, size_t replySize,
                   const qrx::MdbOpener& opener);

// The library's export. The engine's buffer holds kReplyBufferSize bytes.
extern "C" __attribute__((visibility("default"))) int GetData(const char* defaultPath, const char* id,
                                                              const char* password, char* reply);
