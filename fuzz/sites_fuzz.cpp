// Sites and photos. First byte: 0 a site file (GENBA.KYX) in a site and in
// the root, listed; 1 a site's list file (GULIST.SX) swept under the lock;
// 2 an update list read, then registered against; 3 a photo layout text
// (read, written, read again: the same text) and a layout file; 4 a photo
// driver record and the photo sheet drawn from it. Nothing may be deleted
// outside the site folder, a listed site name never holds a line end.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/setup/photo/photo_driver.h"
#include "engine/setup/photo/photo_layout.h"
#include "engine/setup/site/site_lock.h"
#include "engine/setup/site/site_select.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"
#include "platform/gdi/recording_dc.h"

namespace {

constexpr const char* kSite = "C:\\ROOT\\S1\\";
constexpr const char* kOutside = "C:\\ROOT\\OUTSIDE.UX";

void SiteFile(std::string_view bytes) {
    if (!qrxfuzz::WriteInput(std::string(kSite) + "GENBA.KYX", bytes)) return;
    qrxfuzz::WriteInput("C:\\ROOT\\GENBA.KYX", bytes);
    for (const TStr2& s : ListSites("C:\\ROOT\\", " ")) {
        if (s.name.empty() || s.name.find('\n') != std::string::npos) std::abort();
        std::string dir;
        if (!ListSiteDirectories("C:\\ROOT\\", s.name, dir)) std::abort();
    }
}

void ListFile(std::string_view bytes) {
    qrxfuzz::WriteInput(kOutside, "U,X\n");
    qrxfuzz::WriteInput(std::string(kSite) + "UAI0001.UX", "");
    if (!qrxfuzz::WriteInput(std::string(kSite) + "GULIST.SX", bytes)) return;
    if (AcquireSiteLock(0, 1, kSite) != 0) std::abort();
    // Only a list too long to be a list file is refused as unreadable.
    if (PruneUpdateLists(1) < 0 && bytes.size() <= (1u << 20)) std::abort();
    ReleaseSiteLock(1);
    if (!qrx::FileExists(kOutside)) std::abort();
}

void UpdateList(std::string_view bytes) {
    const std::string list = std::string(kSite) + "UAI0001.UX";
    if (!qrxfuzz::WriteInput(list, bytes)) return;
    TDicAry lines;
    if (ReadUpdateList(list.c_str(), lines) != -1 || qrx::FileExists(list)) std::abort();  // nobody held it
    // Held open by its owner, it is read and counted against a registration.
    qrxfuzz::WriteInput(list, bytes);
    const int held = qrx::FileOpen(list, qrx::kOpenRead);
    qrx::TryLockFile(held, qrx::FileLockKind::Read);
    qrxfuzz::WriteInput(std::string(kSite) + "GULIST.SX", "UAI0001,\n");
    if (AcquireSiteLock(0, 1, kSite) == 0) {
        TDicAry keys(lines);
        RegisterUpdateList("DOC", "1", &keys, 1);
        CloseUpdateList(1);
        ReleaseSiteLock(1);
    }
    qrx::FileClose(held);
}

void Layout(std::string_view bytes) {
    TDicAry entries;
    PhotoLayoutHeader header;
    ParsePhotoLayout(bytes, entries, header);
    std::string once, twice;
    FormatPhotoLayout(once, entries, header);
    ParsePhotoLayout(once, entries, header);
    FormatPhotoLayout(twice, entries, header);
    if (once != twice) std::abort();
    for (const TDic& e : entries) PhotoLayoutRowText(e);
    const std::string file = PixCsvFolder() + "\\IN.PAF";
    if (!qrxfuzz::WriteInput(file, bytes)) return;
    std::string name, comment, layout;
    if (ReadPicLayoutFile(file, name, comment, layout) && (comment.empty() || layout.empty())) std::abort();
}

// The layout up to the first NUL, the driver record after it.
void Record(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    const std::string_view layout = bytes.substr(0, nul);
    const std::string_view record = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    std::vector<char> buf(record.begin(), record.end());  // no NUL: the reader keeps within the size
    ReadPhotoRecord(buf.data(), buf.size());
    // The same record as the sheet takes it from the driver: name=value items.
    std::string photo;
    bool name = true;
    for (char c : record.substr(0, record.find('\0'))) {
        if (c == 0x01) {
            photo += name ? '=' : '\x1F';
            name = !name;
        } else {
            photo += c;
        }
    }
    Tkdats items(0, 0, 5);
    Tkdat fmt;
    fmt.name = "\x8e\xca\x90\x5e" "FMT";  // 写真FMT
    fmt.content = std::string(layout);
    items.items.push_back(fmt);
    qrx::RecordingDc dc;
    PhotoMargins m;
    DrawPhotoSheet(dc, qrx::Rect{0, 0, 4000, 3000}, photo.c_str(), m, items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    SetRootAndSite("C:\\ROOT\\", "S1");
    const std::string_view in = qrxfuzz::Bytes(data + 1, size - 1);
    switch (data[0] % 5) {
        case 0: SiteFile(in); break;
        case 1: ListFile(in); break;
        case 2: UpdateList(in); break;
        case 3: Layout(in); break;
        default: Record(in); break;
    }
    ResetSysEnvForTest();
    return 0;
}
