/*
 * Turns the D entry into a table path and name pairs, opens the table, asks whether to append or
 * merge, then builds one record in header order and hands it to the table. Nothing is written
 * before the question is answered, and an early return leaves the table without a new record.
 */
#include "engine/entry/rules/db_add.h"

#include <vector>

#include "engine/common/env/applog.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/write_operation.h"

using qrx::SJ;

DbAddResult AddToExternalDbTable(qrx::Hwnd owner, const std::string& attr, const char* element,
                                 const DbFieldSource& valueOf, const std::string& keyName) {
    std::string path;
    std::vector<std::string> pairs;
    if (ParseDbLinkAttr(attr.c_str(), path, pairs, element ? element : "") != 0) return DbAddResult::NoLink;
    DB_LIB db;
    db.SetOwner(owner);
    // Created ahead of Open, so that a refusal met during the open can still be told below.
    const qrx::ReadRefusalWatch reads;
    if (db.Open(path.c_str()) != 0) {
        // A read failure the table said is not said a second time; a table
        // another's link kept from being read is said as not read.
        if (db.FailureShown()) return DbAddResult::Failed;
        const std::string text = reads.Met() ? reads.TakeText() : "<" + path + ">\n" + SJ("外部ＤＢを開けませんでした");
        AppMessageBox(owner, text.c_str(), SJ("外部ＤＢ追加").c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return DbAddResult::Failed;
    }
    const std::string question =
        SJ("指定の内容を外部ＤＢの最終行に追加します。") + "\n" + SJ("（いいえの場合は,同一の項目内容にマージします）");
    const int answer = AppMessageBox(owner, question.c_str(), SJ("外部ＤＢ追加").c_str(), qrx::MB_YESNOCANCEL);
    if (answer != qrx::IDYES && answer != qrx::IDNO) return DbAddResult::Cancelled;
    CsvRecord record;
    int keyColumn = -1;
    for (size_t c = 0; c < db.header.size(); ++c) {
        std::string name = db.header[c];
        for (size_t p = 0; p + 1 < pairs.size(); p += 2)
            if (pairs[p] == name) {
                name = pairs[p + 1];
                // Stops at the first pair, since the replaced name would otherwise be compared
                // with later pairs: with A to B and B to C, column A must end as B.
                break;
            }
        const std::string* v = valueOf(name);
        // A column without a value still gets an empty field, which keeps field positions equal to
        // header positions.
        record.push_back(v ? *v : std::string());
        if (keyColumn < 0 && v && name == keyName) keyColumn = int(c);
    }
    const int key = answer == qrx::IDYES ? -1 : keyColumn;
    return db.AddRecord(key, record) == 0 ? DbAddResult::Written : DbAddResult::Failed;
}
