#pragma once
// A device the toolkit's writers (the PDF writer) write a file of ours
// through, a descriptor the caller made and holds: the toolkit opens no
// name of its own, and every write it makes is checked. Its own file
// object drops a failed write without a word, so a full disk would leave a
// cut file to be put in place as if whole.
#include <QIODevice>
#include <string>

namespace qrx {

class FileOutput : public QIODevice {
public:
    // Open for writing at once; the descriptor stays the caller's to close.
    explicit FileOutput(int fd);
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // Hands on what is held back; false once any write failed (Error).
    bool Flush();
    // The errno of the first write that failed; 0 while all went well.
    // Every write after it fails too: the file is cut from there on.
    int Error() const { return error_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fd_;
    int error_ = 0;
    std::string held_;  // written in pieces of some size, not a call for every few bytes
};

}  // namespace qrx
