/*
 * Binds the OLE 1 client library at run time and carries traffic both ways between it and the
 * engine. LoadOleLibrary fills one table of function addresses, each forwarding function looks up
 * its own slot there and calls through it, and FreeOleLibrary empties the table again. In the
 * other direction the library calls the stream and client call-backs, which find a file handle or
 * a figure and end in ReadFrom, WriteTo or Notify. Read and write trouble is gathered in FioError,
 * which nothing here clears, so the code around a load or save has to look at it.
 */
#include "engine/document/pictures/ole_binding.h"

#include <algorithm>

#include "engine/common/env/fio.h"

namespace ole = qrx::ole1;

// The GCX and KGG stream call-backs take their file from here and not from the stream record, so
// it must hold the open handle before a load or save through those tables begins.
int KggStreamHandle = -1;

namespace {

// The bound functions, in the order they are asked for.
enum Entry {
    // The values index both kNames and g_entries, so a new entry needs its name at the same
    // position there.
    kRevokeClientDoc,
    kRegisterClientDoc,
    kRenameClientDoc,
    kSavedClientDoc,
    kCreateFromClip,
    kCreateLinkFromClip,
    kSetLinkUpdateOptions,
    kQueryBounds,
    kSetHostNames,
    kLoadFromStream,
    kQueryOpen,
    kClose,
    kRelease,
    kDelete,
    kClone,
    kQuerySize,
    kSaveToStream,
    kDraw,
    kActivate,
    kObjectConvert,
    kQueryCreateFromClip,
    kQueryLinkFromClip,
    kUpdate,
    kCopyToClipboard,
    // Comes out as 24, the number of entries before it, and sizes both arrays; keep it last.
    kEntries
};

// Matched to Entry by position alone: kLoadFromStream is 9, and kNames[9] is "OleLoadFromStream".
// Two names swapped would still compile, and Bound would then call a function through the wrong
// type.
constexpr const char* kNames[kEntries] = {
    "OleRevokeClientDoc",
    "OleRegisterClientDoc",
    "OleRenameClientDoc",
    "OleSavedClientDoc",
    "OleCreateFromClip",
    "OleCreateLinkFromClip",
    "OleSetLinkUpdateOptions",
    "OleQueryBounds",
    "OleSetHostNames",
    "OleLoadFromStream",
    "OleQueryOpen",
    "OleClose",
    "OleRelease",
    "OleDelete",
    "OleClone",
    "OleQuerySize",
    "OleSaveToStream",
    "OleDraw",
    "OleActivate",
    "OleObjectConvert",
    "OleQueryCreateFromClip",
    "OleQueryLinkFromClip",
    "OleUpdate",
    "OleCopyToClipboard",
};

ole::LibraryHandle g_library = 0;
// A null slot means not bound. The forwarding functions test their own slot, not g_library,
// because a loaded library may still lack a single name.
ole::Proc g_entries[kEntries] = {};

// The cast is unchecked: F must be the type that belongs to slot e, and the caller must have found
// the slot non-null.
template <typename F>
F Bound(Entry e) {
    return reinterpret_cast<F>(g_entries[e]);
}

// Reads through a file handle, at most `limit` bytes when one is given
// (limit is lowered by what was read); fewer than asked sets the short-read
// bit.
std::uint32_t ReadFrom(int handle, void* buffer, std::uint32_t count, std::int64_t* limit) {
    std::uint32_t want = count;
    // A negative limit means no cap. With count 100 and 30 left, want is 30; with 0 left the file
    // is not touched at all.
    if (limit && *limit >= 0) want = std::uint32_t(std::min<std::int64_t>(count, *limit));
    long got = want > 0 ? FioRead(handle, buffer, want) : 0;
    std::uint32_t n = got > 0 ? std::uint32_t(got) : 0;
    // Lowered by the bytes got, not those asked for, so one limit spans a series of calls: 100,
    // after two reads of 40, leaves 20.
    if (limit && *limit >= 0) *limit -= n;
    // Compared with count, not want, so running into the limit is reported just like the end of
    // the file: 30 bytes got of 100 asked sets the bit.
    if (n < count) FioError |= FIO_SHORT_READ;
    return n;
}

std::uint32_t WriteTo(int handle, const void* buffer, std::uint32_t count) {
    long put = FioWrite(handle, buffer, count);
    // A negative result counts as nothing written, which sets the failure bit unless count was 0.
    std::uint32_t n = put > 0 ? std::uint32_t(put) : 0;
    if (n < count) FioError |= FIO_WRITE_FAILED;
    return n;
}

// Changed and saved mark the figure's document changed.
int Notify(OleRecordOwner* figure, XOLE_NOTIFICATION notification) {
    if (figure && (notification == ole::kNotifyChanged || notification == ole::kNotifySaved))
        figure->OleObjectChanged();
    // Answers 1 to whatever notification comes, so the library's query notifications are told to
    // go on.
    return 1;
}

template <typename Out>
void ClearOut(Out* out) {
    if (out) *out = Out{};
}

}  // namespace

// ---- call-backs

int xStdCallBack(_XOLECLIENT* client, XOLE_NOTIFICATION notification, _XOLEOBJECT*) {
    // The cast holds only if the record really is an OLEClient, so the xStd table belongs on those
    // records alone.
    return Notify(client ? static_cast<OLEClient*>(client)->figure : nullptr, notification);
}

// The figure is asked for its handle at each call, so nothing is cached across a change of file.
// The limit is used up inside the record and must be set anew before each load.
std::uint32_t xStdGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count) {
    auto* s = static_cast<OLEStream*>(stream);
    int handle = s && s->figure ? s->figure->OleFileHandle() : -1;
    return ReadFrom(handle, buffer, count, s ? &s->readLimit : nullptr);
}

std::uint32_t xStdPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count) {
    auto* s = static_cast<OLEStream*>(stream);
    return WriteTo(s && s->figure ? s->figure->OleFileHandle() : -1, buffer, count);
}

int GCXxStdCallBack(_XOLECLIENT* client, XOLE_NOTIFICATION notification, _XOLEOBJECT*) {
    return Notify(client ? static_cast<GCXClient*>(client)->figure : nullptr, notification);
}

// Mixes two sources: the handle is the shared one, while the limit comes from the record; the
// figure is not consulted.
std::uint32_t GCXxStdGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count) {
    auto* s = static_cast<GCXStream*>(stream);
    return ReadFrom(KggStreamHandle, buffer, count, s ? &s->readLimit : nullptr);
}

std::uint32_t GCXxStdPut(_XOLESTREAM*, const void* buffer, std::uint32_t count) {
    return WriteTo(KggStreamHandle, buffer, count);
}

int KGGxStdCallBack(_XOLECLIENT*, XOLE_NOTIFICATION, _XOLEOBJECT*) { return 1; }

// No limit applies here, so a short read comes from the file itself.
std::uint32_t KGGxStdGet(_XOLESTREAM*, void* buffer, std::uint32_t count) {
    return ReadFrom(KggStreamHandle, buffer, count, nullptr);
}

std::uint32_t KGGxStdPut(_XOLESTREAM*, const void* buffer, std::uint32_t count) {
    return WriteTo(KggStreamHandle, buffer, count);
}

// ---- loading

void LoadOleLibrary() {
    // Loading again first drops the old handle and slots; if the new load then fails, the binding
    // stays empty.
    if (g_library) FreeOleLibrary();
    ole::LibraryHandle h = ole::LoadClientLibrary("OLECLI32.DLL");
    // Values up to 32 are error codes in the old Windows LoadLibrary convention, not handles.
    if (h <= 32) return;
    g_library = h;
    for (int i = 0; i < kEntries; ++i) g_entries[i] = ole::GetClientProc(h, kNames[i]);
}

void FreeOleLibrary() {
    if (!g_library) return;
    ole::FreeClientLibrary(g_library);
    g_library = 0;
    // Without this, later calls would jump into unloaded code. OleRelease and OleDelete also
    // answer kNotAvailable from here on, so objects must be let go before.
    std::fill(std::begin(g_entries), std::end(g_entries), nullptr);
}

bool IsOleLibraryLoaded() { return g_library != 0; }

// ---- forwarding functions

OLESTATUS OleRevokeClientDoc(LHCLIENTDOC doc) {
    if (!g_entries[kRevokeClientDoc]) return ole::kNotAvailable;
    return Bound<ole::RevokeClientDocFn>(kRevokeClientDoc)(doc);
}

OLESTATUS OleRegisterClientDoc(const char* className, const char* docName, long reserved, LHCLIENTDOC* out) {
    // Cleared ahead of the slot test, so the caller finds an empty value, not a stale one, when
    // the function is not bound.
    ClearOut(out);
    if (!g_entries[kRegisterClientDoc]) return ole::kNotAvailable;
    return Bound<ole::RegisterClientDocFn>(kRegisterClientDoc)(className, docName, reserved, out);
}

OLESTATUS OleRenameClientDoc(LHCLIENTDOC doc, const char* newName) {
    if (!g_entries[kRenameClientDoc]) return ole::kNotAvailable;
    return Bound<ole::RenameClientDocFn>(kRenameClientDoc)(doc, newName);
}

OLESTATUS OleSavedClientDoc(LHCLIENTDOC doc) {
    if (!g_entries[kSavedClientDoc]) return ole::kNotAvailable;
    return Bound<ole::SavedClientDocFn>(kSavedClientDoc)(doc);
}

OLESTATUS OleCreateFromClip(const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                            _XOLEOBJECT** out, int render, unsigned format) {
    ClearOut(out);
    if (!g_entries[kCreateFromClip]) return ole::kNotAvailable;
    return Bound<ole::CreateFromClipFn>(kCreateFromClip)(protocol, client, doc, objectName, out, render, format);
}

OLESTATUS OleCreateLinkFromClip(const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                                _XOLEOBJECT** out, int render, unsigned format) {
    ClearOut(out);
    if (!g_entries[kCreateLinkFromClip]) return ole::kNotAvailable;
    return Bound<ole::CreateLinkFromClipFn>(kCreateLinkFromClip)(protocol, client, doc, objectName, out, render,
                                                                 format);
}

OLESTATUS OleSetLinkUpdateOptions(_XOLEOBJECT* object, int option) {
    if (!g_entries[kSetLinkUpdateOptions]) return ole::kNotAvailable;
    return Bound<ole::SetLinkUpdateOptionsFn>(kSetLinkUpdateOptions)(object, option);
}

OLESTATUS OleQueryBounds(_XOLEOBJECT* object, qrx::Rect* out) {
    ClearOut(out);
    if (!g_entries[kQueryBounds]) return ole::kNotAvailable;
    return Bound<ole::QueryBoundsFn>(kQueryBounds)(object, out);
}

OLESTATUS OleSetHostNames(_XOLEOBJECT* object, const char* client, const char* clientObject) {
    if (!g_entries[kSetHostNames]) return ole::kNotAvailable;
    return Bound<ole::SetHostNamesFn>(kSetHostNames)(object, client, clientObject);
}

OLESTATUS OleLoadFromStream(_XOLESTREAM* stream, const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc,
                            const char* objectName, _XOLEOBJECT** out) {
    ClearOut(out);
    if (!g_entries[kLoadFromStream]) return ole::kNotAvailable;
    return Bound<ole::LoadFromStreamFn>(kLoadFromStream)(stream, protocol, client, doc, objectName, out);
}

OLESTATUS OleQueryOpen(_XOLEOBJECT* object) {
    if (!g_entries[kQueryOpen]) return ole::kNotAvailable;
    return Bound<ole::QueryOpenFn>(kQueryOpen)(object);
}

OLESTATUS OleClose(_XOLEOBJECT* object) {
    if (!g_entries[kClose]) return ole::kNotAvailable;
    return Bound<ole::CloseFn>(kClose)(object);
}

OLESTATUS OleRelease(_XOLEOBJECT* object) {
    if (!g_entries[kRelease]) return ole::kNotAvailable;
    return Bound<ole::ReleaseFn>(kRelease)(object);
}

OLESTATUS OleDelete(_XOLEOBJECT* object) {
    if (!g_entries[kDelete]) return ole::kNotAvailable;
    return Bound<ole::DeleteFn>(kDelete)(object);
}

OLESTATUS OleClone(_XOLEOBJECT* object, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                   _XOLEOBJECT** out) {
    ClearOut(out);
    if (!g_entries[kClone]) return ole::kNotAvailable;
    return Bound<ole::CloneFn>(kClone)(object, client, doc, objectName, out);
}

OLESTATUS OleQuerySize(_XOLEOBJECT* object, std::uint32_t* out) {
    ClearOut(out);
    if (!g_entries[kQuerySize]) return ole::kNotAvailable;
    return Bound<ole::QuerySizeFn>(kQuerySize)(object, out);
}

OLESTATUS OleSaveToStream(_XOLEOBJECT* object, _XOLESTREAM* stream) {
    // Has no early return, unlike its neighbours: an unbound function must count as a failed save
    // too and reach the FioError line.
    OLESTATUS s =
        g_entries[kSaveToStream] ? Bound<ole::SaveToStreamFn>(kSaveToStream)(object, stream) : ole::kNotAvailable;
    if (s != ole::kOk) FioError |= FIO_WRITE_FAILED;
    return s;
}

OLESTATUS OleDraw(_XOLEOBJECT* object, qrx::Dc* dc, const qrx::Rect* bounds, const qrx::Rect* windowBounds,
                  qrx::Dc* formatDc) {
    if (!g_entries[kDraw]) return ole::kNotAvailable;
    return Bound<ole::DrawFn>(kDraw)(object, dc, bounds, windowBounds, formatDc);
}

OLESTATUS OleActivate(_XOLEOBJECT* object, unsigned verb, bool show, bool takeFocus, qrx::Hwnd window,
                      const qrx::Rect* bounds) {
    if (!g_entries[kActivate]) return ole::kNotAvailable;
    return Bound<ole::ActivateFn>(kActivate)(object, verb, show, takeFocus, window, bounds);
}

OLESTATUS OleObjectConvert(_XOLEOBJECT* object, const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc,
                           const char* objectName, _XOLEOBJECT** out) {
    ClearOut(out);
    if (!g_entries[kObjectConvert]) return ole::kNotAvailable;
    return Bound<ole::ObjectConvertFn>(kObjectConvert)(object, protocol, client, doc, objectName, out);
}

OLESTATUS OleQueryCreateFromClip(const char* protocol, int render, unsigned format) {
    if (!g_entries[kQueryCreateFromClip]) return ole::kNotAvailable;
    return Bound<ole::QueryCreateFromClipFn>(kQueryCreateFromClip)(protocol, render, format);
}

OLESTATUS OleQueryLinkFromClip(const char* protocol, int render, unsigned format) {
    if (!g_entries[kQueryLinkFromClip]) return ole::kNotAvailable;
    return Bound<ole::QueryLinkFromClipFn>(kQueryLinkFromClip)(protocol, render, format);
}

OLESTATUS OleUpdate(_XOLEOBJECT* object) {
    if (!g_entries[kUpdate]) return ole::kNotAvailable;
    return Bound<ole::UpdateFn>(kUpdate)(object);
}

OLESTATUS OleCopyToClipboard(_XOLEOBJECT* object) {
    if (!g_entries[kCopyToClipboard]) return ole::kNotAvailable;
    return Bound<ole::CopyToClipboardFn>(kCopyToClipboard)(object);
}
