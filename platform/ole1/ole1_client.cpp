// The library's functions and its table of names.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/cp932.h"
#include "platform/ole1/ole1_object_p.h"
#include "platform/safe_int.h"

namespace qrx::ole1 {

namespace {

struct DocInfo {
    std::string className, name;
};

// Registered documents by handle. Handles count up from 1, which keeps 0 free to mean none, and
// revoking one does not put its number back into use.
std::map<ClientDoc, DocInfo> g_docs;
ClientDoc g_nextDoc = 1;
// Every object handed to a caller: Adopt puts it in, OleDelete takes it out. Membership is what
// makes a caller's pointer acceptable.
std::set<Object*> g_objects;
int g_loads = 0;
bool g_missing = false;
std::string g_hidden;

constexpr LibraryHandle kHandle = 0x4F4C45;  // any value above 32

// The order matters: the set compares addresses only, so a foreign or deleted pointer is turned
// down before its magic is read from memory that may not be an object.
bool Live(Object* o) { return o && g_objects.count(o) && o->magic == Object::kMagic; }

bool KnownProtocol(const char* p) {
    return p && (std::strcmp(p, "Static") == 0 || std::strcmp(p, "StdFileEditing") == 0);
}
bool StaticProtocol(const char* p) { return p && std::strcmp(p, "Static") == 0; }

// Takes a parsed object into the library under the caller's names.
Object* Adopt(std::unique_ptr<Object> o, Client* client, ClientDoc doc, const char* name) {
    o->client = client;
    o->doc = doc;
    o->name = name ? name : "";
    // Ownership leaves the unique_ptr here. From now on the object lives until OleDelete or
    // OleRelease is called with this pointer; revoking its document does not free it.
    Object* raw = o.release();
    g_objects.insert(raw);
    return raw;
}

// Checks shared by the functions that make an object.
Status CheckNew(ClientDoc doc, Object** out) {
    if (!out) return kBadArgument;
    *out = nullptr;
    // The caller's pointer is already null at this point, so whatever fails from here on, in this
    // check or later in the calling function, leaves no stale object behind.
    if (!g_docs.count(doc)) return kBadDocument;
    return kOk;
}

// ---- client documents
Status OleRegisterClientDoc(const char* className, const char* docName, long, ClientDoc* out) {
    if (!out) return kBadArgument;
    *out = 0;
    if (!className || !docName) return kBadArgument;
    ClientDoc d = g_nextDoc++;
    g_docs[d] = DocInfo{className, docName};
    *out = d;
    return kOk;
}

// Objects of the document stay usable: each holds its own bytes.
Status OleRevokeClientDoc(ClientDoc doc) { return g_docs.erase(doc) ? kOk : kBadDocument; }

Status OleRenameClientDoc(ClientDoc doc, const char* name) {
    auto it = g_docs.find(doc);
    if (it == g_docs.end()) return kBadDocument;
    // A null name is not an error: the old name stays and the answer is still kOk.
    if (name) it->second.name = name;
    return kOk;
}

Status OleSavedClientDoc(ClientDoc doc) { return g_docs.count(doc) ? kOk : kBadDocument; }

// ---- making objects
Status OleLoadFromStream(Stream* stream, const char* protocol, Client* client, ClientDoc doc, const char* name,
                         Object** out) {
    if (Status s = CheckNew(doc, out); s != kOk) return s;
    // The protocol is only checked, not passed on to the reader; document and protocol are both
    // settled before the first byte is taken, so a refusal leaves the stream where it was.
    if (!KnownProtocol(protocol)) return kBadProtocol;
    auto o = std::make_unique<Object>();
    Status s = ReadObjectStream(stream, *o);
    // The half-read object is still owned by the unique_ptr and goes away with it; nothing has
    // entered g_objects yet.
    if (s != kOk) return s;
    *out = Adopt(std::move(o), client, doc, name);
    return kOk;
}

Status OleClone(Object* object, Client* client, ClientDoc doc, const char* name, Object** out) {
    if (Status s = CheckNew(doc, out); s != kOk) return s;
    if (!Live(object)) return kBadObject;
    // The copy takes over the bytes, the presentation and the link update option. The host names
    // are emptied, and Adopt replaces client, document and name, so the clone must be given its
    // own host names.
    auto o = std::make_unique<Object>(*object);
    o->hostClient.clear();
    o->hostObject.clear();
    *out = Adopt(std::move(o), client, doc, name);
    return kOk;
}

// Freezing: a static picture made of the presentation. No other conversion
// exists without the object's server.
Status OleObjectConvert(Object* object, const char* protocol, Client* client, ClientDoc doc, const char* name,
                        Object** out) {
    if (Status s = CheckNew(doc, out); s != kOk) return s;
    if (!Live(object)) return kBadObject;
    // "StdFileEditing" is a known protocol that cannot be converted to, hence kNotAvailable; an
    // unknown or null one gives kBadProtocol.
    if (!StaticProtocol(protocol)) return KnownProtocol(protocol) ? kNotAvailable : kBadProtocol;
    // A static object already is the wanted form, so its bytes are reused; for a link or an
    // embedded object a new stream is built from the presentation. No bytes at all means there was
    // nothing to freeze.
    std::string bytes = object->kind == Kind::kStatic ? object->bytes : StaticStreamFrom(*object);
    if (bytes.empty()) return kBlank;
    auto o = std::make_unique<Object>();
    if (ParseObjectBytes(bytes, *o) != kOk) return kDamaged;
    *out = Adopt(std::move(o), client, doc, name);
    return kOk;
}

Status OleQueryCreateFromClip(const char* protocol, int, unsigned) {
    if (!KnownProtocol(protocol)) return kBadProtocol;
    if (!StaticProtocol(protocol)) return kNotAvailable;
    // The image is fetched in full just to learn whether there is one, then dropped; the render
    // option and the format play no part in the answer.
    return ClipboardImage() ? kOk : kNoClipboardData;
}

Status OleQueryLinkFromClip(const char* protocol, int, unsigned) {
    return KnownProtocol(protocol) ? kNotAvailable : kBadProtocol;
}

// Only a static picture of an image on the clipboard can be made here.
Status OleCreateFromClip(const char* protocol, Client* client, ClientDoc doc, const char* name, Object** out, int,
                         unsigned) {
    if (Status s = CheckNew(doc, out); s != kOk) return s;
    if (!KnownProtocol(protocol)) return kBadProtocol;
    if (!StaticProtocol(protocol)) return kNotAvailable;
    std::optional<Dib> image = ClipboardImage();
    if (!image) return kNoClipboardData;
    auto o = std::make_unique<Object>();
    if (ParseObjectBytes(StaticStreamOfDib(*image), *o) != kOk) return kDamaged;
    *out = Adopt(std::move(o), client, doc, name);
    return kOk;
}

Status OleCreateLinkFromClip(const char* protocol, Client*, ClientDoc doc, const char*, Object** out, int, unsigned) {
    // No object can come of this call, but the check still runs first so that the caller's pointer
    // is cleared and a bad document is reported before a bad protocol.
    if (Status s = CheckNew(doc, out); s != kOk) return s;
    return KnownProtocol(protocol) ? kNotAvailable : kBadProtocol;
}

// ---- one object
Status OleDelete(Object* object) {
    if (!Live(object)) return kBadObject;
    // The address leaves the set before the memory is freed, so Live can refuse the pointer
    // afterwards without reading it.
    g_objects.erase(object);
    object->magic = 0;
    delete object;
    return kOk;
}

// There is no reference count: a release ends the object just as a delete does, and the pointer
// must not be used after either.
Status OleRelease(Object* object) { return OleDelete(object); }

// For a live object the nonzero kNotOpen is the normal answer, not a failure.
Status OleQueryOpen(Object* object) { return Live(object) ? kNotOpen : kBadObject; }

Status OleClose(Object* object) { return Live(object) ? kOk : kBadObject; }

Status OleSetHostNames(Object* object, const char* client, const char* clientObject) {
    if (!Live(object)) return kBadObject;
    object->hostClient = client ? client : "";
    object->hostObject = clientObject ? clientObject : "";
    return kOk;
}

// Kept for the object's lifetime; the stored bytes are not changed, and a
// link is never followed.
Status OleSetLinkUpdateOptions(Object* object, int option) {
    if (!Live(object)) return kBadObject;
    if (object->kind != Kind::kLink) return kNotLink;
    object->linkUpdate = option;
    return kOk;
}

Status OleQueryBounds(Object* object, Rect* out) {
    if (!out) return kBadArgument;
    *out = Rect{};
    if (!Live(object)) return kBadObject;
    const Presentation& p = object->presentation;
    // A blank object leaves the zero rectangle set above. One 2540 wide and 1270 high, 25.4 by
    // 12.7 mm, gives 0, 0, 2540, -1270.
    if (p.type == Presentation::kNone) return kBlank;
    // 0.01 mm, y growing upwards: the height is negative.
    *out = Rect{0, 0, p.width, NegInt(p.height)};
    return kOk;
}

Status OleQuerySize(Object* object, std::uint32_t* out) {
    if (!out) return kBadArgument;
    *out = 0;
    if (!Live(object)) return kBadObject;
    *out = std::uint32_t(object->bytes.size());
    return kOk;
}

// Writes the stream form exactly as held; a Put that takes fewer bytes than
// handed to it ends the save with a failure.
Status OleSaveToStream(Object* object, Stream* stream) {
    if (!Live(object)) return kBadObject;
    if (!stream || !stream->lpstbl || !stream->lpstbl->Put) return kBadArgument;
    const std::string& b = object->bytes;
    for (size_t at = 0; at < b.size();) {
        // Pieces of at most 64 KiB: 150000 bytes go out as 65536, 65536 and 18928. An object with
        // no bytes makes no call and still succeeds.
        std::uint32_t n = std::uint32_t(std::min<size_t>(b.size() - at, 64 * 1024));
        // A short Put is not retried, and what was written before it stays in the stream, so after
        // kStreamFailed the caller has to discard the output.
        if (stream->lpstbl->Put(stream, b.data() + at, n) != n) return kStreamFailed;
        at += n;
    }
    return kOk;
}

// An object without a presentation draws nothing.
Status OleDraw(Object* object, Dc* dc, const Rect* bounds, const Rect*, Dc*) {
    if (!Live(object)) return kBadObject;
    if (!dc || !bounds) return kBadArgument;
    // The false that a blank object yields is dropped, so drawing one still answers kOk.
    DrawPresentation(object->presentation, *dc, *bounds);
    return kOk;
}

Status OleActivate(Object* object, unsigned, bool, bool, Hwnd, const Rect*) {
    return Live(object) ? kNotAvailable : kBadObject;
}

Status OleUpdate(Object* object) {
    if (!Live(object)) return kBadObject;
    // A static picture has no source to refresh from, so there is nothing to do and that counts as
    // success.
    return object->kind == Kind::kStatic ? kOk : kNotAvailable;
}

Status OleCopyToClipboard(Object* object) {
    if (!Live(object)) return kBadObject;
    // Metafiles are turned into pixels here; when there is no image the clipboard is left as it
    // was.
    std::optional<Dib> image = RenderPresentation(object->presentation);
    if (!image) return kBlank;
    PutImageOnClipboard(*image);
    return kOk;
}

// Naming the header's type as F makes the compiler check each function against it before the cast
// erases the type. A caller must cast the address back to that same type before calling it.
template <typename F>
Proc P(F f) {
    return reinterpret_cast<Proc>(f);
}

// The names the library answers to, each with a function of the type
// named for it in the header.
const std::map<std::string, Proc>& Table() {
    static const std::map<std::string, Proc> table = {
        {"OleRevokeClientDoc", P<RevokeClientDocFn>(OleRevokeClientDoc)},
        {"OleRegisterClientDoc", P<RegisterClientDocFn>(OleRegisterClientDoc)},
        {"OleRenameClientDoc", P<RenameClientDocFn>(OleRenameClientDoc)},
        {"OleSavedClientDoc", P<SavedClientDocFn>(OleSavedClientDoc)},
        {"OleCreateFromClip", P<CreateFromClipFn>(OleCreateFromClip)},
        {"OleCreateLinkFromClip", P<CreateLinkFromClipFn>(OleCreateLinkFromClip)},
        {"OleSetLinkUpdateOptions", P<SetLinkUpdateOptionsFn>(OleSetLinkUpdateOptions)},
        {"OleQueryBounds", P<QueryBoundsFn>(OleQueryBounds)},
        {"OleSetHostNames", P<SetHostNamesFn>(OleSetHostNames)},
        {"OleLoadFromStream", P<LoadFromStreamFn>(OleLoadFromStream)},
        {"OleQueryOpen", P<QueryOpenFn>(OleQueryOpen)},
        {"OleClose", P<CloseFn>(OleClose)},
        {"OleRelease", P<ReleaseFn>(OleRelease)},
        {"OleDelete", P<DeleteFn>(OleDelete)},
        {"OleClone", P<CloneFn>(OleClone)},
        {"OleQuerySize", P<QuerySizeFn>(OleQuerySize)},
        {"OleSaveToStream", P<SaveToStreamFn>(OleSaveToStream)},
        {"OleDraw", P<DrawFn>(OleDraw)},
        {"OleActivate", P<ActivateFn>(OleActivate)},
        {"OleObjectConvert", P<ObjectConvertFn>(OleObjectConvert)},
        {"OleQueryCreateFromClip", P<QueryCreateFromClipFn>(OleQueryCreateFromClip)},
        {"OleQueryLinkFromClip", P<QueryLinkFromClipFn>(OleQueryLinkFromClip)},
        {"OleUpdate", P<UpdateFn>(OleUpdate)},
        {"OleCopyToClipboard", P<CopyToClipboardFn>(OleCopyToClipboard)},
    };
    return table;
}

}  // namespace

LibraryHandle LoadClientLibrary(std::string_view name) {
    if (g_missing || !EqualsNoCase(name, "OLECLI32.DLL")) return 0;
    // Every load returns the same handle and only raises the count, so each one needs its own
    // FreeClientLibrary.
    ++g_loads;
    return kHandle;
}

Proc GetClientProc(LibraryHandle library, const char* name) {
    // The handle's value alone is not enough: once the count is back to 0, the same number finds
    // nothing. Function names are matched with case, unlike the library's name.
    if (library != kHandle || g_loads == 0 || !name || g_hidden == name) return nullptr;
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : it->second;
}

void FreeClientLibrary(LibraryHandle library) {
    // Surplus frees are ignored, which keeps the count from going below 0. Documents and objects
    // are left alone even when it reaches 0.
    if (library == kHandle && g_loads > 0) --g_loads;
}

// Affects later loads only; a handle already held keeps finding functions.
void SetClientLibraryMissingForTest(bool missing) { g_missing = missing; }
void HideClientProcForTest(const char* name) { g_hidden = name ? name : ""; }
size_t LiveObjectsForTest() { return g_objects.size(); }

}  // namespace qrx::ole1
