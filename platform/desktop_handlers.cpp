#include "platform/desktop_handlers.h"

#include <QStandardPaths>

#include "platform/process.h"

namespace qrx {

bool DesktopHandlerKnown(const std::string& mimeType) {
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty()) return false;
    // Waited for a few seconds at most: a desktop that takes longer names none.
    const std::string handler = RunHelperAndRead(mime.toStdString(), {"query", "default", mimeType}, 5000);
    return handler.find_first_not_of(" \t\r\n") != std::string::npos;
}

bool DesktopOpensWebAddresses() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    return DesktopHandlerKnown("x-scheme-handler/https") || DesktopHandlerKnown("x-scheme-handler/http");
}

}  // namespace qrx
