#include "engine/entry/table/table_db_add.h"

#include "engine/common/env/applog.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/msgbox.h"

using qrx::SJ;

DbAddResult AddRowsToExternalDbTable(
    qrx::Hwnd owner, const std::string& attr, const char* element, const std::vector<int>& rows,
    const std::function<const std::string*(int row, const std::string& name)>& rowValue, const std::string& keyName) {
    const std::string question =
        SJ("指定の内容を外部ＤＢの最終行に追加します。") + "\n" + SJ("（いいえの場合は,同一の項目内容にマージします）");
    const int answer = AppMessageBox(owner, question.c_str(), SJ("外部ＤＢ追加").c_str(), qrx::MB_YESNOCANCEL);
    if (answer != qrx::IDYES && answer != qrx::IDNO) return DbAddResult::Cancelled;
    std::string path;
    std::vector<std::string> pairs;
    if (ParseDbLinkAttr(attr.c_str(), path, pairs, element ? element : "") != 0) return DbAddResult::NoLink;
    DB_LIB db;
    db.SetOwner(owner);
    // A failure the table has said already is not said a second time.
    auto failed = [&](const char* what) {
        if (db.FailureShown()) return DbAddResult::Failed;
        const std::string text = "<" + path + ">\n" + SJ(what);
        AppMessageBox(owner, text.c_str(), SJ("外部ＤＢ追加").c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return DbAddResult::Failed;
    };
    const char* const notOpened = "外部ＤＢを開けませんでした";
    // Held from the read of the records to the rewrite (the table's own
    // rewrite shares the hold): a change another program makes in between
    // is not written over.
    qrx::FileRewriteLock hold;
    if (!hold.Take(path)) return failed("外部ＤＢに書き込めませんでした");
    // The existing records, read whole before the table is rewritten.
    if (db.Open(path.c_str()) != 0 || db.BuildIndex(nullptr, false) < 0) return failed(notOpened);
    // Every row is written anew from its fields: a table not read whole
    // would lose what the reader left out.
    if (const qrx::Failure why = db.NotReadWhole()) {
        db.TellNotRewritten(why, "外部ＤＢに追加出来ません。", "外部ＤＢ追加");
        return DbAddResult::Failed;
    }
    std::vector<CsvRecord> existing(size_t(db.rowCount));
    for (int i = 0; i < db.rowCount; ++i)
        if (db.ReadRecord(i, existing[size_t(i)]) != 0) return failed(notOpened);
    const CsvRecord header = db.header;
    db.Close();
    // Each row as a record in the table's column order.
    int keyColumn = -1;
    std::vector<CsvRecord> added;
    for (int row : rows) {
        CsvRecord record;
        for (size_t c = 0; c < header.size(); ++c) {
            std::string name = header[c];
            for (size_t p = 0; p + 1 < pairs.size(); p += 2)
                if (pairs[p] == name) {
                    name = pairs[p + 1];
                    break;
                }
            const std::string* v = rowValue(row, name);
            record.push_back(v ? *v : std::string());
            if (keyColumn < 0 && v && name == keyName) keyColumn = int(c);
        }
        added.push_back(std::move(record));
    }
    std::vector<bool> used(added.size(), false);
    if (answer == qrx::IDNO && keyColumn >= 0)
        for (CsvRecord& record : existing) {
            if (size_t(keyColumn) >= record.size()) continue;
            for (size_t r = 0; r < added.size(); ++r)
                if (!used[r] && added[r][size_t(keyColumn)] == record[size_t(keyColumn)]) {
                    record = added[r];
                    used[r] = true;
                    break;
                }
        }
    // The table asks before it rewrites a file outside the engine's folders.
    if (db.BeginRewrite(path.c_str()) != 0) return db.FailureShown() ? DbAddResult::Failed : DbAddResult::Cancelled;
    for (const CsvRecord& record : existing) CsvWriteRecord(db.WorkStream(), record);
    for (size_t r = 0; r < added.size(); ++r)
        if (!used[r]) CsvWriteRecord(db.WorkStream(), added[r]);
    if (db.EndRewrite(false) == 0) return DbAddResult::Written;
    return failed("外部ＤＢに書き込めませんでした");
}
