// The in-place cell editor: input formats, the width filter of typed,
// pasted and chosen text, key routing to the owner, the choice preview,
// the clipboard in edit form, the right-click menu and the commands to
// the owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/edit_input.h"
#include "engine/common/text/linebreaks.h"
#include "engine/common/env/sysenv.h"
#include "platform/cp932.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

using namespace qrx;

namespace {

// One double-byte character of code page 932 stands for a line break in the shown text. It
// therefore takes two bytes of a length limit and two steps of the byte offsets used by the
// selection tests.
const std::string kBreak = "\x84\xAD";  // ┓

TEST(InputFormatTest, LettersDigitsAndTheirLimits) {
    struct Case {
        std::string format;
        // A width of 0 takes any text, 1 is half-width and 2 is full-width, as the filter tests
        // below show. A max of 0 means that the format sets no limit of its own.
        int width, max;
        bool choiceOnly;
    } cases[] = {
        {"", 0, 0, false},       {"H", 1, 0, false},   {"Z", 2, 0, false},
        {"HZ", 1, 0, false},     {"ZH", 1, 0, false},                                       // H anywhere wins
        {"M12", 0, 12, false},   {"M", 0, 0, false},   {"M123456789", 0, 12345678, false},  // eight digits at most
        {"M0", 0, 0, false},     {"M-5", 0, 0, false}, {"ZM10S", 2, 10, true},
        {"M3M9", 0, 3, false},    // the first M counts
        {"hzm12s", 0, 0, false},  // lower case changes nothing
        {SJ("ォ"), 0, 0, false},  // its second byte is an H, but no letter
        {"S", 0, 0, true},
    };
    // The digits have to follow the M directly: "M-5" stops at the minus sign and gives 0. The
    // letters are independent of each other, so "ZM10S" gives width 2, limit 10 and choice only
    // together.
    for (const Case& c : cases) {
        InputFormat f = ParseInputFormat(c.format);
        EXPECT_EQ(f.widthMode, c.width) << c.format;
        EXPECT_EQ(f.maxLength, c.max) << c.format;
        EXPECT_EQ(f.choiceOnly, c.choiceOnly) << c.format;
    }
    // The smaller limit wins, but 0 on either side means no limit and must not win as the smaller
    // number: (3999, 12) gives 12, (0, 12) also gives 12, and (3999, 0) stays at 3999.
    EXPECT_EQ(EffectiveLimit(3999, 0), 3999);
    EXPECT_EQ(EffectiveLimit(3999, 12), 12);
    EXPECT_EQ(EffectiveLimit(3999, 9000), 3999);
    EXPECT_EQ(EffectiveLimit(0, 12), 12);
    EXPECT_EQ(EffectiveLimit(0, 0), 0);
}

TEST(TypedByteFilterTest, WidthModesDecideForWholeCharacters) {
    using V = TypedByteFilter::Verdict;
    // The filter tells from the key flags where a byte came from. The same break, 0x84 0xAD, is
    // dropped in full-width mode with the Shift+Enter flags and passes with the posted ones, so a
    // changed flag value changes the verdict.
    const unsigned kIme = 0, kKey = 0x1E, kPosted = kPostedBreakKeyFlags, kShiftEnter = 0x1C;
    struct Step {
        unsigned char ch;
        unsigned flags;
        // kLead accepts a first byte whose partner is still to come, and kPass completes the pair
        // or accepts a single byte. A refused pair gives kDrop for both of its bytes.
        V verdict;
    };
    struct Case {
        const char* what;
        int mode;
        std::vector<Step> steps;
    } cases[] = {
        {"any: everything", 0, {{'a', kKey, V::kPass}, {0x8D, kIme, V::kLead}, {0x48, kIme, V::kPass}}},
        {"half: keys and half-width kana pass", 1, {{'a', kKey, V::kPass}, {0xB1, kIme, V::kPass}}},
        {"half: an input-method double byte goes whole",
         1,
         {{0x8D, kIme, V::kDrop}, {0x48, kIme, V::kDrop}, {'b', kKey, V::kPass}}},
        {"half: a trail byte in the lead range is not a new character",
         1,
         {{0x81, kIme, V::kDrop}, {0x81, kIme, V::kDrop}, {'c', kKey, V::kPass}}},
        {"half: Shift+Enter's break passes", 1, {{0x84, kShiftEnter, V::kLead}, {0xAD, kShiftEnter, V::kPass}}},
        {"full: keys and half-width kana drop", 2, {{'a', kKey, V::kDrop}, {0xB1, kIme, V::kDrop}}},
        {"full: input-method double bytes pass", 2, {{0x8D, kIme, V::kLead}, {0x48, kIme, V::kPass}}},
        {"full: Shift+Enter's break drops whole",
         2,
         {{0x84, kShiftEnter, V::kDrop}, {0xAD, kShiftEnter, V::kDrop}, {0x8D, kIme, V::kLead}}},
        {"full: Alt+Enter's break passes", 2, {{0x84, kPosted, V::kLead}, {0xAD, kPosted, V::kPass}}},
    };
    for (const Case& c : cases) {
        // The filter remembers a lead byte between calls, so a case needs a fresh one. In the 0x81
        // 0x81 'c' case, a filter that forgot the first byte would take the second 0x81 for a new
        // lead and then 'c' for its trail byte.
        TypedByteFilter f;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(f.Filter(c.steps[i].ch, c.steps[i].flags, c.mode), c.steps[i].verdict) << c.what << " #" << i;
    }
}

TEST(PastedTextTest, LineBreaksAndWidths) {
    struct Case {
        std::string in;
        std::string display;
    } breaks[] = {
        {"a\rb", "a" + kBreak + "b"},
        {"a\nb", "a" + kBreak + "b"},
        {"a\r\nb", "a" + kBreak + "b"},
        {"a\n\rb", "a" + kBreak + "b"},
        {"a\r\n\r\nb\tc", "a" + kBreak + kBreak + "b c"},
        {SJ("ソ") + "\n", SJ("ソ") + kBreak},  // trail byte 0x5C stays
    };
    // CR LF and LF CR count as one break, while two CR LF pairs in a row give two. The scan has to
    // step over double-byte characters whole, or a trail byte could be taken for a control or
    // ASCII character.
    for (const Case& c : breaks) EXPECT_EQ(EditToDisplayBreaks(c.in), c.display) << c.in;
    // The way back writes the break as CR LF. The last character has 0x5C as its trail byte, which
    // must come through untouched.
    EXPECT_EQ(DisplayToEditBreaks("a" + kBreak + "b" + SJ("表")), "a\r\nb" + SJ("表"));

    // Pasted text is converted where a counterpart exists, and what has none is left out. In
    // half-width mode the two full-width letters become AB and the kanji goes; in full-width mode
    // the control byte 0x01 goes. CR LF passes half-width mode as it is.
    struct Width {
        int mode;
        std::string in, out;
    } widths[] = {
        {0, SJ("ＡＢ工c"), SJ("ＡＢ工c")},
        {1, SJ("ＡＢ工c"), "ABc"},
        {1, "a" + kBreak + SJ("１"), "a" + kBreak + "1"},  // the break survives half-width
        {1, "a\r\nb", "a\r\nb"},
        {2, "ab ", SJ("ａｂ　")},
        {2, SJ("ｶ") + "\x01" + kBreak, SJ("カ") + kBreak},
    };
    for (const Width& w : widths) EXPECT_EQ(ConvertPastedText(w.in, w.mode), w.out) << w.mode << " " << w.in;
}

// MapExtendedBoxChar rewrites two bytes in place. Codes from 0x86A2 to 0x86ED are mapped, and a
// code outside that range is left alone, even one directly beside it.
TEST(MapExtendedBoxCharTest, MapsTheExtendedBoxSetOnly) {
    struct Case {
        unsigned in, out;
    } cases[] = {
        {0x86A2, 0x849F},  // ─
        {0x86B5, 0x84AD},  // ┓
        {0x86ED, 0x84B4},  // ╋
        {0x86A3, 0x84AA},  // heavy horizontal
        {0x86A6, 0x849F},  // a dashed line becomes a plain one
        {0x86A1, 0x86A1},  // just outside the set
        {0x86EE, 0x86EE}, {0x8740, 0x8740}, {0x84AD, 0x84AD},
    };
    for (const Case& c : cases) {
        // The high byte goes first, as in the text itself: 0x86A2 becomes 0x86, 0xA2.
        char ch[2] = {char(c.in >> 8), char(c.in & 0xFF)};
        MapExtendedBoxChar(ch);
        // The bytes go through unsigned char because a signed char would extend its sign: 0x84
        // would turn into 0xFFFFFF84 and spoil the combined code.
        unsigned got = unsigned(static_cast<unsigned char>(ch[0])) << 8 | static_cast<unsigned char>(ch[1]);
        EXPECT_EQ(got, c.out) << std::hex << c.in;
    }
    // The sweep covers the 76 codes of the set. A result within 0x849F to 0x84BE also proves that
    // a code was mapped at all, since an unmapped one would still begin with 0x86.
    for (unsigned t = 0xA2; t <= 0xED; ++t) {
        char ch[2] = {char(0x86), char(t)};
        MapExtendedBoxChar(ch);
        unsigned got = unsigned(static_cast<unsigned char>(ch[0])) << 8 | static_cast<unsigned char>(ch[1]);
        EXPECT_TRUE(got >= 0x849F && got <= 0x84BE) << std::hex << t;
    }
}

TEST(EdWinKeyRouteTest, KeyDownByStateTable) {
    using A = EdKeyAction;
    // The routing is a function of the key and this state alone, so the table needs no window. The
    // states below differ from the default in one field, except shiftChoice with two, so that a
    // row shows which flag decides.
    EdKeyState plain;
    EdKeyState preview;
    // A preview takes over the keys: Left and Right move between choices, Enter takes one, Esc
    // leaves, and letters are dropped. Up and Page Down leave the preview and still reach the
    // owner, so that cell navigation goes on working.
    preview.preview = true;
    EdKeyState choice;
    choice.choiceOnly = true;
    EdKeyState shift;
    shift.shift = true;
    // Two flags at once check the precedence: choice only beats Shift, so Shift+Enter is dropped
    // instead of typing a break.
    EdKeyState shiftChoice = choice;
    shiftChoice.shift = true;
    EdKeyState ctrl;
    ctrl.ctrl = true;
    EdKeyState arrows;
    arrows.arrowsToOwner = true;
    EdKeyState atStart;
    atStart.caretAtStart = true;
    EdKeyState atEnd;
    atEnd.caretAtEnd = true;
    struct Row {
        unsigned key;
        EdKeyState state;
        A action;
        const char* what;
    } rows[] = {
        {VK_BACK, plain, A::ToEdit, "backspace"},
        {VK_DELETE, plain, A::ToEdit, "delete"},
        {VK_BACK, choice, A::ClearAll, "backspace, choice only"},
        {VK_DELETE, choice, A::ClearAll, "delete, choice only"},
        {VK_DELETE, preview, A::ToEdit, "delete in a preview"},
        {VK_TAB, plain, A::ToOwner, "tab"},
        {VK_TAB, preview, A::ToOwner, "tab in a preview"},
        {VK_RETURN, plain, A::ToOwner, "enter"},
        {VK_RETURN, shift, A::LineBreak, "shift+enter"},
        {VK_RETURN, shiftChoice, A::Drop, "shift+enter, choice only"},
        {VK_RETURN, preview, A::CommitChoice, "enter in a preview"},
        {VK_SHIFT, plain, A::OwnerAndEdit, "shift"},
        {VK_CONTROL, preview, A::OwnerAndEdit, "ctrl in a preview"},
        {VK_ESCAPE, plain, A::ToOwner, "esc"},
        {VK_ESCAPE, preview, A::EndChoice, "esc in a preview"},
        {VK_PRIOR, plain, A::ToOwner, "page up"},
        {VK_NEXT, preview, A::EndChoiceToOwner, "page down in a preview"},
        {VK_UP, preview, A::EndChoiceToOwner, "up in a preview"},
        {VK_DOWN, plain, A::ToOwner, "down"},
        {VK_LEFT, plain, A::ToEdit, "left inside the text"},
        {VK_LEFT, atStart, A::ToOwner, "left at offset 0"},
        {VK_LEFT, ctrl, A::ToOwner, "ctrl+left"},
        {VK_LEFT, arrows, A::ToOwner, "left with the arrow flag"},
        {VK_LEFT, atEnd, A::ToEdit, "left at the end"},
        {VK_LEFT, preview, A::PrevChoice, "left in a preview"},
        {VK_RIGHT, plain, A::ToEdit, "right inside the text"},
        {VK_RIGHT, atEnd, A::ToOwner, "right at the end"},
        {VK_RIGHT, atStart, A::ToEdit, "right at offset 0"},
        {VK_RIGHT, ctrl, A::ToOwner, "ctrl+right"},
        {VK_RIGHT, arrows, A::ToOwner, "right with the arrow flag"},
        {VK_RIGHT, preview, A::NextChoice, "right in a preview"},
        {'A', plain, A::ToEdit, "a letter"},
        {VK_HOME, plain, A::ToEdit, "home"},
        {'A', choice, A::Drop, "a letter, choice only"},
        {'A', preview, A::Drop, "a letter in a preview"},
    };
    for (const Row& r : rows) EXPECT_EQ(RouteEdWinKeyDown(r.key, r.state), r.action) << r.what;
}

// The key-up routes are not a mirror of the key-down ones. Home goes to the owner alone but End to
// both sides, and the release of Enter is dropped, so an owner that acts on key-up never sees it.
// Delete has an action of its own, which adds an Enter for the owner after the edit.
TEST(EdWinKeyRouteTest, KeyUpTable) {
    using A = EdKeyAction;
    struct Row {
        unsigned key;
        A action;
    } rows[] = {
        {VK_SHIFT, A::OwnerAndEdit}, {VK_CONTROL, A::OwnerAndEdit}, {VK_TAB, A::ToOwner},
        {VK_ESCAPE, A::ToOwner},     {VK_PRIOR, A::ToOwner},        {VK_NEXT, A::OwnerAndEdit},
        {VK_HOME, A::ToOwner},       {VK_END, A::OwnerAndEdit},     {VK_UP, A::ToOwner},
        {VK_DOWN, A::ToOwner},       {VK_RETURN, A::Drop},          {VK_DELETE, A::EditThenEnter},
        {'A', A::OwnerAndEdit},      {VK_LEFT, A::OwnerAndEdit},
    };
    for (const Row& r : rows) EXPECT_EQ(RouteEdWinKeyUp(r.key), r.action) << r.key;
}

// ---- the editor in a window ----

struct Seen {
    // A plain copy of the message numbers, which stays readable after the Msg it came from is
    // gone.
    unsigned msg;
    WParam w;
    LParam l;
};

// The window that owns the editor: keeps what it is handed.
class Owner : public Window {
public:
    // Without a parent this is a top-level window, so the editor under test is its child and
    // nothing above it takes part in the key routing.
    Owner() : Window(static_cast<Window*>(nullptr), "owner") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 400;
        Attr().h = 200;
    }
    std::vector<Seen> seen;
    std::vector<int> commands;
    // The comparison adds 1 for a match and 0 otherwise. For key messages w is the virtual key,
    // for WM_RBUTTONDOWN it is the mask of held buttons.
    size_t Count(unsigned msg, WParam w) const {
        size_t n = 0;
        for (const Seen& s : seen) n += s.msg == msg && s.w == w;
        return n;
    }
    // Tests call this just before the step they look at, so that Count does not include messages
    // from the preparation.
    void Clear() {
        seen.clear();
        commands.clear();
    }

protected:
    // Notes the message first and then lets the base class handle it, so recording changes nothing
    // in the window's behavior. A message without a case here is not kept, and Count returns 0 for
    // it even if it arrived.
    LResult WindowProc(Msg& m) override {
        switch (m.message) {
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
            case WM_MOUSEWHEEL:
            case WM_RBUTTONDOWN:
                seen.push_back({m.message, m.wParam, m.lParam});
                break;
            case WM_COMMAND:
                // The tests compare this list with kCmdCellEditorCommit and
                // kCmdCellEditorLongEdit, so the two numbers here must stay in step with those
                // constants. Other commands, such as the clipboard ones, are left out of the list.
                if (LoWord(m.wParam) == 8010 || LoWord(m.wParam) == 8005) commands.push_back(int(LoWord(m.wParam)));
                break;
            default:
                break;
        }
        return Window::WindowProc(m);
    }
};

// Gives a test a live owner window. The editor itself is made in the test by MakeEditor, because
// the tests need different lengths and owner flags.
class EdWinTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure only returns from the function it happens in, so the wrapper is needed
        // to stop here when the base setup fails.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // This setting is shared by the whole process and the right-click test turns it off. It is
        // set here and again in TearDown, so the order of the tests does not matter.
        GetSysSettings()->rightClickMenu = 1;
        owner = std::make_unique<Owner>();
        ASSERT_TRUE(owner->Create());
        PumpMessages();
    }
    void TearDown() override {
        // The editor is a child of the owner and the fixture does not delete it. The pointer is
        // dropped before the owner goes, so that it cannot be used afterwards.
        ed = nullptr;
        owner.reset();
        // Messages left over from closing the window are handled while the base fixture is still
        // set up.
        PumpMessages();
        GetSysSettings()->rightClickMenu = 1;
        QrxTest::TearDown();
    }
    // Has to be called before ed or h is used. It contains an ASSERT, which returns from this
    // function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE. A second call puts another
    // editor into the same owner and points ed and h at the new one.
    void MakeEditor(int maxLength = 4000, unsigned ownerFlags = 0) {
        ed = new TEdWin(owner.get(), maxLength, ownerFlags);
        ed->Attr().x = 10;
        ed->Attr().y = 10;
        ed->Attr().w = 300;
        ed->Attr().h = 24;
        ASSERT_TRUE(ed->Create());
        h = ed->Handle();
        PumpMessages();
        // Comes after the pump, so that whatever creation sent or posted to the owner is not
        // counted in the test.
        owner->Clear();
    }
    // Reads the window directly and not through GetText, because GetText ends a running preview
    // and would change what the test is looking at.
    std::string Text() { return GetWindowText(h); }
    // An empty selection is the caret. Positions are byte offsets, so a double-byte character
    // counts as two.
    void Caret(int pos) { ed->SetSelection(pos, pos); }
    void Sel(int& a, int& b) { ed->GetSelection(a, b); }

    std::unique_ptr<Owner> owner;
    TEdWin* ed = nullptr;
    Hwnd h = 0;
};

TEST_F(EdWinTest, ConstructionLimitThenTheFormatsLimit) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(4000));
    // The length given to the constructor is one more than the text may hold: 4000 gives 3999
    // bytes.
    EXPECT_EQ(ed->Limit(), 3999);
    ed->SetFormat("M12");
    // MaxLength is the number from the format, while Limit is what applies after it is combined
    // with the constructor's length.
    EXPECT_EQ(ed->MaxLength(), 12);
    EXPECT_EQ(ed->Limit(), 12);
    EXPECT_TRUE(ed->HasFormat());
    EXPECT_EQ(ed->GetFormat(), "M12");
    ed->SetFormat("M");
    EXPECT_EQ(ed->MaxLength(), 0);
    EXPECT_EQ(ed->Limit(), 3999);  // the owner's buffer stays the ceiling
    // A null format removes the format, which HasFormat tells apart from one that was set.
    ed->SetFormat(nullptr);
    EXPECT_FALSE(ed->HasFormat());

    // The clipboard keys of table 1512.
    const AcceleratorTable* keys = ed->Accelerators();
    ASSERT_NE(keys, nullptr);
    // The plain V and plain Delete rows must find no command. If they did, typing a v would paste
    // and Delete would cut.
    struct Row {
        unsigned vk;
        bool shift, ctrl;
        int cmd;
    } rows[] = {
        {'X', false, true, kCmdEditCut},
        {VK_DELETE, false, true, kCmdEditCut},
        {'C', false, true, kCmdEditCopy},
        {VK_INSERT, false, true, kCmdEditCopy},
        {'V', false, true, kCmdEditPaste},
        {VK_INSERT, true, false, kCmdEditPaste},
        {'V', false, false, 0},
        {VK_DELETE, false, false, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(keys->Lookup(r.vk, r.shift, r.ctrl, false), r.cmd) << r.vk;
}

TEST_F(EdWinTest, TypedTextByWidthModeAndByteLimit) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    // Typing drops what does not fit the width mode, where pasting converts it. With "M10" five
    // kana of two bytes fill the limit and the sixth is refused; with "M3" one letter and one
    // kanji make exactly three bytes.
    struct Case {
        std::string format, typed, shown;
    } cases[] = {
        {"", "ab" + SJ("工事ｱ"), "ab" + SJ("工事ｱ")},
        {"H", "ab" + SJ("工事ｱ") + "c", "ab" + SJ("ｱ") + "c"},
        {"Z", "ab" + SJ("工事ｱ") + "c", SJ("工事")},
        {"M10", SJ("あいうえおか"), SJ("あいうえお")},  // the limit counts bytes
        {"M3", "a" + SJ("工事"), "a" + SJ("工")},
        {"S", "ab", ""},
    };
    for (const Case& c : cases) {
        ed->SetFormat(c.format.c_str());
        // Setting the text also resets the modified flag. The check below relies on it: the last
        // case types nothing and must read as unmodified although the cases before it changed the
        // text.
        ed->SetText("");
        sim::TypeText(h, c.typed);
        PumpMessages();
        EXPECT_EQ(Text(), c.shown) << c.format;
        EXPECT_EQ(ed->IsModified(), !c.shown.empty()) << c.format;
    }
}

TEST_F(EdWinTest, ShiftEnterAndAltEnterTypeALineBreak) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    // Full-width mode refuses the break of Shift+Enter but takes that of Alt+Enter, the same split
    // as in the filter table above. A choice-only editor takes neither.
    struct Case {
        std::string format;
        bool shiftBreaks, altBreaks;
    } cases[] = {{"", true, true}, {"H", true, true}, {"Z", false, true}, {"S", false, false}};
    for (const Case& c : cases) {
        ed->SetFormat(c.format.c_str());
        ed->SetText("");
        // Shift is pressed as a key of its own because the editor keeps its key flags from these
        // messages.
        sim::KeyDown(h, VK_SHIFT);
        sim::Key(h, VK_RETURN, sim::kShift);
        sim::KeyUp(h, VK_SHIFT);
        PumpMessages();
        EXPECT_EQ(Text(), c.shiftBreaks ? kBreak : "") << "shift " << c.format;
        ed->SetText("");
        sim::Key(h, VK_RETURN, sim::kAlt);
        // The break may still be waiting in the message queue, so the text is read only after a
        // pump.
        PumpMessages();
        EXPECT_EQ(Text(), c.altBreaks ? kBreak : "") << "alt " << c.format;
        // A plain Enter goes to the owner and types nothing.
        ed->SetText("");
        owner->Clear();
        sim::Key(h, VK_RETURN);
        PumpMessages();
        EXPECT_EQ(Text(), "");
        EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 1u);
        EXPECT_EQ(owner->Count(WM_KEYUP, VK_RETURN), 0u);
    }
    // The break is one character of the value in display form.
    ed->SetFormat("");
    ed->SetText("");
    sim::TypeText(h, "a");
    sim::Key(h, VK_RETURN, sim::kAlt);
    PumpMessages();
    sim::TypeText(h, "b");
    // Packing turns the two-byte display break into the single byte 0x1F, so four bytes of shown
    // text become three. The expected literal is split because "\x1Fb" would read the b as another
    // hex digit.
    EXPECT_EQ(PackLineBreaksStr(Text(), 0),
              "a\x1F"
              "b");
}

TEST_F(EdWinTest, ChoiceOnlyClearsWithBackspaceAndDeleteAndRefusesTheRest) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetFormat("S");
    for (unsigned key : {unsigned(VK_BACK), unsigned(VK_DELETE)}) {
        ed->SetText(SJ("東京"));
        // SetText leaves the text unmodified, so the flag seen after the key was set by the key.
        EXPECT_FALSE(ed->IsModified());
        sim::Key(h, key);
        EXPECT_EQ(Text(), "") << key;
        EXPECT_TRUE(ed->IsModified()) << key;
    }
    ed->SetText(SJ("東京"));
    sim::TypeText(h, "x");
    sim::Key(h, VK_END);
    sim::Key(h, VK_SPACE);
    EXPECT_EQ(Text(), SJ("東京"));
    CommandEnabler cut(kCmdEditCut), copy(kCmdEditCopy), paste(kCmdEditPaste);
    // The clipboard is filled before the question is asked, so that paste is refused because of
    // the format and not for lack of text. Copy stays available, as it changes nothing.
    ClipboardSetText("abc");
    ed->RouteCommandEnable(cut);
    ed->RouteCommandEnable(copy);
    ed->RouteCommandEnable(paste);
    EXPECT_FALSE(cut.Enabled());
    EXPECT_TRUE(copy.Enabled());
    EXPECT_FALSE(paste.Enabled());
    // Not by the keys either.
    sim::KeyDown(h, VK_CONTROL);
    sim::Key(h, 'V', sim::kCtrl);
    sim::Key(h, 'X', sim::kCtrl);
    sim::KeyUp(h, VK_CONTROL);
    PumpMessages();
    // A cut that got through would have emptied the text, and a paste would have brought in "abc".
    EXPECT_EQ(Text(), SJ("東京"));
}

TEST_F(EdWinTest, KeysTheEditorDoesNotUseGoToTheOwner) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("abc");
    // A key that goes to the owner must not act in the editor as well, so caretAfter equals caret
    // in those rows. In the others the caret moves: Left from 1 ends at 0.
    struct Case {
        int caret;
        unsigned key;
        bool ctrl;
        bool toOwner;
        int caretAfter;
    } cases[] = {
        {0, VK_LEFT, false, true, 0},   {1, VK_LEFT, false, false, 0}, {3, VK_RIGHT, false, true, 3},
        {2, VK_RIGHT, false, false, 3}, {1, VK_LEFT, true, true, 1},   {1, VK_RIGHT, true, true, 1},
        {1, VK_UP, false, true, 1},     {1, VK_DOWN, false, true, 1},  {1, VK_TAB, false, true, 1},
        {1, VK_PRIOR, false, true, 1},  {1, VK_NEXT, false, true, 1},  {1, VK_ESCAPE, false, true, 1},
        {1, VK_HOME, false, false, 0},
    };
    for (const Case& c : cases) {
        Caret(c.caret);
        if (c.ctrl) sim::KeyDown(h, VK_CONTROL);
        owner->Clear();
        sim::KeyDown(h, c.key, c.ctrl ? unsigned(sim::kCtrl) : 0u);
        EXPECT_EQ(owner->Count(WM_KEYDOWN, c.key), c.toOwner ? 1u : 0u) << c.key << " at " << c.caret;
        // -1 is no valid offset, so a GetSelection that wrote nothing would fail the check below.
        int a = -1, b = -1;
        Sel(a, b);
        EXPECT_EQ(a, c.caretAfter) << c.key << " at " << c.caret;
        sim::KeyUp(h, c.key, c.ctrl ? unsigned(sim::kCtrl) : 0u);
        if (c.ctrl) sim::KeyUp(h, VK_CONTROL);
    }
    EXPECT_EQ(Text(), "abc");

    // A selection keeps Left in the editor even at offset 0.
    ed->SetSelection(0, 2);
    owner->Clear();
    sim::Key(h, VK_LEFT);
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_LEFT), 0u);

    // The arrow flag sends Left and Right to the owner wherever the caret is.
    ed->SetArrowFlags(TEdWin::kArrowsToOwner);
    // Offset 1 of "abc" is inside the text, where Right would move the caret if the flag were not
    // set.
    Caret(1);
    owner->Clear();
    sim::Key(h, VK_RIGHT);
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RIGHT), 1u);
}

TEST_F(EdWinTest, KeyFlagsAndKeyUpsAsTheOwnerSeesThem) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    sim::KeyDown(h, VK_SHIFT);
    // Shift is still down here, and the two flags are kept as separate bits, so that releasing one
    // key leaves the other set.
    sim::KeyDown(h, VK_CONTROL, sim::kShift);
    EXPECT_EQ(ed->KeyFlags(), unsigned(TEdWin::kShiftHeld | TEdWin::kCtrlHeld));
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_SHIFT), 1u);
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_CONTROL), 1u);
    sim::KeyUp(h, VK_SHIFT, sim::kCtrl);
    EXPECT_EQ(ed->KeyFlags(), unsigned(TEdWin::kCtrlHeld));  // Ctrl stays
    sim::KeyUp(h, VK_CONTROL);
    EXPECT_EQ(ed->KeyFlags(), 0u);
    EXPECT_EQ(owner->Count(WM_KEYUP, VK_SHIFT), 1u);

    owner->Clear();
    // These are releases without a press before them, so what the owner counts comes from the
    // key-up routes alone.
    for (unsigned key : {unsigned(VK_HOME), unsigned(VK_END), unsigned(VK_RETURN), unsigned(VK_TAB)})
        sim::KeyUp(h, key);
    EXPECT_EQ(owner->Count(WM_KEYUP, VK_HOME), 1u);
    EXPECT_EQ(owner->Count(WM_KEYUP, VK_END), 1u);
    EXPECT_EQ(owner->Count(WM_KEYUP, VK_RETURN), 0u);
    EXPECT_EQ(owner->Count(WM_KEYUP, VK_TAB), 1u);

    // System keys other than Alt+Enter belong to the owner.
    owner->Clear();
    // With Alt held, Windows sends a letter as WM_SYSKEYDOWN and WM_SYSKEYUP, which take a
    // different path from the ordinary key messages.
    sim::Key(h, 'F', sim::kAlt);
    EXPECT_EQ(owner->Count(WM_SYSKEYDOWN, 'F'), 1u);
    EXPECT_EQ(owner->Count(WM_SYSKEYUP, 'F'), 1u);
    // The wheel too.
    sim::Wheel(h, -120);
    // An assertion is needed here, since back() on an empty vector is undefined.
    ASSERT_FALSE(owner->seen.empty());
    EXPECT_EQ(owner->seen.back().msg, unsigned(WM_MOUSEWHEEL));
}

TEST_F(EdWinTest, OwnerAskedToTakeTheValueAfterEachChange) {
    // With this flag the editor sends the owner a WM_KEYDOWN of Enter after a change. The count
    // must follow characters and not bytes: the letter and the kanji arrive as three bytes but
    // give two Enters.
    ASSERT_NO_FATAL_FAILURE(MakeEditor(4000, TEdWin::kOwnerEnterAfterChange));
    sim::TypeText(h, "a" + SJ("工"));
    // One for the letter, one for the double-byte character.
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 2u);
    owner->Clear();
    // Backspace removes both bytes of the kanji as one change. Half a character left behind would
    // show in the text.
    sim::Key(h, VK_BACK);
    EXPECT_EQ(Text(), "a");
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 1u);
    owner->Clear();
    // Delete removes what is after the caret, so the caret has to go in front of the letter first.
    Caret(0);
    sim::Key(h, VK_DELETE);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 1u);
    // Without the flag nothing is passed.
    ASSERT_NO_FATAL_FAILURE(MakeEditor(4000, 0));
    sim::TypeText(h, "ab");
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 0u);
}

TEST_F(EdWinTest, FocusLossPostsCommitAndDoubleClickSendsLongEdit) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    sim::KeyDown(h, VK_SHIFT);
    // The release of Shift never reaches an editor that has lost the focus, so the flags are
    // cleared here. Otherwise Shift would still count as held when the focus comes back.
    SendMessage(h, WM_KILLFOCUS, 0);
    EXPECT_EQ(ed->KeyFlags(), 0u);
    EXPECT_TRUE(owner->commands.empty());  // posted, not sent
    PumpMessages();
    EXPECT_EQ(owner->commands, std::vector<int>{kCmdCellEditorCommit});
    owner->Clear();
    ed->SetText("abc");
    sim::DoubleClick(h, Point{5, 5});
    // There is no pump before this check, so the command for a double click has to arrive at once,
    // unlike the commit above.
    EXPECT_EQ(owner->commands, std::vector<int>{kCmdCellEditorLongEdit});
    EXPECT_EQ(Text(), "abc");
}

TEST_F(EdWinTest, ChoicePreviewPicksTakesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    // 0x02 separates the choices and 0x1F is a break inside one. The literal is split after these
    // codes because the letters b, c and d would be read as further hex digits.
    const std::string list = std::string("a\x02") +
                             "b\x1F"
                             "c\x02"
                             "dd";
    ed->SetText("dd");
    ed->BeginChoice(list);
    ASSERT_TRUE(ed->InChoice());
    EXPECT_EQ(ed->ChoiceCount(), 3);
    EXPECT_EQ(ed->CurrentChoice(), 2);  // the value's own choice
    // A full-width blank of two bytes follows each choice, the last one too. In bytes, "a" is at
    // 0, the second choice runs from 3 to 7 with its two-byte break, and "dd" runs from 9 to 11.
    // The selections checked below are these ranges, without the blanks.
    EXPECT_EQ(Text(), "a" + SJ("　") + "b" + kBreak + "c" + SJ("　") + "dd" + SJ("　"));
    int a = 0, b = 0;
    Sel(a, b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 11);
    // Typing does nothing; Left and Right move within the choices.
    sim::TypeText(h, "x");
    sim::Key(h, VK_RIGHT);
    // Right on the last choice stays there and does not wrap to the first. The two Lefts further
    // down show the same at the other end.
    EXPECT_EQ(ed->CurrentChoice(), 2);
    sim::Key(h, VK_LEFT);
    EXPECT_EQ(ed->CurrentChoice(), 1);
    Sel(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    sim::Key(h, VK_LEFT);
    sim::Key(h, VK_LEFT);
    EXPECT_EQ(ed->CurrentChoice(), 0);
    sim::Key(h, VK_RIGHT);
    // Enter takes the choice, converted back to a value with its break.
    sim::Key(h, VK_RETURN);
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(Text(), "b" + kBreak + "c");
    EXPECT_TRUE(ed->IsModified());
    // The Enter that takes a choice is used up by the preview. If the owner got it too, it would
    // act on an Enter meant for the choice.
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 0u);

    // Esc puts back the value and its unmodified state.
    ed->SetText("zz");
    ed->BeginChoice(list);
    // Without a match the first choice is current, so Enter would replace a value that is not in
    // the list.
    EXPECT_EQ(ed->CurrentChoice(), 0);  // no choice matches
    sim::Key(h, VK_ESCAPE);
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(Text(), "zz");
    EXPECT_FALSE(ed->IsModified());

    // A typed change survives a preview that was left.
    sim::TypeText(h, "y");
    ed->BeginChoice(list);
    owner->Clear();
    sim::Key(h, VK_DOWN);
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_DOWN), 1u);
    // The letter went in at offset 0, in front of the old value. The modified flag comes back
    // together with the text, or the typed change would look like an untouched value.
    EXPECT_EQ(Text(), "yzz");
    EXPECT_TRUE(ed->IsModified());

    // GetText ends a preview too.
    ed->BeginChoice(list);
    // The result is the value from before the preview and not the list of choices shown at that
    // moment.
    EXPECT_EQ(ed->GetText(), "yzz");
    EXPECT_FALSE(ed->InChoice());
}

TEST_F(EdWinTest, ChoiceListLimitsAndEnds) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("v");
    ed->BeginChoice(
        " a\x02"
        "b");  // the first choice begins with a blank
    // A choice that begins with a blank ends the list, so one in first place leaves no choices and
    // no preview starts.
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(Text(), "v");
    ed->BeginChoice("");
    EXPECT_FALSE(ed->InChoice());

    std::string many;
    // The separator goes before every number but the first, since a leading one would add an empty
    // choice. Of the 150 choices the editor keeps 100.
    for (int i = 0; i < 150; ++i) many += (i ? "\x02" : "") + std::to_string(i);
    ed->BeginChoice(many);
    EXPECT_EQ(ed->ChoiceCount(), 100);
    ed->EndChoice();

    // A choice beginning with a blank ends the list; an empty one counts.
    ed->BeginChoice(
        std::string("a\x02\x02"
                    "c\x02 d\x02"
                    "e"));
    // The three are "a", the empty one and "c". The blank before "d" ends the list, so "e" is not
    // reached either.
    EXPECT_EQ(ed->ChoiceCount(), 3);
    ed->EndChoice();
}

TEST_F(EdWinTest, ClicksInAPreviewPickThenTake) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("cc");
    ed->BeginChoice(
        std::string("aa\x02"
                    "bb\x02"
                    "cc"));
    ASSERT_EQ(ed->CurrentChoice(), 2);
    // A click at the very left is on the first choice: it is highlighted.
    sim::Click(h, Point{1, 5});
    EXPECT_TRUE(ed->InChoice());
    EXPECT_EQ(ed->CurrentChoice(), 0);
    // A caret past the last choice means the last choice.
    ed->SetSelection(100, 100);
    // The choice is found from the caret and not from the point of the click. The four messages
    // sent this way carry the same point, yet they pick choice 2, then 0, then 1, and finally take
    // 1.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 5));
    EXPECT_EQ(ed->CurrentChoice(), 2);
    // In bytes "aa" ends at 2 and its blank at 4, where "bb" begins. Offset 4 still belongs to the
    // first choice and 5 is the first offset that means the second.
    ed->SetSelection(4, 4);  // the end of the first choice's blank
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 5));
    EXPECT_EQ(ed->CurrentChoice(), 0);
    ed->SetSelection(5, 5);  // inside the second choice
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 5));
    EXPECT_EQ(ed->CurrentChoice(), 1);
    // A second click on the highlighted choice takes it.
    ed->SetSelection(6, 6);
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 5));
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(Text(), "bb");
}

TEST_F(EdWinTest, ShiftEnterAddsTheChoiceAndWidthModeConvertsIt) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("x");
    ed->BeginChoice(
        std::string("ab\x02"
                    "cd"));
    sim::KeyDown(h, VK_SHIFT);
    sim::Key(h, VK_RETURN, sim::kShift);
    sim::KeyUp(h, VK_SHIFT);
    // With Shift the choice is put after the value that was there before the preview; a plain
    // Enter replaces the value.
    EXPECT_EQ(Text(), "xab");

    ed->SetFormat("Z");
    ed->SetText("");
    ed->BeginChoice(
        std::string("ab\x02"
                    "cd"));
    sim::Key(h, VK_RETURN);
    EXPECT_EQ(Text(), SJ("ａｂ"));
    ed->SetFormat("H");
    // There is no 0x02 in this list, so it is a single choice with a break inside. Half-width mode
    // turns the letters and the digit into "AB1", keeps the break and leaves out the kanji.
    ed->BeginChoice(SJ("ＡＢ１") + "\x1F" + SJ("工"));
    sim::Key(h, VK_RETURN);
    EXPECT_EQ(Text(), "AB1" + kBreak);
}

TEST_F(EdWinTest, RightClickEndsAPreviewOrOpensTheMenu) {
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("ab");
    ed->BeginChoice(
        std::string("x\x02"
                    "y"));
    // The last argument selects the right button. In a preview the click is used up by leaving it:
    // no menu opens and the owner is not told.
    sim::Click(h, Point{20, 5}, 2);
    EXPECT_FALSE(ed->InChoice());
    EXPECT_EQ(Text(), "ab");
    EXPECT_TRUE(driver.MenuCalls().empty());
    EXPECT_EQ(owner->Count(WM_RBUTTONDOWN, MK_RBUTTON), 0u);

    // Emptied first, so that the "ab" found at the end must come from the copy command chosen in
    // the menu.
    ClipboardSetText("");
    // The answer is set before the click because the menu opens and is answered while MouseDown is
    // still running.
    driver.ChooseFromMenu(kCmdEditCopy);
    sim::MouseDown(h, Point{20, 5}, 2);
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    EXPECT_EQ(driver.MenuCalls()[0].ids, (std::vector<int>{kCmdEditCut, kCmdEditCopy, kCmdEditPaste}));
    ASSERT_EQ(owner->seen.size(), 1u);
    EXPECT_EQ(owner->seen[0].msg, unsigned(WM_RBUTTONDOWN));
    // The owner receives the point in its own coordinates. The editor sits at 10, 10 inside it, so
    // passing the editor's numbers on unchanged would be wrong.
    Point inOwner = MapWindowPoint(h, owner->Handle(), Point{20, 5});
    EXPECT_EQ(LoShort(std::uintptr_t(owner->seen[0].l)), inOwner.x);
    EXPECT_EQ(HiShort(std::uintptr_t(owner->seen[0].l)), inOwner.y);
    PumpMessages();  // the chosen command is posted
    std::string clip;
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "ab");

    // With the switch off a right click does nothing.
    GetSysSettings()->rightClickMenu = 0;
    owner->Clear();
    sim::MouseDown(h, Point{20, 5}, 2);
    // The count is still the one menu from before. The owner does not get the click either.
    EXPECT_EQ(driver.MenuCalls().size(), 1u);
    EXPECT_TRUE(owner->seen.empty());
}

TEST_F(EdWinTest, ClipboardHoldsEditFormAndTheEditorDisplayForm) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(4000, TEdWin::kOwnerEnterAfterChange));
    ed->SetText(
        UnpackLineBreaksStr("a\x1F"
                            "b",
                            0));
    EXPECT_EQ(Text(), "a" + kBreak + "b");
    // Nothing is selected, so the copy below takes the whole text, and it has to do so without
    // leaving a selection behind.
    Caret(1);
    sim::KeyDown(h, VK_CONTROL);
    sim::Key(h, 'C', sim::kCtrl);
    sim::KeyUp(h, VK_CONTROL);
    std::string clip;
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "a\r\nb");
    EXPECT_EQ(Text(), "a" + kBreak + "b");
    int a = 0, b = 0;
    Sel(a, b);
    EXPECT_EQ(a, 1);  // the caret stays where it was
    EXPECT_EQ(b, 1);
    // The owner flag is set for this editor, but copying changes nothing and so must not ask the
    // owner to take the value.
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 0u);

    // Cut with nothing selected takes everything.
    SendCommand(h, kCmdEditCut);
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "a\r\nb");
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 1u);

    // Paste: every kind of line break becomes one break, a TAB a blank.
    owner->Clear();
    // A lone CR, a lone LF and a CR LF pair in one text: each must give exactly one break.
    ClipboardSetText("x\ry\nz\r\nw\tq");
    sim::KeyDown(h, VK_SHIFT);
    sim::Key(h, VK_INSERT, sim::kShift);
    sim::KeyUp(h, VK_SHIFT);
    EXPECT_EQ(Text(), "x" + kBreak + "y" + kBreak + "z" + kBreak + "w q");
    // A paste counts as one change however many characters it brings in, unlike typing with its
    // Enter per character.
    EXPECT_EQ(owner->Count(WM_KEYDOWN, VK_RETURN), 1u);
}

TEST_F(EdWinTest, PasteConvertsToTheWidthModeInsteadOfDropping) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    struct Case {
        // The kanji has no half-width form and is left out, while half-width kana and blanks gain
        // full-width ones. The limit applies to pasted text too: "M4" cuts "abcdef" to "abcd".
        std::string format, clip, shown;
    } cases[] = {
        {"H", SJ("ＡＢ工c") + "\r\n1", "ABc" + kBreak + "1"},
        {"Z", "ab " + SJ("ｶ工"), SJ("ａｂ　カ工")},
        {"", SJ("ＡＢ"), SJ("ＡＢ")},
        {"M4", "abcdef", "abcd"},
    };
    for (const Case& c : cases) {
        ed->SetFormat(c.format.c_str());
        ed->SetText("");
        ClipboardSetText(c.clip);
        SendCommand(h, kCmdEditPaste);
        EXPECT_EQ(Text(), c.shown) << c.format;
        EXPECT_TRUE(ed->IsModified()) << c.format;
    }
    // A read-only editor takes nothing.
    ed->SetFormat("");
    ed->SetText("r");
    // The format was cleared just above, so what refuses the paste is the read-only state alone.
    ed->SetReadOnly(true);
    ClipboardSetText("p");
    SendCommand(h, kCmdEditPaste);
    EXPECT_EQ(Text(), "r");
}

TEST_F(EdWinTest, GetTextCopiesWholeCharactersOnly) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor());
    ed->SetText("a" + SJ("工事"));
    char buf[8];
    // The size includes the terminating null and the result does not. The text has five bytes: a
    // size of 4 has room for the letter and one kanji, and a size of 3 has two bytes free, where
    // the kanji's trail byte would be cut off.
    EXPECT_EQ(ed->GetText(buf, 4), 3);
    EXPECT_EQ(std::string(buf), "a" + SJ("工"));
    EXPECT_EQ(ed->GetText(buf, 3), 1);  // the lead byte alone would not fit its trail
    EXPECT_EQ(std::string(buf), "a");
    EXPECT_EQ(ed->GetText(buf, sizeof buf), 5);
    // A null buffer is accepted and gives 0, whatever the size says.
    EXPECT_EQ(ed->GetText(nullptr, 4), 0);
}

}  // namespace
