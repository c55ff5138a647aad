#pragma once
// A step run by another user: tests run as root, where a file's mode keeps
// nothing from being read. The step runs in a forked child that takes the
// user's uid and gid; what it answers comes back as text.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qrx::testing {

// The uid and gid the tests take for another user.
constexpr uid_t kNobody = 65534;

// False (and why, in `answer`) when the child could not become the user or
// did not end normally; otherwise true with what the step answered.
bool RunAsUser(uid_t uid, gid_t gid, const std::function<std::string()>& step, std::string& answer);

// Where someone else may rename an entry on the way to the path (an
// absolute Linux path), as the kernel lets them: a folder another owns, or
// one others may write into that is not sticky (or sticky, where the entry
// is another's); a link or another's entry on the way. The folder or entry
// where they may, or empty where nobody may.
std::string WhereOthersMayRename(const std::string& path);

// A group of no account's: nobody's private one.
constexpr gid_t kSharingGroup = 4242;

// Gives a folder (a Linux path) to that group as a data root a group
// shares is (02775: another member may rename its entries), or, not
// shared, back to the user alone (0700). False when it could not.
bool ShareWithGroup(const std::string& folder, bool shared);

// Lays out one case of a hand-over: the cache folder made anew inside
// `outside` (which only the user may change, others may pass), then the
// root and the cache folder each shared with the group or the user's
// alone. False when it could not.
bool LayOutSharing(const std::string& root, bool rootShared, const std::string& outside, const std::string& cache,
                   bool cacheShared);

// What is wrong with a copy handed on from a hand-over place: empty when
// it lies in a folder of its own in `place`, under `name`, holds `bytes`,
// and nobody else may rename an entry on its way.
std::string HandedCopyFault(const std::string& handed, const std::string& place, const std::string& name,
                            const std::string& bytes);

// The cases of a road that hands the file at `own` (a Linux path, holding
// `bytes`) to a program that only reads it, checked with gtest: in a root
// of the user's alone the file itself is handed; in a root the group
// shares, a copy in a folder of its own in the user's cache folder; with
// that shared too, nothing. `hand` runs the road and answers the paths it
// handed. The cache folder lies in `outside`; the root is left the user's
// alone.
void CheckReaderHandOver(const std::string& root, const std::string& outside, const std::string& own,
                         const std::string& bytes, const std::function<std::vector<std::string>()>& hand);

}  // namespace qrx::testing
