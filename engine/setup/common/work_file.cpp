/*
 * Replaces a small text file as a whole through qrx::RewriteSharedFile.
 */
#include "engine/setup/common/work_file.h"

#include "platform/file_lock.h"

bool WriteThroughWorkFile(const std::string& target, std::string_view text) {
    return qrx::RewriteSharedFile(target, text);
}
