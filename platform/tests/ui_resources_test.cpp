// Resource scripts and dialog units.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QImage>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/dialog.h"
#include "platform/ui/fonts.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_p.h"
#include "platform/ui/window_picture.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

using ResourcesTest = testing::QrxTest;

// One named set holds dialogs, strings, menus and accelerators, each looked up by its own id. The
// ids, sizes and counts below mirror the ui_example script, so an edit there has to be matched
// here.
TEST_F(ResourcesTest, ExampleScriptReadsEveryKindOfResource) {
    const ResourceSet& rs = ModuleResources("ui_example");
    auto d = rs.Dialog(100);
    ASSERT_NE(d, nullptr) << "resources folder: " << ResourceFolder();
    EXPECT_EQ(d->caption, SJ("記入例"));
    EXPECT_EQ(d->fontPoints, 9);
    EXPECT_EQ(d->fontFace, SJ("ＭＳ Ｐゴシック"));
    EXPECT_EQ(d->w, 200);
    EXPECT_EQ(d->h, 150);
    ASSERT_EQ(d->controls.size(), 14u);

    struct Want {
        int id;
        const char* cls;
        std::uint32_t mustHave;
        std::uint32_t typeBits;  // compared under the low nibble where it matters
    };
    // The button type in the low nibble is a number, not a set of flags: BS_AUTORADIOBUTTON is 9
    // and shares bit 1 with BS_DEFPUSHBUTTON. A plain mustHave test could take one for the other,
    // so the type has a field of its own.
    for (const Want& w : {Want{101, "edit", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_VISIBLE, 0},
                          Want{102, "check", WS_TABSTOP, BS_AUTO3STATE}, Want{103, "group", 0, BS_GROUPBOX},
                          Want{104, "radio", WS_GROUP | WS_TABSTOP, BS_AUTORADIOBUTTON},
                          Want{105, "radio", 0, BS_AUTORADIOBUTTON},
                          Want{106, "listbox", LBS_SORT | LBS_NOTIFY | WS_VSCROLL, 0},
                          Want{108, "edit", ES_NUMBER, 0},
                          Want{109, "updown", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0},
                          Want{110, "scrollbar", SBS_VERT, 0}, Want{1, "button", WS_TABSTOP, BS_DEFPUSHBUTTON},
                          Want{2, "button", WS_TABSTOP, BS_PUSHBUTTON}}) {
        const ControlTemplate* c = d->Control(w.id);
        ASSERT_NE(c, nullptr) << w.id;
        EXPECT_EQ(c->cls, w.cls) << w.id;
        EXPECT_EQ(c->style & w.mustHave, w.mustHave) << w.id;
        // BS_PUSHBUTTON is 0, the same as "no type to compare", so the class name decides for
        // buttons. For the other classes the low nibble holds flags of their own, such as LBS_SORT
        // or UDS_ALIGNRIGHT, and is left to mustHave.
        if (w.typeBits || std::string(w.cls) == "button") {
            EXPECT_EQ(c->style & BS_TYPEMASK, w.typeBits) << w.id;
        }
    }
    // CBS_DROPDOWNLIST is 3, the bits of CBS_SIMPLE and CBS_DROPDOWN together, so the masked value
    // is compared whole.
    EXPECT_EQ(d->Control(107)->style & CBS_TYPEMASK, CBS_DROPDOWNLIST);
    EXPECT_EQ(d->Control(9)->style & WS_VISIBLE, 0u);
    // A label with id -1 has no id of its own to be found by, so it is reached by its place in the
    // list.
    EXPECT_EQ(d->controls[0].id, -1);
    EXPECT_EQ(d->controls[0].text, SJ("名前(&N):"));

    EXPECT_EQ(*rs.String(2000), SJ("項目記入画面の終了\n閉じる"));
    // A missing id gives no value at all, which callers can tell from an entry whose text is
    // empty.
    EXPECT_FALSE(rs.String(2001).has_value());
    EXPECT_EQ(LoadResString("ui_example", 2070), SJ("表全体の列幅を自動調整"));

    const MenuTemplateItem* m = rs.Menu(1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 2u);
    ASSERT_EQ(m->items[0].items.size(), 3u);
    // A separator takes a place in the list, so it is one of the three items counted above and
    // shifts the indexes after it.
    EXPECT_EQ(m->items[0].items[1].kind, MenuTemplateItem::kSeparator);
    EXPECT_EQ(m->items[0].items[2].text, SJ("閉じる(&Q)") + "\bAlt+F4");
    EXPECT_EQ(m->items[1].items[1].flags & MF_GRAYED, unsigned(MF_GRAYED));

    auto acc = rs.Accelerators(1000);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->Lookup(VK_F1, true, false, false), 991);
    // This command is above 32767; held in a signed 16-bit value it would come back as -7902.
    EXPECT_EQ(acc->Lookup('C', false, true, false), 57634);
    EXPECT_EQ(acc->Lookup(VK_NEXT, false, false, false), 1004);
}

TEST_F(ResourcesTest, FaultyScriptsNameTheLineAndAddNothing) {
    struct Case {
        const char* name;
        const char* text;
        // Counted from 1 within the case's own text, before the two lines put in front of it
        // below.
        int line;
    };
    // A block without its end is reported on its last written line, and an open quote on the line
    // it began, not where reading ran out.
    const Case cases[] = {
        {"unknown statement", "dialogue 5 10 10\n", 1},
        {"control without rectangle", "dialog 5 10 10\n  edit 3 \"\" 1 2\nend\n", 2},
        {"unterminated text", "dialog 5 10 10\n  caption \"abc\nend\n", 2},
        {"bad escape", "strings\n  1 \"a\\q\"\nend\n", 2},
        {"short hex escape", "strings\n  1 \"a\\x8\"\nend\n", 2},
        {"unknown word", "dialog 5 10 10\n  edit 3 \"\" 1 2 3 4 sparkly\nend\n", 2},
        {"word of another class", "dialog 5 10 10\n  static 3 \"\" 1 2 3 4 password\nend\n", 2},
        {"dialog without end", "dialog 5 10 10\n  caption \"x\"\n", 2},
        {"size out of range", "dialog 5 0 10\nend\n", 1},
        {"huge control", "dialog 5 10 10\n  edit 3 \"\" 1 2 99999 4\nend\n", 2},
        {"unknown key", "accelerators 3\n  F99 100\nend\n", 2},
        {"command out of range", "accelerators 3\n  F1 70000\nend\n", 2},
        {"menu without end", "menu 3\n  item 1 \"a\"\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceSet rs;
        std::string err;
        // A good script goes in first, to show that a later failure leaves what the set already
        // held.
        ASSERT_TRUE(rs.Parse("dialog 7 10 10\nend\n", "", &err)) << err;
        // Dialog 6 is valid and comes before the fault, so it would be found afterwards if blocks
        // were added as they were read.
        std::string text = std::string("dialog 6 10 10\nend\n") + c.text;
        EXPECT_FALSE(rs.Parse(text, "", &err));
        EXPECT_EQ(err.rfind("line " + std::to_string(c.line + 2) + ":", 0), 0u) << err;
        EXPECT_EQ(rs.Dialog(6), nullptr);  // nothing of the faulty script is kept
        EXPECT_NE(rs.Dialog(7), nullptr);
    }
}

TEST_F(ResourcesTest, TextsTakeEscapesAndRawBytes) {
    ResourceSet rs;
    std::string err;
    // Two layers of escapes: the doubled backslashes leave one for the script's reader, so the
    // script itself says \x84\xAD.
    ASSERT_TRUE(rs.Parse("strings\n"
                         "  1 \"a\\\"b\\\\c\"\n"
                         "  2 \"\\x84\\xAD\"\n"
                         "  3 \"閉じる\\bEsc # not a comment\"\n"
                         "  4 \"\"  # a comment\n"
                         "end\n"
                         "dialog NAMED_DLG 20 10\nend\n",
                         "", &err))
        << err;
    EXPECT_EQ(*rs.String(1), "a\"b\\c");
    // Bytes given as hex are kept as they are, while text typed in the script is compared in its
    // CP932 form below.
    EXPECT_EQ(*rs.String(2), "\x84\xAD");
    EXPECT_EQ(*rs.String(3), SJ("閉じる") + "\bEsc # not a comment");
    EXPECT_EQ(*rs.String(4), "");
    // Names match whatever their case.
    EXPECT_NE(rs.Dialog("named_dlg"), nullptr);
}

TEST_F(ResourcesTest, DialogUnitsConvertEdgeByEdge) {
    DialogBaseUnits u{6, 13};
    // Across, a unit is cx/4 pixels, and down it is cy/8: 8 across is 8*6/4 = 12, and 16 down is
    // 16*13/8 = 26.
    EXPECT_EQ(DialogUnitsToPixels(Rect{4, 8, 8, 16}, u), (Rect{6, 13, 12, 26}));
    // Halves round away from zero: 1 unit of 6/4 pixels is 2, -1 is -2.
    EXPECT_EQ(DialogUnitsToPixels(Rect{1, 1, 3, 3}, u), (Rect{2, 2, 5, 5}));
    EXPECT_EQ(DialogUnitsToPixels(Rect{-1, 0, 0, 0}, u).left, -2);
    // Neighbouring controls share their edge in pixels as in dialog units.
    Rect a = DialogUnitsToPixels(Rect{7, 3, 7 + 33, 3 + 11}, u);
    Rect b = DialogUnitsToPixels(Rect{40, 3, 40 + 50, 3 + 11}, u);
    EXPECT_EQ(a.right, b.left);
    // The left edge is 7*6/4 = 10.5, so 11, and the right is 40*6/4 = 60. Converting the width
    // instead gives 33*6/4 = 49.5, so 50, and a right edge of 61, one pixel into the neighbour.
    EXPECT_EQ(a, (Rect{11, 5, 60, 23}));
}

TEST_F(ResourcesTest, TemplateFontSetsTheUnitsOfTheBuiltDialog) {
    DialogBaseUnits small = BaseUnitsOfFont(9, SJ("ＭＳ Ｐゴシック"));
    DialogBaseUnits large = BaseUnitsOfFont(18, SJ("ＭＳ Ｐゴシック"));
    // Only loose bounds and an order are asked for, since the exact units come from the metrics of
    // the installed font.
    EXPECT_GT(small.cx, 2);
    EXPECT_GT(small.cy, 8);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_GT(large.cy, small.cy);

    Dialog d(static_cast<Window*>(nullptr), 100, "ui_example");
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.BaseUnits().cx, small.cx);
    EXPECT_EQ(d.BaseUnits().cy, small.cy);
    Rect want = DialogUnitsToPixels(Rect{0, 0, 200, 150}, small);
    // The template's size is that of the client area; a caption and frame come on top of it.
    EXPECT_EQ(d.GetClientRect(), (Rect{0, 0, want.right, want.bottom}));
    // A control sits where its template rectangle converts to.
    QWidget* edit = WidgetOf(d.ItemHandle(101));
    ASSERT_NE(edit, nullptr);
    Rect er = DialogUnitsToPixels(Rect{50, 7, 130, 19}, small);
    EXPECT_EQ(edit->geometry(), QRect(er.left, er.top, er.Width(), er.Height()));
    d.Destroy();
}

TEST_F(ResourcesTest, TemplateControlsTakeTheSystemsShapes) {
    Dialog d(static_cast<Window*>(nullptr), 100, "ui_example");
    ASSERT_TRUE(d.Create());
    d.Show(SW_SHOW);
    PumpMessages();
    // The template's face is shown in its stand-in.
    EXPECT_EQ(QFontInfo(WidgetOf(d.Handle())->font()).family(), QStringLiteral("IPAPGothic"));

    // A combo box's template height is that of its open list; the closed
    // box keeps its own height, whatever moves it later.
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(d.ItemHandle(107)));
    ASSERT_NE(combo, nullptr);
    // 60 is the template height of control 107 in dialog units, turned into pixels with the
    // dialog's own font.
    int listPx = d.MapDialogRect(Rect{0, 0, 0, 60}).Height();
    int closed = combo->height();
    EXPECT_LT(closed, listPx / 2);
    EXPECT_GE(closed, combo->fontMetrics().height());
    // The height of 300 is ignored, while the new position is taken.
    WindowFromHandle(d.ItemHandle(107))->Move(10, 10, 100, 300);
    EXPECT_EQ(combo->height(), closed);
    EXPECT_EQ(combo->y(), 10);
    int item = combo->fontMetrics().height() + 2;
    // The rows come from the template height, not from the 300 passed to Move. With a list height
    // of 98, a closed box of 20 and rows of 15, (98 - 20) / 15 gives 5 whole rows.
    EXPECT_EQ(combo->maxVisibleItems(), (listPx - closed) / item);

    // A group box's frame runs through the middle of its title, as the
    // system draws it, and the title's own background covers the line.
    QWidget* group = WidgetOf(d.ItemHandle(103));
    ASSERT_NE(group, nullptr);
    QImage img = group->grab().toImage();
    int mid = group->fontMetrics().height() / 2;
    QRgb line = group->palette().color(QPalette::Dark).rgb();
    // Near the right edge, away from the title, the frame's top line shows at half the title's
    // height. The last of the three probes lies inside the title, where the line must be hidden.
    EXPECT_EQ(img.pixel(img.width() - 4, mid), line);
    EXPECT_EQ(img.pixel(img.width() - 4, img.height() - 2), line);
    EXPECT_NE(img.pixel(group->fontMetrics().averageCharWidth(), mid), line);

    // The dialog draws into a picture of its size.
    std::string png = Root() + "/dialog.png";
    int w = 0, h = 0;
    ASSERT_TRUE(SaveWindowPicture(d.Handle(), png, &w, &h));
    QImage back(QString::fromStdString(png));
    EXPECT_EQ(back.width(), d.GetClientRect().Width());
    EXPECT_EQ(back.height(), d.GetClientRect().Height());
    EXPECT_EQ(w, back.width());
    // A null handle is refused with false, and the size pointers may be left out.
    EXPECT_FALSE(SaveWindowPicture(0, png));
    d.Destroy();
}

TEST_F(ResourcesTest, ASetListsItsDialogsByKey) {
    ResourceSet rs;
    std::string err;
    ASSERT_TRUE(rs.Parse("dialog 2505 20 10\nend\ndialog named_dlg 20 10\nend\n", "", &err)) << err;
    EXPECT_EQ(rs.DialogKeys(), (std::vector<std::string>{"2505", "NAMED_DLG"}));
    // Each key leads back to its dialog through ResId, the numbered one too, although its key is
    // the text "2505".
    for (const std::string& k : rs.DialogKeys()) EXPECT_NE(rs.Dialog(ResId(std::string_view(k))), nullptr);
}

TEST_F(ResourcesTest, FaceNamesMapToTheStandInFonts) {
    EXPECT_EQ(LinuxFontFamily(SJ("ＭＳ ゴシック")), "IPAGothic");
    EXPECT_EQ(LinuxFontFamily(SJ("ＭＳ Ｐゴシック")), "IPAPGothic");
    // The leading @, which marks a face for vertical writing, is dropped before the name is looked
    // up. A face that is not known, as in the last case, passes through unchanged.
    EXPECT_EQ(LinuxFontFamily(SJ("@ＭＳ 明朝")), "IPAMincho");
    EXPECT_EQ(LinuxFontFamily("ms sans serif"), "IPAPGothic");
    EXPECT_EQ(LinuxFontFamily("DejaVu Sans"), "DejaVu Sans");
}

TEST_F(ResourcesTest, MenusComeFromTheirResource) {
    auto m = Menu::Load("ui_example", 1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->ItemCount(), 2);
    // An item that opens a submenu has no command and answers -1, while a separator answers 0.
    EXPECT_EQ(m->ItemId(0), -1);
    Menu* file = m->SubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->ItemId(0), 1000);
    EXPECT_EQ(file->ItemId(1), 0);
    EXPECT_EQ(m->ItemState(57634), int(MF_GRAYED));
    // Asked of the menu bar, the search by command goes down into the submenus: 2000 is not one of
    // the bar's own two items.
    EXPECT_EQ(m->ItemText(2000), SJ("閉じる(&Q)") + "\bAlt+F4");
    // The stored text keeps \b before the shortcut; only the display form has the tab, which Qt
    // takes as the start of the shortcut column.
    EXPECT_EQ(MenuTextForDisplay(m->ItemText(2000)), SJ("閉じる(&Q)") + "\tAlt+F4");
    EXPECT_EQ(Menu::Load("ui_example", 99), nullptr);
}

}  // namespace
}  // namespace qrx
