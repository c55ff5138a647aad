/*
 * Works out the bar's strings, positions and menu entries from plain values and hands them back as
 * values; no state is kept between calls. Stored text reaches the editor in two steps, line breaks
 * unpacked first and the length cut second, so the limit applies to the form the editor really
 * holds. One function decides whether a box is shown and the edit layout asks it for both boxes,
 * so the editor starts right of exactly those on show.
 */
#include "engine/viewer/textbar/text_bar_model.h"

#include <cstdio>

#include "engine/common/text/date_text.h"
#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

std::string FormatPageIndicator(int current, int total) {
    if (total < 2) return "--1--";
    const char* format = "%d | %d";
    // A blank stands in for the missing digit on either side of the bar: 3 of 7 gives "3 | 7", 3
    // of 12 gives "3 |12", 10 of 12 gives "10|12".
    if (current <= 9 && total > 9)
        format = "%d |%d";
    else if (current > 9 && total > 9)
        format = "%d|%d";
    else if (current > 9)
        format = "%d| %d";
    char buf[48];
    std::snprintf(buf, sizeof buf, format, current, total);
    return buf;
}

std::string TextBarLabel(const char* itemName, const char* elementName, int rowIndex) {
    if (!itemName) return qrx::SJ("テキスト");
    if (!elementName || !*elementName) return itemName;
    return std::string(itemName) + ":" + elementName + "(" + std::to_string(rowIndex + 1) + ")";
}

std::string TextBarLockNote(EditLock lock) {
    if (lock == EditLock::None) return std::string();
    return qrx::SJ(" （") + EditLockText(lock) + qrx::SJ("）");
}

std::string TextBarEditorText(std::string_view stored) {
    // One byte of the limit is left for the NUL, so at most 3999 bytes come back.
    return CutAtCharBoundary(UnpackLineBreaksStr(stored, 0), kTextBarEditorLimit - 1);
}

std::string CutAtCharBoundary(std::string_view src, size_t limit) {
    std::string text(src);
    if (text.size() <= limit) return text;
    // Cut before a double-byte character that would not fit whole.
    size_t end = 0;
    while (end < text.size()) {
        // A lead byte that ends the text counts as one byte, so the scan cannot step past the end.
        // With limit 4, one single-byte and two double-byte characters (5 bytes) are cut to 3, as
        // the last pair would reach 5.
        const size_t step = (qrx::IsLeadByte(text[end]) && end + 1 < text.size()) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    text.resize(end);
    return text;
}

void NormalizeDateValue(std::string& target, std::string_view valueFormat) {
    if (valueFormat.empty() || valueFormat[0] != '3') return;
    DateRecord date;
    if (!ParseDateText(target, date)) return;
    // 255 marks a part the text did not give; 0 an era year without a day.
    if (date.year < 0 || date.month == 255 || date.day == 255 || date.month == 0 || date.day == 0) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%02d/%02d", int(date.year), int(date.month), int(date.day));
    // Reached only with a full date, so a partial one stays as typed; year 2024, month 3, day 5
    // becomes "2024/03/05".
    target = buf;
}

TextBarSizes ComputeTextBarSizes(int barHeight) {
    TextBarSizes s;
    s.barHeight = barHeight;
    // Two thirds of the height, rounded up: a height of 20 gives 42 / 3 = 14.
    s.boxWidth = (2 * barHeight + 2) / 3;
    s.pageWidth = 7 * barHeight / 2;
    return s;
}

bool TextBarBoxShown(unsigned editFlags, unsigned boxBit, int sealLock) {
    return (editFlags & boxBit) && !(editFlags & kTextBarReadOnly) && sealLock == 0;
}

TextBarEditLayout ComputeTextBarEditLayout(const TextBarSizes& sizes, int labelExtent, unsigned editFlags, int sealLock,
                                           int clientWidth) {
    TextBarEditLayout l;
    l.labelWidth = labelExtent + 2;
    // With height 20 and a label 40 wide, x is 40 + 70 + 5 = 115, and one shown box moves it to
    // 129.
    int x = labelExtent + sizes.pageWidth + 5;
    if (TextBarBoxShown(editFlags, kTextBarShowChoiceBox, sealLock)) x += sizes.boxWidth;
    if (TextBarBoxShown(editFlags, kTextBarShowDatabaseBox, sealLock)) x += sizes.boxWidth;
    l.editorX = x;
    l.editorWidth = clientWidth - x;
    return l;
}

std::vector<AttachMenuItem> BuildAttachMenuItems(const std::vector<std::string>& titlesInOrder, bool editingAllowed,
                                                 int sealLock, int currentDocument) {
    std::vector<AttachMenuItem> items;
    const int n = int(titlesInOrder.size());
    if (n < 1) return items;
    if (editingAllowed && sealLock == 0)
        items.push_back({CM_TEXTBAR_ADD_ATTACHMENT, qrx::SJ("新規添付ファイルの追加")});
    for (int i = 0; i < n; ++i) {
        // The id carries the position in the list, so titles must come in the order the selection
        // command counts them.
        AttachMenuItem item{CM_TEXTBAR_SELECT_FIRST + i, titlesInOrder[size_t(i)]};
        if (editingAllowed) {
            char prefix[32];
            if (i == 0)
                std::snprintf(prefix, sizeof prefix, "%s", qrx::SJ("書類名 : ").c_str());
            else
                std::snprintf(prefix, sizeof prefix, qrx::SJ("添付%2d : ").c_str(), i);
            item.text = prefix + item.text;
            item.greyed = i == 0;
        } else {
            item.checked = i == currentDocument;
        }
        items.push_back(std::move(item));
        if (editingAllowed && i == 0 && n > 1) items.push_back({});
    }
    // Three titles with editing allowed and no seals give seven items: add, document, separator,
    // two attachments, separator, reorder.
    if (editingAllowed && n > 1 && sealLock == 0) {
        items.push_back({});
        items.push_back({CM_TEXTBAR_REORDER, qrx::SJ("添付ファイルの変更")});
    }
    return items;
}

std::string AttachTabText(int entries) {
    // The count includes the document itself, so three entries show as two attachments.
    if (entries < 2) return qrx::SJ("添付 0");
    char buf[32];
    std::snprintf(buf, sizeof buf, qrx::SJ("添付%2d").c_str(), entries - 1);
    return buf;
}
