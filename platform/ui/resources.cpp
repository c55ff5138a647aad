/*
 * Reads a line-based text script of dialogs, strings, menus, accelerators, toolbars and images
 * into a ResourceSet, and keeps one set per module for lookup by id. Text goes through Tokenize,
 * then Parser, which handles the dialog, menu and accelerator blocks while ResourceSet::Parse
 * handles the rest and merges the result. ModuleResources fills a module's set from disk on first
 * request and caches it in the map behind Modules(). AddResourceText lays more text over a loaded
 * set, and ResetModuleResources empties the cache, which ends the life of every reference and raw
 * pointer handed out before.
 */
#include "platform/ui/resources.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"

namespace qrx {

// Gives the text under which the maps store a resource, so different spellings of one id meet. A
// name of "007" becomes "7", the same key as number 7, and a name such as "About" becomes "ABOUT",
// which makes names case-insensitive for ASCII. A number of zero or more wins over the name.
// Storing and looking up must both go through here, or entries won't be found.
std::string ResId::Key() const {
    if (num >= 0 || name.empty()) return std::to_string(num);
    // A name made of digits is that number.
    bool digits = !name.empty();
    for (char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    if (digits) return std::to_string(std::atoi(name.c_str()));
    return UpperAscii(name);
}

// Linear search in script order, so when several controls share an id the first one is returned.
// The pointer refers into the controls vector and holds only while the template lives and that
// vector isn't changed.
const ControlTemplate* DialogTemplate::Control(int cid) const {
    for (const ControlTemplate& c : controls)
        if (c.id == cid) return &c;
    return nullptr;
}

namespace {

// One word or quoted text of a line. The quoted flag is kept because the parsers need to tell a
// text from a bare word or number after the quotes themselves are gone.
struct Token {
    bool quoted = false;
    std::string text;  // quoted: CP932 after escapes; bare: as written
};

// Splits one line into tokens; false on an unterminated string or a bad escape.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& err) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Carriage return counts as a blank, so lines that end in CR LF work although the text is
        // split at LF alone.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a token could start. In a bare word such as a#b, or inside
        // quotes, the # is an ordinary character.
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            std::string utf8run;
            // Ordinary characters gather in utf8run as UTF-8 and are converted as a whole run,
            // since converting single bytes would break multi-byte characters. The run must be
            // flushed before a raw byte is appended, to keep the order.
            auto flush = [&] {
                t.text += Utf8ToCp932(utf8run);
                utf8run.clear();
            };
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d != '\\') {
                    utf8run += d;
                    ++i;
                    continue;
                }
                // A backslash as the last character leaves closed false, so it's reported as
                // unterminated text.
                if (i + 1 >= line.size()) break;
                char e = line[i + 1];
                i += 2;
                switch (e) {
                    case '"': utf8run += '"'; break;
                    case '\\': utf8run += '\\'; break;
                    case 'n': utf8run += '\n'; break;
                    case 't': utf8run += '\t'; break;
                    case 'b': utf8run += '\b'; break;
                    case 'x': {
                        // Here i already stands after the x, so both digits must lie at i and i +
                        // 1. The length test comes first and keeps the two reads inside the line.
                        if (i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
                            !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                            err = "bad \\x escape";
                            return false;
                        }
                        // The byte from \x is already CP932 and must bypass the conversion. For
                        // "A\x42C" the run "A" is converted first, then byte 0x42 is appended
                        // directly, then "C" is converted at the closing quote, which gives "ABC".
                        flush();
                        t.text += char(std::strtol(std::string(line.substr(i, 2)).c_str(), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default:
                        err = std::string("unknown escape \\") + e;
                        return false;
                }
            }
            if (!closed) {
                err = "unterminated text";
                return false;
            }
            flush();
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Base 0 lets strtol choose the base by prefix: "16" and "0x10" both give 16, and "010" is octal
// and gives 8. The whole token must be used up, so "12px" fails. v may have been written even when
// the result is false.
bool ToInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 0);
    return end && *end == '\0';
}

// Script keywords are matched in lower case, so the words in the tables below must be written in
// lower case too. The cast to unsigned char is needed because tolower is undefined for negative
// char values, which CP932 bytes can produce.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One script word and the style bits it adds. Each kind of control has its own table because the
// same word can mean different bits: "center" is ES_CENTER for an edit, SS_CENTER for a static and
// DS_CENTER for a dialog.
struct StyleWord {
    const char* word;
    std::uint32_t bits;
};

// Words that hold for every control.
const StyleWord kCommonWords[] = {
    {"disabled", WS_DISABLED}, {"group", WS_GROUP},     {"tabstop", WS_TABSTOP},
    {"border", WS_BORDER},     {"vscroll", WS_VSCROLL}, {"hscroll", WS_HSCROLL},
};

const StyleWord kEditWords[] = {
    {"multiline", ES_MULTILINE}, {"readonly", ES_READONLY},     {"password", ES_PASSWORD},
    {"number", ES_NUMBER},       {"center", ES_CENTER},         {"right", ES_RIGHT},
    {"autohscroll", ES_AUTOHSCROLL}, {"autovscroll", ES_AUTOVSCROLL}, {"wantreturn", ES_WANTRETURN},
    {"uppercase", ES_UPPERCASE}, {"lowercase", ES_LOWERCASE},   {"nohidesel", ES_NOHIDESEL},
};
const StyleWord kStaticWords[] = {
    {"center", SS_CENTER},         {"right", SS_RIGHT},           {"noprefix", SS_NOPREFIX}, {"sunken", SS_SUNKEN},
    {"etchedhorz", SS_ETCHEDHORZ}, {"blackframe", SS_BLACKFRAME}, {"icon", SS_ICON},
};
const StyleWord kButtonWords[] = {{"lefttext", BS_LEFTTEXT}, {"bitmap", BS_BITMAP}};
const StyleWord kListWords[] = {
    {"sorted", LBS_SORT},       {"notify", LBS_NOTIFY},   {"multisel", LBS_MULTIPLESEL},
    {"extendedsel", LBS_EXTENDEDSEL}, {"ownerdrawfixed", LBS_OWNERDRAWFIXED}, {"hasstrings", LBS_HASSTRINGS},
    {"nointegralheight", LBS_NOINTEGRALHEIGHT},
};
const StyleWord kComboWords[] = {
    {"sorted", CBS_SORT}, {"ownerdrawfixed", CBS_OWNERDRAWFIXED}, {"hasstrings", CBS_HASSTRINGS},
    {"autohscroll", CBS_AUTOHSCROLL},
};
const StyleWord kUpDownWords[] = {
    {"autobuddy", UDS_AUTOBUDDY}, {"setbuddyint", UDS_SETBUDDYINT}, {"alignright", UDS_ALIGNRIGHT},
    {"alignleft", UDS_ALIGNLEFT}, {"arrowkeys", UDS_ARROWKEYS},     {"wrap", UDS_WRAP},
    {"horz", UDS_HORZ},           {"nothousands", UDS_NOTHOUSANDS},
};
const StyleWord kDialogWords[] = {
    {"popup", WS_POPUP},          {"child", WS_CHILD},         {"caption", WS_CAPTION},
    {"sysmenu", WS_SYSMENU},      {"modalframe", DS_MODALFRAME}, {"thickframe", WS_THICKFRAME},
    {"center", DS_CENTER},        {"visible", WS_VISIBLE},     {"sysmodal", DS_SYSMODAL},     {"border", WS_BORDER},
    {"minimizebox", WS_MINIMIZEBOX}, {"maximizebox", WS_MAXIMIZEBOX}, {"disabled", WS_DISABLED},
};

// Adds the bits of the first matching word and leaves style alone when nothing matches, so callers
// can try one table after another. It only sets bits and never clears them. N is deduced from the
// array, so a table can grow without a separate count.
template <size_t N>
bool ApplyWord(const StyleWord (&table)[N], const std::string& w, std::uint32_t& style) {
    for (const StyleWord& s : table)
        if (w == s.word) {
            style |= s.bits;
            return true;
        }
    return false;
}

// Applies the words of a control line after its rectangle.
bool ControlStyle(ControlTemplate& c, const std::vector<Token>& toks, size_t from, std::string& err) {
    const std::string& cls = c.cls;
    // Every control starts as a visible child, and some classes get further defaults below. Words
    // can only remove visibility and the tab stop again; the other defaults stay set.
    std::uint32_t s = WS_CHILD | WS_VISIBLE;
    // The kind of button or combo box is gathered in these variables and added once after the
    // loop. In the Windows API these kinds are numbers rather than independent bits, so adding two
    // of them would give a third: CBS_SIMPLE (1) with CBS_DROPDOWN (2) makes CBS_DROPDOWNLIST (3).
    bool autoBtn = false, three = false, def = false, owner = false;
    bool vert = false;
    unsigned comboKind = CBS_DROPDOWNLIST;
    if (cls == "edit") s |= WS_BORDER | WS_TABSTOP;
    if (cls == "button" || cls == "check") s |= WS_TABSTOP;
    if (cls == "listbox") s |= LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
    if (cls == "combobox") s |= WS_VSCROLL | WS_TABSTOP;
    for (size_t i = from; i < toks.size(); ++i) {
        std::string w = Lower(toks[i].text);
        long v = 0;
        // A raw number is added to the bits so far instead of replacing them. If the part after
        // the = isn't a number, the word falls through to the tables and ends as an unknown word.
        if (w.rfind("style=", 0) == 0 && ToInt(w.substr(6), v)) {
            s |= std::uint32_t(v);
            continue;
        }
        if (w.rfind("exstyle=", 0) == 0 && ToInt(w.substr(8), v)) {
            c.exStyle |= std::uint32_t(v);
            continue;
        }
        // Words act from left to right, so "notabstop tabstop" ends with a tab stop and "tabstop
        // notabstop" without one.
        if (w == "hidden") {
            s &= ~std::uint32_t(WS_VISIBLE);
            continue;
        }
        if (w == "notabstop") {
            s &= ~std::uint32_t(WS_TABSTOP);
            continue;
        }
        if (w == "clientedge") {
            c.exStyle |= WS_EX_CLIENTEDGE;
            continue;
        }
        if (ApplyWord(kCommonWords, w, s)) continue;
        bool ok = false;
        if (cls == "edit") ok = ApplyWord(kEditWords, w, s);
        else if (cls == "static") ok = ApplyWord(kStaticWords, w, s);
        else if (cls == "button" || cls == "check" || cls == "radio") {
            ok = ApplyWord(kButtonWords, w, s);
            if (w == "auto") ok = autoBtn = true;
            if (w == "3state") ok = three = true;
            if (w == "default") ok = def = true;
            if (w == "ownerdraw") ok = owner = true;
        } else if (cls == "listbox") ok = ApplyWord(kListWords, w, s);
        else if (cls == "combobox") {
            ok = ApplyWord(kComboWords, w, s);
            // The comma expression stores the kind and yields true for ok. If a line names several
            // kinds, the last one counts.
            if (w == "simple") ok = (comboKind = CBS_SIMPLE, true);
            if (w == "dropdown") ok = (comboKind = CBS_DROPDOWN, true);
            if (w == "dropdownlist") ok = (comboKind = CBS_DROPDOWNLIST, true);
        } else if (cls == "scrollbar") {
            if (w == "vert") ok = vert = true;
            if (w == "horz") ok = true, vert = false;
        } else if (cls == "updown") ok = ApplyWord(kUpDownWords, w, s);
        if (!ok) {
            err = "unknown word '" + toks[i].text + "' for " + cls;
            return false;
        }
    }
    // An owner-drawn button takes precedence over a default one, as only one kind can be stored.
    // For a check box, "3state" and "auto" combine into four cases, for example both together give
    // BS_AUTO3STATE.
    if (cls == "button") s |= owner ? BS_OWNERDRAW : def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (cls == "check") s |= three ? (autoBtn ? BS_AUTO3STATE : BS_3STATE) : (autoBtn ? BS_AUTOCHECKBOX : BS_CHECKBOX);
    if (cls == "radio") s |= autoBtn ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
    if (cls == "group") s |= BS_GROUPBOX;
    if (cls == "combobox") s |= comboKind;
    if (cls == "scrollbar" && vert) s |= SBS_VERT;
    c.style = s;
    return true;
}

// Decides which first words of a dialog line start a control. A new class must be added here and
// also in ControlStyle, which otherwise accepts only the common words for it and gives it no style
// of its own.
bool KnownControlClass(const std::string& cls) {
    for (const char* k : {"static", "edit", "button", "check", "radio", "group", "listbox", "combobox", "scrollbar",
                          "updown"})
        if (cls == k) return true;
    return false;
}

// Key names of accelerator lines.
bool VirtualKeyOf(const std::string& word, unsigned& vk) {
    // The forms are tried from the most specific one: an explicit code from 1 to 255, a single
    // letter or digit, a function key, then the name table. vk is written only on success.
    std::string w = Lower(word);
    long v = 0;
    if (w.rfind("vk=", 0) == 0 && ToInt(w.substr(3), v) && v > 0 && v < 256) {
        vk = unsigned(v);
        return true;
    }
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" gives
    // 0x41. A lone "f" is taken here as the letter F and doesn't reach the function keys.
    if (w.size() == 1 && std::isalnum(static_cast<unsigned char>(w[0]))) {
        vk = unsigned(std::toupper(static_cast<unsigned char>(w[0])));
        return true;
    }
    // Function keys have consecutive codes, so "f5" becomes VK_F1 + 4. Numbers outside 1 to 24
    // fall through to the name table and are refused.
    if (w.size() >= 2 && w[0] == 'f' && ToInt(w.substr(1), v) && v >= 1 && v <= 24) {
        vk = VK_F1 + unsigned(v - 1);
        return true;
    }
    static const struct {
        const char* name;
        unsigned vk;
    } names[] = {{"back", VK_BACK},     {"backspace", VK_BACK}, {"tab", VK_TAB},      {"return", VK_RETURN},
                 {"enter", VK_RETURN},  {"escape", VK_ESCAPE},  {"esc", VK_ESCAPE},   {"space", VK_SPACE},
                 {"prior", VK_PRIOR},   {"pageup", VK_PRIOR},   {"next", VK_NEXT},    {"pagedown", VK_NEXT},
                 {"end", VK_END},       {"home", VK_HOME},      {"left", VK_LEFT},    {"up", VK_UP},
                 {"right", VK_RIGHT},   {"down", VK_DOWN},      {"insert", VK_INSERT}, {"delete", VK_DELETE}};
    for (const auto& n : names)
        if (w == n.name) {
            vk = n.vk;
            return true;
        }
    return false;
}

// Makes a file name from a script relative to the base folder. Absolute names, empty names and
// names without a base come back unchanged.
std::string JoinPath(std::string_view base, const std::string& file) {
    if (file.empty() || file[0] == '/' || base.empty()) return file;
    return std::string(base) + "/" + file;
}

// Cursor over the lines of one script, shared by the block readers. Each reader is entered after
// its opening line has been read and consumes lines up to its own "end". A false result means err
// holds the reason, and the caller must stop, since the position then lies in the middle of a
// block.
struct Parser {
    std::string_view base;
    std::vector<std::string> lines;
    size_t pos = 0;
    std::string err;
    // Number of the line read last, counted from 1, for error messages. At the end of the text it
    // stays on the last line, which is where a missing "end" is reported.
    int lineNo = 0;

    // Fetches the next line that has tokens and skips blank and comment lines. The end of the text
    // isn't an error: the result is true with toks empty, so callers must test for an empty vector
    // before using toks[0]. False means a line couldn't be split.
    bool Next(std::vector<Token>& toks) {
        while (pos < lines.size()) {
            lineNo = int(pos) + 1;
            toks.clear();
            if (!Tokenize(lines[pos++], toks, err)) return false;
            if (!toks.empty()) return true;
        }
        toks.clear();
        return true;
    }
    bool Fail(const std::string& what) {
        err = what;
        return false;
    }
    bool Int(const Token& t, long& v, const char* what) {
        // A quoted token is refused even if it holds digits, so a misplaced text isn't read as a
        // number.
        if (t.quoted || !ToInt(t.text, v)) return Fail(std::string("expected a number for ") + what);
        return true;
    }

    // Fills d from the opening line in head and the lines up to "end". Header lines and controls
    // may come in any order, and controls keep script order. On failure d may be half filled, so
    // the caller must drop it.
    bool Dialog(const std::vector<Token>& head, DialogTemplate& d) {
        long w = 0, h = 0;
        if (head.size() != 4) return Fail("dialog needs: dialog <id> <width> <height>");
        if (!Int(head[2], w, "width") || !Int(head[3], h, "height")) return false;
        if (w <= 0 || h <= 0 || w > 2000 || h > 2000) return Fail("dialog size out of range");
        d.key = ResId(std::string_view(head[1].text)).Key();
        long id = 0;
        // A dialog whose id isn't a number gets -1 here and is found by its key.
        d.id = ToInt(head[1].text, id) ? int(id) : -1;
        d.w = int(w);
        d.h = int(h);
        // These defaults hold only as long as the block has no style line. Such a line starts
        // again from 0, so "style child" gives WS_CHILD alone, and a second style line replaces
        // the first.
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        std::vector<Token> t;
        while (true) {
            if (!Next(t)) return false;
            if (t.empty()) return Fail("dialog without end");
            std::string k = Lower(t[0].text);
            if (k == "end") return true;
            if (k == "caption") {
                if (t.size() != 2 || !t[1].quoted) return Fail("caption needs one text");
                d.caption = t[1].text;
            } else if (k == "font") {
                long pt = 0;
                if (t.size() != 3 || !t[2].quoted || !Int(t[1], pt, "font size")) return Fail("font needs: font <points> \"<face>\"");
                if (pt < 1 || pt > 72) return Fail("font size out of range");
                d.fontPoints = int(pt);
                d.fontFace = t[2].text;
            } else if (k == "pos") {
                long x = 0, y = 0;
                if (t.size() != 3 || !Int(t[1], x, "x") || !Int(t[2], y, "y")) return false;
                d.x = int(x);
                d.y = int(y);
            } else if (k == "style") {
                d.style = 0;
                for (size_t i = 1; i < t.size(); ++i)
                    if (!ApplyWord(kDialogWords, Lower(t[i].text), d.style))
                        return Fail("unknown dialog style '" + t[i].text + "'");
            } else if (KnownControlClass(k)) {
                ControlTemplate c;
                c.cls = k;
                long id = 0, x = 0, y = 0, cw = 0, ch = 0;
                // Seven tokens are required before any index is used: class, id, text and four
                // numbers. Style words start at index 7, so in: edit 12 "a" 5 5 60 14 number,
                // ControlStyle sees just "number".
                if (t.size() < 7 || !t[2].quoted)
                    return Fail("control needs: <class> <id> \"<text>\" <x> <y> <width> <height> [words]");
                if (!Int(t[1], id, "id") || !Int(t[3], x, "x") || !Int(t[4], y, "y") || !Int(t[5], cw, "width") ||
                    !Int(t[6], ch, "height"))
                    return false;
                // The id -1 is allowed besides the 16-bit range, and ids aren't checked for
                // duplicates.
                if (id < -1 || id > 0xFFFF) return Fail("control id out of range");
                if (cw < 0 || ch < 0 || cw > 2000 || ch > 2000 || x < -2000 || y < -2000 || x > 2000 || y > 2000)
                    return Fail("control rectangle out of range");
                c.id = int(id);
                c.text = t[2].text;
                c.x = int(x);
                c.y = int(y);
                c.w = int(cw);
                c.h = int(ch);
                if (!ControlStyle(c, t, 7, err)) return false;
                d.controls.push_back(std::move(c));
            } else {
                return Fail("unknown dialog line '" + t[0].text + "'");
            }
        }
    }

    // Adds entries to into until the "end" of this level. A popup calls the method again for its
    // own lines, so each popup needs its own "end" and the inner one doesn't close the outer menu.
    bool MenuItems(MenuTemplateItem& into, int depth) {
        // Bounds the recursion that a script can cause. The menu itself is depth 0, so eight
        // popups inside one another are accepted and a ninth fails.
        if (depth > 8) return Fail("menus nested too deep");
        std::vector<Token> t;
        while (true) {
            if (!Next(t)) return false;
            if (t.empty()) return Fail("menu without end");
            std::string k = Lower(t[0].text);
            if (k == "end") return true;
            MenuTemplateItem it;
            if (k == "separator") {
                it.kind = MenuTemplateItem::kSeparator;
            } else if (k == "popup") {
                if (t.size() < 2 || !t[1].quoted) return Fail("popup needs a text");
                it.kind = MenuTemplateItem::kPopup;
                it.text = t[1].text;
                if (!MenuItems(it, depth + 1)) return false;
            } else if (k == "item") {
                long id = 0;
                if (t.size() < 3 || !t[2].quoted || !Int(t[1], id, "command")) return Fail("item needs: item <id> \"<text>\"");
                it.id = int(id);
                it.text = t[2].text;
                for (size_t i = 3; i < t.size(); ++i) {
                    std::string w = Lower(t[i].text);
                    if (w == "checked") it.flags |= MF_CHECKED;
                    else if (w == "grayed") it.flags |= MF_GRAYED;
                    else return Fail("unknown menu item word '" + t[i].text + "'");
                }
            } else {
                return Fail("unknown menu line '" + t[0].text + "'");
            }
            // The entry is added only once it's complete; for a popup that means after all its
            // children were read.
            into.items.push_back(std::move(it));
        }
    }

    bool Accels(AcceleratorTable& table) {
        std::vector<Token> t;
        while (true) {
            if (!Next(t)) return false;
            if (t.empty()) return Fail("accelerators without end");
            // Only the bare word closes the block, because a quoted first token stands for a
            // character key.
            if (!t[0].quoted && Lower(t[0].text) == "end") return true;
            if (t.size() < 2) return Fail("accelerator needs: <key> <command> [shift] [ctrl] [alt]");
            AccelEntry e;
            long cmd = 0;
            // Zero is refused as a command, and the upper limit makes the cast to unsigned short
            // lossless.
            if (!Int(t[1], cmd, "command") || cmd <= 0 || cmd > 0xFFFF) return Fail("bad accelerator command");
            e.cmd = static_cast<unsigned short>(cmd);
            if (t[0].quoted) {
                // The size is counted in CP932 bytes after escapes, so a character that takes two
                // bytes is refused.
                if (t[0].text.size() != 1) return Fail("a character accelerator is one character");
                e.flags = 0;
                // The cast to unsigned char keeps bytes from 0x80 up as 128 to 255; a signed char
                // would widen to a wrong key. Without FVIRTKEY the key is a character code, not a
                // virtual key.
                e.key = static_cast<unsigned char>(t[0].text[0]);
            } else {
                unsigned vk = 0;
                if (!VirtualKeyOf(t[0].text, vk)) return Fail("unknown key '" + t[0].text + "'");
                e.flags = FVIRTKEY;
                e.key = static_cast<unsigned short>(vk);
            }
            for (size_t i = 2; i < t.size(); ++i) {
                std::string w = Lower(t[i].text);
                if (w == "shift") e.flags |= FSHIFT;
                else if (w == "ctrl" || w == "control") e.flags |= FCONTROL;
                else if (w == "alt") e.flags |= FALT;
                else return Fail("unknown accelerator word '" + t[i].text + "'");
            }
            table.Add(e);
        }
    }
};

}  // namespace

// Reads a whole script and merges it into this set, all or nothing: on an error the set stays as
// it was. Image names are resolved against baseFolder. error may be null; otherwise it receives
// the line number and reason on failure and isn't touched on success.
bool ResourceSet::Parse(std::string_view text, std::string_view baseFolder, std::string* error) {
    Parser p;
    p.base = baseFolder;
    {
        std::string cur;
        for (char c : text) {
            if (c == '\n') {
                p.lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // Keeps a last line that has no line feed after it.
        if (!cur.empty()) p.lines.push_back(cur);
    }
    // Collects everything read so far. Statements must store into add and not into this set, or an
    // error further down would leave half a script behind.
    ResourceSet add;
    std::vector<Token> t;
    auto fail = [&]() {
        if (error) *error = "line " + std::to_string(p.lineNo) + ": " + p.err;
        return false;
    };
    while (true) {
        if (!p.Next(t)) return fail();
        if (t.empty()) break;
        std::string k = Lower(t[0].text);
        if (k == "dialog") {
            auto d = std::make_shared<DialogTemplate>();
            if (!p.Dialog(t, *d)) return fail();
            // The name comes from the set being filled, as add has none. It must therefore be set
            // before scripts are parsed.
            d->module = module_;
            add.dialogs_[d->key] = d;
        } else if (k == "strings") {
            std::vector<Token> s;
            while (true) {
                if (!p.Next(s)) return fail();
                if (s.empty()) {
                    p.err = "strings without end";
                    return fail();
                }
                if (!s[0].quoted && Lower(s[0].text) == "end") break;
                long id = 0;
                if (s.size() != 2 || !s[1].quoted || !ToInt(s[0].text, id) || id < 0 || id > 0xFFFF) {
                    p.err = "string needs: <id> \"<text>\"";
                    return fail();
                }
                add.strings_[int(id)] = s[1].text;
            }
        } else if (k == "menu") {
            if (t.size() != 2) {
                p.err = "menu needs: menu <id>";
                return fail();
            }
            // The root is a nameless popup that serves as container; the entries of the menu are
            // its items.
            MenuTemplateItem m;
            m.kind = MenuTemplateItem::kPopup;
            if (!p.MenuItems(m, 0)) return fail();
            add.menus_[ResId(std::string_view(t[1].text)).Key()] = std::move(m);
        } else if (k == "accelerators") {
            if (t.size() != 2) {
                p.err = "accelerators needs: accelerators <id>";
                return fail();
            }
            auto table = std::make_shared<AcceleratorTable>();
            if (!p.Accels(*table)) return fail();
            add.accels_[ResId(std::string_view(t[1].text)).Key()] = table;
        } else if (k == "toolbar") {
            long w = 0, h = 0;
            if (t.size() != 5 || !t[2].quoted || !ToInt(t[3].text, w) || !ToInt(t[4].text, h) || w <= 0 || h <= 0 ||
                w > 256 || h > 256) {
                p.err = "toolbar needs: toolbar <id> \"<image strip>\" <width> <height>";
                return fail();
            }
            ToolBarTemplate tb;
            // Token texts are CP932, but file names are used as UTF-8 here, so the name is
            // converted back before it's joined to the folder.
            tb.imageFile = t[2].text.empty() ? std::string() : JoinPath(baseFolder, Cp932ToUtf8(t[2].text));
            tb.imageW = int(w);
            tb.imageH = int(h);
            std::vector<Token> b;
            while (true) {
                if (!p.Next(b)) return fail();
                if (b.empty()) {
                    p.err = "toolbar without end";
                    return fail();
                }
                std::string bk = Lower(b[0].text);
                if (bk == "end") break;
                long id = 0;
                if (bk == "separator") {
                    // A separator is stored as 0 in the list of button ids, which is why a button
                    // line must have an id above 0.
                    tb.buttons.push_back(0);
                } else if (bk == "button" && b.size() == 2 && ToInt(b[1].text, id) && id > 0 && id <= 0xFFFF) {
                    tb.buttons.push_back(int(id));
                } else {
                    p.err = "toolbar line needs: button <id> | separator";
                    return fail();
                }
            }
            add.toolbars_[ResId(std::string_view(t[1].text)).Key()] = std::move(tb);
        } else if (k == "bitmap" || k == "icon" || k == "cursor") {
            ImageResource img;
            long hx = 0, hy = 0;
            // Only a cursor may carry two extra numbers, its hot spot, which is 0, 0 if left out.
            // The size is tested before t[2] is read.
            bool ok = (t.size() == 3 || (k == "cursor" && t.size() == 5)) && t[2].quoted;
            if (ok && t.size() == 5) ok = ToInt(t[3].text, hx) && ToInt(t[4].text, hy);
            if (!ok) {
                p.err = k + " needs: " + k + " <id> \"<file>\"" + (k == "cursor" ? " [<hot x> <hot y>]" : "");
                return fail();
            }
            img.file = JoinPath(baseFolder, Cp932ToUtf8(t[2].text));
            img.hotX = int(hx);
            img.hotY = int(hy);
            auto& map = k == "bitmap" ? add.bitmaps_ : k == "icon" ? add.icons_ : add.cursors_;
            map[ResId(std::string_view(t[1].text)).Key()] = img;
        } else {
            p.err = "unknown statement '" + t[0].text + "'";
            return fail();
        }
    }
    // Reached only when the whole text was valid. An entry with a known key replaces the older
    // one, so later scripts override earlier ones, one resource at a time.
    for (auto& [k, v] : add.dialogs_) dialogs_[k] = v;
    for (auto& [k, v] : add.strings_) strings_[k] = v;
    for (auto& [k, v] : add.menus_) menus_[k] = std::move(v);
    for (auto& [k, v] : add.accels_) accels_[k] = v;
    for (auto& [k, v] : add.toolbars_) toolbars_[k] = std::move(v);
    for (auto& [k, v] : add.bitmaps_) bitmaps_[k] = v;
    for (auto& [k, v] : add.icons_) icons_[k] = v;
    for (auto& [k, v] : add.cursors_) cursors_[k] = v;
    return true;
}

std::vector<std::string> ResourceSet::DialogKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, t] : dialogs_) keys.push_back(key);
    return keys;
}

// The shared pointer lets a caller keep its template after the entry is replaced or the cache is
// reset. An unknown id gives null.
std::shared_ptr<const DialogTemplate> ResourceSet::Dialog(const ResId& id) const {
    auto it = dialogs_.find(id.Key());
    return it == dialogs_.end() ? nullptr : it->second;
}

// Returns a copy, and an empty optional tells a missing string from one that is defined as empty.
std::optional<std::string> ResourceSet::String(int id) const {
    auto it = strings_.find(id);
    if (it == strings_.end()) return std::nullopt;
    return it->second;
}

// Points into this set, unlike the shared pointers of Dialog and Accelerators. Parsing another
// menu with the same key changes the object in place, and clearing the modules destroys it, so
// callers shouldn't hold on to it. The same goes for toolbars and images below.
const MenuTemplateItem* ResourceSet::Menu(const ResId& id) const {
    auto it = menus_.find(id.Key());
    return it == menus_.end() ? nullptr : &it->second;
}

std::shared_ptr<const AcceleratorTable> ResourceSet::Accelerators(const ResId& id) const {
    auto it = accels_.find(id.Key());
    return it == accels_.end() ? nullptr : it->second;
}

const ToolBarTemplate* ResourceSet::ToolBar(const ResId& id) const {
    auto it = toolbars_.find(id.Key());
    return it == toolbars_.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::Bitmap(const ResId& id) const {
    auto it = bitmaps_.find(id.Key());
    return it == bitmaps_.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::Icon(const ResId& id) const {
    auto it = icons_.find(id.Key());
    return it == icons_.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::Cursor(const ResId& id) const {
    auto it = cursors_.find(id.Key());
    return it == cursors_.end() ? nullptr : &it->second;
}

// ---- modules ----

namespace {

// Created on first use, so it's ready even for calls during static initialisation. Keys are
// lower-case module names. A std::map keeps references to its elements valid while others are
// inserted, which ModuleResources relies on.
std::map<std::string, ResourceSet>& Modules() {
    static std::map<std::string, ResourceSet> m;
    return m;
}

void ReadScript(ResourceSet& set, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that can't be opened is passed over silently, since ModuleResources tries the single
    // script without checking that it exists.
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string err;
    // The script's own folder is the base for its image names. A faulty script is reported and
    // adds nothing, while entries from other scripts remain and loading goes on.
    if (!set.Parse(ss.str(), file.parent_path().string(), &err))
        std::fprintf(stderr, "%s: %s\n", file.string().c_str(), err.c_str());
}

}  // namespace

// Tries the places in a fixed order, and the first hit wins. A non-empty QRX_RESOURCES is returned
// without checking that the folder exists. The error code argument makes a missing folder count as
// false instead of throwing.
std::string ResourceFolder() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("QRX_RESOURCES"); env && *env) return env;
    std::error_code ec;
    fs::path dir = ProgramFolderLinux();
    if (fs::is_directory(dir / "resources", ec)) return (dir / "resources").string();
    // An installed tree (bin/ beside share/qrx/), and a build folder, which
    // links its share/qrx/ to the source tree.
    fs::path shared = dir.parent_path() / "share" / "qrx" / "resources";
    if (fs::is_directory(shared, ec)) return shared.string();
    // Climbs from the program folder towards the root and takes the nearest resources folder. The
    // root itself isn't tried, and a relative path ends when its parent is empty.
    for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "resources", ec)) return (p / "resources").string();
    return (dir / "resources").string();
}

// Returns the set of a module and loads it on first request. The reference stays valid until
// ResetModuleResources. Names differing only in ASCII case share one set.
const ResourceSet& ModuleResources(std::string_view module) {
    std::string key = LowerAscii(module);
    auto it = Modules().find(key);
    if (it != Modules().end()) return it->second;
    // The entry exists before anything is read, so a module without scripts is remembered as an
    // empty set and the disk isn't searched again.
    ResourceSet& set = Modules()[key];
    set.SetModuleName(key);
    namespace fs = std::filesystem;
    fs::path folder = ResourceFolder();
    std::error_code ec;
    // The single script comes first, then those in the module's folder, so the folder's files
    // override it where keys match.
    ReadScript(set, folder / (key + ".rsrc"));
    if (fs::is_directory(folder / key, ec)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder / key, ec))
            if (e.path().extension() == ".rsrc") files.push_back(e.path());
        // Directory order is unspecified. Sorting makes it fixed which file wins when two define
        // the same resource: b.rsrc overrides a.rsrc.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) ReadScript(set, f);
    }
    return set;
}

bool AddResourceText(std::string_view module, std::string_view text, std::string* error) {
    // Loads the scripts from disk first. Otherwise the lookup below would create an unnamed entry,
    // and later requests would find it and never read the scripts. It also lets the added text
    // override what they define.
    ModuleResources(module);
    return Modules()[LowerAscii(module)].Parse(text, ResourceFolder(), error);
}

// The next request reads the scripts again, but text added through AddResourceText is lost. No
// reference or raw pointer from a set may be used afterwards.
void ResetModuleResources() { Modules().clear(); }

// Gives an empty text for a missing id; callers who must tell the two cases apart need
// ResourceSet::String. The bytes are CP932, as Tokenize made them.
std::string LoadResString(std::string_view module, int id) {
    auto s = ModuleResources(module).String(id);
    return s ? *s : std::string();
}

}  // namespace qrx
