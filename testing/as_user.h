#pragma once
// A step run by another user: tests run as root, where a file's mode keeps
// nothing from being read. The step runs in a forked child that takes the
// user's uid and gid; what it answers comes back as text.
#include <sys/types.h>

#include <functional>
#include <string>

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

}  // namespace qrx::testing
