#pragma once
// The clipboard: text (CP932 inside, UTF-8 text on the desktop, CR LF line
// breaks inside and LF outside; CR LF, LF CR, a lone CR and a lone LF are
// each one break either way) and formats registered by name, each carried
// as a MIME type of its own, so other programs of the family can exchange
// them. Without a display each process has its own clipboard; processes
// that set QRX_CLIPBOARD_FILE to the same file share that file instead.
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

enum : unsigned { CF_TEXT = 1, CF_BITMAP = 2, CF_OEMTEXT = 7, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15 };

// The same name (ignoring case) always answers the same number (0xC000
// and up); 0 for an empty name.
unsigned RegisterClipboardFormat(std::string_view name);
std::string ClipboardFormatName(unsigned format);  // empty for an unknown one
// "text/plain" for CF_TEXT, "application/x-qrx-..." for a registered format.
std::string ClipboardMimeType(unsigned format);

bool IsClipboardFormatAvailable(unsigned format);
bool ClipboardGetText(std::string& cp932);
bool ClipboardGetData(unsigned format, std::string& bytes);

// Replaces what the clipboard holds with every format given, at once.
class ClipboardWriter {
public:
    void SetText(std::string_view cp932);
    void SetData(unsigned format, std::string_view bytes);
    bool Commit();

private:
    std::vector<std::pair<unsigned, std::string>> items_;
};

bool ClipboardSetText(std::string_view cp932);
bool ClipboardSetData(unsigned format, std::string_view bytes);
// Puts one more format beside what the clipboard holds (a format it holds
// already is replaced), as a program that opened and emptied the clipboard
// sets one format after another.
bool ClipboardAddData(unsigned format, std::string_view bytes);
bool EmptyClipboard();

}  // namespace qrx
