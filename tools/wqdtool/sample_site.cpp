#include "tools/wqdtool/sample_site.h"

#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_text.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/containers/ssvlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_import.h"
#include "engine/library/tree/mtree.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "tools/wqdtool/entry_sample.h"
#include "tools/wqdtool/name_cause.h"
#include "tools/wqdtool/sample_parts.h"

namespace wqdtool {

namespace {

using qrx::SJ;

constexpr const char* kLibrary = "sample1";
// The fill-in sample package names this library and its title as the form.
constexpr const char* kFillInLibrary = "sample3";
constexpr const char* kSiteName = "駅前ビル新築工事";

TDic Entry(const std::string& key, const std::string& value, int number = 0) {
    TDic d;
    d.number = number;
    d.key = key;
    d.value = value;
    return d;
}

Tkdat TextItem(const char* name, const char* value = "") {
    Tkdat k;
    k.name = SJ(name);
    k.content = SJ(value);
    return k;
}

Tkdat TableItem(const char* name, const std::vector<const char*>& columns,
                const std::vector<std::vector<const char*>>& rows = {}) {
    Tkdat k;
    k.name = SJ(name);
    k.flags = ITEM_TABLE;
    AddTableColumns(k, columns, rows);
    return k;
}

// A plain form: a heading, a frame, and one labelled field per item (a
// table shows its first rows).
bool SaveForm(int h, const char* heading, const Tkdats& items) {
    GFILE_DATA doc(0, "SITE.KFM", "", -1, GFILE_DATA::MODE_EMBEDDED_FORM);
    GGG_LIST* list = doc.List1();
    if (!list) return false;
    auto text = [&](int l, int t, int r, int b, const std::string& s, int size, int flags) {
        auto f = std::make_unique<GTXT_DATA>();
        f->SetFrame({l, t, r, b});
        f->SetText(s);
        if (GTXT_ATR* a = f->TextAttr()) *a = TextAttr(size, flags);
        if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
        if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
        f->CalcBounds();
        list->Append(std::move(f));
    };
    auto input = [&](int l, int t, int r, int b, const std::string& name, const std::string& column, int row) {
        auto f = std::make_unique<GCMD_DATA>();
        f->SetFrame({l, t, r, b});
        f->SetNaming(GCMD_NAME_ATR{name, column, row, 0});
        if (GTXT_ATR* a = f->TextAttr()) *a = TextAttr(220, 0x40 | 0x08);
        if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
        if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
        f->CalcBounds();
        list->Append(std::move(f));
    };
    text(1000, 900, 10900, 1600, SJ(heading), 400, 0x40 | 0x08 | 0x01);
    auto frame = std::make_unique<GRCT_DATA>();
    frame->SetFrame({1000, 1800, 10900, 15800});
    if (GLIN_ATR* a = frame->LineAttr()) a->width = 30;
    if (GFAS_ATR* a = frame->FillAttr()) a->kind = FILL_NONE;
    frame->CalcBounds();
    list->Append(std::move(frame));
    int y = 2000;
    for (const Tkdat& k : items.items) {
        text(1150, y, 2900, y + 500, k.name, 220, 0x40 | 0x08);
        if (k.flags & ITEM_TABLE) {
            const int cols = int(k.table.columns.size());
            const int width = cols > 0 ? 7800 / cols : 7800;
            for (int c = 0; c < cols; ++c)
                text(3000 + c * width, y, 3000 + (c + 1) * width, y + 500, k.table.columns[size_t(c)].name, 220,
                     0x40 | 0x08 | 0x01);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < cols; ++c)
                    input(3000 + c * width, y + 500 * (r + 1), 3000 + (c + 1) * width, y + 500 * (r + 2), k.name,
                          k.table.columns[size_t(c)].name, r);
            y += 2100;
        } else {
            input(3000, y, 10700, y + 500, k.name, "", 0);
            y += 600;
        }
    }
    doc.SetPageTitle(SJ(heading));
    doc.SetChanged(true);
    return doc.Save(h, false) == 0;
}

// Writes a form as a member: its sheet, then its form document.
bool WriteFormMember(const char* name, const char* comment, const char* base, const char* description,
                     const Tkdats& items, TDicAry& groups, VCnames& names, std::string& error,
                     const char* library = kLibrary) {
    SSDlib lib;
    lib.library = library;
    if (lib.BeginWriteMember(Entry(SJ(name), SJ(comment))) != 0) {
        error = std::string("cannot begin member ") + name;
        return false;
    }
    MNote note(SJ(name).c_str(), nullptr);
    note.SetArchivePath(base);
    note.SetOptions("V");
    Tkdats copy = items;
    std::string desc = SJ(description);
    SSDSheet sheet;
    sheet.headWord = 0;  // the form follows the sheet
    sheet.groups = &groups;
    sheet.names = &names;
    sheet.items = &copy;
    sheet.note = &note;
    sheet.description = &desc;
    const bool ok = lib.WriteSheet(sheet) == 0 && SaveForm(lib.handle, name, items);
    if (lib.EndWriteMember(!ok) != 0 || !ok) {
        error = std::string("cannot write member ") + name;
        return false;
    }
    return true;
}

// Reads a form back as the library road does: note, names, items.
bool ReadForm(const char* name, SheetParts& sheet) {
    SSDlib lib;
    lib.library = kLibrary;
    lib.member = SJ(name);
    uint32_t size = 0;
    if (lib.FindMember(size) < 0) return false;
    const int r = ReadSheetParts(lib, sheet);
    return lib.Close() == 0 && r == 0;
}

Tkdat* Find(Tkdats& items, const char* name) {
    for (Tkdat& k : items.items)
        if (k.name == SJ(name)) return &k;
    return nullptr;
}

// The site's files may be open in a running program: each is replaced
// whole, under its lock, through a work file of this process.
bool WriteBytes(const std::string& winPath, const std::string& bytes) { return qrx::RewriteSharedFile(winPath, bytes); }

// The unit settings the site needs, written into the settings file as it
// stands: the keys other programs keep there stay.
constexpr const char* kUnitSettings = "C:\\JOV\\RENDAK.INI";

bool WriteUnitSettings() {
    const char* const ini = kUnitSettings;
    qrx::FileRewriteLock hold;
    if (!hold.Take(ini)) return false;
    return qrx::WriteProfileString("Install", "MenuPath", kSampleSystemFolder, ini) &&
           qrx::WriteProfileString("Rendak", "GL_root_dir", "C:\\QRXLIB\\", ini) &&
           qrx::WriteProfileString("Rendak", "GL_usr_dir", "GENBA01", ini);
}

// Each level as the programs make a folder: one another program made at
// the same moment is as good as our own.
bool MakeFolders(const std::string& winFolder) {
    std::string path;
    for (size_t i = 0; i < winFolder.size(); ++i) {
        path += winFolder[i];
        if (winFolder[i] == '\\' && path.size() > 3 && !qrx::MakeFolderIfMissing(path)) return false;
    }
    return true;
}

// A sheet library of the site, held from its making until its forms are
// read back: another program writing the site at the same time waits, and
// never makes the library anew under members half written or read.
bool HoldLibrary(qrx::FileRewriteLock& hold, const char* library) {
    return hold.Take(std::string(kSampleSystemFolder) + library + ".SSD");
}

time_t SiteTime() { return LocalTime(2024, 6, 3, 9, 30); }

bool Compose(std::string& error) {
    // Why: what stands at the file written (or the folder made) or on its
    // way; else another user's link a walk refused on the way.
    // With neither, the call's own error when it is kept (a folder the user
    // may not write).
    auto fail = [&](const std::string& what, const std::string& winPath = std::string(), int err = 0) {
        error = what;
        const std::string cause = winPath.empty() ? std::string() : NameCause(qrx::ToLinuxPath(winPath), true);
        if (!cause.empty())
            error += cause;
        else if (!qrx::LastRefusedLink().empty())
            error += " (another user's link at " + qrx::LastRefusedLink() + ")";
        else if (err != 0)
            error += std::string(": ") + std::strerror(err);
        return false;
    };
    for (const char* f : {"C:\\JOV\\", kSampleSystemFolder, kSampleSiteFolder, "C:\\IN\\"})
        if (!MakeFolders(f)) return fail(std::string("cannot make the folders ") + f, f, errno);
    if (!WriteUnitSettings()) return fail("cannot write RENDAK.INI", kUnitSettings);
    const std::string siteFile = std::string(kSampleSiteFolder) + "GENBA.KYX";
    if (!WriteBytes(siteFile, SJ(":GENBA:工事名") + "\r\nK-" + SJ("工事名") + ":" + SJ(kSiteName) + "\r\n\x1a"))
        return fail("cannot write GENBA.KYX", siteFile);
    // The table the fill-in sample's database link names, where the entry
    // screen's database window finds it.
    const std::string table = std::string(kSampleSystemFolder) + kEntrySampleTable;
    if (!WriteBytes(table, EntrySampleTableBytes())) return fail("cannot write " + table, table);
    SetSystemDir(kSampleSystemFolder);
    SetRootAndSite("C:\\QRXLIB\\", "GENBA01");

    // The document set whose document gives the linked table its layout.
    {
        Tkdat head;
        head.flags = ITEM_NOT_ENTRY;
        head.name = SJ("資材の共通台帳");
        head.comment = SJ("資材台帳");
        Tkdat material = TableItem("資材", {"品名", "数量", "単位"});
        material.table.columns[2].initials.Add(SJ("本"));
        material.comment = SJ("現場共通の資材");
        Tkdats flat(5, 0, 5);
        flat.items = {head, material};
        SSVlib set;
        if (set.SaveAll(Entry("SHIZAISET", SJ("資材セット")), flat) != 0)
            return fail("cannot write SHIZAISET.SSV", std::string(kSampleSystemFolder) + "SHIZAISET.SSV");
    }

    const std::string library = std::string(kSampleSystemFolder) + kLibrary + ".SSD";
    qrx::FileRewriteLock libraryHold;
    if (!HoldLibrary(libraryHold, kLibrary)) return fail("cannot hold the sheet library " + library, library);
    SSDlib lib;
    lib.library = kLibrary;
    if (lib.CreateArchive(SJ("見本ライブラリ")) != 0) return fail("cannot create the sheet library", library);

    // 1. The daily report: the form the first sample package names.
    Tkdats daily(5, 0, 5);
    daily.items = {TextItem("工事名"),
                   TextItem("日付"),
                   TextItem("担当者"),
                   TextItem("金額"),
                   TableItem("明細", {"品名", "数量", "単価"}),
                   TextItem("備考")};
    {
        TDicAry groups;
        VCnames names;
        if (!WriteFormMember("見本書類（工事日報）", "工事日報", "NIPPO", "工事の日報です。毎日記入します。", daily,
                             groups, names, error))
            return false;
    }
    // 2. A material record whose table lives in the common record.
    {
        TDicAry groups;
        groups.push_back(Entry("SHIZAISET", ""));
        VCnames names;
        names.emplace_back(-1, 0, SJ("資材台帳").c_str());
        names[0].group = 0;
        Tkdats items(5, 0, 5);
        Tkdat material = TableItem("資材", {"品名", "数量", "単位"});
        material.group = 0;
        items.items = {TextItem("日付"), material, TextItem("備考")};
        if (!WriteFormMember("資材記録", "共通資材", "SHIZAI", "", items, groups, names, error)) return false;
    }
    // 3. A form not drawn yet.
    if (lib.NewMember(Entry(SJ("未作成"), SJ("準備中"))) != 0) return fail("cannot add the empty member");

    // Records: the daily report's own record and one imported record.
    {
        SheetParts sheet;
        if (!ReadForm("見本書類（工事日報）", sheet)) return fail("cannot read the daily report back");
        MNote& note = *sheet.note;
        Tkdats& items = sheet.items;
        Find(items, "日付")->content = "2024/06/03";
        Find(items, "担当者")->content = SJ("山田太郎");
        Find(items, "金額")->content = "186000";
        Tarrys& t = Find(items, "明細")->table;
        const char* rows[][3] = {{"型枠", "12", "4500"}, {"鉄筋", "3", "28000"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) t.SetCell(c, r, SJ(rows[r][c]), false);
        Find(items, "備考")->content = SJ("午前中に搬入\x1f午後は検査");
        note.memo = SJ("初回の記録");
        if (SaveIndividualRecord(note, items) != 0) return fail("cannot save the individual record");
        Find(items, "担当者")->content = SJ("佐藤花子");
        if (ImportRecordIntoNote(0, note, items, SJ("第1回").c_str(), -1, nullptr) != 0)
            return fail("cannot import a record");
    }
    // The material record's common record and own record.
    {
        SheetParts sheet;
        if (!ReadForm("資材記録", sheet)) return fail("cannot read the material record back");
        MNote& note = *sheet.note;
        Tkdats& items = sheet.items;
        Tkdat* material = Find(items, "資材");
        const char* rows[][3] = {{"鋼管", "40", "本"}, {"合板", "25", "枚"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) material->table.SetCell(c, r, SJ(rows[r][c]), false);
        Find(items, "日付")->content = "2024/06/03";
        if (SaveCommonRecords(note, items, sheet.names) != 0) return fail("cannot save the common record");
        if (SaveIndividualRecord(note, items) != 0) return fail("cannot save the material record");
    }
    libraryHold.Release();

    // The fill-in sample's library: its form under the package's title, one
    // item a name of the package's entry items, so that a save from that
    // package has its record and a fill comes back into a fresh copy.
    {
        const std::string fillInLibrary = std::string(kSampleSystemFolder) + kFillInLibrary + ".SSD";
        qrx::FileRewriteLock fillInHold;
        if (!HoldLibrary(fillInHold, kFillInLibrary))
            return fail("cannot hold the fill-in library " + fillInLibrary, fillInLibrary);
        SSDlib fillIn;
        fillIn.library = kFillInLibrary;
        if (fillIn.CreateArchive(SJ("記入用見本ライブラリ")) != 0)
            return fail("cannot create the fill-in library", fillInLibrary);
        Tkdats items(5, 0, 5);
        items.items = {TextItem("工事名"),  TextItem("日付"),     TextItem("人数"),
                       TextItem("天候"),    TextItem("安全確認"), TextItem("区分1"),
                       TextItem("区分2"),   TextItem("担当者"),   TableItem("明細", {"品名", "数量", "単価"}),
                       TextItem("作業内容")};
        // The entry-screen items come from the sample's own list, so the
        // form names every one of them without a second copy.
        for (const Tkdat& k : EntrySampleItems()) {
            if (k.flags & ITEM_NOT_ENTRY) continue;
            Tkdat item = k;
            item.content.clear();
            items.items.push_back(std::move(item));
        }
        TDicAry groups;
        VCnames names;
        if (!WriteFormMember("見本書類（記入用）", "作業日報", "SAGYO", "記入用見本の書式です。", items, groups, names,
                             error, kFillInLibrary))
            return false;
    }

    // The tagged document: values of the daily report.
    const std::string tagged = SJ("<WQD>\r\n*genba,") + SJ(kSiteName) + "\r\n/=" + SJ("見本書類（工事日報）") + "," +
                               kLibrary + "\r\n" + SJ("日付,2024/06/04\r\n担当者,田中一郎\r\n金額,52000\r\n") +
                               SJ("/明細,品名,数量,単価\r\n1,砂利,5,3000\r\n2,砕石,2,4200\r\n//\r\n") +
                               SJ("備考,雨天のため午後中止\r\n");
    if (!WriteBytes(kSampleTaggedDocument, tagged))
        return fail("cannot write the tagged document", kSampleTaggedDocument);
    return true;
}

}  // namespace

bool WriteSampleSite(const std::string& folder, std::string& error) {
    const char* oldRoot = getenv("QRX_ROOT");
    const std::string saved = oldRoot ? oldRoot : "";
    setenv("QRX_ROOT", folder.c_str(), 1);
    ResetSysEnvForTest();
    // Work files a killed writer of this root left (beside its settings
    // file, its libraries and records) go first, as at every start.
    qrx::SweepDeadWorkFiles();
    qrx::SetFixedTimeForTest(SiteTime());
    FreeAttrDefaults();
    FigureStreamVersion = kFigureStreamVersionCurrent;
    FioError = 0;
    const bool ok = Compose(error);
    if (!ok && error.empty()) error = "write failed";
    qrx::SetFixedTimeForTest(0);
    ResetSysEnvForTest();
    if (oldRoot)
        setenv("QRX_ROOT", saved.c_str(), 1);
    else
        unsetenv("QRX_ROOT");
    return ok;
}

}  // namespace wqdtool
