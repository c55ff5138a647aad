#include "testing/modal_hand.h"

#include <QApplication>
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
    QPointer<QWidget> actedOn;
};

ModalHand::ModalHand(std::function<void(QWidget&)> act, int waitMs) : state_(std::make_shared<State>()) {
    state_->act = std::move(act);
    state_->ticksLeft = waitMs / 10;
    std::weak_ptr<State> weak = state_;
    state_->timer.setInterval(10);
    QObject::connect(&state_->timer, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!s->acted) {
            if (modal && modal->isVisible()) {
                s->acted = true;
                s->actedOn = modal;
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
        if (s->acted && s->actedOn) {
            s->timedOut = true;
            if (auto* d = qobject_cast<QDialog*>(s->actedOn.data())) d->reject();
            else s->actedOn->close();
        }
    });
    state_->timer.start();
}

ModalHand::~ModalHand() { state_->timer.stop(); }

bool ModalHand::Acted() const { return state_->acted; }
bool ModalHand::TimedOut() const { return state_->timedOut; }

}  // namespace qrx::testing
