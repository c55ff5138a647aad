#include "engine/extdata/itemfile/item_csv.h"

#include <algorithm>
#include <memory>

#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/edit_lock.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace {

// Item flags as the item files use them.
constexpr int32_t kProtected = ITEM_PROTECTED;  // not filled from a plain item-value file
constexpr int32_t kTable = ITEM_TABLE;
constexpr int32_t kHidden = ITEM_NOT_ENTRY;  // never written, never filled
constexpr int32_t kMarked = ITEM_MARKED;
constexpr int32_t kAsLoaded = ITEM_AS_LOADED;
constexpr int32_t kChosen = ITEM_WORKING;
constexpr int32_t kChanged = ITEM_CHANGED;
// A column with this flag keeps its rows (all, or those of its row list).
constexpr int32_t kColumnProtectsRows = COL_RESETS;

constexpr int kMaxBlockRows = 9999;

bool Has(const Tkdat& item, int32_t bits) { return (item.flags & bits) != 0; }

// The marked items when any is marked, else all; the marks are cleared.
void ChooseItems(Tkdat* items, int count) {
    bool anyMarked = false;
    for (int i = 0; i < count; ++i) anyMarked |= Has(items[i], kMarked);
    for (int i = 0; i < count; ++i) {
        Tkdat& it = items[i];
        if (!anyMarked || Has(it, kMarked))
            it.flags |= kChosen;
        else
            it.flags &= ~kChosen;
        it.flags &= ~kMarked;
    }
}

void TakeValue(Tkdat& item, const CsvRecord& rec) {
    item.content = rec.size() > 1 ? rec[1] : std::string();
    item.flags = (item.flags | kMarked | kChanged) & ~kAsLoaded;
}

bool IsEndRecord(const CsvRecord& rec) { return !rec.empty() && rec[0] == "//"; }

bool ProtectsRow(const Tarry& column, int row) {
    if (!(column.flags & kColumnProtectsRows)) return false;
    return column.rowList.empty() ||
           std::find(column.rowList.begin(), column.rowList.end(), uint16_t(row)) != column.rowList.end();
}

// Empties a table before its block fills it; rows a column protects stay.
void ClearUnprotectedRows(Tarrys& table) {
    for (Tarry& col : table.columns) {
        if (!(col.flags & kColumnProtectsRows)) {
            col.cells.clear();
            continue;
        }
        for (size_t r = 0; r < col.cells.size(); ++r)
            if (!ProtectsRow(col, int(r))) col.cells[r].clear();
        while (!col.cells.empty() && col.cells.back().empty()) col.cells.pop_back();
    }
}

}  // namespace

void WriteTableBlock(FILE* stream, const std::string& name, const Tarrys& table) {
    FioFPuts(("/" + name).c_str(), stream);
    for (const Tarry& col : table.columns) {
        FioFPutc(',', stream);
        CsvWriteField(stream, col.name);
    }
    FioFPuts("\r\n", stream);
    size_t rows = 0;
    for (const Tarry& col : table.columns) {
        size_t used = col.cells.size();
        while (used > 0 && col.cells[used - 1].empty()) --used;
        rows = std::max(rows, used);
    }
    for (size_t r = 0; r < rows; ++r) {
        for (const Tarry& col : table.columns) {
            FioFPutc(',', stream);
            if (r < col.cells.size()) CsvWriteField(stream, col.cells[r]);
        }
        FioFPuts("\r\n", stream);
    }
    FioFPuts("\"//\"\r\n", stream);
}

int ReadTableBlock(CsvBuffers& buffers, FILE* stream, const CsvRecord& headerRecord, Tkdat* items, int count) {
    if (headerRecord.empty() || headerRecord[0] == "//") return 0;
    const std::string name = headerRecord[0].substr(1);
    Tkdat* target = nullptr;
    for (int i = 0; i < count && !target; ++i) {
        Tkdat& it = items[i];
        if (Has(it, kTable) && Has(it, kChosen) && !Has(it, kProtected) && !Has(it, kHidden) && it.name == name)
            target = &it;
    }
    CsvRecord rec;
    if (!target) {
        for (;;) {
            if (CsvReadRecord(buffers, stream, &rec) != 0) return -1;
            if (IsEndRecord(rec)) return 0;
        }
    }
    target->flags = (target->flags | kMarked | kChanged) & ~kAsLoaded;
    Tarrys& table = target->table;
    ClearUnprotectedRows(table);
    std::vector<int> map(headerRecord.size(), -1);
    for (size_t i = 1; i < headerRecord.size(); ++i)
        for (int c = 0; c < table.ColumnCount(); ++c)
            if (table.columns[size_t(c)].name == headerRecord[i]) {
                map[i] = c;
                break;
            }
    for (int k = 0; k < kMaxBlockRows; ++k) {
        if (CsvReadRecord(buffers, stream, &rec) != 0) return -1;
        if (IsEndRecord(rec)) return 0;
        if (table.rowCount >= 0 && k >= table.rowCount) continue;
        for (size_t i = 1; i < rec.size() && i < map.size(); ++i) {
            if (map[i] < 0 || ProtectsRow(table.columns[size_t(map[i])], k)) continue;
            table.SetCell(map[i], k, rec[i], false);
        }
    }
    return 0;
}

int WriteItemsCsv(const char* path, Tkdat* items, int count) {
    qrx::DeleteFileAt(path ? path : "");
    // Made anew: whatever took the name since (a link planted there) makes
    // the write fail rather than be written through.
    FioError = 0;
    const int fd = qrx::FileOpen(path ? path : "", qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
    FILE* f = fd >= 0 ? qrx::StreamOnFile(fd, "wb") : nullptr;
    if (!f) {
        FioError |= FIO_CREATE_FAILED;
        return -1;
    }
    return WriteItemsCsvTo(f, items, count);
}

int WriteItemsCsvTo(FILE* f, Tkdat* items, int count) {
    ChooseItems(items, count);
    for (int i = 0; i < count; ++i) {
        const Tkdat& it = items[i];
        if (!Has(it, kChosen) || Has(it, kHidden)) continue;
        if (Has(it, kTable))
            WriteTableBlock(f, it.name, it.table);
        else
            CsvWriteRecord(f, CsvRecord{it.name, it.content});
    }
    FioFClose(f);
    return 0;
}

int ReadItemsCsv(const char* path, Tkdat* items, int count) {
    if (!ValuesWritable(items, count)) return -1;
    if (IsTaggedItemFile(path) == 0) return ReadTaggedItemValues(path, items, count);
    FILE* f = FioFOpenRead(path, "rb");
    if (!f) return -1;
    ChooseItems(items, count);
    std::unique_ptr<CsvBuffers> buffers = CsvAllocBuffers();
    CsvRecord rec;
    while (CsvReadRecord(*buffers, f, &rec) == 0) {
        if (rec.empty() || rec[0].empty()) continue;
        if (rec[0][0] == '/') {
            if (ReadTableBlock(*buffers, f, rec, items, count) != 0) break;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            Tkdat& it = items[i];
            if (Has(it, kChosen) && !Has(it, kProtected | kTable | kHidden) && it.name == rec[0]) TakeValue(it, rec);
        }
    }
    CsvFreeBuffers(buffers);
    FioFCloseRead(f);
    // Values read before a failed read stay; the failure is told by the word.
    return (FioError & FIO_READ_FAILED) ? -1 : 0;
}

int UpdateItemsCsv(const char* path, Tkdat* items, int count) {
    if (FioIsReadOnly(path)) return -1;
    // Read, merged and written under the file's lock, through a work file
    // of this process's own: documents merged into one file at once all
    // keep their values.
    qrx::FileRewriteLock lock;
    if (!lock.Take(path ? path : "")) {
        FioError |= FIO_CREATE_FAILED;
        return -1;
    }
    FILE* in = FioFOpenRead(path, "rb");
    if (!in) return -1;
    std::string workPath;
    FILE* out = FioFOpenWork(lock, workPath, "wb");
    if (!out) {
        FioFCloseRead(in);
        return -1;
    }
    std::unique_ptr<CsvBuffers> buffers = CsvAllocBuffers();
    CsvBuffers& b = *buffers;
    CsvRecord rec;
    auto findItem = [&](const std::string& name, bool table) -> Tkdat* {
        for (int i = 0; i < count; ++i) {
            Tkdat& it = items[i];
            if (Has(it, kTable) == table && !Has(it, kHidden) && it.name == name) return &it;
        }
        return nullptr;
    };
    bool ended = false;
    while (!ended) {
        if (CsvReadRecord(b, in, &rec) != 0) {
            CsvCopyRest(b, in, out);
            break;
        }
        if (rec.empty() || rec[0].empty() || rec[0] == "//") {
            CsvWriteRecord(out, b);
            continue;
        }
        if (rec[0][0] != '/') {
            if (Tkdat* it = findItem(rec[0], false))
                CsvWriteRecord(out, CsvRecord{it->name, it->content});
            else
                CsvWriteRecord(out, b);
            continue;
        }
        Tkdat* it = findItem(rec[0].substr(1), true);
        if (it)
            WriteTableBlock(out, it->name, it->table);
        else
            CsvWriteRecord(out, b);
        // The old block up to and including its end record: dropped when
        // written anew, else copied as it stands.
        for (;;) {
            if (CsvReadRecord(b, in, &rec) != 0) {
                // A block without its end record runs to the end of the
                // file; what follows a Ctrl-Z is kept.
                CsvCopyRest(b, in, out);
                ended = true;
                break;
            }
            if (!it) CsvWriteRecord(out, b);
            if (IsEndRecord(rec)) break;
        }
    }
    CsvFreeBuffers(buffers);
    FioFCloseRead(in);
    FioFClose(out);
    // A work file not put in place goes with the hold.
    if (FioError || !lock.PutInPlace(workPath)) return -1;
    return 0;
}

int ReadTaggedItemValues(const char* path, Tkdat* items, int count) {
    if (!ValuesWritable(items, count)) return -1;
    for (int i = 0; i < count; ++i) items[i].flags |= kChosen;
    FILE* f = FioFOpenRead(path, "rb");
    if (!f) return -1;
    std::unique_ptr<CsvBuffers> buffers = CsvAllocBuffers();
    CsvRecord rec;
    // Every writer ends each record with its line: a last one without it
    // (or a table without its end record) is where the file was cut.
    bool lastEnded = true, tableEnded = true;
    auto next = [&] {
        const int r = CsvReadRecord(*buffers, f, &rec);
        if (r == 0) lastEnded = buffers->LastLine().ends_with('\n') || !std::feof(f);
        return r;
    };
    int result = -1;
    if (next() == 0 && !rec.empty() && rec[0] == "<WQD>") {
        while (next() == 0) {
            if (rec.empty()) continue;
            if (rec[0] == "/=/") break;
            if (rec[0].compare(0, 2, "/=") == 0) {
                result = 0;
                break;
            }
        }
    }
    bool ended = false;  // by its end record, or a Ctrl-Z: not cut
    while (result == 0) {
        if (next() != 0) {
            ended = !std::feof(f);
            break;
        }
        if (rec.empty() || rec[0].empty()) continue;
        if (rec[0] == "/=/") {
            ended = true;
            break;
        }
        if (rec[0][0] == '/') {
            if (ReadTableBlock(*buffers, f, rec, items, count) != 0) {
                tableEnded = !std::feof(f);
                break;
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            Tkdat& it = items[i];
            if (!Has(it, kTable | kHidden) && it.name == rec[0]) TakeValue(it, rec);
        }
    }
    CsvFreeBuffers(buffers);
    FioFCloseRead(f);
    if (result == 0 && !ended && (!lastEnded || !tableEnded)) {
        // The values are taken as far as they go, as the reader always did;
        // what the cut took is said.
        qrx::Failure cut;
        cut.file = FileAsShown(path);
        // A table without its end line is cut; a last line without its line
        // end, which the reader takes all the same, only looks so.
        cut.cause = tableEnded ? qrx::Cause::Unended : qrx::Cause::Cut;
        if (!tableEnded) cut.where = qrx::SJ("表の終わりの行「//」がありません");
        qrx::NoteLeftOut(cut, qrx::SJ("項目の値"));
    }
    return (FioError & FIO_READ_FAILED) ? -1 : result;
}
