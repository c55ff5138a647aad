#pragma once
// Module values that page painting and page stepping read: set by the
// document switch, read here and by the button states.
#include <cstdint>

// The shown document is a list form: its pages follow its tables' rows.
extern uint8_t ListFormFlag;
// The confirmation notice waits for the first paint of the document (1),
// then for that paint to end (2; the view's notice timer shows it).
extern uint8_t ConfirmationNoticePending;
