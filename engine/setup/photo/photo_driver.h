#pragma once
// The photo driver: an outside library of the photo store ("Zupxdrv.dll",
// a shared library in the program's own folder) that answers the photos of
// a site and each photo's information fields. Through it the engine fills
// a document's photo list table ("写真リスト") and draws a photo's
// information sheet after the document's photo layout ("写真FMT").
//
// Without a driver (none is installed with the program) the list functions
// answer -1 or false and change nothing; the sheet then draws what the
// caller hands in as text. The outside imaging control of the system has no
// form here: pictures are always drawn by the engine itself.
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/types.h"

class Tkdats;

// The driver's record buffer.
constexpr size_t kPhotoRecordSize = 4000;

// Loads the driver from the program folder and starts it on the current
// site's folder; true when it is ready.
bool LoadPhotoDriver();
// Ends the driver and unloads it (nothing when none is loaded).
void UnloadPhotoDriver();
bool PhotoDriverLoaded();

// 0 when the items have a "写真リスト" table and the driver is loaded (the
// table then holds the photos of the filter items' values), else -1.
int FillPhotoList(Tkdats& items);
// The photos of the numbers, one row each from firstRow on: 0 or -1 as above.
int FillPhotoListByIds(Tkdats& items, const std::vector<int>& ids, int firstRow);
// "SELECT　" and the driver's selection text: true when the driver did it.
bool SelectPhotos(qrx::Hwnd window, const char* command, int first, int second);

// Margins of the pictures: the second to fifth numbers are left, right, top
// and bottom; the first is not read.
struct PhotoMargins {
    int32_t value[5] = {0, 0, 0, 0, 0};
};

// One photo's information sheet in the rectangle, after the items'
// "写真FMT". photo: the photo's number (text beginning with a digit: asked
// of the driver) or its data as "name=value" items joined by 0x1F.
void DrawPhotoSheet(qrx::Dc& dc, const qrx::Rect& sheet, const char* photo, const PhotoMargins& margins,
                    const Tkdats& items);
// The reference picture "GALVO\DRA\<name>.JPG" of the site folder, fitted
// and centred in the cell less the margins. A name that is not one plain
// file name of that folder draws nothing.
void DrawReferencePicture(qrx::Dc& dc, const qrx::Rect& cell, const char* name, const PhotoMargins& margins);

// The pairs (name, value) of a driver record, read within its buffer: the
// number becomes five digits ("%05d") and the file name "P" + those digits
// + ".JPG", from the record's own number wherever in the record it stands.
// rawId (when given) gets the number as the driver gave it.
std::vector<std::pair<std::string, std::string>> ReadPhotoRecord(const char* record, size_t size,
                                                                 std::string* rawId = nullptr);
