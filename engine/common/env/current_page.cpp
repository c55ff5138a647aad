/*
 * Answers which page is shown by asking an installed provider, and gives 0 for a non-zero flag or
 * an empty provider.
 */
#include "engine/common/env/current_page.h"

#include <utility>

namespace {
std::function<int()>& Provider() {
    static std::function<int()> provider;
    return provider;
}
}  // namespace

int GetCurrentPage(int flag) {
    const std::function<int()>& provider = Provider();
    if (flag != 0 || !provider) return 0;
    return provider();
}

void SetCurrentPageProvider(std::function<int()> provider) { Provider() = std::move(provider); }
