#pragma once
// Attached files of the open package: extracted copies in the system
// temporary folder under names of their own, attaching, opening with the
// desktop's program, icons, the version-and-title check and the clean-up.
//
// A name taken from a package or a path becomes a file name only as a
// checked base name inside the temporary folder; copies are created new
// (never over an existing file), and only copies this process made are
// ever deleted.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/document/package/package.h"
#include "platform/types.h"

// Most entries AttachFile lets the list hold.
inline constexpr size_t kMaxAttachments = 20;

// The base name of a name or path: the part after its last separator ("\",
// "/" or a drive colon; a double-byte character's trail byte is never one),
// without control bytes and the characters no file name may hold, and
// without trailing dots and blanks. Empty for "", "." and "..".
std::string SanitizeFileName(std::string_view name);

// A name of the temporary folder for a copy of `name` that no file has yet:
// the name, or the name with "(i)" before its extension (i up to 999).
// False (out empty) when all are taken.
bool MakeUniqueAttachmentName(std::string_view name, std::string& out);
// The temporary folder + a temp name.
std::string TempPathOf(std::string_view tempName);

// Creates a new, private file for a copy of `name` under a unique temp
// name; answers the handle (an engine file handle) or -1 with tempName
// empty. The copy is remembered as this process's.
int CreateAttachmentCopy(std::string_view name, std::string& tempName);
// Deletes a copy this process made (read-only ones too); other paths are
// left alone.
void DeleteAttachmentCopy(const std::string& path);

// The icon of a file's type, through the provider the viewer registers.
using AttachmentIconProvider = std::function<AttachmentIcon(ModuleInstance, const std::string& path)>;
void SetAttachmentIconProvider(AttachmentIconProvider provider);
AttachmentIcon LookupAttachmentIcon(const std::string& path);
// Without a provider an icon is a small number per extension; this gives
// the extension back (upper case, without the dot), empty for none.
std::string AttachmentIconType(AttachmentIcon icon);

// 0 attached; -1 refused by the version check; -2 list full or copy failed;
// -3 the document takes no edits (nothing said: the road that asked tells).
int AttachFile(qrx::Hwnd window, const char* path, const char* title);

// Whether a save of the attached file at index of KDocAry takes its bytes
// from its record in the package it was read from, having no copy of its
// own (the copy could not be made at the open, or it is gone).
bool AttachmentInPackageOnly(size_t index);
// Whether the listed attached file at index of KDocAry holds the same bytes
// as the size bytes at offset of an open file, compared block by block. Its
// bytes are those a save writes: its extracted copy, or without one its
// body in the package it was read from (source, an open handle; -1 when
// that is not open). Unreadable when either could not be read (a failure,
// never taken for a difference); Different for an entry whose bytes are
// nowhere.
enum class AttachmentMatch { Same, Different, Unreadable };
AttachmentMatch CompareAttachment(size_t index, int source, int handle, int64_t offset, uint64_t size);
// Attaches the size bytes at offset of an open file under the entry's name,
// title and settings, copied block by block into a copy of its own: 0; -1
// when the copy could not be made whole (no copy is left); -2 when the list
// is full; -3 when the document takes no edits.
int AttachFromFile(KDoc doc, int handle, int64_t offset, uint64_t size);
// Opens the entry at display position n with the desktop's program.
bool OpenAttachment(qrx::Hwnd window, int n, bool readOnly);
AttachmentIcon GetAttachmentIcon(int index);
// Runs the application-version dialog over the "APPVER" and "DOCTITLE"
// values of the settings text; true (settings updated) on OK.
bool CheckAttachmentVersion(qrx::Hwnd window, const std::string& fileName, std::string& settings);
bool CheckAttachmentVersionAt(qrx::Hwnd window, int index);
// Deletes every extracted copy and the working-state image, then the
// working folder and those of documents opened earlier in this process
// (the viewer's clean-up when its window is destroyed).
void DeleteExtractedAttachments();
