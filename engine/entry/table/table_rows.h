#pragma once
// Row work of the table grid that needs no window: whole rows inserted,
// deleted, moved, copied and pasted across every column of a table item,
// the row marks that select them, and the cursor and scroll arithmetic of
// the grid.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/text/csv_record.h"

class Tkdat;
class Tarrys;

// Column flag: hidden in the grid (a 5-pixel strip), set by the width work.
inline constexpr int32_t COL_TABLE_HIDDEN = 0x10;
// The grid serves at most this many rows; a negative row setting means it.
inline constexpr int kGridMaxRows = 9999;
// Copied rows go to this file of the temporary folder.
inline constexpr const char* kRowCopyFileName = "CLIPARRY.CSV";
// The clipboard block of copied rows: the file's path, NUL-terminated.
inline constexpr size_t kRowBlockSize = 256;

// The rows a table item shows in the grid.
int GridRowCount(int rowSetting);

// Row marks: bit 0 marked, bit 1 the mark saved when a drag or a select
// all began. The mark end is the index of the last marked row + 1.
using RowMarks = std::vector<unsigned char>;
int MarkEnd(const RowMarks& marks);
bool IsMarked(const RowMarks& marks, int row);

// Elements with fixed values take their initial values again (a row change
// shifts the cells of every column).
void ResetElementValues(Tarrys& t);

// A cell of a fixed element that its list holds (every row when the list is
// empty and emptyListFixesAll).
bool IsFixedByColumn(const Tarrys& t, int column, int row, bool emptyListFixesAll);

// `count` empty rows at `row` in every column (shorter columns padded up to
// it); the cells below move down, past the row count if need be, where they
// are kept hidden until a delete brings them back. False, with nothing
// changed, for a row outside the table or when a column would hold more
// cells than an item can store.
bool InsertGridRow(Tarrys& t, int row, int rowCount, int count = 1);
// The marked rows (below the mark end), else the row `current`, deleted in
// every column; the rows after them close up.
void DeleteGridRows(Tarrys& t, const RowMarks& marks, int current);
// The marked rows moved one place up (down) as a block. The marks follow
// the rows. Answers the row the cursor goes to, or -1 when nothing moved.
int MoveMarkedRowsUp(Tarrys& t, RowMarks& marks, int rowCount);
int MoveMarkedRowsDown(Tarrys& t, RowMarks& marks, int rowCount);

// The copied-rows file: the names of every column in display order, then
// one record per marked row (or the current row alone).
void WriteRowCopy(FILE* out, const Tarrys& t, const RowMarks& marks, int current);
// Whether a pasted header names exactly the first `width` columns.
bool RowHeaderMatches(const Tarrys& t, const CsvRecord& header, int width);

enum class PasteMode { Insert, Overwrite };
// The records of `in` (its header already read) written into the rows from
// `row` on, in the first `width` columns, as many as the table has rows
// for; inserted rows push the others down as InsertGridRow does, overwrite
// writes nothing past the row count. The rows written are marked when
// `marks`. Answers the number of rows written, or -1, with nothing changed,
// when the insert has no room (InsertGridRow).
int PasteGridRows(Tkdat& item, CsvBuffers& buffers, FILE* in, int width, int row, int rowCount, PasteMode mode,
                  RowMarks* marks);

// The clipboard block naming the copied-rows file, and its reading: none
// when the bytes are not a block or have no NUL inside it.
std::string EncodeRowBlock(std::string_view path);
std::optional<std::string> DecodeRowBlock(std::string_view bytes);
// Whether a path from a clipboard block names a copied-rows file of this
// user's engine: a regular file (no link) of that name inside the engine's
// temporary folder.
bool RowCopyFileAcceptable(const std::string& winPath);

// ---- cursor and scrolling

// The width a column takes on screen: hidden and narrow columns take 5.
int DrawnWidth(int width);
// Left edge of a column (sum of the drawn widths before it).
int ColumnLeft(const std::vector<int>& widths, int column);
// The column n shown columns to the left (step -1) or right (+1) of
// `from`, skipping hidden ones; -1 when there is none.
int StepShownColumn(const std::vector<int32_t>& flags, int from, int step, int n);
// A column to make current: clamped, and moved off a hidden column to the
// first shown one on its right, else the nearest on its left.
int ShownColumnFor(const std::vector<int32_t>& flags, int column);
// The horizontal scroll position that brings a column into a view of the
// given width.
int ScrollXForColumn(const std::vector<int>& widths, int column, int scrollX, int clientWidth);
// The top row that brings a row into a view of `visible` rows.
int TopRowForRow(int row, int top, int visible);
// A horizontal position snapped to the left edge of the column it falls
// in; the last column is never passed.
int SnapScrollX(const std::vector<int>& widths, int target);
