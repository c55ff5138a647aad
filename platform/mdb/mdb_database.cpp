// The Access reader's library: files read through mdbtools.
#include "platform/mdb/mdb_database.h"

#include <iconv.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

// Owns the library's handle; shared by the database and its open tables.
struct HandleOwner {
    ::MdbHandle* mdb = nullptr;
    int fd = -1;          // the file as the file layer opened it, named to the library
    std::string winPath;  // the file as the user knows it
    ~HandleOwner() {
        if (mdb) ::mdb_close(mdb);
        if (fd >= 0) ::close(fd);
    }
};

// Text straight to CP932 for this handle alone: the library's own choice
// follows process-wide environment variables.
bool UseCp932Text(::MdbHandle* mdb) {
    ::mdb_iconv_close(mdb);
    // Access 97 files hold their text in the system's code page, which is
    // CP932 for the lists this reads; later files hold UCS-2.
    const char* stored = IS_JET3(mdb) ? "CP932" : "UCS-2LE";
    mdb->iconv_in = ::iconv_open("CP932", stored);
    mdb->iconv_out = ::iconv_open(stored, "CP932");
    return mdb->iconv_in != (iconv_t)-1 && mdb->iconv_out != (iconv_t)-1;
}

// The library prints its complaints about a file on the standard error;
// the reader says what is wrong its own way (failure.h), so while the
// library reads they go nowhere. One reading at a time: the stream is the
// process's.
class LibraryWordsKept {
public:
    LibraryWordsKept() : lock_(Mutex()) {
        static std::FILE* nowhere = std::fopen("/dev/null", "w");
        if (!nowhere) return;
        std::fflush(stderr);
        saved_ = stderr;
        stderr = nowhere;
    }
    ~LibraryWordsKept() {
        if (!saved_) return;
        std::fflush(stderr);
        stderr = saved_;
    }
    LibraryWordsKept(const LibraryWordsKept&) = delete;
    LibraryWordsKept& operator=(const LibraryWordsKept&) = delete;

private:
    static std::recursive_mutex& Mutex() {
        static std::recursive_mutex mutex;
        return mutex;
    }
    std::lock_guard<std::recursive_mutex> lock_;
    std::FILE* saved_ = nullptr;
};

const char* const kNotAccess = "Access データベースの形式ではありません";

// The file's head, looked at before the library reads it: a file that is
// no database the library knows, or one cut short of its first pages, is
// noted as such (the library would say it only on the standard error).
bool HeadIsWhole(int fd, std::string_view winPath) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return true;  // the library reads and says
    if (st.st_size == 0) {
        NoteDamaged(winPath, Cause::Empty);
        return false;
    }
    unsigned char head[0x18] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 0) {
        NoteFileFailure(winPath, errno);
        return false;
    }
    static const unsigned char kStart[4] = {0x00, 0x01, 0x00, 0x00};
    const bool signature =
        got >= 19 && std::memcmp(head, kStart, 4) == 0 &&
        (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
    if (!signature) {
        NoteDamaged(winPath, Cause::Damaged, Utf8ToCp932(kNotAccess));
        return false;
    }
    if (got < ssize_t(sizeof head)) {
        NoteDamaged(winPath, Cause::Cut);
        return false;
    }
    const uint32_t version =
        uint32_t(head[0x14]) | uint32_t(head[0x15]) << 8 | uint32_t(head[0x16]) << 16 | uint32_t(head[0x17]) << 24;
    if (version > MDB_VER_ACCDB_2019) {
        NoteDamaged(winPath, Cause::Damaged, Utf8ToCp932(kNotAccess));
        return false;
    }
    // Its first pages whole, the catalogue's among them (page 2). A file
    // cut inside a later page opens: its tables say they are damaged
    // (Damaged), so a list the cut reaches is no list without the row.
    const off_t page = version == MDB_VER_JET3 ? 2048 : 4096;
    if (st.st_size < 3 * page) {
        NoteDamaged(winPath, Cause::Cut);
        return false;
    }
    return true;
}

std::string TakeGString(char* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

MdbType TypeOf(int code) {
    switch (code) {
        case MDB_BOOL:
            return MdbType::Boolean;
        case MDB_BYTE:
            return MdbType::Byte;
        case MDB_INT:
            return MdbType::Integer;
        case MDB_LONGINT:
            return MdbType::Long;
        case MDB_MONEY:
            return MdbType::Currency;
        case MDB_FLOAT:
            return MdbType::Single;
        case MDB_DOUBLE:
            return MdbType::Double;
        case MDB_DATETIME:
            return MdbType::DateTime;
        case MDB_BINARY:
            return MdbType::Binary;
        case MDB_TEXT:
            return MdbType::Text;
        case MDB_OLE:
            return MdbType::Ole;
        case MDB_MEMO:
            return MdbType::Memo;
        case MDB_REPID:
            return MdbType::ReplicationId;
        case MDB_NUMERIC:
            return MdbType::Numeric;
        case MDB_COMPLEX:
            return MdbType::Complex;
        default:
            return MdbType::Unknown;
    }
}

uint64_t LittleEndian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Size of the stored value of a fixed-width type; 0 for the others.
size_t FixedSize(MdbType t) {
    switch (t) {
        case MdbType::Byte:
            return 1;
        case MdbType::Integer:
            return 2;
        case MdbType::Long:
        case MdbType::Single:
            return 4;
        case MdbType::Currency:
        case MdbType::Double:
        case MdbType::DateTime:
            return 8;
        default:
            return 0;
    }
}

class LibMdbTableCursor final : public MdbTableCursor {
public:
    LibMdbTableCursor(std::shared_ptr<HandleOwner> owner, ::MdbTableDef* table)
        : owner_(std::move(owner)), table_(table) {
        for (unsigned i = 0; i < table_->columns->len; ++i) {
            auto* col = static_cast<::MdbColumn*>(g_ptr_array_index(table_->columns, i));
            columns_.push_back({col->name, TypeOf(col->col_type)});
        }
        ::mdb_rewind_table(table_);
        if (cutInAPage_) NoteDamaged(owner_->winPath, Cause::Cut);
    }
    ~LibMdbTableCursor() override { ::mdb_free_tabledef(table_); }

    const std::vector<MdbColumnInfo>& Columns() const override { return columns_; }

    bool Fetch(std::vector<MdbValue>& row) override {
        row.clear();
        const LibraryWordsKept quiet;
        if (!::mdb_fetch_row(table_)) {
            endedShort_ = EndedShort();
            if (endedShort_) NoteDamaged(owner_->winPath, Cause::Cut);
            return false;
        }
        ++fetched_;
        ::MdbHandle* mdb = owner_->mdb;
        const size_t pageSize = size_t(mdb->fmt->pg_size);
        for (unsigned i = 0; i < table_->columns->len; ++i) {
            auto* col = static_cast<::MdbColumn*>(g_ptr_array_index(table_->columns, i));
            MdbValue v;
            v.type = columns_[i].type;
            // The row's values stay in the page buffer after a fetch; each
            // column records where its value lies (length 0: null).
            const int start = col->cur_value_start;
            const int len = col->cur_value_len;
            if (v.type == MdbType::Boolean) {
                // Yes/No values live in the null mask; the library leaves
                // its null flag in the length: 0 (bit set) is Yes.
                v.isNull = false;
                v.integer = len ? 0 : 1;
                row.push_back(std::move(v));
                continue;
            }
            if (len <= 0 || start < 0 || size_t(start) + size_t(len) > pageSize) {
                row.push_back(std::move(v));
                continue;
            }
            const unsigned char* p = mdb->pg_buf + start;
            const size_t need = FixedSize(v.type);
            if (need > 0) {
                if (size_t(len) < need) {
                    row.push_back(std::move(v));
                    continue;
                }
                v.isNull = false;
                uint64_t raw = LittleEndian(p, need);
                switch (v.type) {
                    case MdbType::Byte:
                        v.integer = int64_t(raw);
                        break;
                    case MdbType::Integer:
                        v.integer = int16_t(uint16_t(raw));
                        break;
                    case MdbType::Long:
                        v.integer = int32_t(uint32_t(raw));
                        break;
                    case MdbType::Currency:
                        v.integer = int64_t(raw);
                        break;
                    case MdbType::Single: {
                        uint32_t bits = uint32_t(raw);
                        float f;
                        std::memcpy(&f, &bits, sizeof f);
                        v.real = f;
                        break;
                    }
                    default: {
                        double d;
                        std::memcpy(&d, &raw, sizeof d);
                        v.real = d;
                        break;
                    }
                }
            } else if (v.type == MdbType::Text || v.type == MdbType::Memo) {
                v.isNull = false;
                v.text = TakeGString(::mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len));
            } else if (v.type == MdbType::Numeric) {
                v.isNull = false;
                v.text = TakeGString(::mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec));
            } else {
                v.isNull = false;  // a value without a form we hand out
            }
            row.push_back(std::move(v));
        }
        return true;
    }

    bool Damaged() const override { return cutInAPage_ || endedShort_; }

private:
    // The library answers "no more rows" also when a data page cannot be
    // read, and reads a page the file ends inside as if the rest were
    // zeros: the rows ended before the count the table keeps, or the
    // table's page map still names a page after the last one read.
    bool EndedShort() const {
        if (fetched_ < uint64_t(table_->num_rows)) return true;
        if (table_->num_rows == 0 || !table_->usage_map) return false;
        return ::mdb_map_find_next(owner_->mdb, table_->usage_map, unsigned(table_->map_sz), table_->cur_phys_pg) > 0;
    }
    static bool FileEndsInsideAPage(const HandleOwner& owner) {
        struct stat st;
        return ::fstat(owner.fd, &st) == 0 && st.st_size % owner.mdb->fmt->pg_size != 0;
    }

    std::shared_ptr<HandleOwner> owner_;
    ::MdbTableDef* table_;
    std::vector<MdbColumnInfo> columns_;
    uint64_t fetched_ = 0;
    bool endedShort_ = false;
    // Rows may be read from the part of a page the file lacks.
    bool cutInAPage_ = FileEndsInsideAPage(*owner_);
};

class LibMdbDatabase final : public MdbDatabase {
public:
    explicit LibMdbDatabase(std::shared_ptr<HandleOwner> owner) : owner_(std::move(owner)) {}

    std::vector<std::string> TableNames() override {
        std::vector<std::string> names;
        for (::MdbCatalogEntry* e : Tables())
            if (::mdb_is_user_table(e)) names.push_back(e->object_name);
        return names;
    }

    std::unique_ptr<MdbTableCursor> OpenTable(std::string_view name, std::string& error) override {
        const LibraryWordsKept quiet;
        for (::MdbCatalogEntry* e : Tables()) {
            if (!EqualsNoCase(e->object_name, name)) continue;
            ::MdbTableDef* table = ::mdb_read_table(e);
            if (!table) break;
            if (!::mdb_read_columns(table)) {
                ::mdb_free_tabledef(table);
                break;
            }
            return std::make_unique<LibMdbTableCursor>(owner_, table);
        }
        error = "no table " + std::string(name);
        return nullptr;
    }

private:
    std::vector<::MdbCatalogEntry*> Tables() {
        std::vector<::MdbCatalogEntry*> out;
        ::MdbHandle* mdb = owner_->mdb;
        if (!mdb->catalog) return out;
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* e = static_cast<::MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE) out.push_back(e);
        }
        return out;
    }

    std::shared_ptr<HandleOwner> owner_;
};

std::unique_ptr<MdbDatabase> Open(std::string_view winPath, std::string& error) {
    // Opened as every file is (from its folder's descriptor, a regular file
    // only); the library is given this process's own descriptor of it, so
    // it opens nothing by the path.
    auto owner = std::make_shared<HandleOwner>();
    owner->fd = FileOpen(winPath, kOpenRead);
    owner->winPath = std::string(winPath);
    if (owner->fd < 0) {
        error = "no file " + std::string(winPath);
        return nullptr;
    }
    if (!HeadIsWhole(owner->fd, winPath)) {
        error = "not a whole database: " + std::string(winPath);
        return nullptr;
    }
    const LibraryWordsKept quiet;
    const std::string held = "/proc/self/fd/" + std::to_string(owner->fd);
    owner->mdb = ::mdb_open(held.c_str(), MDB_NOFLAGS);
    if (!owner->mdb) {
        NoteDamaged(winPath, Cause::Damaged, Utf8ToCp932(kNotAccess));
        error = "not a database: " + std::string(winPath);
        return nullptr;
    }
    if (!UseCp932Text(owner->mdb)) {
        error = "no CP932 conversion";
        return nullptr;
    }
    if (!::mdb_read_catalog(owner->mdb, MDB_ANY)) {
        NoteDamaged(winPath, Cause::Damaged, SJ("データベースの目録"));
        error = "no catalogue in " + std::string(winPath);
        return nullptr;
    }
    return std::make_unique<LibMdbDatabase>(std::move(owner));
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_mdb() {
    static const qrx::MdbFacility table{qrx::Open};
    return &table;
}
