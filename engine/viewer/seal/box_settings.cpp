/*
 * Looks up one form's record in a CSV file, scanning from the top and stopping at the first match.
 */
#include "engine/viewer/seal/box_settings.h"

#include <memory>

#include "engine/common/env/fio.h"
#include "engine/document/mail/sibling_handoffs.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "platform/trusted_start.h"

// The caller's fields change only on a match, and then still hold the form name as element 0.
bool ReadBoxSettingsFrom(const std::string& path, const std::string& form, std::vector<std::string>& fields) {
    if (path.empty()) return false;
    FILE* f = FioFOpenRead(path.c_str(), "rb");
    if (!f) return false;
    std::unique_ptr<CsvBuffers> buffers = CsvAllocBuffers();
    bool found = false;
    // The first record is the header.
    if (CsvReadRecord(*buffers, f, nullptr) == 0) {
        CsvRecord record;
        while (CsvReadRecord(*buffers, f, &record) == 0) {
            if (!record.empty() && record[0] == form) {
                // Moving the record out is fine because the loop ends here and does not read into
                // it again.
                fields = std::move(record);
                found = true;
                break;
            }
        }
    }
    // A match leaves the loop by break, not return, so buffers and file are released here on both
    // outcomes.
    CsvFreeBuffers(buffers);
    FioFCloseRead(f);
    return found;
}

bool ReadBoxSettings(qrx::Hwnd, const std::string& form, std::vector<std::string>& fields) {
    const char* namedIn = nullptr;
    std::string path = FindSiblingFile("Rvbox", "csv", &namedIn);
    // The tray file may be the group's: its folder elsewhere reads as none.
    if (namedIn && !qrx::MayNamePlace(namedIn, "Install", "PATH", path, qrx::PlaceUse::Read)) return false;
    return ReadBoxSettingsFrom(path, form, fields);
}
