#pragma once
// The document package ("WQD"): a header (magic 2901, version 1) and typed
// records {u16 id, u16 attribute, u32 length, payload}, little-endian. The
// reader fills one process-wide package state that the viewer, the seal and
// attachment code, the rewriter and the library hand-offs work from.
//
// Every length read from a package is checked against the record's fixed
// layout and the bytes left in the file; a package that breaks them is
// refused as damaged (FIO_SHORT_READ in FioError), never read past its end.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/package/library_services.h"
#include "engine/document/seals/seals.h"

inline constexpr uint16_t kPackageMagic = 2901;  // 0x0B55
inline constexpr uint16_t kPackageVersion = 1;

// Record ids.
enum : uint16_t {
    WQDID_SND = 0x0101,
    WQDID_SND2 = 0x0201,
    WQDID_SITE = 0x0301,
    WQDID_DOC = 0x0401,
    WQDID_HAN = 0x0501,
    WQDID_MAIL = 0x0601,
    WQDID_HACK = 0x0701,
    WQDID_ADTXT = 0x0801,
    WQDID_ADPIC = 0x0901,
    WQDID_ADJPG = 0x0A01,
    WQDID_ADATR = 0x0B01,
    WQDID_SVRINF = 0x1001,
    WQDID_ITEMMAP = 0x1101,
    WQDID_ADBASE = 0x1201,
    WQDID_ADSDIR = 0x1301,
};

// The system's name of a record id ("WQDID_DOC"), or null for an unknown id.
const char* PackageRecordName(uint16_t id);


// Fixed parts of the records.
inline constexpr size_t kSendPayload = 296;       // name 32, stamp 8, text 256
inline constexpr size_t kSitePayloadFixed = 292;  // 32, name 256, u32 n
inline constexpr size_t kSealPayloadFixed = 100;  // name 32, title 64, u32 n
inline constexpr size_t kDocPayloadFixed = 96;    // name 32, title 60, u32 c
inline constexpr size_t kJpgPayloadFixed = 12;
// Longest text-carrying record the reader takes into memory.
inline constexpr uint32_t kPackageTextMax = 16u * 1024 * 1024;
// Attached and stored files are copied through a buffer of this size: few
// system calls for a large file, never the whole file in memory.
inline constexpr size_t kPackageCopyBlock = size_t(1) << 20;

// Module instance handed to the reader (the icon look-ups use it).
using ModuleInstance = std::uintptr_t;
// Icon of an attachment's file type; 0 is none.
using AttachmentIcon = std::uintptr_t;

// One document or attached file of the set.
struct KDoc {
    int32_t attribute = 0;  // bit 0: attached file with a body
    std::string name;
    std::string title;
    std::string tempName;  // extracted copy in the temporary folder; empty without body
    std::string settings;  // key=value lines ("APPVER", "DOCTITLE")
};

// Parallel to KDocAry.
struct Tkmx {
    int32_t bodyOffset = -1;  // file offset of the body; -1 for a file attached later
    AttachmentIcon icon = 0;
};

// A picture for a picture frame (record 0x0A01).
struct KJpg {
    int32_t pending = 1;
    uint32_t kind = 0, key = 0, frame = 0;
    int32_t offset = 0;  // of the picture bytes in the package
    int32_t size = 0;
};

// Text values (record 0x0801), kept as read.
struct TADTXT {
    int32_t attribute = 0;
    std::string text;
};

// Attribute list (record 0x0B01), kept as read; its entries are taken
// apart when the list is applied.
struct TADATRTEXT {
    int32_t attribute = 0;
    std::string text;
};

// Mail-header fields (record 0x0601), in the order of their keys.
struct MailHeaderFields {
    std::string gnbName;  // "GNBNAME" site folder of the target document
    std::string usrDir;   // "USRDIR" folder of the note's record-document file
    std::string ksxName;  // "KSXNAME" base name of that file
    std::string docName;  // "DOCNAME"
    std::string libName;  // "LIBNAME"
    std::string docDate;  // "DOCDATE"
    std::string docCmnt;  // "DOCCMNT"
    std::string sender;   // "SENDER"
};

using SendStampBytes = std::array<uint8_t, 8>;

struct PackageState {
    std::vector<KDoc> KDocAry;
    std::vector<uint16_t> AttachmentOrder;  // display position -> KDocAry index
    std::vector<Tkmx> TkmxAry;
    std::vector<KJpg> KJpgAry;
    std::vector<TADTXT> TADTXTARY;
    std::vector<TADATRTEXT> TADATRARY;
    std::vector<XHanAry> ReceivedSealLists;  // one per record 0x0701

    int32_t EntryLayerOffset = 0;  // payload of record 0x0901 (0: none)
    int32_t FormLayerOffset = 0;   // payload of record 0x1201 (0: none)

    std::string CurrentDocName, CurrentDocTitle;
    std::string SendName, SendText;
    SendStampBytes SendStamp{};
    std::string Send2Name, Send2Text;
    SendStampBytes Send2Stamp{};
    std::string SiteName;
    MailHeaderFields MailHeader;
    std::string ServerInfoText;
    int32_t ServerInfoAttr = 0;
    std::string PackageUserType;
    std::string PackageItemMap;
    std::string OwnMailAddress;
    int32_t NewSiteFlag = 0, ConversionMode = 0;
    std::string LastOpenedAttachment;
    BoxTypePair BoxTypes;
    ModuleInstance moduleInstance = 0;

    // Flags (0 or 1).
    uint8_t EditingAllowed = 0;
    uint8_t ConfirmationWanted = 0;
    uint8_t SampleMark = 0;
    uint8_t VersionCheckMode = 0;
    uint8_t DataOnlyMode = 0;
    uint8_t ReEditAvailable = 0;
    uint8_t ReEditRefused = 0;
    uint8_t MailHeaderPresent = 0;
    uint8_t SealListReceived = 0;
};

// The process's package state.
PackageState& Package();
// Returns the whole state (flags, lists, texts, layer offsets) and the
// document seal list to their state at load. Every open of a new package
// does this first, so nothing of an earlier package carries over.
void ResetPackageState();

// Reads the package open at offset 0. Answers the number of entries (> 0)
// with the handle left at the end of the file, or 0 with the handle closed
// (not a package, no document entry, or damaged).
int ReadDocumentPackage(ModuleInstance instance, int handle);
// Positions the handle at the body of the entry shown at display index n
// (below 1: the first; past the end: the last); answers its attribute, or -1.
int SeekAttachment(int handle, int n);
void GetCurrentDocumentName(std::string& name, std::string& title);
// Header of a tagged text document ("<WQD>"): 0, or -1.
int ReadWqdTextHeader(const char* path);
// The current local date and time, or zeros with clear.
void MakeSendStamp(SendStampBytes& stamp, bool clear);

// Header text (record 0x1001) at the reader's position: length, text and
// what its keys switch on.
bool ReadHeaderTextChunk(int handle, uint16_t attribute, uint32_t length);
bool CheckEditDeadline();
// Product version "%03d.%03d.%03d.%03d" of a program file; empty when it
// has no version information.
void GetProductVersionText(std::string& out, const char* path);
// Value of a key ("WQDUTYPE=", ...) of a header text: the key must start a
// line; the value runs to the line's end, one CR before the LF dropped.
bool GetServerInfoValue(std::string_view text, std::string_view key, std::string& value);

// Records of attachment data read by the package reader (the handle is at
// the payload; length is the checked payload length).
bool ReadAdTxtRecord(int handle, uint16_t attribute, uint32_t length);
bool ReadAdAtrRecord(int handle, uint16_t attribute, uint32_t length);
bool ReadAdJpgRecord(int handle, uint32_t length);
// Writes a stored working-folder file into the working folder.
bool ExtractAdSdirFile(int handle, uint32_t length);
void ClearAdTxtList();
void ClearAdAtrList();
