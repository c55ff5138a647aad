#pragma once
// A display test runs its steps on a thread of their own, as a person acts
// from outside the program: the program's thread runs its event loop (and
// the loop of any dialog inside it) while the steps give X input, wait,
// and look at the program's widgets through calls run on the program's
// thread. The toolkit is touched on the program's thread only.
#include <functional>
#include <type_traits>

namespace display {

// Thrown by OnGui on the steps' thread once the program's loop has ended:
// nothing would run the call, so the steps stop there and Drive fails.
struct ProgramEnded {};

namespace detail {
// Runs `f` on the program's thread inside whatever loop runs there and
// waits for it; false, without running it, once Drive's loop has ended.
bool RunOnGui(const std::function<void()>& f);
}  // namespace detail

// Runs `f` on the program's thread and answers its result.
template <class F>
auto OnGui(F f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        if (!detail::RunOnGui([&] { f(); })) throw ProgramEnded{};
    } else {
        R r{};
        if (!detail::RunOnGui([&] { r = f(); })) throw ProgramEnded{};
        return r;
    }
}

// Runs `steps` on a thread of their own while this thread runs the
// program's events; then `cleanup` (on the steps' thread too) ends what
// the steps left open, so the program's loops come back. A program whose
// loop ends before the steps do fails the test at the steps' next call
// into it, and the cleanup is passed over.
void Drive(const std::function<void()>& steps, const std::function<void()>& cleanup = nullptr);

}  // namespace display
