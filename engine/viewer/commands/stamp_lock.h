#pragma once
// The editing lock that placed seals cause.

// 0: no lock. Otherwise the seal-lock mode of the document options:
// negative locks all editing, 1 refuses the entry screen and date input.
// No lock while neither seal list holds a seal of a kind other than 1.
int GetStampLockState();

// Whether the figures and values of the page may change: the package lets
// the user edit it and no seal locks all editing. Every command that
// changes the page asks this itself, whatever sent it.
bool PageTakesEdits();
