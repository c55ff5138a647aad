/*
 * Runs the program's messages and idle work on top of Qt's event loop. Posted messages and timer
 * ticks reach one Poster object on the application's thread, which hands them to DeliverMessage.
 * There the hooks come first, then the target window and its parents, and a message that none of
 * them takes is dispatched. A delivery also makes idle work due again, which is asked for when the
 * main loop is about to sleep.
 */
#include "platform/ui/message_loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QInputDevice>
#include <QPointer>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

struct HookEntry {
    int id;
    PreTranslateHook fn;
};
struct IdleEntry {
    int id;
    IdleHook fn;
};

struct LoopState {
    std::vector<HookEntry> preHooks;
    std::vector<IdleEntry> idleHooks;
    int nextHookId = 1;
    bool idleDone = false;
    bool idleScheduled = false;
    long idleCount = 0;
    bool idleWatch = false;
};
LoopState& S() {
    static LoopState s;
    return s;
}

const QEvent::Type kPostedMsgType = QEvent::Type(QEvent::registerEventType());

class PostedMsgEvent : public QEvent {
public:
    explicit PostedMsgEvent(const Msg& m) : QEvent(kPostedMsgType), msg(m) {}
    Msg msg;
};

void RunIdleHooks();

// Receives posted messages and timer ticks on the user-interface thread.
class Poster : public QObject {
public:
    void customEvent(QEvent* e) override {
        if (e->type() != kPostedMsgType) return;
        Msg m = static_cast<PostedMsgEvent*>(e)->msg;
        DeliverMessage(m);
    }
    void timerEvent(QTimerEvent* e) override {
        auto it = byQtId.find(e->timerId());
        // A tick of a timer already killed has no entry and is dropped.
        if (it == byQtId.end()) return;
        Msg m;
        m.hwnd = it->second.first;
        m.message = WM_TIMER;
        m.wParam = it->second.second;
        m.time = MessageClock();
        m.pt = CursorNow();
        DeliverMessage(m);
    }
    // The two maps mirror each other and must change together: SetTimer and KillTimer go by window
    // and id, timerEvent by the toolkit's id.
    std::map<std::pair<Hwnd, unsigned>, int> timers;  // (window, id) -> toolkit timer
    std::map<int, std::pair<Hwnd, unsigned>> byQtId;
};

// Made on first use; null while there is no application. The move comes before setParent because
// an object with a parent cannot change threads and must share its parent's.
Poster* ThePoster() {
    static Poster* p = nullptr;
    if (!p && QCoreApplication::instance()) {
        p = new Poster;
        p->moveToThread(QCoreApplication::instance()->thread());
        p->setParent(QCoreApplication::instance());  // goes with the application
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { p = nullptr; });
    }
    return p;
}

// Asks for one round of idle work just before the loop sleeps. Queueing it wakes the loop again,
// and idleScheduled keeps a second round from being queued meanwhile.
void OnAboutToBlock() {
    LoopState& s = S();
    if (s.idleDone || s.idleScheduled || s.idleHooks.empty()) return;
    // The program's idle work belongs to the main loop, not to modal loops.
    if (QThread::currentThread()->loopLevel() > 1) return;
    s.idleScheduled = true;
    QMetaObject::invokeMethod(ThePoster(), [] { RunIdleHooks(); }, Qt::QueuedConnection);
}

// Does nothing until an application and its dispatcher exist. idleWatch is set only once
// connected, so a later call tries again.
void EnsureIdleWatch() {
    LoopState& s = S();
    if (s.idleWatch || !ThePoster()) return;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!d) return;
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, ThePoster(), &OnAboutToBlock);
    s.idleWatch = true;
}

// Runs all the hooks, not stopping at the first that wants more. A lone hook answering true, true,
// false sees the counts 0, 1 and 2; then idleDone holds off further rounds until NoteActivity or
// AddIdleHook clears it.
void RunIdleHooks() {
    LoopState& s = S();
    s.idleScheduled = false;
    bool more = false;
    std::vector<IdleEntry> hooks = s.idleHooks;  // a hook may remove itself
    for (IdleEntry& h : hooks)
        if (h.fn(s.idleCount)) more = true;
    if (more) {
        ++s.idleCount;
        // Keep the loop from sleeping while a hook asks for more.
        QTimer::singleShot(0, ThePoster(), [] {});
    } else {
        s.idleDone = true;
        s.idleCount = 0;
    }
}

bool RunPreTranslate(Msg& m) {
    LoopState& s = S();
    if (!s.preHooks.empty()) {
        // A copy, since a hook may add or remove hooks while this runs; one removed meanwhile
        // still gets this message.
        std::vector<HookEntry> hooks = s.preHooks;
        for (HookEntry& h : hooks)
            if (h.fn(m)) return true;
    }
    // Then the windows from the target up through its parents.
    Hwnd h = m.hwnd;
    while (h) {
        Window* w = WindowFromHandle(h);
        if (!w) break;
        if (WindowAccess::PreProcess(w, m)) return true;
        // A window without WS_CHILD gets its turn and ends the walk, so its parent handle is not
        // followed.
        if (!(w->Style() & WS_CHILD)) break;
        h = w->ParentHandle();
    }
    return false;
}

}  // namespace

void NoteActivity() {
    S().idleDone = false;
    S().idleCount = 0;
    EnsureIdleWatch();
}

bool DeliverMessage(Msg& m) {
    NoteActivity();
    if (RunPreTranslate(m)) return false;
    // Looked up only now, as a hook may have destroyed the window or changed m.hwnd.
    Window* w = WindowFromHandle(m.hwnd);
    if (!w) return false;
    w->Dispatch(m);
    return true;
}

bool PreTranslateInput(Msg& m) { return RunPreTranslate(m); }

int AddPreTranslateHook(PreTranslateHook hook) {
    int id = S().nextHookId++;
    S().preHooks.push_back({id, std::move(hook)});
    return id;
}

void RemovePreTranslateHook(int id) {
    auto& v = S().preHooks;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->id == id) {
            v.erase(it);
            return;
        }
}

int AddIdleHook(IdleHook hook) {
    int id = S().nextHookId++;
    S().idleHooks.push_back({id, std::move(hook)});
    S().idleDone = false;
    EnsureIdleWatch();
    return id;
}

void RemoveIdleHook(int id) {
    auto& v = S().idleHooks;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->id == id) {
            v.erase(it);
            return;
        }
}

// True means queued, not handled; time and cursor are those of posting. The window may go before
// delivery, and DeliverMessage then finds none to dispatch to.
bool PostMessage(Hwnd h, unsigned msg, WParam w, LParam l) {
    Poster* p = ThePoster();
    if (!p) return false;
    if (h && !IsWindow(h)) return false;
    Msg m;
    m.hwnd = h;
    m.message = msg;
    m.wParam = w;
    m.lParam = l;
    m.time = MessageClock();
    m.pt = CursorNow();
    QCoreApplication::postEvent(p, new PostedMsgEvent(m));
    return true;
}

unsigned SetTimer(Hwnd h, unsigned id, unsigned ms) {
    Poster* p = ThePoster();
    if (!p || !IsWindow(h)) return 0;
    KillTimer(h, id);
    int qid = p->startTimer(int(ms < 10 ? 10 : ms));
    if (qid == 0) return 0;
    p->timers[{h, id}] = qid;
    p->byQtId[qid] = {h, id};
    return id ? id : 1;
}

bool KillTimer(Hwnd h, unsigned id) {
    Poster* p = ThePoster();
    if (!p) return false;
    auto it = p->timers.find({h, id});
    if (it == p->timers.end()) return false;
    p->killTimer(it->second);
    // This erase reads its key through the iterator, so it must come before the one that ends it.
    p->byQtId.erase(it->second);
    p->timers.erase(it);
    return true;
}

void KillAllTimers(Hwnd h) {
    Poster* p = ThePoster();
    if (!p) return;
    for (auto it = p->timers.begin(); it != p->timers.end();) {
        if (it->first.first == h) {
            p->killTimer(it->second);
            p->byQtId.erase(it->second);
            it = p->timers.erase(it);
        } else {
            ++it;
        }
    }
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Polls done every 5 ms inside a nested loop, so done is called many times. A negative timeout
// means no limit. The last call decides the answer, so a condition met right at the deadline still
// counts.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    if (!QCoreApplication::instance()) return false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    tick.start();
    QTimer deadline;
    if (timeoutMs >= 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
    }
    loop.exec();
    return done();
}

int RunMessageLoop() {
    if (!QCoreApplication::instance()) return 0;
    // Idle hooks added before the application existed could not connect the watch then.
    EnsureIdleWatch();
    MainLoopRun run;
    return QCoreApplication::exec();
}

void PostQuitMessage(int code) { QCoreApplication::exit(code); }

namespace {
// Held through a pointer never freed, so what it holds is still reachable
// at the end (no leak to report).
std::vector<QWidget*>& KeptDialogs() {
    static auto* kept = new std::vector<QWidget*>;
    return *kept;
}
}  // namespace

void KeepUntilTheEnd(QWidget* dialog) {
    if (!dialog) return;
    dialog->hide();
    // Its owner's end would take it along.
    dialog->setParent(nullptr);
    KeptDialogs().push_back(dialog);
}

void ReleaseKeptDialogsForTest() {
    std::vector<QWidget*> kept;
    kept.swap(KeptDialogs());
    for (QWidget* w : kept) delete w;
}

void ShutdownWindows() {
    if (!qApp) return;
    for (Hwnd h : TopLevelWindows()) DestroyWindow(h);
    DeleteWindowsDueForDeletion();
    // Deletions put off with deleteLater would otherwise wait for a loop to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting one widget may take others along; their QPointer then reads null, and deleting null
    // does nothing.
    QList<QPointer<QWidget>> tops;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (std::find(KeptDialogs().begin(), KeptDialogs().end(), w) == KeptDialogs().end()) tops.append(w);
    for (const QPointer<QWidget>& w : tops) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto kids = qApp->children();
    for (QObject* o : kids)
        if (qobject_cast<QInputDevice*>(o)) delete o;
}

// Milliseconds counted from the first call. The value wraps after 2^32 ms, about 49.7 days, so
// take intervals by unsigned subtraction.
std::uint32_t MessageClock() {
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return std::uint32_t(t.elapsed());
}

Point CursorNow() {
    QPoint p = QCursor::pos();
    return Point{p.x(), p.y()};
}

}  // namespace qrx
