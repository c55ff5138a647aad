// The small text parsers; the first byte picks one, the rest is its text
// (two texts are separated by the first NUL).
#include <string>
#include <vector>

#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/common/text/date_text.h"
#include "engine/common/text/number_text.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/package/program_start.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"
#include "platform/cp932.h"

namespace {

// The host parser runs on every text. The patterns are reached only when ParseDateText accepts it,
// so FormatDateByPattern never gets a record that failed to parse.
void Dates(std::string_view text) {
    DateRecord d;
    HostDate h;
    ParseDateTextHost(text, h);
    if (!ParseDateText(text, d)) return;
    std::string out;
    for (const std::string& pattern : {std::string("YYYY/MM/DD"), qrx::SJ("GgE年M月D日"), std::string("ye-0m-0d")})
        FormatDateByPattern(out, d, pattern);
}

// Splits at the first NUL without copying: "ab\0cd\0e" gives a = "ab" and b = "cd\0e", later NULs
// staying in b. Without a NUL, a is the whole text and b is empty. Both views point into the input
// and are valid only as long as it is.
void TwoTexts(std::string_view text, std::string_view& a, std::string_view& b) {
    const size_t nul = text.find('\0');
    a = text.substr(0, nul);
    b = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
}

void AttrStrings(std::string_view text) {
    std::string out;
    for (char letter : {'D', 'I', 'R'}) {
        GetAttrEntry(text, out, letter, 0, nullptr);
        // Adding 32 turns the capital into its small letter, 'D' (68) into 'd' (100).
        GetAttrEntry(text, out, letter, char(letter + 32), "");
        GetAttrEntry(text, out, letter, 0, "col");
    }
    AttrHasInputOption(text, 'S');
    GetWidthOption(text);
    // The setters change their argument, so they work on a copy; the second call edits what the
    // first one left.
    std::string attr(text);
    SetAttrEntry(attr, "Dnew value", 'D', 0, "col");
    SetAttrEntry(attr, "", 'I', 0, nullptr);
    for (int option : {1, 2}) {
        // A fresh copy for each option, so that option 2 does not start from text option 1 has
        // converted.
        std::string t(text);
        ConvertWidth(t, option);
    }
    std::string t(text);
    InsertThousandsSeparators(12, t);
    char buf[24] = {};
    // At most 23 of the 24 zeroed bytes are filled, so the buffer always ends in a NUL; longer
    // text is cut here, while the string overload above gets all of it.
    const std::string_view head = text.substr(0, sizeof buf - 1);
    std::copy(head.begin(), head.end(), buf);
    InsertThousandsSeparators(20, buf, sizeof buf);
}

void KeyValues(std::string_view text) {
    TDicAry list;
    ParseKeyValueText(list, text);
    std::string value;
    for (const char* key : {"APPVER", "DOCTITLE", "stamp", ""}) GetKeyValueText(text, key, value);
    std::string t(text);
    // Edits a copy, so the readers below still see the input as it came.
    SetKeyValueText(t, "DOCTITLE", "x=y");
    GetServerInfoValue(text, "WQDUTYPE=", value);
    BoxTypePair types;
    ParseBoxTypes(types, text);
    LoadSealOptions(text);
}

void PackageTexts(std::string_view text) {
    std::vector<AdTxtEntry> txt;
    ParseAdTxtText(text, txt);
    std::vector<TADITEM> atr;
    ParseAdAtrText(text, atr);
    ParseAdColor(text);
    PictureNameOf(text);
    IsSafePictureName(text);
    IsBareFileName(text);
    for (size_t n : {size_t(1), size_t(13), size_t(60)}) ShortenFileName(text, n);
}

}  // namespace

// No result is compared here; a run fails only if a parser itself faults. The first byte is taken
// modulo 8, so 10 picks case 2 and 7 falls to the default.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text = qrxfuzz::Bytes(data + 1, size - 1);
    std::string_view a, b;
    std::string out;
    switch (data[0] % 8) {
        case 0:
            Dates(text);
            break;
        case 1:
            TwoTexts(text, a, b);
            FormatDateText(a, b, out);
            // Here out may still hold the formatted date, whereas the default case passes it
            // empty.
            GetDateFormatTemplate(out, a);
            break;
        case 2: {
            TwoTexts(text, a, b);
            FormatNumberText(a, b, out);
            int status = 0;
            // Takes the whole text, including the NUL and what follows it, not just the first
            // part.
            ParseNumberText(text, status);
            break;
        }
        case 3:
            AttrStrings(text);
            break;
        case 4:
            KeyValues(text);
            break;
        case 5:
            SplitWindowsCommandLine(text);
            break;
        case 6:
            PackageTexts(text);
            break;
        default:
            GetDateFormatTemplate(out, text);
            break;
    }
    // Every case breaks to this point, so date state set by one input does not carry over to the
    // next.
    ResetDateStateForTest();
    return 0;
}
