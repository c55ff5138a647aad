// Tokenizer of the formula evaluator and the token listing.
#include <array>
#include <cstdio>

#include "engine/common/formula/formula.h"
#include "engine/common/formula/formula_p.h"
#include "platform/cp932.h"

namespace {

// Splits formula text into tokens and lists them with their kind codes. A table built at compile
// time gives each byte a class, and the tokenizer picks its branch from the class of the byte it
// stands on. Tokens are appended to the array in the shared Formula() state, which the listing
// reads back, so a listing shows what is in that state at the time. Failures return false and
// leave their text in the same state.
constexpr std::array<ByteClass, 256> MakeClassTable() {
    std::array<ByteClass, 256> t{};
    for (int c = 0; c < 256; ++c) {
        // Bytes that no test below claims keep this class, for example '!' or 0x7F.
        ByteClass k = ByteClass::ErrorChar;
        // Must come before the range test for blanks. As a blank, 0 would be skipped, and the
        // tokenizer, which reads 0 past the end, would never stop.
        if (c == 0)
            k = ByteClass::End;
        else if (c == 0x1F)
            k = ByteClass::LineBreak;
        else if (c < 0x1F || c == 0x20)
            k = ByteClass::Blank;
        else if (c == '"' || c == '\'')
            k = ByteClass::Quote;
        else if (c >= '0' && c <= '9')
            k = ByteClass::Digit;
        else if (c == '@' || (c >= 'A' && c <= 'Z') || c == '`' || (c >= 'a' && c <= 'z') || (c >= 0xA0 && c <= 0xDF))
            k = ByteClass::NameChar;
        else if ((c >= 0x81 && c <= 0x9F) || c >= 0xE0)
            k = ByteClass::Lead;
        else {
            for (char op : std::string_view("&()*+,-./:="))
                if (c == static_cast<unsigned char>(op)) k = ByteClass::Operator;
        }
        t[c] = k;
    }
    return t;
}

constexpr std::array<ByteClass, 256> kClasses = MakeClassTable();

// Reading past the end gives 0, which has the class End, so the scanning loops stop without bounds
// checks of their own.
unsigned char ByteAt(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

// Stores a token unless the array is full; the test runs before and after
// every store.
bool Store(TokKind kind, std::string text) {
    std::vector<Token>& tokens = Formula().tokens;
    if (tokens.size() >= kFormulaMaxTokens) {
        SetFormulaError(kFormulaStkOver);
        return false;
    }
    tokens.push_back(Token{kind, std::move(text)});
    // The store that fills the array fails too: token 1000 is kept but reported as an error, so a
    // successful run leaves at most 999 tokens, end token included.
    if (tokens.size() >= kFormulaMaxTokens) {
        SetFormulaError(kFormulaStkOver);
        return false;
    }
    return true;
}

// Body of a quoted string from s[i] (just past the opening quote) to the
// closing quote or the end. A backslash followed by "n" becomes the stored
// line break; the pair is matched per character, so a trail byte 0x5C
// (表, ソ, 能) never starts one.
std::string TakeString(std::string_view s, size_t& i, unsigned char quote) {
    std::string out;
    for (;;) {
        unsigned char c = ByteAt(s, i);
        if (c == 0) return out;  // unterminated: the formula ends here
        if (c == quote) {
            ++i;
            return out;
        }
        // Pairs are copied whole, so the second byte is not examined as a quote or backslash on
        // the next pass.
        if (FormulaPairAt(s, i)) {
            out.append(s.substr(i, 2));
            i += 2;
        } else if (c == '\\' && ByteAt(s, i + 1) == 'n') {
            out.push_back('\x1F');
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
}

}  // namespace

ByteClass FormulaByteClass(unsigned char c) { return kClasses[c]; }

bool FormulaPairAt(std::string_view s, size_t i) {
    // A lead byte at the very end or before a byte that cannot trail is not a pair, and callers
    // then step over it as one byte.
    return i + 1 < s.size() && kClasses[ByteAt(s, i)] == ByteClass::Lead && qrx::IsTrailByte(ByteAt(s, i + 1));
}

bool TokenizeFormula(std::string_view s) {
    size_t i = 0;
    for (;;) {
        // The array is not cleared here. Tokens left by earlier calls count toward the limit, and
        // it may be full on entry.
        if (Formula().tokens.size() >= kFormulaMaxTokens) {
            SetFormulaError(kFormulaStkOver);
            return false;
        }
        const unsigned char c = ByteAt(s, i);
        const size_t start = i;
        switch (kClasses[c]) {
            case ByteClass::End:
                // The end token needs room as well, so this can still fail. A zero byte inside the
                // text ends it here.
                return Store(TokKind::End, std::string());
            case ByteClass::Blank:
            case ByteClass::LineBreak:
                ++i;
                continue;
            case ByteClass::ErrorChar:
                SetFormulaError(kFormulaErrorChar);
                return false;
            case ByteClass::Operator:
                // Signs are operators and not part of a number: "-5" gives the operator "-" and
                // the number "5".
                ++i;
                if (!Store(TokKind::Operator, std::string(1, static_cast<char>(c)))) return false;
                continue;
            case ByteClass::Digit:
                while (kClasses[ByteAt(s, i)] == ByteClass::Digit || ByteAt(s, i) == '.') ++i;
                // The text is stored as typed, without checking the full stops, so "1.2.3" is a
                // single number token.
                if (!Store(TokKind::Number, std::string(s.substr(start, i - start)))) return false;
                continue;
            case ByteClass::NameChar:
            case ByteClass::Lead:
                // Digits and full stops continue a name but cannot start one: "A1.b" is one name,
                // while "2A" gives the number "2" and the name "A". A lead byte without its trail
                // is taken alone, so the loop consumes at least one byte.
                for (;;) {
                    const unsigned char b = ByteAt(s, i);
                    const ByteClass k = kClasses[b];
                    if (FormulaPairAt(s, i))
                        i += 2;
                    else if (k == ByteClass::NameChar || k == ByteClass::Digit || k == ByteClass::Lead || b == '.')
                        ++i;
                    else
                        break;
                }
                if (!Store(TokKind::Name, std::string(s.substr(start, i - start)))) return false;
                continue;
            case ByteClass::Quote: {
                ++i;
                std::string body = TakeString(s, i, c);
                // An empty string still gets a token. The quotes are gone from the text, so the
                // kind alone tells a string from a name.
                if (!Store(TokKind::String, std::move(body))) return false;
                continue;
            }
        }
    }
}

void DumpTokens(std::string& out) {
    out.clear();
    char code[16];
    for (const Token& t : Formula().tokens) {
        // The operator "+" is listed as "1000 +" and the end token as "0200 " with no text.
        std::snprintf(code, sizeof code, "%04x ", static_cast<int>(t.kind));
        out += code;
        out += t.text;
        out += "\r\n";
    }
}
