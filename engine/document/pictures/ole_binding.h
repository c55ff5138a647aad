#pragma once
// The OLE 1 client binding. The engine does not link the client library:
// LoadOleLibrary loads it by name at engine start and binds 24 of its
// functions by name, and the engine reaches it only through the forwarding
// functions below, which carry the library functions' own names. A
// function that is not bound (library missing, name not found) answers
// kNotAvailable and hands out no object, so every caller takes its failure
// path.
//
// The library calls back through tables of the engine's functions: the
// client record of an object (changed and saved notifications) and its
// stream record (the bytes of the object's stream form, read from and
// written to the open file of the figure's document, or the single-object
// file's handle).
#include <cstdint>

#include "platform/ole1/ole1_client.h"

using OLESTATUS = qrx::ole1::Status;
using _XOLECLIENT = qrx::ole1::Client;
using _XOLESTREAM = qrx::ole1::Stream;
using _XOLEOBJECT = qrx::ole1::Object;
using _XOLECLIENTVTBL = qrx::ole1::ClientVtbl;
using _XOLESTREAMVTBL = qrx::ole1::StreamVtbl;
using LHCLIENTDOC = qrx::ole1::ClientDoc;
using XOLE_NOTIFICATION = int;

// What the call-backs need of the figure that owns a record: the pasted
// picture or the picture frame implements it.
class OleRecordOwner {
public:
    // The open file of the figure's document.
    virtual int OleFileHandle() const = 0;
    // The object changed or was saved: the document is marked changed and
    // the figure's frame repainted.
    virtual void OleObjectChanged() = 0;

protected:
    ~OleRecordOwner() = default;
};

// Client and stream records of one pasted picture (OLEClient, OLEStream)
// and of one picture frame (GCXClient, GCXStream): the table, then the
// owning figure. A stream record also carries how many bytes the next load
// may take (the stored length of the object's data; -1 for no limit), so a
// damaged object can never read into the records that follow it.
struct OLEClient : _XOLECLIENT {
    OleRecordOwner* figure = nullptr;
};
struct OLEStream : _XOLESTREAM {
    OleRecordOwner* figure = nullptr;
    std::int64_t readLimit = -1;
};
struct GCXClient : _XOLECLIENT {
    OleRecordOwner* figure = nullptr;
};
struct GCXStream : _XOLESTREAM {
    OleRecordOwner* figure = nullptr;
    std::int64_t readLimit = -1;
};

// The handle the picture frame and single-object file call-backs read and
// write through; -1 when none.
extern int KggStreamHandle;

// ---- the call-backs
int xStdCallBack(_XOLECLIENT* client, XOLE_NOTIFICATION notification, _XOLEOBJECT* object);
std::uint32_t xStdGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count);
std::uint32_t xStdPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count);
int GCXxStdCallBack(_XOLECLIENT* client, XOLE_NOTIFICATION notification, _XOLEOBJECT* object);
std::uint32_t GCXxStdGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count);
std::uint32_t GCXxStdPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count);
int KGGxStdCallBack(_XOLECLIENT* client, XOLE_NOTIFICATION notification, _XOLEOBJECT* object);
std::uint32_t KGGxStdGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count);
std::uint32_t KGGxStdPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count);

// The four tables a figure document holds for its figures' records.
struct OleCallbackTables {
    _XOLECLIENTVTBL client{&xStdCallBack};
    _XOLESTREAMVTBL stream{&xStdGet, &xStdPut};
    _XOLECLIENTVTBL frameClient{&GCXxStdCallBack};
    _XOLESTREAMVTBL frameStream{&GCXxStdGet, &GCXxStdPut};
};
// The pair one single-object file export uses.
struct KggCallbackTables {
    _XOLECLIENTVTBL client{&KGGxStdCallBack};
    _XOLESTREAMVTBL stream{&KGGxStdGet, &KGGxStdPut};
};

// ---- loading
void LoadOleLibrary();
void FreeOleLibrary();
bool IsOleLibraryLoaded();

// ---- the forwarding functions
OLESTATUS OleRevokeClientDoc(LHCLIENTDOC doc);
OLESTATUS OleRegisterClientDoc(const char* className, const char* docName, long reserved, LHCLIENTDOC* out);
OLESTATUS OleRenameClientDoc(LHCLIENTDOC doc, const char* newName);
OLESTATUS OleSavedClientDoc(LHCLIENTDOC doc);
OLESTATUS OleCreateFromClip(const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                            _XOLEOBJECT** out, int render, unsigned format);
OLESTATUS OleCreateLinkFromClip(const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                                _XOLEOBJECT** out, int render, unsigned format);
OLESTATUS OleSetLinkUpdateOptions(_XOLEOBJECT* object, int option);
OLESTATUS OleQueryBounds(_XOLEOBJECT* object, qrx::Rect* out);
OLESTATUS OleSetHostNames(_XOLEOBJECT* object, const char* client, const char* clientObject);
OLESTATUS OleLoadFromStream(_XOLESTREAM* stream, const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc,
                            const char* objectName, _XOLEOBJECT** out);
OLESTATUS OleQueryOpen(_XOLEOBJECT* object);
OLESTATUS OleClose(_XOLEOBJECT* object);
OLESTATUS OleRelease(_XOLEOBJECT* object);
OLESTATUS OleDelete(_XOLEOBJECT* object);
OLESTATUS OleClone(_XOLEOBJECT* object, _XOLECLIENT* client, LHCLIENTDOC doc, const char* objectName,
                   _XOLEOBJECT** out);
OLESTATUS OleQuerySize(_XOLEOBJECT* object, std::uint32_t* out);
// A failed save also sets FIO_WRITE_FAILED in the file-error word: the
// length written in front of the object no longer matches what follows,
// so the writer must fail.
OLESTATUS OleSaveToStream(_XOLEOBJECT* object, _XOLESTREAM* stream);
OLESTATUS OleDraw(_XOLEOBJECT* object, qrx::Dc* dc, const qrx::Rect* bounds, const qrx::Rect* windowBounds,
                  qrx::Dc* formatDc);
OLESTATUS OleActivate(_XOLEOBJECT* object, unsigned verb, bool show, bool takeFocus, qrx::Hwnd window,
                      const qrx::Rect* bounds);
OLESTATUS OleObjectConvert(_XOLEOBJECT* object, const char* protocol, _XOLECLIENT* client, LHCLIENTDOC doc,
                           const char* objectName, _XOLEOBJECT** out);
OLESTATUS OleQueryCreateFromClip(const char* protocol, int render, unsigned format);
OLESTATUS OleQueryLinkFromClip(const char* protocol, int render, unsigned format);
OLESTATUS OleUpdate(_XOLEOBJECT* object);
OLESTATUS OleCopyToClipboard(_XOLEOBJECT* object);
