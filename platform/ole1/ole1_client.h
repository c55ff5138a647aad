#pragma once
// The OLE 1 client library of this system. There are no OLE servers here,
// so an object is what its stream form holds: the bytes, kept exactly as
// they were read so a document writes back what it read, and the
// presentation part of them (a metafile picture, a device-independent
// bitmap or an enhanced metafile), which answers drawing, bounds and size.
// Objects are inert: nothing is started and no link is followed, ever.
//
// What needs a server answers kNotAvailable: opening an object, links,
// updates of embedded objects, and conversion into anything but a static
// picture. A static picture can be made from an object's presentation
// (freezing) and from an image on the clipboard.
//
// The library is reached as the system's was: loaded by its name, its
// functions found by their names ("OleDraw", ...) and called through the
// addresses found; the function types below are what those addresses are.
// The client and stream records are the caller's; the library calls back
// through their tables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/types.h"

namespace qrx::ole1 {

// 0 is success; the other values are this library's.
enum Status : int {
    kOk = 0,
    kNotAvailable = 1,  // needs a server, a link or a conversion there is none for
    kBadObject = 2,     // not an object of this library
    kBadArgument = 3,
    kBadDocument = 4,   // not a registered client document
    kBadProtocol = 5,   // neither "Static" nor "StdFileEditing"
    kStreamFailed = 6,  // the stream moved fewer bytes than asked
    kDamaged = 7,       // the stream does not hold an OLE 1 object
    kBlank = 8,         // the object has no presentation
    kNotOpen = 9,       // answer of OleQueryOpen: not open in a server
    kNotLink = 10,      // a link option given to an object that is no link
    kNoClipboardData = 11,
};

struct Object;                     // opaque
using ClientDoc = std::uintptr_t;  // 0 is none

struct Client;
struct ClientVtbl {
    int (*CallBack)(Client* client, int notification, Object* object);
};
struct Client {
    const ClientVtbl* lpvtbl = nullptr;
};

struct Stream;
struct StreamVtbl {
    // Each moves up to `count` bytes and answers how many it moved.
    std::uint32_t (*Get)(Stream* stream, void* buffer, std::uint32_t count);
    std::uint32_t (*Put)(Stream* stream, const void* buffer, std::uint32_t count);
};
struct Stream {
    const StreamVtbl* lpstbl = nullptr;
};

// Notifications, render options, link update options.
enum : int { kNotifyChanged = 0, kNotifySaved = 1, kNotifyClosed = 2, kNotifyRenamed = 3, kNotifyReleased = 5 };
enum : int { kRenderNone = 0, kRenderDraw = 1, kRenderFormat = 2 };
enum : int { kUpdateAlways = 0, kUpdateOnSave = 1, kUpdateOnCall = 2 };

// Largest stream form of one object taken in.
inline constexpr std::uint32_t kMaxObjectBytes = 256u << 20;

// ---- the function types, by the names the library is asked for
using RevokeClientDocFn = Status (*)(ClientDoc doc);
using RegisterClientDocFn = Status (*)(const char* className, const char* docName, long reserved, ClientDoc* out);
using RenameClientDocFn = Status (*)(ClientDoc doc, const char* newName);
using SavedClientDocFn = Status (*)(ClientDoc doc);
using CreateFromClipFn = Status (*)(const char* protocol, Client* client, ClientDoc doc, const char* objectName,
                                    Object** out, int render, unsigned format);
using CreateLinkFromClipFn = CreateFromClipFn;
using SetLinkUpdateOptionsFn = Status (*)(Object* object, int option);
using QueryBoundsFn = Status (*)(Object* object, Rect* out);
using SetHostNamesFn = Status (*)(Object* object, const char* client, const char* clientObject);
using LoadFromStreamFn = Status (*)(Stream* stream, const char* protocol, Client* client, ClientDoc doc,
                                    const char* objectName, Object** out);
using QueryOpenFn = Status (*)(Object* object);
using CloseFn = Status (*)(Object* object);
using ReleaseFn = Status (*)(Object* object);
using DeleteFn = Status (*)(Object* object);
using CloneFn = Status (*)(Object* object, Client* client, ClientDoc doc, const char* objectName, Object** out);
using QuerySizeFn = Status (*)(Object* object, std::uint32_t* out);
using SaveToStreamFn = Status (*)(Object* object, Stream* stream);
using DrawFn = Status (*)(Object* object, Dc* dc, const Rect* bounds, const Rect* windowBounds, Dc* formatDc);
using ActivateFn = Status (*)(Object* object, unsigned verb, bool show, bool takeFocus, Hwnd window,
                              const Rect* bounds);
using ObjectConvertFn = Status (*)(Object* object, const char* protocol, Client* client, ClientDoc doc,
                                   const char* objectName, Object** out);
using QueryCreateFromClipFn = Status (*)(const char* protocol, int render, unsigned format);
using QueryLinkFromClipFn = QueryCreateFromClipFn;
using UpdateFn = Status (*)(Object* object);
using CopyToClipboardFn = Status (*)(Object* object);

// ---- loading by name
using LibraryHandle = std::uintptr_t;  // values of 32 or less: not loaded
using Proc = void (*)();

// "OLECLI32.DLL" (any case); 0 for any other name or while the library is
// made missing for a test.
LibraryHandle LoadClientLibrary(std::string_view name);
// The function of that name, or null.
Proc GetClientProc(LibraryHandle library, const char* name);
void FreeClientLibrary(LibraryHandle library);

// ---- test seams
void SetClientLibraryMissingForTest(bool missing);
// GetClientProc answers null for this name (null: for none).
void HideClientProcForTest(const char* name);
// The clipboard's image, and where a copied picture goes; null restores
// the system clipboard.
using ClipboardImageSource = std::function<std::optional<Dib>()>;
using ClipboardImageSink = std::function<void(const Dib&)>;
void SetClipboardForTest(ClipboardImageSource source, ClipboardImageSink sink);
// Objects alive in the library.
size_t LiveObjectsForTest();

}  // namespace qrx::ole1
