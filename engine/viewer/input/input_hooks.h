#pragma once
// Seams of the page view's mouse handling for tests.
#include <functional>

// Replaces the 100 ms wait of a drag move outside the view (the argument
// is the wait in milliseconds); an empty hook restores the real wait.
void SetDragWaitHook(std::function<void(int)> hook);
