#pragma once
// Whether the open document differs from the state it had at its open or
// last save, told without holding either state: the working-state image is
// written exactly as WriteWorkingStateImage writes it, but into a sink that
// digests it as it goes, never into a file or memory. Two digests are the
// same only for the same image, byte for byte. An attached file's copy is
// read again only when it may have changed since its last digest (another
// file, size or time), so a close does not read unchanged copies again.
#include <cstdint>
#include <vector>

#include "engine/document/package/package_writer.h"
#include "platform/digest/digest.h"

class GFILE_DATA;
class Tkdats;

// The digest of the image of the open package (source) with the items and
// layers: 1, or 0 when the image could not be written whole (a part of it
// not read, the digest not taken), with FioError saying why.
int DigestWorkingStateImage(const char* source, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                            qrx::Sha256Digest& out, const std::vector<KeptEntryLayer>& kept = {});

// Test seam: the change and modification times the digest reads, of the
// files and of its stamps alike, cut down to a multiple of this many
// nanoseconds, as a file system keeping coarser times (whole seconds)
// cuts them; 0 leaves them as they are.
void SetFileTimeGrainForTest(int64_t nanoseconds);
