#include "engine/library/containers/library_failure.h"

#include "engine/common/env/system_folder.h"
#include "engine/library/containers/container.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/write_operation.h"

namespace {

// A failure that says no library stands at the name: the specified "not
// there" texts fit it.
bool NothingThere(const qrx::Failure& f) {
    switch (f.cause) {
        case qrx::Cause::NotThere:
        case qrx::Cause::MissingFolder:
        case qrx::Cause::FileOnWay:
        case qrx::Cause::Folder:
        case qrx::Cause::NotAFile:
        case qrx::Cause::DanglingLink:
        case qrx::Cause::LinkLoop:
            return true;
        default:
            return false;
    }
}

const std::string& NotReadHeading() {
    static const std::string heading = qrx::SJ("「ポルナライブラリ」を読み込めません。");
    return heading;
}

// Nothing named the system folder: the settings files are the cause.
bool SettingsText(std::string& text) {
    const std::vector<qrx::Failure> settings = UnitSettingsFailures();
    if (settings.empty()) return false;
    text = qrx::SJ("「ポルナライブラリ」の場所が分かりません。") + "\n";
    for (const qrx::Failure& f : settings) {
        text += "\n" + qrx::FileWithCause(f);
        // Said here: not again among the settings files not read.
        qrx::NoteSettingsSaid(f);
    }
    return true;
}

// The file of the library, with what is known of it.
qrx::Failure LibraryFailure(const std::string& libraryName) {
    const std::string path = container::Path("SSD", libraryName);
    qrx::Failure f;
    // A name that is no plain file name names no library: none is looked for.
    if (!path.empty()) f = qrx::FailureFor(path);
    f.file = path.empty() ? libraryName : path;
    return f;
}

// notThere: the specified text for a library not there (or when nothing is
// known of it).
std::string Text(const std::string& libraryName, const char* notThere) {
    std::string text;
    const qrx::Failure f = LibraryFailure(libraryName);
    if (NothingThere(f) && SettingsText(text)) return text;
    if (NothingThere(f) || !f) return qrx::FailureText(qrx::SJ(notThere), f);
    return qrx::FailureText(NotReadHeading(), f);
}

}  // namespace

std::string LibraryNotReadText(const std::string& libraryName) {
    return Text(libraryName, "指定の「ポルナライブラリ」はありません");
}

std::string LibraryNotFoundText(const std::string& libraryName) {
    return Text(libraryName, "指定の「書類ライブラリ」が見つかりません");
}

std::string MemberNotFoundText(const std::string& libraryName) {
    const qrx::Failure f = LibraryFailure(libraryName);
    std::string text;
    if (NothingThere(f) && SettingsText(text)) return text;
    // Read whole without the form, or not there: the specified text.
    if (!f || NothingThere(f)) return qrx::FailureText(qrx::SJ("指定の書式が「ポルナライブラリ」にありません"), f);
    return qrx::FailureText(NotReadHeading(), f);
}

std::string SheetNotReadText(const std::string& libraryName) {
    return qrx::FailureText(NotReadHeading(), LibraryFailure(libraryName));
}
