// The frame's undo keys in the text bar of the real window: an item holds
// "99", a click on it and "7" typed after it make "997" in the editor;
// Ctrl+Z (or Alt+Backspace) takes the "7" back there, as the editor's own
// undo does, and what is typed after it is what Enter puts into the item.
// Both frames (the address road's and the file road's) carry the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/app/qelto_api.h"
#include "host/tests/package_reading.h"
#include "host/tests/road_fixture.h"
#include "platform/ui/window.h"

namespace {

struct UndoCase {
    const char* what;
    bool address;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.what; }

class TextBarUndoTest : public HostRoadFixture, public ::testing::WithParamInterface<UndoCase> {
protected:
    void BeforeLoad() override { ServeFillInSample(); }

    // The text of the editor that has the focus.
    static std::string EditorText(QWidget* editor) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text().toStdString();
        if (auto* multi = qobject_cast<QPlainTextEdit*>(editor)) return multi->toPlainText().toStdString();
        return "(no editor)";
    }
    // A click on the first input item down the middle of the page, as
    // TypeIntoTheFirstItem finds it; the editor it gives the focus to.
    QWidget* ClickTheFirstItem() {
        QWidget* page = qrx::ClientWidgetOf(Page());
        if (!page) return nullptr;
        for (int y = page->height() / 50; y < page->height() / 2; y += 4) {
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, y));
            Settle();
            QWidget* focus = QApplication::focusWidget();
            if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
                itemAt_ = y;
                return focus;
            }
        }
        return nullptr;
    }
    // A click beside the items ends the edit; one on the item found first
    // starts a new one, with the value the item holds.
    QWidget* ClickTheItemAgain() {
        QWidget* page = qrx::ClientWidgetOf(Page());
        if (!page || itemAt_ < 0) return nullptr;
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 4, page->height() - 4));
        Settle();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, itemAt_));
        Settle();
        return QApplication::focusWidget();
    }
    // The values of the open document as its reader takes them.
    std::vector<std::string> ValuesNow() {
        WriteFile("C:\\JOV\\values.wqd", PageNow());
        return hosttest::ValuesOf("C:\\JOV\\values.wqd");
    }

    int itemAt_ = -1;
};

TEST_P(TextBarUndoTest, TheUndoKeyTakesBackWhatWasTypedInTheEditor) {
    const UndoCase& c = GetParam();
    ASSERT_TRUE(OpenHostDocument(FillInSample(c.address), frame_));
    ASSERT_EQ(frame_->InPlace(), c.address);
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    if (Qelto().ChkBtn(8) & 4) Qelto().RunBtn(8);

    QWidget* editor = ClickTheFirstItem();
    ASSERT_NE(editor, nullptr) << "no input item took the click";
    QTest::keyClicks(editor, "99");
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();

    editor = ClickTheItemAgain();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(EditorText(editor), "99");
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "7");
    ASSERT_EQ(EditorText(editor), "997");
    QTest::keyClick(editor, c.key, c.modifiers);
    Settle();
    EXPECT_EQ(EditorText(editor), "99") << "the undo key did not reach the editor";

    // What is typed after the undo is what Enter puts into the item.
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    const std::vector<std::string> after = ValuesNow();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& v) { return v.ends_with("=995"); }))
        << ::testing::PrintToString(after);
    EXPECT_FALSE(std::any_of(after.begin(), after.end(), [](const std::string& v) { return v.ends_with("=9975"); }));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TextBarUndoTest,
    ::testing::Values(UndoCase{"CtrlZOnTheAddressRoad", true, Qt::Key_Z, Qt::ControlModifier},
                      UndoCase{"CtrlZOnTheFileRoad", false, Qt::Key_Z, Qt::ControlModifier},
                      UndoCase{"AltBackspaceOnTheAddressRoad", true, Qt::Key_Backspace, Qt::AltModifier},
                      UndoCase{"AltBackspaceOnTheFileRoad", false, Qt::Key_Backspace, Qt::AltModifier}),
    [](const ::testing::TestParamInfo<UndoCase>& i) { return std::string(i.param.what); });

}  // namespace
