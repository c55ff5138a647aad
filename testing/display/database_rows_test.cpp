// The external database window over a table its reader cannot take whole,
// as a person meets it: the status line names the row; a click on it and
// Enter say why and take nothing; Delete asks, then refuses with why, the
// table as it was; a whole row is taken.
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/ui/frame.h"
#include "platform/ui/window.h"
#include "platform/window_query.h"
#include "testing/display/on_screen.h"

namespace {

// The text of the message box up now and taking the keys; empty while
// none is.
std::string BoxShown() {
    return display::OnGui([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && box->isActiveWindow() ? box->text().toStdString() : std::string();
    });
}

std::string ReadLinux(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DatabaseRows : public OnScreen {
protected:
    void BeforeLoad() override {
        OnScreen::BeforeLoad();
        // The item entry screen tall enough to show 資材.
        qrx::WriteProfileString("RvWin", "WindowRect", "150,60,640,900", "C:\\JOV\\QRXWEB.INI");
        // The sample's table, its first row's material 4,503 bytes long.
        table_ =
            qrx::SJ("資材,規格,単価\r\n") + std::string(4503, 'A') + qrx::SJ(",21-8-20,15000\r\n鉄筋,D13,28000\r\n");
        tablePath_ = Root() + "/drive_c/QRXSYS/ENTRYDB.CSV";
        std::ofstream(tablePath_, std::ios::binary | std::ios::trunc) << table_;
    }
    // Opens the database window from 資材's "D" marker; its top-level
    // window and its grid of rows.
    void OpenDatabaseWindow(qrx::Hwnd& window, qrx::Hwnd& rows) {
        const QPoint entryButton = ButtonTipped("項目記入");
        X().MoveTo(entryButton.x(), entryButton.y());
        X().Click();
        std::pair<qrx::Hwnd, qrx::Hwnd> list;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                list = display::OnGui([] { return TopHolding("TSWinMain"); });
                return list.second != 0;
            },
            5000))
            << "the item entry screen did not open";
        const QPoint marker = DatabaseMarker(list.second);
        ASSERT_GE(marker.x(), 0) << "no D marker shows";
        X().MoveTo(marker.x(), marker.y());
        X().Click();
        std::pair<qrx::Hwnd, qrx::Hwnd> grid;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                grid = display::OnGui([] { return TopHolding("TDBWinMain"); });
                return grid.second != 0 && display::OnGui([&] {
                           QWidget* w = qrx::WidgetOf(grid.second);
                           return w && w->isVisible();
                       });
            },
            5000))
            << "the database window did not open";
        window = grid.first;
        rows = grid.second;
    }
    std::string StatusLine(qrx::Hwnd window) {
        return display::OnGui([&] {
            auto* frame = dynamic_cast<qrx::FrameWindow*>(qrx::WindowFromHandle(window));
            qrx::StatusBar* status = frame ? frame->GetStatusBar() : nullptr;
            return status ? qrx::Cp932ToUtf8(status->PaneText(3)) : std::string("<no status line>");
        });
    }
    // Waits for a box, gives its text and answers it with Enter.
    std::string AnswerBox() {
        std::string text;
        if (!display::WaitUntil(
                [&] {
                    text = BoxShown();
                    return !text.empty();
                },
                5000))
            return "<no box>";
        X().Key("Return");
        display::WaitUntil([] { return BoxShown().empty(); }, 5000);
        return text;
    }

    std::string table_, tablePath_;
};

TEST_F(DatabaseRows, ARowNotReadWholeIsSaidAndNeitherTakenNorDeleted) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        qrx::Hwnd window = 0, rows = 0;
        ASSERT_NO_FATAL_FAILURE(OpenDatabaseWindow(window, rows));
        EXPECT_EQ(StatusLine(window), "3999バイトを超える値の行：1（取込不可）");
        const QPoint firstRow = display::OnGui([&] { return qrx::WidgetOf(rows)->mapToGlobal(QPoint(12, 3)); });

        // The long row chosen and Enter: said, nothing taken.
        X().MoveTo(firstRow.x(), firstRow.y());
        X().Click();
        X().Key("Return");
        const std::string refused = AnswerBox();
        EXPECT_NE(refused.find("3999バイトを超える値を含み"), std::string::npos) << refused;
        EXPECT_NE(refused.find("行：1"), std::string::npos) << refused;
        EXPECT_NE(display::OnGui([] { return TopHolding("DBGetDlg").first; }), 0u) << "the window closed";

        // Delete: asked, then refused with why; the table as it was.
        X().Key("Delete");
        EXPECT_EQ(AnswerBox(), "指定のＤＢ項目を削除します");
        const std::string notDeleted = AnswerBox();
        EXPECT_NE(notDeleted.find("外部ＤＢの行を削除出来ません。"), std::string::npos) << notDeleted;
        EXPECT_NE(notDeleted.find("2行目の値、3999バイトまで"), std::string::npos) << notDeleted;
        EXPECT_EQ(ReadLinux(tablePath_), table_);

        // The whole row below it goes through.
        X().Key("Down");
        X().Key("Return");
        EXPECT_TRUE(
            display::WaitUntil([] { return display::OnGui([] { return TopHolding("DBGetDlg").first; }) == 0; }, 5000))
            << "the window stays: " << BoxShown();
        const display::XWin entry = display::OnGui([]() -> display::XWin {
            QWidget* w = qrx::WidgetOf(TopHolding("TSWinMain").first);
            return w ? display::XWin(w->winId()) : 0;
        });
        if (entry) X().AskClose(entry);
        EXPECT_TRUE(display::WaitUntil([&] { return FrameEnabled(); }, 3000)) << "the entry screen stays";
    });
}

}  // namespace
