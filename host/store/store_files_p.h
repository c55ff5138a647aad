#pragma once
// File steps of the store, each of which a test can make fail.
#include <cstdint>
#include <string>
#include <vector>

namespace store_files {

// Starts counting the steps of one store operation.
void BeginOperation();
// Counts a step; false when the test made this step fail.
bool Step();

// Reads the file's first limit bytes, or all when it holds fewer; false
// when it cannot be opened or they cannot all be read.
bool ReadWhole(const std::string& winPath, std::string& out, int64_t limit);
// Writes a complete new copy beside the file and renames it over the file.
bool WriteWholeAtomic(const std::string& winPath, const std::string& bytes);
// Copies src into the new file dst (a descriptor CreateUniqueFile made),
// which it closes.
bool CopyFile(const std::string& src, int dst);
// Creates a new empty file "<prefix>XXXX.TMP" (XXXX hex) in the folder,
// exclusively and never through a link; its descriptor (open for writing),
// or -1. name is the file name without the folder.
int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& name);

// Deletes the files (Windows paths) when the main loop next runs idle:
// freeing a large file's blocks takes long and nothing waits for it. What a
// process leaves undeleted is swept at the next start.
void DeleteWhenIdle(std::vector<std::string> winPaths);

}  // namespace store_files
