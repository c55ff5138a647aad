/*
 * Points a sheet's fields at the caller's parts, so that ReadSheet fills them in place; the head
 * word is copied back even after a failure.
 */
#include "engine/library/containers/sheet_parts.h"

#include "engine/library/containers/ssdlib.h"

int ReadSheetParts(SSDlib& lib, SheetParts& parts) {
    SSDSheet sheet;
    sheet.groups = &parts.groups;
    sheet.names = &parts.names;
    sheet.items = &parts.items;
    sheet.note = parts.note.get();
    sheet.description = &parts.description;
    const int r = lib.ReadSheet(sheet);
    parts.headWord = sheet.headWord;
    return r;
}
