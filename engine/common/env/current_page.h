#pragma once
// The page shown in the current figure document, as the item entry screen
// knows it. The viewer installs the provider when it opens a figure
// document; until then there is no page to report.
#include <functional>

// Index (from 0) of the page shown; 0 when flag is non-zero or no figure
// document is open.
int GetCurrentPage(int flag);

// Installs the function that answers the shown page index; an empty one
// means no figure document is open.
void SetCurrentPageProvider(std::function<int()> provider);
