/*
 * Lets a test operate a modal dialog while the code that opened it is blocked in the dialog's
 * event loop. A timer looks for the active modal widget, runs the given action on it once, then
 * watches until it closes or the ticks run out. TypeFileName and PressFileDialogOk are steps for
 * such an action on a Qt file dialog, finding its parts by object name.
 */
#include "testing/modal_hand.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qrx::testing {

struct ModalHand::State {
    std::function<void(QWidget&)> act;
    QTimer timer;
    int ticksLeft = 0;
    bool acted = false;
    bool timedOut = false;
    // Turns null when the dialog is deleted, so later ticks can ask about it.
    QPointer<QWidget> actedOn;
    const char* onlyClass = nullptr;
};

ModalHand::ModalHand(std::function<void(QWidget&)> act, int waitMs, const char* onlyClass)
    : state_(std::make_shared<State>()) {
    state_->act = std::move(act);
    state_->onlyClass = onlyClass;
    state_->ticksLeft = waitMs / 10;
    // A shared pointer in the lambda would form a ring, state to timer to lambda to state, and
    // never be freed.
    std::weak_ptr<State> weak = state_;
    state_->timer.setInterval(10);
    QObject::connect(&state_->timer, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s) return;
        QWidget* modal = QApplication::activeModalWidget();
        // A modal of another class counts as none, and the wait goes on.
        if (modal && s->onlyClass && !modal->inherits(s->onlyClass)) modal = nullptr;
        if (!s->acted) {
            if (modal && modal->isVisible()) {
                // Marked before the call, so act runs at most once.
                s->acted = true;
                s->actedOn = modal;
                // Gives the dialog at least 100 ticks, about a second, to close: 20 left become
                // 100, 300 stay 300.
                s->ticksLeft = std::max(s->ticksLeft, 100);
                s->act(*modal);
                return;
            }
        } else if (!s->actedOn || !s->actedOn->isVisible()) {
            s->timer.stop();
            return;
        }
        if (--s->ticksLeft > 0) return;
        s->timer.stop();
        // If no dialog came, the timer just stops. One still open after the action is closed here,
        // so that its event loop returns and the test goes on.
        if (s->acted && s->actedOn) {
            s->timedOut = true;
            if (auto* d = qobject_cast<QDialog*>(s->actedOn.data())) d->reject();
            else s->actedOn->close();
        }
    });
    state_->timer.start();
}

ModalHand::~ModalHand() { state_->timer.stop(); }

bool TypeFileName(QWidget& fileDialog, const QString& name) {
    auto* edit = fileDialog.findChild<QLineEdit*>("fileNameEdit");
    if (!edit) return false;
    edit->setFocus();
    // Select all and delete clear a name the dialog already proposed.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // A letter beyond ASCII ("é") comes as a key with its text, as a
    // keyboard layout or an input method gives it.
    for (const QChar ch : name) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(edit, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    if (QCompleter* c = edit->completer())
        if (c->popup() && c->popup()->isVisible()) c->popup()->hide();
    return true;
}

bool PressFileDialogOk(QWidget& fileDialog) {
    auto* box = fileDialog.findChild<QDialogButtonBox*>("buttonBox");
    if (!box) return false;
    for (auto role : {QDialogButtonBox::Save, QDialogButtonBox::Open, QDialogButtonBox::Ok})
        if (QPushButton* b = box->button(role)) {
            QTest::mouseClick(b, Qt::LeftButton);
            // Says that a button was found and clicked, not that the dialog accepted the name.
            return true;
        }
    return false;
}

bool ModalHand::Acted() const { return state_->acted; }
bool ModalHand::TimedOut() const { return state_->timedOut; }

}  // namespace qrx::testing
