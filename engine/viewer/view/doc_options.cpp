/*
 * Turns the option text of the server information into answers and module values. Each reader
 * fetches the text through ReadDocOptions and tests it with HasDocOption, whose matches are by
 * prefix, so the order of the tests decides between options that begin alike.
 * ResetDocumentOptionValues puts the module values back.
 */
#include "engine/viewer/view/doc_options.h"

#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/view/page_view.h"

bool ReadDocOptions(std::string& value) {
    static constexpr std::string_view kKey = "WQDOPTION=";
    const std::string& info = Package().ServerInfoText;
    const size_t at = info.find(kKey);
    if (at == std::string::npos) return false;
    const size_t start = at + kKey.size();
    const size_t end = info.find('\n', start);
    value = info.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// Compares only the option's own length: "/SB2" also counts as "/SB", and "/TR" as "/T".
bool HasDocOption(std::string_view value, std::string_view option) {
    if (value.substr(0, option.size()) == option) return true;
    std::string blankFirst = " ";
    blankFirst += option;
    return value.find(blankFirst) != std::string_view::npos;
}

bool ReadPrintOption() {
    std::string v;
    if (!ReadDocOptions(v)) return false;
    if (HasDocOption(v, "/OPCDD")) SetDocOptionText(DocOptionText() + "OPCDD\n");
    if (HasDocOption(v, "/F")) DropMode = 1;
    // Must follow the "/F" test, which "/FD" passes too: DropMode goes to 1 and then to 2.
    if (HasDocOption(v, "/FD")) DropMode = 2;
    if (HasDocOption(v, "/NOP")) PrintForbidden = 1;
    return HasDocOption(v, "/P");
}

bool ReadFullPageOption() {
    std::string v;
    return ReadDocOptions(v) && HasDocOption(v, "/DSPFULL");
}

bool ReadBackgroundOption() {
    std::string v;
    return ReadDocOptions(v) && HasDocOption(v, "/U");
}

bool ReadSwitchOption() {
    std::string v;
    if (!ReadDocOptions(v)) return false;
    // Looks at the very start of the value only; a "/TR" after a blank still answers true below,
    // through "/T", but leaves SwitchOnEdit alone.
    if (v.compare(0, 3, "/TR") == 0) {
        SwitchOnEdit = 1;
        return true;
    }
    return HasDocOption(v, "/T");
}

int ReadSealOptions() {
    std::string v;
    if (!ReadDocOptions(v)) return -1;
    SealOptionX = SealOptionSR = SealOptionSB = SealOptionSD = SealOptionSZ = 0;
    // X counts only as the fourth character of the whole value, as in "/S1X".
    if (v.size() > 3 && v[3] == 'X') SealOptionX = 1;
    if (HasDocOption(v, "/SR")) SealOptionSR = 1;
    if (HasDocOption(v, "/SB")) SealOptionSB = 1;
    if (HasDocOption(v, "/SB1")) SealOptionSB = 1;
    // The numbered forms come after plain "/SB", so "/SB3" first sets 1 and ends at 3.
    if (HasDocOption(v, "/SB2")) SealOptionSB = 2;
    if (HasDocOption(v, "/SB3")) SealOptionSB = 3;
    if (HasDocOption(v, "/SD")) SealOptionSD = 1;
    if (HasDocOption(v, "/SZ1")) SealOptionSZ = 1;
    if (HasDocOption(v, "/SZ2")) SealOptionSZ = 2;
    if (HasDocOption(v, "/S1")) return 1;
    if (HasDocOption(v, "/S2")) return 0;
    return -1;
}

void ResetDocumentOptionValues() {
    PrintForbidden = 0;
    DropMode = 0;
    TransMacroText.clear();
    ClipOptionText.clear();
    SealLockMode = -1;
    SealOptionX = SealOptionSR = SealOptionSB = SealOptionSD = SealOptionSZ = 0;
    BatchPrintPending = 0;
    // -1 means no countdown; with 0 the next focus arrival would post the switch command.
    SwitchCountdown = -1;
    SwitchOnEdit = 0;
    AddinHandedOff = 0;
}
