#pragma once
// The large package the benchmarks read, show and rewrite: 50 documents of
// 20 pages with 200 figures a page and 2,000 entry items each, and 20 MB of
// attached files, written through the engine's own writers.
#include <cstddef>

namespace bigpkg {

constexpr int kDocuments = 50;
constexpr int kPages = 20;
constexpr int kFiguresPerPage = 200;
constexpr int kItems = 2000;
constexpr int kAttachments = 10;
constexpr std::size_t kAttachmentBytes = 2u << 20;  // 10 x 2 MB

// Writes the package at `package` (Windows path); `bodyTemp` is a working
// file for one document body, removed again.
bool WriteBigPackage(const char* package, const char* bodyTemp);

}  // namespace bigpkg
