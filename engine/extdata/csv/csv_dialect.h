#pragma once
// The engine's CSV dialect. Inside the engine a line break within a value is
// the byte 0x1F and a tab the byte 0x1C; the file holds a real LF and a real
// TAB inside a quoted field. Files are opened "rb"/"wb" through fio.h, so
// CR LF reaches the file byte for byte and a failed write lands in the
// file-error word, which callers test after closing.
//
// The reader lives in engine/common, so document code reads the same way.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/text/csv_record.h"

// One field, no separator, no line end. An empty text writes nothing.
void CsvWriteField(FILE* stream, std::string_view text);
// The fields joined by commas and ended by CR LF.
void CsvWriteRecord(FILE* stream, const CsvRecord& record);
// The record read last through the buffers, byte for byte.
void CsvWriteRecord(FILE* stream, const CsvBuffers& buffers);
// Bytes as they are (NUL included), through the file-error word.
void CsvWriteRaw(FILE* stream, std::string_view bytes);
// After a read that stopped at a Ctrl-Z: the record read and every byte
// behind it, copied unchanged, so a rewrite loses nothing of the file.
void CsvCopyRest(const CsvBuffers& buffers, FILE* in, FILE* out);

// The second field of every record of a choice-list file of the engine's
// working folder, joined with the byte 0x02; the file is deleted. 0, or -1
// when nothing was gathered (out untouched).
int ReadChoiceListFile(const char* name, std::string& out);
