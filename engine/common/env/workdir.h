#pragma once
// The per-process working folder "WQDSnnnn" in the system temporary folder.

void CreateSessionTempFolder();
void CleanOldTempFolders();
void RemoveSessionTempFolder();
// The folder's name (no trailing backslash); empty when there is none.
const char* GetSessionTempFolder();
