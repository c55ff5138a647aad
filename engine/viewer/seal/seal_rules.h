#pragma once
// Small rules of the seal and mail commands, kept apart so that they can
// be checked without a window.

// Seals may be placed or taken back where the document may be edited or
// is a confirmation request.
inline bool SealEditingPermitted(bool editingAllowed, bool confirmationWanted) {
    return editingAllowed || confirmationWanted;
}

// A read-only package that did not come by mail is mailed as it stands:
// no file of the command's own is written.
inline bool MailsWorkingCopy(bool editingAllowed, bool mailHeaderPresent) {
    return !editingAllowed && !mailHeaderPresent;
}
