/*
 * Keeps the seals of a document as list entries and carries them between the screen, the library
 * record and the server's options. PlaceSeal builds an entry from the list's user fields, which
 * the login must have filled before. ToText and FromText turn a list into the "stamp" value and
 * back; the state and the rectangle are not part of that text, so reading makes each entry fixed
 * and computes its rectangle again. Hit testing and repainting rely on that rectangle. The two
 * lists, the options and FreeDateText are shared by the whole process.
 */
#include "engine/document/seals/seals.h"

#include <climits>
#include <cstdio>

#include "engine/common/items/attr_strings.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

std::string FreeDateText;

namespace {

struct SealSize {
    int32_t w, h;
};

// Sizes are in page units, so 600 is 600/1440 inch. TYPE 0x21 has the square bit and size 1 and
// gives 400 by 400; the date bit plays no part.
SealSize SizeOf(int32_t type) {
    const bool square = (type & SEAL_SQUARE) != 0;
    switch (type & SEAL_SIZE_MASK) {
        case SEAL_SIZE_LARGE:
            return square ? SealSize{800, 800} : SealSize{600, 600};
        case SEAL_SIZE_SMALL:
            return square ? SealSize{400, 400} : SealSize{260, 300};
        default:
            return square ? SealSize{600, 600} : SealSize{360, 450};
    }
}

// Decimal reading of the text form: leading white space, a sign, digits up
// to the first other byte; no digits is 0. Out-of-range values saturate.
int32_t ReadInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding the value at 2^32 keeps the next multiplication far from overflow, and it is
        // still outside the int32 range, so the end result saturates correctly for both signs.
        if (v > 1LL << 32) v = 1LL << 32;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// One item of the text form. The form has no escape: a separator inside a
// value would split the entry when read back (and could make up a seal of
// its own), so separators in values are written in their full-width forms.
void AppendItem(std::string& out, const char* key, std::string_view value) {
    std::string item = key;
    item += '=';
    // Going byte by byte cannot hit half a character: the second byte of a CP932 character is 0x40
    // or higher, above both separators.
    for (char c : value) {
        if (c == ',')
            item += qrx::SJ("，");
        else if (c == ';')
            item += qrx::SJ("；");
        else
            item += c;
    }
    // The cut comes after the widening, which turns one byte into two, and the limit includes the
    // key: "CMNT1=" leaves 249 bytes for its value.
    item.resize(qrx::SafeCutLength(item, kSealItemMax));
    out += item;
}

void AppendItem(std::string& out, const char* key, int32_t value) {
    char num[16];
    std::snprintf(num, sizeof num, "%d", value);
    AppendItem(out, key, num);
}

std::string SealTimeNow() {
    qrx::LocalTime t = qrx::GetLocalTime();
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// A switch of the option value counts at its start or after a blank.
bool HasSwitch(std::string_view value, std::string_view sw) {
    // What follows the switch is not checked, so "/SB" also matches "/SB2". Callers must test the
    // longer switches first.
    if (value.substr(0, sw.size()) == sw) return true;
    std::string spaced = " ";
    spaced += sw;
    return value.find(spaced) != std::string_view::npos;
}

}  // namespace

// ---- XHan --------------------------------------------------------------------

namespace {

// Centres come from documents: edges far off any page are held within half
// the int range, so sums of two edges and the margins added to them cannot
// overflow.
int SealEdge(int64_t v) {
    // With a medium round seal at CPOSX 2000000000, left and right both become 1073741823; the
    // rectangle has no width and no point can hit it.
    constexpr int64_t kLimit = INT_MAX / 2;
    return int(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
}

}  // namespace

// Must run again after a change of TYPE or the centre. A small round seal (260 by 300) at
// 1000,1000 gives left 870, top 850, right 1130, bottom 1150. The 64-bit sums keep extreme centres
// from overflowing before SealEdge limits them.
void XHan::ComputeRect() {
    SealSize s = SizeOf(TYPE);
    const int64_t left = int64_t(CPOSX) - s.w / 2;
    const int64_t top = int64_t(CPOSY) - s.h / 2;
    rect.left = SealEdge(left);
    rect.top = SealEdge(top);
    rect.right = SealEdge(left + s.w);
    rect.bottom = SealEdge(top + s.h);
}

// ---- placing and removing ----------------------------------------------------------

int XHanAry::PlaceSeal(int page, int x, int y) {
    SealChangeWatch watch;
    XHan e;
    // A new XHan starts as fixed (1), so 0 has to be set here for HasUnfixedEntries and DeleteSeal
    // to see it as newly placed.
    e.state = 0;
    e.TYPE = userType;
    e.HKIND = userKind;
    e.UID = userId;
    e.PIX = userPix;
    e.NAME = userName;
    e.CMNT1 = userCmnt1;
    e.CMNT2 = userCmnt2;
    e.CPOSX = x;
    e.CPOSY = y;
    e.PAGE = page;
    std::string when = SealTimeNow();
    // A typed date replaces the clock's time as a whole and is not checked for its form. With
    // userNoTime set, neither is recorded.
    if (!FreeDateText.empty()) when = FreeDateText.substr(0, qrx::SafeCutLength(FreeDateText, kSealFreeDateMax));
    if (!userNoTime) e.PTIME = when;
    e.ComputeRect();
    entries.push_back(std::move(e));
    return Count() - 1;
}

// The picture id 0x1A2F becomes the UID "00001A2F", the form RemoveBlankById searches for. The
// filled PIX matters too, because FromText drops entries without one.
void XHanAry::AddBlank(uint32_t pictureId, std::string_view recordText) {
    SealChangeWatch watch;
    XHan e;
    e.state = 0;
    char id[16];
    std::snprintf(id, sizeof id, "%08X", pictureId);
    e.UID = id;
    e.PIX = "SH4";
    e.CMNT1.assign(recordText);
    e.TYPE = -1;
    e.PAGE = -1;
    entries.push_back(std::move(e));
}

int XHanAry::SealAtPoint(int page, int x, int y) const {
    // Searched from the end because later entries lie on top. The right and bottom edges are
    // outside, so a point on the border of two touching seals belongs to one of them only.
    for (int i = Count() - 1; i >= 0; --i) {
        const XHan& e = entries[size_t(i)];
        if (e.PAGE != page) continue;
        if (x >= e.rect.left && x < e.rect.right && y >= e.rect.top && y < e.rect.bottom) return i;
    }
    return -1;
}

bool XHanAry::GetSealRect(int index, qrx::Rect& out) const {
    if (index < 0 || index >= Count()) return false;
    const XHan& e = entries[size_t(index)];
    out = e.rect;
    // The date box (600 wide, centred under the outline) is wider than a
    // small square seal: always take both, so no date is left behind.
    int boxLeft = (e.rect.left + e.rect.right) / 2 - 300;
    // A small square seal centred at 1000 spans 800 to 1200 and its date box 700 to 1300; with the
    // margins the area is 680 to 1320.
    if (boxLeft < out.left) out.left = boxLeft;
    if (boxLeft + 600 > out.right) out.right = boxLeft + 600;
    out.left -= 20;
    out.top -= 20;
    out.right += 20;
    out.bottom += 120;
    return true;
}

bool XHanAry::DeleteSeal(qrx::Hwnd parent, int index) {
    if (index < 0 || index >= Count()) return false;
    const XHan& e = entries[size_t(index)];
    const std::string& caption = qrx::SJ("はんこの削除");
    // The two rules exclude each other: with ownSealsOnly only the UID counts, even for a fixed
    // seal; without it only the state counts.
    if (CurrentSealOptions().ownSealsOnly) {
        if (e.UID != userId) {
            qrx::ShowMessageBox(parent, qrx::SJ("はんこのＩＤが違うものは削除できません"), caption, qrx::MB_OK);
            return false;
        }
    } else if (e.state == 1) {
        qrx::ShowMessageBox(parent, qrx::SJ("現在編集中のはんこ以外は削除できません"), caption, qrx::MB_OK);
        return false;
    }
    SealChangeWatch watch;
    // The reference e is no longer valid after this, and the indexes of all later entries go down
    // by one.
    entries.erase(entries.begin() + index);
    return true;
}

bool XHanAry::RemoveBlankById(uint32_t pictureId) {
    SealChangeWatch watch;
    char id[16];
    std::snprintf(id, sizeof id, "%08X", pictureId);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The TYPE test keeps a user's seal from being taken for a blank when its UID happens to
        // look like the hex id. The first matching blank decides: if it is fixed, nothing is
        // removed.
        if (entries[i].TYPE >= 0 || entries[i].UID != id) continue;
        if (entries[i].state == 1) return false;
        entries.erase(entries.begin() + long(i));
        return true;
    }
    return false;
}

void XHanAry::DeleteUserEntries(const char* userIdOrNull) {
    SealChangeWatch watch;
    std::string id;
    if (userIdOrNull)
        id = userIdOrNull;
    else
        GetKeyValueText(Package().ServerInfoText, "UID", id);
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (int i = Count() - 1; i >= 0; --i) {
        const XHan& e = entries[size_t(i)];
        if (e.TYPE < 0) continue;
        std::string folded;
        FoldFullWidthAscii(e.UID, folded, 0);
        // Only the entry's UID is folded, so a UID stored in full-width letters matches a
        // single-byte id; case is ignored. Fixed entries are removed as well.
        if (qrx::EqualsNoCase(folded, id)) entries.erase(entries.begin() + i);
    }
}

// ---- questions and merging ----------------------------------------------------------

bool XHanAry::AnyEntryNotKind1() const {
    // A blank entry from AddBlank keeps HKIND 0 and therefore counts here too.
    for (const XHan& e : entries)
        if (e.HKIND != SEAL_CONFIRMATION) return true;
    return false;
}

bool XHanAry::HasUnfixedEntries() const {
    for (const XHan& e : entries)
        if (e.state == 0) return true;
    return false;
}

void XHanAry::FixAll() {
    // From here on RemoveBlankById refuses these entries, and so does DeleteSeal unless
    // ownSealsOnly is set.
    for (XHan& e : entries) e.state = 1;
}

bool XHanAry::AddIfAbsent(const XHan& entry) {
    if (entry.TYPE < 0) return false;
    // The same UID at the same centre and page is a duplicate, even when kind, size or time
    // differ. The added copy keeps its own state and rectangle.
    for (const XHan& e : entries)
        if (e.UID == entry.UID && e.CPOSX == entry.CPOSX && e.CPOSY == entry.CPOSY && e.PAGE == entry.PAGE)
            return false;
    entries.push_back(entry);
    return true;
}

// ---- text form ----------------------------------------------------------------------

void XHanAry::ToText(std::string& out, bool onlyConfirmation) const {
    out.clear();
    for (const XHan& e : entries) {
        if (onlyConfirmation && e.HKIND != SEAL_CONFIRMATION) continue;
        AppendItem(out, "UID", e.UID);
        out += ',';
        AppendItem(out, "PAGE", e.PAGE);
        out += ',';
        AppendItem(out, "CPOSX", e.CPOSX);
        out += ',';
        AppendItem(out, "CPOSY", e.CPOSY);
        out += ',';
        AppendItem(out, "TYPE", e.TYPE);
        out += ',';
        AppendItem(out, "HKIND", e.HKIND);
        out += ',';
        AppendItem(out, "PIX", e.PIX);
        out += ',';
        AppendItem(out, "NAME", e.NAME);
        out += ',';
        AppendItem(out, "CMNT1", e.CMNT1);
        out += ',';
        AppendItem(out, "CMNT2", e.CMNT2);
        out += ',';
        AppendItem(out, "PTIME", e.PTIME);
        out += ';';
    }
}

void XHanAry::FromText(std::string_view text, bool clearFirst, bool onlyConfirmation) {
    if (clearFirst) Clear();
    Tstrs seals;
    SplitText(';', text, seals);
    for (const std::string& sealText : seals) {
        Tstrs items;
        SplitText(',', sealText, items);
        XHan e;
        for (std::string& item : items) {
            // Same limit as in AppendItem, applied before the split, so an overlong item loses the
            // end of its value.
            item.resize(qrx::SafeCutLength(item, kSealItemMax));
            std::string key, value;
            ParseKeyValue('=', item, key, value);
            // Items may come in any order: unknown keys are skipped, missing ones keep the
            // defaults of XHan, and the last of a repeated key wins.
            if (key.empty()) continue;
            if (key == "UID")
                e.UID = TrimTrailingBlanks(std::move(value));
            else if (key == "PAGE")
                e.PAGE = ReadInt(value);
            else if (key == "CPOSX")
                e.CPOSX = ReadInt(value);
            else if (key == "CPOSY")
                e.CPOSY = ReadInt(value);
            else if (key == "TYPE")
                e.TYPE = ReadInt(value);
            else if (key == "HKIND")
                e.HKIND = ReadInt(value);
            else if (key == "PIX")
                e.PIX = std::move(value);
            else if (key == "NAME")
                e.NAME = std::move(value);
            else if (key == "CMNT1")
                e.CMNT1 = std::move(value);
            else if (key == "CMNT2")
                e.CMNT2 = std::move(value);
            else if (key == "PTIME")
                e.PTIME = std::move(value);
        }
        // An entry needs both an ID and a face text; this also drops the empty pieces between two
        // semicolons.
        if (e.UID.empty() || e.PIX.empty()) continue;
        if (onlyConfirmation && e.HKIND != SEAL_CONFIRMATION) continue;
        e.ComputeRect();
        entries.push_back(std::move(e));
    }
}

void XHanAry::LoadFromStampKey(bool onlyConfirmation) {
    // Cleared before the lookup, so a record without the key leaves an empty list, not the
    // previous record's seals.
    Clear();
    std::string text;
    if (RecordKeyValues().Find("stamp", text)) FromText(text, true, onlyConfirmation);
}

void XHanAry::SaveToStampKey(bool onlyConfirmation) const {
    std::string text;
    ToText(text, onlyConfirmation);
    TDicAry& values = RecordKeyValues();
    // An existing value is replaced in place; only when no "stamp" is found is a new pair
    // appended. An empty list stores an empty text.
    for (TDic& d : values) {
        if (d.key == "stamp") {
            d.value = std::move(text);
            return;
        }
    }
    TDic d;
    d.key = "stamp";
    d.value = std::move(text);
    values.push_back(std::move(d));
}

// ---- text helpers ---------------------------------------------------------------------

void SplitText(char separator, std::string_view text, Tstrs& out) {
    out.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) continue;
        out.Add(std::string(text.substr(start, i - start)));
        start = i + 1;
    }
    // "a;;b;" gives "a", "" and "b": empty pieces in the middle stay, the one at the end does not.
    if (start < text.size()) out.Add(std::string(text.substr(start)));
}

void ParseKeyValue(char separator, std::string_view text, std::string& left, std::string& right) {
    size_t p = text.find(separator);
    if (p == std::string_view::npos) {
        left.assign(text);
        right.clear();
        return;
    }
    // Only the first separator counts, so "PIX=a=b" gives "PIX" and "a=b". As left is written
    // first, text must not be a view into it.
    left.assign(text.substr(0, p));
    right.assign(text.substr(p + 1));
}

void FoldFullWidthAscii(std::string_view text, std::string& out, char drop) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        size_t n = qrx::CharLenAt(text, i);
        if (n == 2) {
            std::string half = qrx::ToHalfWidth(text.substr(i, 2));
            // Characters whose narrow form is not one ASCII byte, such as katakana, stay as they
            // were. A full-width character that folds to `drop` is kept, since only single bytes
            // are compared with it.
            if (half.size() == 1 && static_cast<unsigned char>(half[0]) < 0x80)
                out += half;
            else
                out.append(text.substr(i, 2));
        } else if (drop == 0 || text[i] != drop) {
            out += text[i];
        }
        i += n;
    }
}

// ---- the engine's lists and the document's options ----------------------------------------

XHanAry& GetDocumentSealList() {
    static XHanAry list;
    return list;
}

XHanAry& GetEditingSealList() {
    static XHanAry list;
    return list;
}

SealOptions& CurrentSealOptions() {
    static SealOptions options;
    return options;
}

void LoadSealOptions(std::string_view serverInfoText) {
    SealOptions& o = CurrentSealOptions();
    // Every document starts from no options: a document without the line
    // must not inherit the previous one's.
    o = SealOptions{};
    std::string v;
    if (!GetServerInfoValue(serverInfoText, "WQDOPTION=", v)) return;
    // In "---X /SB2" the fourth character turns ownSealsOnly on; a value shorter than four
    // characters leaves it off.
    o.ownSealsOnly = v.size() >= 4 && v[3] == 'X';
    o.squareSeals = HasSwitch(v, "/SR");
    // The order matters because "/SB" is also the start of "/SB2" and "/SB3"; tested first, it
    // would turn both into preset 1.
    if (HasSwitch(v, "/SB3"))
        o.kindPreset = 3;
    else if (HasSwitch(v, "/SB2"))
        o.kindPreset = 2;
    else if (HasSwitch(v, "/SB1") || HasSwitch(v, "/SB"))
        o.kindPreset = 1;
    o.directSealing = HasSwitch(v, "/SD");
    if (HasSwitch(v, "/SZ2"))
        o.sizePreset = 2;
    else if (HasSwitch(v, "/SZ1"))
        o.sizePreset = 1;
    // "/S1" wins when both are given; with neither, lockMode stays at -1.
    if (HasSwitch(v, "/S1"))
        o.lockMode = 1;
    else if (HasSwitch(v, "/S2"))
        o.lockMode = 0;
}
