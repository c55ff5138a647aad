#include "engine/document/package/package_failure.h"

#include "platform/cp932.h"

std::string DocumentFailureHeading(const qrx::Failure& f) {
    // A file that opens and says nothing of its bytes is one the reader
    // refused: the specified text.
    if (!f || qrx::IsDamage(f)) return qrx::SJ("指定ファイルは形式が異常です");
    return qrx::SJ("書類ファイルを開けません。");
}

std::string DocumentFailureText(const std::string& file, const std::string& shown) {
    qrx::Failure f = qrx::FailureFor(file);
    f.file = shown.empty() ? file : shown;
    return qrx::FailureText(DocumentFailureHeading(f), f);
}
