#pragma once
// Windows paths inside, a drive map at the edge. Drive X: is the folder
// $QRX_ROOT/drive_x, Z: is the Linux root. Look-ups ignore case.
#include <string>
#include <string_view>

namespace qrx {

// $QRX_ROOT, else $XDG_DATA_HOME/qrx, else ~/.local/share/qrx: absolute
// (a relative root lies in the folder the program started in), without
// "." or ".." steps (a ".." after a link going up from where the link
// leads, one after a missing folder by name, as "mkdir -p" makes it) and
// without a trailing '/'. Read anew at each call.
std::string QrxRoot();

// Linux (UTF-8) path of a Windows (CP932) path. Each existing component is
// matched ignoring case; missing ones are kept as given. A path without a
// drive is taken on drive C: when rooted ("\JOV"), else in the current
// folder, which lies on Z:; the answer is absolute either way. Creates the
// drive folder on demand.
std::string ToLinuxPath(std::string_view winPath);

// An absolute Linux path: a relative one is taken in the current folder,
// and "." and ".." steps go, by name as Windows takes them (".." of "/" is
// "/"). Paths a program is given may be relative; the work-file list and
// the drive map hold absolute ones.
std::string AbsoluteLinuxPath(std::string_view linuxPath);

// A path a program is given (on its command line, QRX_ROOT) as Linux
// takes it: absolute (a relative one in the current folder), "." steps
// gone, and each ".." going up from where the steps before it lead, their
// links followed as the kernel follows them ("lnk/../a" is "a" beside the
// link's target). A ".." after steps that lead to no folder is left out,
// so the path's use says what stands there. The links left on the path
// are judged where it is used, as every file call judges them; paths the
// program joins inside stay text (AbsoluteLinuxPath).
std::string ResolvedLinuxPath(std::string_view linuxPath);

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
