#pragma once
// The external-database link of an entry item (its "D" entry), the column
// matching of the import window, the link it writes back, and the search
// state kept beside a table ("KSC").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/text/csv_record.h"
#include "engine/extdata/csvdb/nstr.h"

// Limits of the link's parts, in bytes.
inline constexpr size_t kDbLinkNameMax = 261;  // file name, option value
inline constexpr size_t kDbLinkPairMax = 31;   // column and entry names of a pair

struct DbLink {
    int openMode = 2;        // 0 open at once, 1 query dialog first, 2 choose the file first
    std::string path;        // Windows path of the table; empty when none
    std::string baseName;    // name and extension of the table
    bool overwrite = false;  // ",=OVR"
    size_t pairsPos = 0;     // where the column pairs begin in the text
};

struct DbLinkPair {
    std::string column, item;
};

// Reads a link text (empty, or starting with "D"). A file name over the
// limit is refused: no path, open mode 2. A text that does not start with
// "D" counts as empty. False when something was refused.
bool ParseDbLink(std::string_view text, DbLink& out);
// The pairs from pos on. A pair with a name over the limit is skipped.
std::vector<DbLinkPair> ReadDbLinkPairs(std::string_view text, size_t pos);

// Links entries to header columns (same names first, then the pairs),
// marks the linked columns and answers the number of linked entries.
int MatchDbColumns(const CsvRecord& header, Nstrs& items, const std::vector<DbLinkPair>& pairs,
                   std::vector<uint8_t>& columnMarks);
// Column marks from the entries' links alone.
void MarkLinkedColumns(const Nstrs& items, size_t columnCount, std::vector<uint8_t>& columnMarks);

// The link design mode writes back: "" with no linked entry, else "D+",
// the file name (no folder), ",=OVR" and a pair for every linked entry
// whose name differs from its column's.
std::string RebuildDbLink(std::string_view path, bool overwrite, const Nstrs& items, const CsvRecord& header);

// The search-state file of a table: same folder and base name, "KSC".
std::string SearchStatePath(std::string_view csvPath);
// Conditions and the substring flag from the file; conditions empty and
// substring 1 when there is none. The column number is read after the
// last comma, so a search text holding a comma comes back whole; only
// columns 0 to 200 are taken.
void LoadSearchState(std::string_view csvPath, Nstrs& conditions, int& substring);
// Deletes the file, then writes it when a condition has a text (through a
// work file). False when it could not be written.
bool SaveSearchState(std::string_view csvPath, const Nstrs& conditions, int substring);
// Puts the text in place of the table's search-state file through a work
// file; false (the old file kept) when it cannot be written whole.
bool WriteSearchStateText(std::string_view csvPath, const std::string& text);
