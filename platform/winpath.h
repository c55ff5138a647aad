#pragma once
// Windows paths inside, a drive map at the edge. Drive X: is the folder
// $QRX_ROOT/drive_x, Z: is the Linux root. Look-ups ignore case.
#include <string>
#include <string_view>

namespace qrx {

// $QRX_ROOT, else $XDG_DATA_HOME/qrx, else ~/.local/share/qrx (no trailing '/').
std::string QrxRoot();

// Linux (UTF-8) path of a Windows (CP932) path. Each existing component is
// matched ignoring case; missing ones are kept as given. A path without a
// drive is taken on drive C: when rooted ("\JOV"), else relative to the
// current folder. Creates the drive folder on demand.
std::string ToLinuxPath(std::string_view winPath);

// Windows (CP932) form of a Linux path: under a drive folder it names that
// drive, anything else lies on Z:.
std::string ToWindowsPath(std::string_view linuxPath);

// _splitpath: drive ("C:"), folder with trailing separator, base name, extension with its dot.
struct SplitPathResult {
    std::string drive, dir, fname, ext;
};
SplitPathResult SplitPath(std::string_view winPath);

// Case-insensitive equality of two Windows paths ('/' and '\' alike).
bool SamePath(std::string_view a, std::string_view b);

}  // namespace qrx
