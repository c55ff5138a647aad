// Half-width and full-width conversion of entered values (the H and Z
// input options), over CP932 bytes.
#include <array>
#include <cstdint>

#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "platform/cp932.h"

namespace {

// Kept by ConvertWidth in both directions. When widening, the other control bytes are dropped.
constexpr char kLineBreak = 0x1F;

// Full-width form of ASCII 0x20-0x7E.
constexpr uint16_t kFullOfAscii[0x5F] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,  // sp ! " # $ % & '
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,  // ( ) * + , - . /
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,  // 0-7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 8 9 : ; < = > ?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,  // @ A-G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,  // H-O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,  // P-W
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,  // X Y Z [ \ ] ^ _
    0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,  // ` a-g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,  // h-o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,  // p-w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,          // x y z { | } ~
};

// Full-width form of the half-width katakana block 0xA1-0xDF.
constexpr uint16_t kFullOfKana[0x3F] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,          // A1-A7
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,  // A8-AF
    0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C,  // B0-B7
    0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C,  // B8-BF
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,  // C0-C7
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D,  // C8-CF
    0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,  // D0-D7
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,  // D8-DF
};

// ASCII form of a double-byte character, or 0.
char AsciiOf(uint16_t code) {
    // These codes are only looked up on the way to ASCII; widening always writes the code from
    // kFullOfAscii.
    struct Extra {
        uint16_t code;
        char ascii;
    };
    // Full-width forms that CP932 also has outside the table above.
    static constexpr Extra kExtra[] = {{0x815F, '\\'}, {0x8160, '~'}, {0xFA56, '\''}, {0xFA57, '"'}};
    // The table position plus 0x20 is the character: 0x8260 stands at 33, giving 0x41, "A".
    for (int i = 0; i < 0x5F; ++i)
        if (kFullOfAscii[i] == code) return char(0x20 + i);
    for (const Extra& e : kExtra)
        if (e.code == code) return e.ascii;
    return 0;
}

// High byte first, the order in which CP932 stores a pair.
void PutCode(std::string& out, uint16_t code) {
    out += char(code >> 8);
    out += char(code & 0xFF);
}

}  // namespace

void ConvertWidth(std::string& text, int option) {
    // Option 1 narrows, 2 widens, and other values leave the text unchanged.
    if (text.empty() || (option != 1 && option != 2)) return;
    std::string out;
    // Upper bounds for the result: widening writes at most two bytes per input byte, and narrowing
    // never makes the text longer.
    out.reserve(option == 2 ? text.size() * 2 : text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The bounds test comes before the trail byte is read, so a lead byte at the very end is
        // handled as a single byte below.
        const bool pair = qrx::IsLeadByte(b) && i + 1 < n && qrx::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
        if (pair) {
            if (option == 1) {
                // Narrowing keeps a pair only as its ASCII form. AsciiOf returns 0 for others,
                // such as kanji, and these drop out of the text.
                if (char a = AsciiOf(uint16_t(b << 8 | static_cast<unsigned char>(text[i + 1])))) out += a;
            } else {
                // Already double-byte, so widening copies the pair unchanged.
                out.append(text, i, 2);
            }
            i += 2;
            continue;
        }
        if (b == static_cast<unsigned char>(kLineBreak)) {
            out += kLineBreak;
        } else if (option == 1) {
            // Half-width katakana and other single bytes pass through unchanged.
            if (!qrx::IsLeadByte(b)) out += char(b);  // a broken pair's lead byte goes
        } else if (b >= 0x20 && b <= 0x7E) {
            PutCode(out, kFullOfAscii[b - 0x20]);
        } else if (qrx::IsHalfKana(b)) {
            // Each byte is converted on its own, so a voiced sound mark becomes a character of its
            // own: 0xB6 0xDE turns into 0x834A 0x814A, not into one combined kana. Bytes that
            // reach neither branch, including a lone lead byte, are left out.
            PutCode(out, kFullOfKana[b - 0xA1]);
        }
        ++i;
    }
    text = std::move(out);
}

// Converts a single value: for a table item the cell at column and row, otherwise the item's
// content, with both arguments ignored. The option comes from the attribute string of the column
// or item, which is consulted only when its HAS_I flag is set.
void Tkdat::ApplyWidthFormat(int column, int row) {
    if (flags & ITEM_TABLE) {
        Tarry* c = table.Column(column, true);
        // A negative row is refused here, whereas in Tarrys::ApplyWidthFormat it means every row.
        if (!c || !(c->flags & COL_HAS_I) || row < 0 || size_t(row) >= c->cells.size()) return;
        Tstr& cell = c->cells[size_t(row)];
        if (!cell.empty()) ConvertWidth(cell, GetWidthOption(c->attr));
        return;
    }
    if ((flags & ITEM_HAS_I) && !content.empty()) ConvertWidth(content, GetWidthOption(attr));
}

void Tarrys::ApplyWidthFormat(int column, int row) {
    // A negative column stands for all display columns, otherwise the range is that one column.
    // With no columns last becomes -1 and the loop does not run.
    int first = column < 0 ? 0 : column;
    int last = column < 0 ? DisplayCount() - 1 : column;
    for (int k = first; k <= last; ++k) {
        Tarry* c = Column(k, true);
        // A column that does not qualify is skipped, not treated as an error, so the remaining
        // ones are still converted.
        if (!c || !(c->flags & COL_HAS_I)) continue;
        int option = GetWidthOption(c->attr);
        if (option == 0) continue;
        if (row < 0) {
            // The row is checked against each column's own cell count, so a column too short for
            // it is passed over.
            for (Tstr& cell : c->cells) ConvertWidth(cell, option);
        } else if (size_t(row) < c->cells.size()) {
            ConvertWidth(c->cells[size_t(row)], option);
        }
    }
}
