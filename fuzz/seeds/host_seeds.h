#pragma once
// Seeds of the targets that read what the host receives: the server's
// replies and file transfers, dropped path lists, delivered cabinets (made
// by gcab, compressed and stored, with good and hostile member names) and
// command lines.
#include <functional>
#include <string>

namespace seeds {

using SeedWriter = std::function<void(const char* target, const std::string& name, const std::string& bytes)>;
using SeedFailure = std::function<void(const std::string& what)>;

// package: a document package the server would deliver inside a cabinet.
void HostSeeds(const SeedWriter& seed, const SeedFailure& fail, const std::string& package);

}  // namespace seeds
