#pragma once
// Module values that page painting and page stepping read: set by the
// document switch, read here and by the button states.
#include <cstdint>

// The shown document is a list form: its pages follow its tables' rows.
extern uint8_t ListFormFlag;
// The confirmation notice waits for the first paint of the document.
extern uint8_t ConfirmationNoticePending;
