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

// What a reload could not do with the attached files of an image, each
// named as the user knows it.
struct AttachmentsNotBack {
    // Not listed: the record damaged, its bytes unreadable, its copy not
    // made, the list full.
    std::vector<std::string> leftOut;
    // Not compared with a listed file of the same name, its record or its
    // bytes not read: that one stays as it is, the image's is not listed
    // beside it.
    std::vector<std::string> unchecked;
};

// Reads an image back: its values over the items (protected items and
// columns kept, an item the image does not name unchanged), its entry
// layer, when it has one, in place of the one referred to, every page of it
// marked changed, and its attached files behind those of the open package
// (source, the package it was read from). An attached file the package
// holds already (the same stored name and bytes, from its copy or, without
// one, from source) is not listed twice, and takes the image's title and
// settings; each one of the package stands for one of the image. The whole
// image is read and checked before anything changes: false for a file that
// is not a whole package, with the items, the layer, the attached files and
// the values read with the package all as they were. An attached file that
// cannot come back is not listed and the rest still comes back: what was
// not done goes to notBack, or, without one, is told at once.
bool LoadMemFile(qrx::Hwnd window, const char* source, const char* path, Tkdats& items,
                 std::unique_ptr<GFILE_DATA>& entry, AttachmentsNotBack* notBack = nullptr);
// Tells the user, in one box, which attached files of an image were left
// out or not compared (nothing for none).
void TellAttachmentsNotBack(qrx::Hwnd owner, const AttachmentsNotBack& notBack);
