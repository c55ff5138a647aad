#include "csvdownload/csvfile/csv_file.h"

#include <algorithm>

#include "platform/cp932.h"
#include "platform/files.h"

namespace {

// One word per library: each shared library that links this module keeps its
// own copy (symbols are hidden).
int g_errorWord = 0;

constexpr char kQuote = '"';
constexpr char kCtrlZ = 0x1A;
constexpr char kTabMark = 0x1C;
constexpr char kBreakMark = 0x1F;

// Collects one field, keeping at most the field buffer's worth of bytes.
class FieldBuilder {
public:
    void Add(char c) {
        if (text_.size() < CCsvFile::kFieldBufferSize) text_.push_back(c);
    }
    bool Empty() const { return text_.empty(); }
    // The field as stored: cut to kFieldBufferSize - 1 bytes without
    // splitting a double-byte character. cut: whether bytes were lost.
    std::string Take(bool& cut) {
        if (text_.size() > CCsvFile::kFieldBufferSize - 1) {
            text_.resize(qrx::SafeCutLength(text_, CCsvFile::kFieldBufferSize - 1));
            cut = true;
        }
        std::string out;
        out.swap(text_);
        return out;
    }

private:
    std::string text_;
};

bool EndsQuoting(char next, bool atEnd) {
    return atEnd || next == '\n' || next == '\r' || next == kCtrlZ || next == ',';
}

}  // namespace

CCsvRow& CCsvRow::operator=(const CCsvRow& other) {
    if (this == &other) return *this;
    clear();
    for (const std::string& f : other) push_back(f);
    return *this;
}

CCsvFile::CCsvFile(unsigned char lineBreakMode) : lineBreakMode_(lineBreakMode), line_(new char[kLineBufferSize]) {
    line_[0] = '\0';
}

CCsvFile::~CCsvFile() { CloseStream(); }

int CCsvFile::ErrorWord() { return g_errorWord; }

void CCsvFile::CloseStream() {
    if (!stream_) return;
    if (openMode_ == kWrite) {
        if (std::fflush(stream_) != 0) g_errorWord |= kErrorWrite;
        if (std::fclose(stream_) != 0) g_errorWord |= kErrorWrite;
    } else {
        std::fclose(stream_);
    }
    stream_ = nullptr;
}

int CCsvFile::Open(std::string_view path, int mode) {
    CloseStream();
    g_errorWord = 0;
    ended_ = false;
    readFailed_ = false;
    // The line buffer survives: a line read from one file can be written to
    // the next one opened.
    lineCut_ = false;
    linesRead_ = rowLine_ = 0;
    beyond_ = Beyond::None;
    loneCrLine_ = 0;
    openQuote_ = false;
    ctrlZLine_ = 0;
    ctrlZInRecord_ = ctrlZRest_ = false;
    if (mode != kRead && mode != kWrite) return -1;
    stream_ = qrx::StreamOpen(path, mode == kRead ? "rb" : "wb");
    if (!stream_) {
        g_errorWord |= kErrorOpen;
        return -1;
    }
    openMode_ = mode;
    return 0;
}

int CCsvFile::Close() {
    if (!stream_) return -1;
    int before = g_errorWord;
    CloseStream();
    // A written file that did not reach the disk is not a success.
    return (g_errorWord & kErrorWrite) && !(before & kErrorWrite) ? -1 : 0;
}

bool CCsvFile::NoteReadFailure() {
    if (!stream_ || !std::ferror(stream_)) return false;
    readFailed_ = true;
    g_errorWord |= kErrorRead;
    return true;
}

// One physical line, LF included, into the line buffer. A line longer than the
// buffer is read in pieces: its rest is the next line read.
bool CCsvFile::ReadLine() {
    if (!stream_ || ended_) return false;
    int c = std::getc(stream_);
    if (c == EOF) {
        NoteReadFailure();
        return false;  // the buffer keeps the last line read
    }
    // The rest of a line cut at the buffer's length is no line of its own.
    if (!lineCut_) ++linesRead_;
    lineLen_ = 0;
    lineCut_ = false;
    for (;;) {
        line_[lineLen_++] = char(c);
        if (c == '\n') break;
        if (lineLen_ >= kLineBufferSize - 1) {
            const int next = std::getc(stream_);
            if (next != EOF) {
                std::ungetc(next, stream_);
                lineCut_ = true;
            }
            break;
        }
        c = std::getc(stream_);
        if (c == EOF) break;
    }
    line_[lineLen_] = '\0';
    // A line cut by a failed read is not handed out as a whole one.
    return !NoteReadFailure();
}

int CCsvFile::ReadRow(CCsvRow* row) {
    beyond_ = Beyond::None;
    if (!ReadLine()) return -1;
    rowLine_ = linesRead_;
    loneCrLine_ = 0;
    openQuote_ = false;
    if (!row) return 0;
    row->clear();
    bool fieldCut = false;

    const char* line = line_.get();
    size_t pos = 0;
    bool recordDone = false;
    while (!recordDone) {
        FieldBuilder field;
        bool quoted = false;
        if (pos < lineLen_ && line[pos] == kQuote) {
            quoted = true;
            ++pos;
        }
        for (;;) {
            // The text of the line ends at its length or at a NUL byte.
            if (pos >= lineLen_ || line[pos] == '\0') {
                if (pos < lineLen_)
                    beyond_ = Beyond::Nul;
                else if (lineCut_ && beyond_ == Beyond::None)
                    beyond_ = Beyond::LongLine;
                else if (quoted && !lineCut_)
                    openQuote_ = true;  // the file's last line, its quote open
                row->push_back(field.Take(fieldCut));
                recordDone = true;
                break;
            }
            char c = line[pos];
            if (c == kCtrlZ) {
                ended_ = true;
                ctrlZLine_ = linesRead_;
                ctrlZInRecord_ = pos > 0 || linesRead_ != rowLine_;
                ctrlZRest_ = pos + 1 < lineLen_ || lineCut_;
                if (quoted) openQuote_ = true;
                return -1;
            }
            if (c == '\r') {
                // Dropped, as the dialect says; one that ends no line is noted.
                const bool lf = pos + 1 < lineLen_ && line[pos + 1] == '\n';
                const bool unknown = pos + 1 >= lineLen_ && lineCut_;
                if (!lf && !unknown && loneCrLine_ == 0) loneCrLine_ = linesRead_;
                ++pos;
                continue;
            }
            if (c == ',') {
                ++pos;
                if (!quoted) {
                    row->push_back(field.Take(fieldCut));
                    break;
                }
                field.Add(c);
                continue;
            }
            if (c == kQuote) {
                if (!quoted) {
                    field.Add(c);
                    ++pos;
                    continue;
                }
                bool atEnd = pos + 1 >= lineLen_ || line[pos + 1] == '\0';
                char next = atEnd ? '\0' : line[pos + 1];
                if (EndsQuoting(next, atEnd)) {
                    quoted = false;
                    ++pos;
                } else if (next == kQuote) {
                    field.Add(kQuote);
                    pos += 2;
                } else {
                    field.Add(kQuote);
                    ++pos;
                }
                continue;
            }
            if (c == '\n') {
                if (!quoted) {
                    if (!field.Empty()) row->push_back(field.Take(fieldCut));
                    recordDone = true;
                    break;
                }
                if (lineBreakMode_ == 0) {
                    field.Add(kBreakMark);
                } else {
                    field.Add('\r');
                    field.Add('\n');
                }
                if (!ReadLine()) {
                    openQuote_ = true;
                    if (!field.Empty()) row->push_back(field.Take(fieldCut));
                    recordDone = true;
                    break;
                }
                line = line_.get();
                pos = 0;
                continue;
            }
            field.Add(c == '\t' ? kTabMark : c);
            ++pos;
        }
    }
    while (!row->empty() && row->back().empty()) row->pop_back();
    // A field cut says more than the line it made too long.
    if (fieldCut && beyond_ != Beyond::Nul) beyond_ = Beyond::LongField;
    return 0;
}

bool CCsvFile::BytesAfterCtrlZ() {
    if (ctrlZLine_ == 0) return false;
    if (ctrlZRest_) return true;
    if (!stream_) return false;
    const int c = std::getc(stream_);
    if (c == EOF) {
        NoteReadFailure();
        return false;
    }
    std::ungetc(c, stream_);
    return true;
}

void CCsvFile::WriteField(FILE* stream, std::string_view text) {
    if (text.empty() || !stream) return;
    // A line break kept as CR LF (line-break mode 1) must be quoted as well,
    // or it would split the record when read back.
    bool quoted = text.front() == kQuote || text.find_first_of(",\r\n\x1f") != std::string_view::npos;
    auto put = [stream](char c) {
        if (std::fputc(static_cast<unsigned char>(c), stream) == EOF) g_errorWord = kErrorWrite;
    };
    if (quoted) put(kQuote);
    for (char c : text) {
        if (c == kTabMark) {
            put('\t');
        } else if (c == kBreakMark) {
            put('\r');
            put('\n');
        } else if (c == kQuote) {
            put(kQuote);
            if (quoted) put(kQuote);
        } else {
            put(c);
        }
    }
    if (quoted) put(kQuote);
}

void CCsvFile::WrittenLines(const CCsvRow& row, size_t& lines, size_t& longest) {
    lines = 1;
    longest = 0;
    size_t line = 0;
    auto close = [&](size_t ending) {
        longest = std::max(longest, line + ending);
        line = 0;
    };
    for (size_t i = 0; i < row.size(); ++i) {
        const std::string& text = row[i];
        if (i > 0) ++line;
        if (text.empty()) continue;
        const bool quoted = text.front() == kQuote || text.find_first_of(",\r\n\x1f") != std::string::npos;
        if (quoted) ++line;
        for (char c : text) {
            if (c == kBreakMark || c == '\n') {
                // Written as CR LF, or as the LF it is.
                close(c == kBreakMark ? 2 : 1);
                ++lines;
            } else {
                line += c == kQuote && quoted ? 2 : 1;
            }
        }
        if (quoted) ++line;
    }
    close(2);
}

int CCsvFile::WriteRow(const CCsvRow* row) {
    if (!stream_) {
        g_errorWord = kErrorWrite;
        return -1;
    }
    if (!row) {
        if (lineLen_ > 0 && std::fwrite(line_.get(), 1, lineLen_, stream_) != lineLen_) g_errorWord = kErrorWrite;
        return g_errorWord ? -1 : 0;
    }
    for (size_t i = 0; i < row->size(); ++i) {
        if (i > 0 && std::fputc(',', stream_) == EOF) g_errorWord = kErrorWrite;
        WriteField(stream_, (*row)[i]);
    }
    if (std::fputs("\r\n", stream_) == EOF) g_errorWord = kErrorWrite;
    return g_errorWord ? -1 : 0;
}
