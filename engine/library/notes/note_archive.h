#pragma once
// A note's archive members: the entry layer (KFX), the form layer (KFY)
// and the attachment pack (KFZ) of a document saved into the library, and
// the attachments restored from a pack.
//
// Attachment pack, little-endian: u16 0xA5B6, u16 count, entries, u16 0.
// Entry: u16 0xAA55, tags, u16 0. Tag: u16 tag, u32 length, data; 0x0101
// the title with its NUL, 0x0204 the whole file; other tags are skipped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GFILE_DATA;
class MNote;

inline constexpr uint16_t kPackMagic = 0xA5B6;
inline constexpr uint16_t kPackEntryMark = 0xAA55;
inline constexpr uint16_t kPackTagName = 0x0101;
inline constexpr uint16_t kPackTagFile = 0x0204;
// Longest title a pack's name tag may carry (NUL included).
inline constexpr uint32_t kPackNameMax = 32000;

// The member of a note: its name, or name + 0x01 + key.
std::string NoteMemberName(const MNote& note, const char* key);

// One file for a pack: its title and the engine path of its bytes, or
// the index of an attached file (KDocAry) whose bytes go in as the
// document holds them while it takes no edits (held_files.h).
struct PackSource {
    std::string title;
    std::string path;
    int held = -1;
};
// Writes a pack into the handle; a file at a path that does not open is
// left out (the count says how many were asked for). 0, or -1 on a write
// failure or when held bytes cannot be read.
int WriteAttachmentPack(int handle, const std::vector<PackSource>& sources);

// Reads a pack of size bytes at the handle's position. For each file tag,
// take(name, handle, length) is asked to use exactly length bytes from the
// handle's position (the reader moves past them whatever it does). Answers
// 0 read (also when it stopped at a damaged entry), -1 the magic is wrong,
// -2 the pack cannot be read at all.
using PackFileTaker = std::function<void(const std::string& name, int handle, uint32_t length)>;
int ReadAttachmentPack(int handle, int64_t size, const PackFileTaker& take);

// The entry layer as the note's member (KFX). 0 stored or nothing to store,
// -1 not stored.
int SaveDocumentToNote(GFILE_DATA* entry, const MNote& note, const char* key);
// The form layer (KFY): without key stored when changed, else the note's
// member removed; with key stored when forced or changed.
int SaveFormToNote(GFILE_DATA* form, const MNote& note, const char* key, bool force);
// The open package's attachments in display order as a pack (KFZ); none:
// without key the note's member is removed.
int SaveAttachmentsToNote(const MNote& note, const char* key);
// Replaces the shown package's attachments (their display order) by those
// of a stored pack; the host view hears of it by 0x2008.
void LoadAttachmentsFromNote(const char* archiveBase, const char* member);
