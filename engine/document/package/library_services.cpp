/*
 * Gives the document model temporary paths, item resets, box type parsing and two dialogs reached
 * through registered callables. Only the item reset is subject to the edit lock; it uses item
 * flags both as the selection and as scratch marks. The callables and the record values live in
 * function-local statics, made at first use, so registration does not depend on the order of
 * static initialization.
 */
#include "engine/document/package/library_services.h"

#include <cstdlib>

#include "engine/common/env/applog.h"
#include "engine/common/items/attr_strings.h"
#include "engine/document/package/edit_lock.h"
#include "platform/process.h"

namespace {

AppVerDialog& AppVer() {
    static AppVerDialog dialog;
    return dialog;
}

AuthInfoViewer& AuthViewer() {
    static AuthInfoViewer viewer;
    return viewer;
}

void ResetItem(Tkdat& item, bool toInitial) {
    if (item.flags & ITEM_TABLE) {
        for (Tarry& col : item.table.columns) {
            col.cells.clear();
            if (toInitial)
                for (const Tstr& v : col.initials) col.cells.Add(v);
        }
    } else if (toInitial) {
        item.content = item.initial;
    } else {
        item.content.clear();
    }
    // ITEM_WORKING tells ResetItemValues afterwards which items were really reset.
    item.flags |= ITEM_CHANGED | ITEM_WORKING;
    if (toInitial)
        item.flags |= ITEM_AS_LOADED;
    else
        item.flags &= ~ITEM_AS_LOADED;
}

}  // namespace

void MakeTempPath(std::string& out, std::string_view name) {
    out = qrx::TempFolder();
    if (out.empty() || out.back() != '\\') out += '\\';
    out.append(name);
}

int ResetItemValues(Tkdats& items, int toInitial, int which, int byIndex) {
    // Refused before any flag is touched, so the marks stay as they were.
    if (!ValuesWritable(items)) return -1;
    for (Tkdat& it : items.items) it.flags &= ~ITEM_WORKING;
    if (!byIndex) {
        if (which < 0) {
            for (Tkdat& it : items.items) it.flags |= ITEM_MARKED;
        } else if (which < items.Count()) {
            // Existing marks win over which: with items 2 and 4 marked and which 7, items 2 and 4
            // are reset; with none marked, item 7 is.
            bool anyMarked = false;
            for (const Tkdat& it : items.items) anyMarked = anyMarked || (it.flags & ITEM_MARKED);
            if (!anyMarked) items.items[size_t(which)].flags |= ITEM_MARKED;
        }
    }
    for (int i = 0; i < items.Count(); ++i) {
        Tkdat& it = items.items[size_t(i)];
        if (it.flags & ITEM_NOT_ENTRY) continue;
        if ((it.flags & ITEM_PROTECTED) && which != -2) continue;
        // With byIndex a negative which matches no item, so nothing is reset and the loop below
        // clears every mark.
        bool chosen = byIndex ? i == which : (it.flags & ITEM_MARKED) != 0;
        if (chosen) ResetItem(it, toInitial != 0);
    }
    // A marked item that was skipped as protected or not an entry loses its mark here.
    for (Tkdat& it : items.items) {
        if (it.flags & ITEM_WORKING)
            it.flags |= ITEM_MARKED;
        else
            it.flags &= ~ITEM_MARKED;
        it.flags &= ~ITEM_WORKING;
    }
    return 0;
}

void ParseBoxTypes(BoxTypePair& types, std::string_view keyList) {
    TDicAry list;
    ParseKeyValueText(list, keyList);
    // A repeated key takes its last value, and a value that does not start with a number gives 0.
    for (const TDic& d : list) {
        if (d.key == "TB_TYPE")
            types.tbType = int32_t(std::strtol(d.value.c_str(), nullptr, 10));
        else if (d.key == "RB_TYPE")
            types.rbType = int32_t(std::strtol(d.value.c_str(), nullptr, 10));
    }
}

TDicAry& RecordKeyValues() {
    static TDicAry values;
    return values;
}

void SetAppVerDialog(AppVerDialog dialog) { AppVer() = std::move(dialog); }

bool ExecuteAppVerDlg(qrx::Hwnd owner, const std::string& extension, std::string& appVer, std::string& docTitle) {
    // Calling an empty std::function would throw, so an unregistered dialog is answered here,
    // leaving appVer and docTitle unchanged.
    if (!AppVer()) {
        WriteDbgLog("ExecuteAppVerDlg: no application-version dialog");
        return false;
    }
    return AppVer()(owner, extension, appVer, docTitle);
}

void SetAuthInfoViewer(AuthInfoViewer viewer) { AuthViewer() = std::move(viewer); }

void ShowAuthInfoFile(qrx::Hwnd owner, const std::string& path, const std::string& title) {
    if (AuthViewer())
        AuthViewer()(owner, path, title);
    else
        WriteDbgLog("ShowAuthInfoFile: no viewer for authentication files");
}
