#pragma once
// The item entry frame opened from the page view: one per process, held
// here until the frame tells its opener that it has closed.
class TGWinMain;
class TZuFrame;

enum : int { kCmdEntryFrameClosed = 8110 };

// The open entry frame, or null.
TZuFrame* OpenEntryFrameWindow();
// Closes the frame a view opened (the view is going away).
void CloseEntryFrameOf(TGWinMain& view);
