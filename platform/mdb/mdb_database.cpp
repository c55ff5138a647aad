// The Access reader's library: files read through mdbtools.
#include "platform/mdb/mdb_database.h"

#include <iconv.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

// Owns the library's handle; shared by the database and its open tables.
struct HandleOwner {
    ::MdbHandle* mdb = nullptr;
    int fd = -1;  // the file as the file layer opened it, named to the library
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
    }
    ~LibMdbTableCursor() override { ::mdb_free_tabledef(table_); }

    const std::vector<MdbColumnInfo>& Columns() const override { return columns_; }

    bool Fetch(std::vector<MdbValue>& row) override {
        row.clear();
        if (!::mdb_fetch_row(table_)) {
            endedShort_ = EndedShort();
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
    if (owner->fd < 0) {
        error = "no file " + std::string(winPath);
        return nullptr;
    }
    const std::string held = "/proc/self/fd/" + std::to_string(owner->fd);
    owner->mdb = ::mdb_open(held.c_str(), MDB_NOFLAGS);
    if (!owner->mdb) {
        error = "not a database: " + std::string(winPath);
        return nullptr;
    }
    if (!UseCp932Text(owner->mdb)) {
        error = "no CP932 conversion";
        return nullptr;
    }
    if (!::mdb_read_catalog(owner->mdb, MDB_ANY)) {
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
