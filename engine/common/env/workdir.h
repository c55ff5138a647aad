#pragma once
// The per-process working folder "WQDSnnnn" in the system temporary folder.

// Makes a new working folder at each document open; the folder of the
// document before stays (its files may still be in use) until
// RemoveEarlierSessionTempFolders.
void CreateSessionTempFolder();
void CleanOldTempFolders();
// Empties and removes the current working folder.
void RemoveSessionTempFolder();
// Empties and removes the working folders of documents opened earlier in
// this process; the viewer calls it when its window is destroyed.
void RemoveEarlierSessionTempFolders();
// The folder's name (no trailing backslash); empty when there is none.
const char* GetSessionTempFolder();
