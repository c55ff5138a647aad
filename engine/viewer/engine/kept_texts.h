#pragma once
// What the engine keeps from the open: the host's option text, the
// server-information text of the package (kept by the package reader) and
// the background picture, with the small look-ups the viewer makes in
// them.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qrx {
struct Dib;
}

// The option text the host passed to the open; kept until the next open.
const std::string& DocOptionText();
void SetDocOptionText(std::string_view text);

// Longest option line FindOptionLine gives back.
inline constexpr std::size_t kOptionLineMax = 511;
// Skips `skip` lines, then finds the first line starting with c1 or c2:
// its text (up to its LF, at most kOptionLineMax bytes) goes into out and
// its line number counted from 1 is the answer; 0 when none is found.
int FindOptionLine(char c1, char c2, std::string& out, int skip);

// The characters behind the first occurrence of key anywhere in the
// server information, up to the next LF; empty when the key is missing.
void GetSvrInfoValue(std::string_view key, std::string& out);
// The same into a caller's buffer of size bytes, cut at a character
// boundary. False when the value had to be cut.
bool GetSvrInfoValue(std::string_view key, char* out, std::size_t size);

// The server information into a caller's buffer of size bytes; an
// over-long text is cut behind its last whole line that fits (false then).
bool CopyServerInfo(char* out, std::size_t size);
// Attribute word of the server information (bit 0 editing, bit 2 confirmation).
int ServerInfoAttribute();

// Display mode from "WQDCMD=": "REMOTE" 4, "DSPWMF" 2, anything else 1.
int GetDocDisplayMode();

// Enables or disables the host's top-level window (the one above HostView).
void EnableHostWindow(bool enable);

// Decodes the set's second stored document into the background picture
// when it is a ".JPG" file; true when a picture was loaded.
bool LoadBackgroundJpeg(qrx::Hwnd window);
const qrx::Dib* BackgroundPicture();
void FreeBackgroundPicture();

// A text into a caller's buffer of size bytes, never half a double-byte
// character; false when it had to be cut. Nothing is written for size 0.
bool CopyTextBounded(char* out, std::size_t size, std::string_view text);
