#pragma once
// The large package the benchmarks read, show and rewrite: 50 documents of
// 20 pages with 200 figures a page and 2,000 entry items each, and 20 MB of
// attached files, written through the engine's own writers; a size makes it
// that many times as large.
#include <cstddef>

namespace bigpkg {

constexpr int kDocuments = 50;
constexpr int kPages = 20;
constexpr int kFiguresPerPage = 200;
constexpr int kItems = 2000;
constexpr int kAttachments = 10;
constexpr std::size_t kAttachmentBytes = 2u << 20;  // 10 x 2 MB

// The package grown `size` times: as many more documents and attached
// files, each document as it is.
struct Shape {
    int documents = kDocuments;
    int attachments = kAttachments;
    explicit Shape(int size = 1) : documents(kDocuments * size), attachments(kAttachments * size) {}
    int Entries() const { return documents + attachments; }
};

// Writes the package at `package` (Windows path); `bodyTemp` is a working
// file for one document body, removed again.
bool WriteBigPackage(const char* package, const char* bodyTemp, const Shape& shape = Shape());

}  // namespace bigpkg
