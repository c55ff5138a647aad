#pragma once
// A display test runs its steps on a thread of its own, as a person acts
// from outside the program: the program's thread runs its event loop (and
// the loop of any dialog inside it) while the steps give X input, wait,
// and look at the program's widgets through calls run on the program's
// thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <type_traits>

namespace display {

// Runs `f` on the program's thread, inside whatever loop runs there, and
// answers its result.
template <class F>
auto OnGui(F f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        R r{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { r = f(); }, Qt::BlockingQueuedConnection);
        return r;
    }
}

// Runs `steps` on a thread of their own while this thread runs the
// program's events; then `cleanup` (on the steps' thread too) ends what
// the steps left open, so the program's loops come back.
void Drive(const std::function<void()>& steps, const std::function<void()>& cleanup = nullptr);

}  // namespace display
