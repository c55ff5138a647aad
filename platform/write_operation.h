#pragma once
// One operation of the user's that writes files other programs write too
// (a registration, a print, a close, a settings dialog). While one lives on
// this thread, a lock another program keeps costs the operation one wait:
// a file whose lock it waited for in vain fails at once from then on, and
// any other file gets a short grace only. Every file a write could not
// write is kept, and the end of the outermost operation says once which
// files they were. Operations nest: an inner one joins the outer.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace qrx {

class WriteOperation {
public:
    // The owner and caption of the message said at the end.
    WriteOperation(Hwnd owner, std::string caption);
    ~WriteOperation();
    WriteOperation(const WriteOperation&) = delete;
    WriteOperation& operator=(const WriteOperation&) = delete;
    // The files not written so far that were not said yet (Windows paths,
    // each once), for a caller that says them in its own words; they are
    // not said again by this operation.
    std::vector<std::string> TakeNotWritten();
    // Some write of the operation (an outer one's included) failed so far.
    bool Failed() const;

private:
    bool outermost_ = false;
};

// A file a write of this thread could not write: kept by the operation
// that runs; nothing outside one (the caller's answer tells then). The
// rewrite lock notes its own failures.
void NoteFileNotWritten(std::string_view winPath);

}  // namespace qrx
