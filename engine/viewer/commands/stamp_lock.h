#pragma once
// The editing lock that placed seals cause.

// 0: no lock. Otherwise the seal-lock mode of the document options:
// negative locks all editing, 1 refuses the entry screen and date input.
// No lock while neither seal list holds a seal of a kind other than 1.
int GetStampLockState();
