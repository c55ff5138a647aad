#include "platform/ui/common_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QStandardPaths>
#include <memory>
#include <set>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/msgbox.h"
#include "platform/ui/fonts.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

CommonDialogResponder& Responder() {
    static CommonDialogResponder r;
    return r;
}

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QWidget* OwnerWidget(Hwnd owner) { return WidgetOf(GetTopLevel(owner)); }

// The owner is disabled while its dialog runs. The dialog is the owner's
// child (so it stays above it and is centred on it), and a disabled widget
// takes its children down with it: the dialog, a window of its own, is
// enabled again by itself.
std::unique_ptr<OwnerDisable> DisableOwnerOf(QDialog& dlg, Hwnd owner) {
    std::unique_ptr<OwnerDisable> hold;
    if (owner && IsWindow(GetTopLevel(owner))) hold = std::make_unique<OwnerDisable>(GetTopLevel(owner));
    dlg.setEnabled(true);
    return hold;
}

// A toolkit dialog's run is cancelled with whatever the toolkit has up over
// it (a question it asks inside its own handling): its loop would wait for
// that answer first.
void RejectWithWhatIsOver(QDialog& dlg) {
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        auto* over = qobject_cast<QDialog*>(w);
        if (!over || over == &dlg || !over->isVisible()) continue;
        for (QWidget* p = over->parentWidget(); p; p = p->parentWidget())
            if (p == &dlg) {
                over->reject();
                break;
            }
    }
    dlg.reject();
}

// The toolkit's dialogs write their state into its settings file as they
// go (the file dialog its folders and view, the colour dialog the custom
// colours): one that goes once an ending signal has come is kept instead.
struct DialogEnd {
    void operator()(QDialog* dlg) const {
        if (EndingSignal())
            KeepUntilTheEnd(dlg);
        else
            delete dlg;
    }
};
template <class D>
using DialogPtr = std::unique_ptr<D, DialogEnd>;

// Whatever a dialog answers once the program has been told to end is
// refused: nothing is opened or written on it.
int RunModal(QDialog& dlg) {
    int result = QDialog::Rejected;
    {
        ModalRun run(0, [&dlg] { RejectWithWhatIsOver(dlg); });
        result = dlg.exec();
    }
    return EndingSignal() ? int(QDialog::Rejected) : result;
}

// The file dialog asks its own questions (a name that exists, a file that
// is missing) with the program's boxes: in its words, and as modal runs of
// the program, which an end from outside cancels like any other.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& caption, Hwnd owner, bool askReplace, const QString& start = {})
        : QFileDialog(parent, caption, start), owner_(owner), askReplace_(askReplace) {
        setOption(QFileDialog::DontUseNativeDialog);
        // Asked in Answered instead.
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    void accept() override {
        if (Answered()) QFileDialog::accept();
    }

private:
    // False when the chosen name is not taken: the dialog stays.
    bool Answered() {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return true;
        // A name the code page cannot hold has no Windows form the programs
        // can keep: it would name another file ("?"). Refused here, as a
        // name given on the command line is; a folder's name still opens
        // the folder.
        for (const QString& f : files) {
            const std::string path = f.toStdString();
            if (Cp932HoldsUtf8(path) || (fileMode() != Directory && QFileInfo(f).isDir())) continue;
            Failure why = NoCp932NameFailure(path);
            why.file = FromQ(QFileInfo(f).fileName());
            const char* heading = fileMode() == Directory      ? "フォルダを使えません。"
                                  : acceptMode() == AcceptSave ? "ファイルを保存できません。"
                                                               : "ファイルを開けません。";
            Ask(FailureText(SJ(heading), why), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (acceptMode() == AcceptSave) {
            if (!askReplace_ || fileMode() != AnyFile) return true;
            const QFileInfo chosen(files.first());
            // A folder's name opens the folder.
            if (!chosen.exists() || chosen.isDir()) return true;
            return Ask(FromQ(chosen.fileName()) + SJ(" は既にあります。\n置き換えますか?"),
                       MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
        }
        if (fileMode() == Directory) {
            const QFileInfo typed(files.first());
            if (typed.exists()) return true;
            Ask(FromQ(typed.fileName()) + SJ("\nフォルダが見つかりません。\nフォルダ名を確かめてください。"),
                MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        for (const QString& f : files) {
            const QFileInfo typed(f);
            if (typed.exists()) continue;
            // A file the user may not reach (a folder on its way closed to
            // them, another's link) is not a missing one.
            Failure why = FailureFor(ToWindowsPath(f.toStdString()));
            if (why.cause == Cause::None || why.cause == Cause::NotThere || why.cause == Cause::MissingFolder) {
                Ask(FromQ(typed.fileName()) + SJ("\nファイルが見つかりません。\nファイル名を確かめてください。"),
                    MB_OK | MB_ICONEXCLAMATION);
            } else {
                why.file = FromQ(typed.fileName());
                Ask(FailureText(SJ("ファイルを開けません。"), why), MB_OK | MB_ICONEXCLAMATION);
            }
            return false;
        }
        return true;
    }
    int Ask(const std::string& text, unsigned style) {
        return ShowMessageBoxOver(this, owner_, text, FromQ(windowTitle()), style);
    }

    Hwnd owner_;
    bool askReplace_;
};

// Patterns match without regard to case, as on the system.
QString QtFilterOf(const std::vector<FilterPart>& parts) {
    QStringList out;
    for (const FilterPart& p : parts) {
        QStringList pats;
        std::set<QString> seen;
        for (const std::string& pat : p.patterns) {
            QString q = ToQ(pat);
            for (const QString& v : {q, q.toLower(), q.toUpper()})
                if (seen.insert(v).second) pats << v;
        }
        out << ToQ(p.description) + " (" + pats.join(' ') + ")";
    }
    return out.join(QStringLiteral(";;"));
}

QString& LastFolderUsed() {
    static QString folder;
    return folder;
}

// Where a file dialog starts without a folder of the caller's (or with one
// that is gone): the folder of the last file chosen, else the user's
// documents folder, else home; never the folder the program runs in.
QString DefaultStartFolder() {
    if (!LastFolderUsed().isEmpty() && QFileInfo(LastFolderUsed()).isDir()) return LastFolderUsed();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs;
    return QDir::homePath();
}

QString StartPath(const FileDialogRequest& req) {
    QString dir = req.initialDir.empty() ? QString() : QString::fromStdString(ToLinuxPath(req.initialDir));
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = DefaultStartFolder();
    if (!req.fileName.empty()) {
        std::string name = req.fileName.substr(0, req.fileName.find('\0'));
        SplitPathResult sp = SplitPath(name);
        std::string base = sp.fname + sp.ext;
        if (!sp.drive.empty() || !sp.dir.empty()) return QString::fromStdString(ToLinuxPath(name));
        return dir.isEmpty() ? ToQ(base) : dir + "/" + ToQ(base);
    }
    return dir;
}

bool RunFileDialog(FileDialogRequest& req, bool save) {
    CommonDialogCall call;
    call.kind = save ? CommonDialogCall::kSave : CommonDialogCall::kOpen;
    call.file = &req;
    call.title = req.title;
    // Told to end, the program opens nothing more.
    if (EndingSignal()) return false;
    if (Responder()) return Responder()(call);
    if (!HaveWidgets()) return false;
    std::vector<FilterPart> parts = ParseFileFilter(req.filter);
    const DialogPtr<FileDialog> made(
        new FileDialog(OwnerWidget(req.owner), ToQ(req.title), req.owner, (req.flags & OFN_OVERWRITEPROMPT) != 0));
    FileDialog& dlg = *made;
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!req.defExt.empty()) dlg.setDefaultSuffix(ToQ(req.defExt));
    } else {
        bool multi = req.flags & OFN_ALLOWMULTISELECT;
        dlg.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!parts.empty()) {
        dlg.setNameFilter(QtFilterOf(parts));
        QStringList filters = dlg.nameFilters();
        int idx = std::clamp(req.filterIndex, 1, int(filters.size())) - 1;
        if (idx >= 0 && idx < filters.size()) dlg.selectNameFilter(filters[idx]);
    }
    QString start = StartPath(req);
    if (!start.isEmpty()) {
        QFileInfo fi(start);
        if (fi.isDir()) {
            dlg.setDirectory(start);
        } else {
            dlg.setDirectory(fi.absolutePath());
            dlg.selectFile(fi.fileName());
        }
    }
    std::unique_ptr<OwnerDisable> hold = DisableOwnerOf(dlg, req.owner);
    if (RunModal(dlg) != QDialog::Accepted) return false;
    QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return false;
    LastFolderUsed() = QFileInfo(files[0]).absolutePath();
    req.filterIndex = int(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1;
    if (files.size() == 1) {
        req.fileName = ToWindowsPath(files[0].toStdString());
        return true;
    }
    // Several files: the folder, then the names, each NUL-ended, and a NUL.
    std::string folder = ToWindowsPath(QFileInfo(files[0]).absolutePath().toStdString());
    std::string out = folder;
    out += '\0';
    for (const QString& f : files) {
        out += FromQ(QFileInfo(f).fileName());
        out += '\0';
    }
    out += '\0';
    req.fileName = out;
    return true;
}

}  // namespace

std::vector<FilterPart> ParseFileFilter(std::string_view filter) {
    std::vector<std::string> fields;
    std::string cur;
    // '|' is also the trail byte of some double-byte characters ("ポ"):
    // a lead byte takes the next byte with it.
    for (size_t i = 0; i < filter.size(); ++i) {
        char c = filter[i];
        if (IsLeadByte(c) && i + 1 < filter.size()) {
            cur += c;
            cur += filter[++i];
        } else if (c == '|' || c == '\0') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) fields.push_back(cur);
    std::vector<FilterPart> parts;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty() && fields[i + 1].empty()) break;
        FilterPart p;
        p.description = fields[i];
        std::string pats = fields[i + 1];
        size_t start = 0;
        while (start <= pats.size()) {
            size_t semi = pats.find(';', start);
            std::string one = pats.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (!one.empty()) p.patterns.push_back(one);
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        parts.push_back(std::move(p));
    }
    return parts;
}

bool RunOpenFileDialog(FileDialogRequest& req) { return RunFileDialog(req, false); }
bool RunSaveFileDialog(FileDialogRequest& req) { return RunFileDialog(req, true); }

bool ChooseFolder(Hwnd owner, std::string_view title, std::string& folder) {
    CommonDialogCall call;
    call.kind = CommonDialogCall::kFolder;
    call.folder = &folder;
    call.title = std::string(title);
    // Told to end, the program opens nothing more.
    if (EndingSignal()) return false;
    if (Responder()) return Responder()(call);
    if (!HaveWidgets()) return false;
    QString start = folder.empty() ? QString() : QString::fromStdString(ToLinuxPath(folder));
    const DialogPtr<FileDialog> made(new FileDialog(OwnerWidget(owner), ToQ(title), owner, false, start));
    FileDialog& dlg = *made;
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setFileMode(QFileDialog::Directory);
    std::unique_ptr<OwnerDisable> hold = DisableOwnerOf(dlg, owner);
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    QString dir = dlg.selectedFiles().first();
    if (dir.isEmpty()) return false;
    folder = ToWindowsPath(dir.toStdString());
    return true;
}

namespace {
QColor QColorOf(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
ColorRef ColorRefOf(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }
}  // namespace

bool ChooseColor(Hwnd owner, ColorRef& color, std::array<ColorRef, 16>& custom) {
    CommonDialogCall call;
    call.kind = CommonDialogCall::kColor;
    call.color = &color;
    call.custom = &custom;
    // Told to end, the program opens nothing more.
    if (EndingSignal()) return false;
    if (Responder()) return Responder()(call);
    if (!HaveWidgets()) return false;
    int n = std::min(16, QColorDialog::customCount());
    for (int i = 0; i < n; ++i) QColorDialog::setCustomColor(i, QColorOf(custom[size_t(i)]));
    const DialogPtr<QColorDialog> made(new QColorDialog(QColorOf(color), OwnerWidget(owner)));
    QColorDialog& dlg = *made;
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    std::unique_ptr<OwnerDisable> hold = DisableOwnerOf(dlg, owner);
    bool ok = RunModal(dlg) == QDialog::Accepted;
    // The custom colours are the person's, chosen or not.
    for (int i = 0; i < n; ++i) custom[size_t(i)] = ColorRefOf(QColorDialog::customColor(i));
    if (ok) color = ColorRefOf(dlg.selectedColor());
    return ok;
}

bool ChooseFont(Hwnd owner, FontChoice& font, bool withEffects) {
    CommonDialogCall call;
    call.kind = CommonDialogCall::kFont;
    call.font = &font;
    // Told to end, the program opens nothing more.
    if (EndingSignal()) return false;
    if (Responder()) return Responder()(call);
    if (!HaveWidgets()) return false;
    QFont f(QString::fromStdString(LinuxFontFamily(font.face)));
    f.setPointSizeF(font.pointSize10 / 10.0);
    f.setBold(font.weight >= 600);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    const DialogPtr<QFontDialog> made(new QFontDialog(f, OwnerWidget(owner)));
    QFontDialog& dlg = *made;
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    std::unique_ptr<OwnerDisable> hold = DisableOwnerOf(dlg, owner);
    if (RunModal(dlg) != QDialog::Accepted) return false;
    QFont r = dlg.selectedFont();
    font.face = FromQ(r.family());
    font.pointSize10 = int(r.pointSizeF() * 10 + 0.5);
    font.weight = r.bold() ? 700 : 400;
    font.italic = r.italic();
    if (withEffects) {
        font.underline = r.underline();
        font.strikeOut = r.strikeOut();
    }
    return true;
}

void SetCommonDialogResponder(CommonDialogResponder responder) { Responder() = std::move(responder); }
void ForgetLastFileFolderForTest() { LastFolderUsed().clear(); }

}  // namespace qrx
