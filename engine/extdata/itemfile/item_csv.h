#pragma once
// Entry item contents as CSV files of the engine's dialect: one record per
// plain item (name, content) and a block per table item ("/" name and the
// column names, one record per row, "//"). The tagged item file holds the
// same records inside a frame that begins with the record "<WQD>".
#include <cstdio>

#include "engine/common/items/items.h"
#include "engine/document/package/tagged_file.h"  // IsTaggedItemFile, ReadTaggedFileHeader
#include "engine/extdata/csv/csv_dialect.h"

// Writes a new file with the chosen items: the marked ones when any is
// marked (the marks are cleared), else all. 0, or -1 when the file cannot be
// created; a write error stays in the file-error word.
int WriteItemsCsv(const char* path, Tkdat* items, int count);
// The same into a stream opened for writing, which it closes.
int WriteItemsCsvTo(FILE* f, Tkdat* items, int count);
// Puts the items' current values into an existing file through its work
// file; everything else in the file stays as it was. 0 or -1.
int UpdateItemsCsv(const char* path, Tkdat* items, int count);
// Reads item values from an item-value file or a tagged item file. 0, or -1
// when the file cannot be opened.
int ReadItemsCsv(const char* path, Tkdat* items, int count);

void WriteTableBlock(FILE* stream, const std::string& name, const Tarrys& table);
// Reads the rows of the block whose header record is given. 0 when the block
// ended ("//" or the row limit), -1 when the file ended.
int ReadTableBlock(CsvBuffers& buffers, FILE* stream, const CsvRecord& headerRecord, Tkdat* items, int count);

// Loads the item values of a tagged item file into every item (protected
// ones too). 0 when the item part was found, else -1.
int ReadTaggedItemValues(const char* path, Tkdat* items, int count);
