#pragma once
// The working-state image of the open document: a complete package the
// host keeps while the user works (saved and loaded through the engine's
// entry points). Of an image its text values (0x0801), its entry layer
// (0x0901) and its attached files (0x0401) are read back.
#include <memory>
#include <string>
#include <vector>

#include "engine/document/package/package_writer.h"
#include "platform/types.h"

class GFILE_DATA;
class Tkdats;

// Writes the image of the open package (source) with the items and layers
// into this process's image file and gives its path: 1, or 0 as
// AppendTxtToFile answers. The image's values name every item, edited or
// not. The image lies under a name of this process's own in the temporary
// folder, outside the working folder, so it is never stored into a package
// itself.
int WriteWorkingStateImage(const char* source, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                           std::string& path, const std::vector<KeptEntryLayer>& kept = {});
// The values an image is written with: every item, each marked edited, so
// that a value left as the package brought it is in the image too.
void WorkingStateValues(const Tkdats& items, Tkdats& all);
// Path of this process's image file.
std::string WorkingStateImagePath();
// Deletes the image file (the viewer's clean-up, with the extracted copies).
void RemoveWorkingStateImage();

// Reads an image back: its values over the items (protected items and
// columns kept, an item the image does not name unchanged), its entry
// layer, when it has one, in place of the one referred to, every page of it
// marked changed, and its attached files behind those of the open package.
// An attached file the package holds already (the same name, title and
// bytes) is not listed twice; each one of the package stands for one of
// the image. The whole image is read and checked before anything changes:
// false for a file that is not a whole package, with the items, the layer,
// the attached files and the values read with the package all as they were.
// An attached file that cannot come back (its record damaged, its bytes
// unreadable, its copy not made, the list full) is left out and the rest
// still comes back: its name goes to leftOut, or, without one, is told at
// once.
bool LoadMemFile(qrx::Hwnd window, const char* path, Tkdats& items, std::unique_ptr<GFILE_DATA>& entry,
                 std::vector<std::string>* leftOut = nullptr);
// Tells the user which attached files of an image were left out (nothing
// for none).
void TellAttachmentsLeftOut(qrx::Hwnd owner, const std::vector<std::string>& leftOut);
