// uishow: a dialog of the resource scripts, by module and id, for a person
// to look at (uishow qrxwin 2505), or drawn offscreen into a PNG file
// (--screenshot file.png). --fill puts sample texts and items into the
// controls the program would fill at run time, so their room can be judged.
// --class NAME runs one of the engine's own dialog classes instead, with
// its set-up on sample values, as the program shows it.
#include <stdlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/about_box.h"
#include "engine/common/ui/choice_dialogs.h"
#include "engine/common/ui/doc_description.h"
#include "engine/common/ui/font_setup.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/document/seals/seal_info.h"
#include "engine/document/seals/seal_login_dialog.h"
#include "engine/document/seals/seals.h"
#include "engine/entry/check/imode_check_dlg.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_get_dlg.h"
#include "engine/setup/attach/attach_dialogs.h"
#include "engine/setup/photo/photo_layout.h"
#include "engine/setup/site/library_site.h"
#include "engine/setup/site/site_lock.h"
#include "engine/setup/site/site_select.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/ui/window_picture.h"
#include "platform/winpath.h"

namespace {

// The text goes to stderr even when it is asked for with -h; main tells the two cases apart by the
// exit code, 0 for help and 2 for a wrong command line.
void Usage() {
    std::fprintf(stderr,
                 "usage: uishow [--resources DIR] [--screenshot FILE.png] [--fill] MODULE ID\n"
                 "       uishow [--resources DIR] [--screenshot FILE.png] --class NAME\n"
                 "       uishow [--resources DIR] --list MODULE\n"
                 "       uishow --classes\n"
                 "  MODULE   resource module (qrxwin, ui_example, ...)\n"
                 "  ID       dialog number or name\n"
                 "  --resources DIR     folder of the resource scripts (else the usual search)\n"
                 "  --screenshot FILE   draw the dialog offscreen into a PNG file and end\n"
                 "  --fill              sample texts in empty texts, edits, lists and combo boxes\n"
                 "  --list              the module's dialogs\n"
                 "  --class NAME        an engine dialog class with its own set-up (see --classes)\n");
}

// A string of digits alone becomes a numeric id, anything else stays a name: "2505" gives the
// number 2505, while "2505A" is looked up as the name "2505A".
qrx::ResId ParseId(const std::string& s) {
    // Starting from the emptiness test keeps an empty string out of atoi, which would turn it into
    // the number 0.
    bool digits = !s.empty();
    // The cast to unsigned char is needed because isdigit is undefined for negative values, which
    // bytes above 0x7F can be when char is signed.
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    if (digits) return qrx::ResId(std::atoi(s.c_str()));
    return qrx::ResId(std::string_view(s));
}

// Sample contents where the program puts its own at run time.
void Fill(qrx::Dialog& d) {
    // Window texts are held in CP932 while the literals here and the console are UTF-8, so texts
    // pass through SJ on their way in and through Cp932ToUtf8 on their way out to printf.
    const std::string text = qrx::SJ("サンプル文字列ＡＢＣ１２３");
    for (qrx::Hwnd h : qrx::ChildWindows(d.Handle())) {
        qrx::Window* w = qrx::WindowFromHandle(h);
        // A child handle without a Window object behind it has nothing to fill and is passed over.
        if (!w) continue;
        std::string cls = w->ClassName();
        // List controls are recognised by their C++ base class and tested first, so they get
        // items; the remaining controls are told apart by window class name and get a text.
        if (auto* list = dynamic_cast<qrx::ListControlBase*>(w)) {
            // The number in front keeps the three otherwise equal items apart. There is no test
            // for emptiness as there is for texts, so items a list already has are kept and these
            // join them.
            for (int i = 1; i <= 3; ++i) list->AddString(qrx::SJ("項目") + std::to_string(i) + " " + text);
            list->SetSelIndex(0);
        } else if ((cls == "Static" || cls == "Edit") && w->GetText().empty()) {
            // Only an empty control gets here, so captions and texts given by the resource script
            // stay as they are.
            w->SetText(text);
        }
    }
}

// ---- the engine's dialog classes

// The window's picture framed as the desktop shows it: the inside that
// SaveWindowPicture draws, under a title bar with the window's caption.
bool SaveFramedPicture(qrx::Hwnd h, const std::string& file, int* width, int* height, qrx::Failure* why) {
    // The bare inside is first written under the final name, then read back, framed and written
    // over the same file. The size it reports is not wanted here, since the caller is told the
    // size with the frame.
    if (!qrx::SaveWindowPicture(h, file, nullptr, nullptr, why)) return false;
    const QImage inside(QString::fromStdString(file));
    if (inside.isNull()) return false;
    constexpr int kBorder = 3, kTitle = 20;
    // The border counts on both sides and the title once: an inside of 300 x 200 pixels gives a
    // picture of 306 x 226.
    QImage out(inside.width() + 2 * kBorder, inside.height() + kTitle + 2 * kBorder, QImage::Format_RGB32);
    out.fill(QColor(212, 208, 200));
    QPainter p(&out);
    // Light lines at the top and left and dark ones at the right and bottom make the frame look
    // raised.
    p.setPen(Qt::white);
    p.drawLine(0, 0, out.width() - 1, 0);
    p.drawLine(0, 0, 0, out.height() - 1);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(out.width() - 1, 0, out.width() - 1, out.height() - 1);
    p.drawLine(0, out.height() - 1, out.width() - 1, out.height() - 1);
    // The bar is 18 pixels high and covers rows 3 to 20. The inside starts at row 23, so two rows
    // of the frame's grey stay between them.
    const QRect bar(kBorder, kBorder, inside.width(), kTitle - 2);
    QLinearGradient shade(bar.topLeft(), bar.topRight());
    shade.setColorAt(0, QColor(10, 36, 106));
    shade.setColorAt(1, QColor(166, 202, 240));
    p.fillRect(bar, shade);
    // The size is set in pixels, not points, so the caption fits the 18 pixel bar whatever
    // resolution the image reports.
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(qrx::Cp932ToUtf8(qrx::GetWindowText(h))));
    p.drawImage(kBorder, kBorder + kTitle, inside);
    // The painter has to let go of the image before the image is encoded below.
    p.end();
    if (width) *width = out.width();
    if (height) *height = out.height();
    // The PNG is encoded in memory first, so an encoding failure returns before the file is
    // touched a second time.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, "PNG")) return false;
    // The name arrives as a host path, so it is turned into a Windows path for the platform's file
    // calls; the failure is looked up for that same path.
    if (qrx::WriteFileReplacing(qrx::ToWindowsPath(file), std::string_view(png.constData(), size_t(png.size()))))
        return true;
    *why = qrx::FailureFor(qrx::ToWindowsPath(file), true);
    return false;
}

// A picture that could not be written, said with its cause; what was at
// its name stays as it was.
void SayNotWritten(const std::string& file, qrx::Failure why) {
    // The failure is made to show the name as the user typed it, not the converted path. A name
    // that has no CP932 form is the exception: there the failure keeps the file name it came with.
    if (why.cause != qrx::Cause::NoCp932Name) why.file = qrx::Utf8ToCp932(file);
    std::fprintf(stderr, "uishow: %s\n",
                 qrx::Cp932ToUtf8(qrx::FailureText(qrx::SJ("画像ファイルを書き込めませんでした。"), why)).c_str());
}

// Sample values the callers would hand over.
struct Samples {
    // The dialogs and windows get references and pointers to many of these members, so one Samples
    // object must outlive whatever was made from it. RunEngineClass keeps it on its stack for the
    // whole run.
    std::string sealId = "yamada", password = "secret";
    int32_t sealType = SEAL_SIZE_MEDIUM, kind = SEAL_CONFIRMATION;
    int passwordLock = 1, noTime = 0, hideDialog = 0;
    std::uint8_t lcd = 0;
    ChooseFontSetup fontData;
    FontSetupRecord font;
    int fontChanges = 0;
    bool colorRequested = false;
    SelTTfStruct choices;
    ZSelTTfStruct figures;
    std::string result;
    DB_LIB table;
    Nstrs tableItems;
    std::string tableLink;
    std::string siteRoot, siteUser, siteDir, siteName, newDir;
    std::string waitPath;
    int waitResult = -1;
    PhotoLayoutHeader photoHeader;
    TDicAry photoEntries;
    std::string longText = qrx::SJ("午前中に搬入\r\n午後は検査（済）");
    TrnsGnbAttr libSite;
    TDicAry attachments;
    std::string appVer = "Microsoft Word for Windows95 Version 7.0", docTitle = qrx::SJ("見積書（第２版）");
    std::string kciPath;
    std::string description = qrx::SJ("この書類は毎日の作業を記録する日報です。\r\n作業終了時に記入してください。");
    Samples() {
        font.height = 220;
        font.color = 0x800000;
        font.faceName = qrx::SJ("ＭＳ 明朝");
        // The face name stands in two structures that both go to the font dialog, so they are kept
        // equal.
        fontData.logFont.faceName = font.faceName;
        for (const char* c : {"型枠", "鉄筋", "生コン"}) choices.choices.strings.push_back(qrx::SJ(c));
        choices.choices.selected = {0};
        for (const char* c : {"図＝矢印", "図＝丸", "図＝四角"}) figures.choices.strings.push_back(qrx::SJ(c));
        figures.choices.selected = {1};
        // The file names are plain ASCII and are used as they are; the titles are Japanese and
        // need SJ below.
        const char* titles[][2] = {
            {"doc.wqd", "工事日報"}, {"plan.xls", "工程表"}, {"photo.jpg", "現場写真"}, {"memo.txt", "打合せメモ"}};
        // The bound has to follow the number of rows in titles. The entries are numbered from 0,
        // so the photo entry gets number 2.
        for (int i = 0; i < 4; ++i) {
            TDic d;
            d.number = i;
            d.key = titles[i][0];
            d.value = qrx::SJ(titles[i][1]);
            attachments.push_back(d);
        }
    }
};

// A site root with three sites in the private root, as the unit
// settings name it; the site dialogs work on it.
void MakeSampleSites() {
    // The folders are made through Windows paths; main has set QRX_ROOT to a temporary folder
    // before this runs, so that the engine works in a root of its own. The trailing backslash lets
    // the folder names be appended directly.
    const std::string root = "D:\\GENBA\\";
    const std::pair<const char*, const char*> sites[] = {
        {"GD0001", "本町二丁目マンション新築工事"},
        {"GD0002", "県道12号線 橋梁補修工事"},
        {"KOJI3", "市民体育館 改修工事"},
    };
    qrx::CreateFolder("D:\\GENBA");
    for (const auto& [dir, name] : sites) {
        qrx::CreateFolder(root + dir);
        WriteSiteFile(root + dir + "\\", qrx::SJ(name));
    }
    qrx::CreateFolder("C:\\JOV");
    qrx::WriteProfileString("Rendak", "GL_root_dir", root.c_str(), UnitIniPath());
}

// An entry sets exactly one of the two functions. RunEngineClass tests dialog and otherwise calls
// window unasked, so an entry with neither would throw std::bad_function_call.
struct EngineClass {
    const char* name;
    const char* what;
    // A modal dialog: made, set up by its class and run; null for a window.
    std::function<std::unique_ptr<qrx::Dialog>(Samples&)> dialog;
    // A window: opened by the engine's call; answers its handle.
    std::function<qrx::Hwnd(Samples&)> window;
};

// Finds the window an engine call opens when that call does not hand back a handle: the top-level
// windows are listed before and after, and the first new one that is visible is the answer. The
// result is 0 if no such window appeared.
qrx::Hwnd NewTopLevel(const std::function<void()>& open) {
    // The list must be taken before open runs, or the new window would count as one that was
    // already there.
    const std::vector<qrx::Hwnd> before = qrx::TopLevelWindows();
    open();
    qrx::PumpMessages();
    for (qrx::Hwnd h : qrx::TopLevelWindows())
        if (std::find(before.begin(), before.end(), h) == before.end() && qrx::IsWindowVisible(h)) return h;
    return 0;
}

// The table is built on the first call and kept until the program ends, so pointers to its entries
// stay valid. It serves both the --classes listing, in this order, and the lookup by name. The
// functions in it run only when their entry is chosen, so listing creates no sample files.
const std::vector<EngineClass>& EngineClasses() {
    static const std::vector<EngineClass> classes = {
        {"SealLogin", "seal login (2042)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             return std::make_unique<THanGetID>(0, v.sealId, v.password, v.sealType, v.kind, v.passwordLock, v.noTime,
                                                v.hideDialog, 0);
         },
         nullptr},
        {"SealInfo", "seal information (2043)",
         [](Samples&) -> std::unique_ptr<qrx::Dialog> {
             return std::make_unique<THanInfo>(0, "U001", qrx::SJ("山田太郎"), qrx::SJ("工務部"), qrx::SJ("課長"),
                                               "2024/05/01 12:00:00", qrx::SJ("承認印"));
         },
         nullptr},
        {"About", "about box (2040)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> { return std::make_unique<AboutDlg>(0, &v.lcd); }, nullptr},
        {"FontSetup", "font setup (2505)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // The flags are joined so that the dialog is asked for its colour, size, style,
             // effects and face parts together.
             const int shown = FONT_FLAG_COLOR | FONT_FLAG_SIZE | FONT_FLAG_STYLE | FONT_FLAG_EFFECTS | FONT_FLAG_FACE;
             return std::make_unique<TFontSetup>(0, v.fontData, v.font, shown, v.fontChanges, v.colorRequested, true);
         },
         nullptr},
        {"Select", "text choices (2014)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // The text handed over is one of the three choices set up in Samples, so the dialog
             // has a match for it.
             return std::make_unique<SelectDlg>(0, v.choices, v.result, qrx::SJ("型枠"), qrx::SJ("品名").c_str());
         },
         nullptr},
        {"FigureSelect", "figure choices (2600)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             return std::make_unique<ZSelectDlg>(0, v.figures, v.result, "", qrx::SJ("図＝記号").c_str());
         },
         nullptr},
        {"SiteSelect", "site selection (2000) on a sample site root",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // The sample sites come first because they write the root folder setting, and the
             // root folders are read on the next line.
             MakeSampleSites();
             ReadSiteRootFolders(v.siteRoot, v.siteUser);
             AppendBackslashStr(v.siteRoot);
             // This is the folder of the second sample site, so the dialog starts with a site that
             // exists.
             v.siteDir = "GD0002";
             return std::make_unique<TZUSHLDlgClient>(0, v.siteRoot, v.siteDir);
         },
         nullptr},
        {"NewSite", "new site (2004) on a sample site root",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             MakeSampleSites();
             ReadSiteRootFolders(v.siteRoot, v.siteUser);
             AppendBackslashStr(v.siteRoot);
             return std::make_unique<NewGenbaDlg>(0, v.siteRoot, v.siteName, v.newDir, 0);
         },
         nullptr},
        {"SiteWait", "waiting for a site another process holds (5001)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // A list file this process holds itself, so the wait goes on.
             v.waitPath = qrx::TempFolder() + "GULIST.SX";
             const int fd = OpenSiteLockFile(v.waitPath);
             (void)fd;  // held until the program ends
             return std::make_unique<TOpenWaidDlg>(0, v.waitPath, &v.waitResult, qrx::SJ("現場アクセス"));
         },
         nullptr},
        {"PhotoLayout", "photo information layout (2515)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // Parsing fills both the entries and the header, so it has to be finished before the
             // dialog is made from them.
             ParsePhotoLayout(qrx::SJ("40,2;ＩＤ番号;撮影年月日,日付;工種＋,,2;参考図１,,3;"), v.photoEntries,
                              v.photoHeader);
             return std::make_unique<TPicInfoSetDlg>(0, v.photoHeader, v.photoEntries, PhotoFieldNames());
         },
         nullptr},
        {"EntryCheck", "a finding of the entry check before saving (3038)",
         [](Samples&) -> std::unique_ptr<qrx::Dialog> {
             const std::string message = qrx::SJ("[必須記入項目]に記入がありません\n項目名称：　　工事名");
             return std::make_unique<TIModeChkDlg>(0, qrx::SJ("記入項目チェック").c_str(), message.c_str(), true);
         },
         nullptr},
        {"LibrarySave", "site of a library save (2041) on a sample site root",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             MakeSampleSites();
             v.libSite.libName = "KOJI";
             v.libSite.libTitle = qrx::SJ("工事書類");
             v.libSite.formName = qrx::SJ("工事日報");
             // This name is deliberately unlike any of the three sample sites, whereas LibraryFill
             // uses the name of GD0001 and so has a matching site.
             v.libSite.siteName = qrx::SJ("駅前広場 整備工事");
             v.libSite.mode = 1;
             v.libSite.comment = qrx::SJ("ポルナメール(山田太郎)からのデータ");
             return std::make_unique<GetTrnsGnbDlg>(0, v.libSite);
         },
         nullptr},
        {"LibraryFill", "site of a library fill (2044) on a sample site root",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             MakeSampleSites();
             v.libSite.libName = "KOJI";
             v.libSite.libTitle = qrx::SJ("工事書類");
             v.libSite.formName = qrx::SJ("工事日報");
             v.libSite.siteName = qrx::SJ("本町二丁目マンション新築工事");
             v.libSite.comment = "NIPPO";
             const std::string n = qrx::SJ("工事日報");
             // The sample file holds three records of the same form, each begun by a line starting
             // with a colon and ended by CR LF; the closing 0x1A is the old DOS end-of-file mark.
             const std::string ksx = ":NIPPO:\r\n:" + n + ":2026 05 01\r\nK-a:1\r\n:" + n + " 2026/05/01 17:30 " +
                                     qrx::SJ("一日目") + "\r\nK-a:1\r\n:" + n + " 2026/05/02 17:45 " +
                                     qrx::SJ("[F]二日目") + "\r\nK-a:2\r\n\x1a";
             // The file goes into GD0001, the folder of the site named in siteName, and its base
             // name equals libSite.comment. The folder exists because MakeSampleSites has run.
             const int fd =
                 qrx::FileOpen("D:\\GENBA\\GD0001\\NIPPO.KSX", qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
             // If the file cannot be opened, the dialog is still made, just without this data.
             if (fd >= 0) {
                 qrx::FileWrite(fd, ksx.data(), ksx.size());
                 qrx::FileClose(fd);
             }
             return std::make_unique<GetTrnsGnbDlg2>(0, v.libSite);
         },
         nullptr},
        {"AttachList", "attachment list (2518)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             return std::make_unique<TAppendFileDlg>(0, v.attachments, true);
         },
         nullptr},
        {"AttachInfo", "attachment information (2520)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             return std::make_unique<TAppVerDlg>(0, "DOC", v.appVer, v.docTitle);
         },
         nullptr},
        {"AuthInfo", "authentication text of a .KCI attachment (2519)",
         [](Samples& v) -> std::unique_ptr<qrx::Dialog> {
             // The dialog is given only the path, so the file has to be written and closed before
             // the dialog is made.
             v.kciPath = qrx::TempFolder() + "SAMPLE.KCI";
             const std::string text = qrx::SJ("認証者：山田太郎\n所属：工務部\n認証日時：2026/05/01 10:00:00\n");
             const int fd = qrx::FileOpen(v.kciPath, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
             if (fd >= 0) {
                 qrx::FileWrite(fd, text.data(), text.size());
                 qrx::FileClose(fd);
             }
             return std::make_unique<TKCIDispDlg>(0, v.kciPath);
         },
         nullptr},
        {"LongEdit", "long-text editor", nullptr,
         [](Samples& v) {
             // The editor gets a pointer to the string inside Samples, so that object must live
             // until the window is gone.
             return NewTopLevel([&v] { OpenLongTextEditor(0, &v.longText, qrx::SJ("備考").c_str(), false, nullptr); });
         }},
        {"DBGet", "external-database import window", nullptr,
         [](Samples& v) {
             // A small workers' table beside the sample, two rows chosen.
             qrx::CreateFolder("C:\\QRXSAMPLE");
             // Binary mode keeps the CR LF pairs exactly as they are written in the text.
             if (FILE* f = qrx::StreamOpen("C:\\QRXSAMPLE\\workers.csv", "wb")) {
                 std::string text = qrx::SJ("ID,氏名,会社,職種,電話\r\n");
                 const char* rows[][4] = {{"山田太郎", "山田建設", "型枠工", "03-1234-5678"},
                                          {"佐藤花子", "佐藤工業", "鉄筋工", "03-2345-6789"},
                                          {"鈴木一郎", "鈴木組", "土工", "045-111-2222"},
                                          {"高橋次郎", "高橋電設", "電工", "048-333-4444"},
                                          {"田中三郎", "田中塗装", "塗装工", "03-5555-6666"}};
                 // Fifteen rows come from five people taken in turn, with IDs 1001 to 1015: row i
                 // = 7 gets ID 1008 and the third person, since 7 % 5 is 2.
                 for (int i = 0; i < 15; ++i) {
                     const auto& r = rows[i % 5];
                     text += std::to_string(1001 + i) + "," + qrx::SJ(r[0]) + "," + qrx::SJ(r[1]) + "," +
                             qrx::SJ(r[2]) + "," + r[3] + "\r\n";
                 }
                 std::fwrite(text.data(), 1, text.size(), f);
                 std::fclose(f);
             }
             CreateUiFonts();
             // A sample has no server to fetch the table from.
             SetDbGetCsvLibraryForTest("QrxCsvNone.dll");
             // The items and the CSV columns agree only in part: 氏名 is in both, 所属 is tied to the
             // column 会社 by the link text below, and 備考 has no column in the table.
             v.tableItems = {{qrx::SJ("氏名"), -1}, {qrx::SJ("所属"), -1}, {qrx::SJ("備考"), -1}};
             v.tableLink = "D+C:\\QRXSAMPLE\\workers.csv," + qrx::SJ("会社=所属");
             const qrx::Hwnd h =
                 NewTopLevel([&v] { OpenDBGetDlg(0, 0, &v.table, &v.tableItems, &v.tableLink, false, false, false); });
             // The marks can be set only after the window has been opened on the table. The size
             // test keeps the indexes in range if fewer than four records were loaded.
             if (v.table.recordMarks.size() > 3) v.table.recordMarks[1] = v.table.recordMarks[3] = DB_MARK;
             // The marks are written straight into the table behind the window's back, so it is
             // told to repaint, and the messages are pumped so that a picture taken next shows
             // them.
             if (h) qrx::InvalidateWindow(h);
             qrx::PumpMessages();
             return h;
         }},
        {"Description", "description window (editing)", nullptr,
         [](Samples& v) {
             // The editing window gets a pointer and works on the sample text itself; the showing
             // window in the next entry gets the string as a value argument.
             return NewTopLevel([&v] { ShowDocumentHelp(0, qrx::SJ("工事日報").c_str(), &v.description, true); });
         }},
        {"DescriptionView", "description window (showing)", nullptr,
         [](Samples& v) {
             return NewTopLevel([&v] { ShowFoundDescription(0, qrx::SJ("工事日報").c_str(), true, v.description); });
         }},
    };
    return classes;
}

// Runs one entry of the table, either until the user closes it or just long enough for a picture.
// Returns 0 on success, 1 if the dialog, window or picture could not be made, and 2 for an unknown
// name; the name must match exactly, case included.
int RunEngineClass(const std::string& name, const std::string& screenshot) {
    const EngineClass* found = nullptr;
    for (const EngineClass& c : EngineClasses())
        if (name == c.name) found = &c;
    if (!found) {
        std::fprintf(stderr, "uishow: no engine class %s (see --classes)\n", name.c_str());
        return 2;
    }
    // Declared before the dialog, so it is destroyed after it and the references the dialog holds
    // stay valid.
    Samples values;
    int rc = 0;
    // Shared by dialogs and windows. A failed picture does not stop the run but sets rc, so the
    // window is still closed in the normal way.
    auto capture = [&](qrx::Hwnd h) {
        int w = 0, hgt = 0;
        qrx::Failure why;
        if (SaveFramedPicture(h, screenshot, &w, &hgt, &why)) {
            std::printf("%s: %s, %d x %d pixels\n", screenshot.c_str(), qrx::Cp932ToUtf8(qrx::GetWindowText(h)).c_str(),
                        w, hgt);
        } else {
            SayNotWritten(screenshot, why);
            rc = 1;
        }
    };
    if (found->dialog) {
        std::unique_ptr<qrx::Dialog> dlg = found->dialog(values);
        // Has two uses: it limits the picture to the first dialog reported, should others follow,
        // and it shows after Execute whether the observer ran at all.
        bool shown = false;
        if (!screenshot.empty()) {
            // Drawn once its set-up has run and its first paint is done.
            qrx::SetDialogObserver([&](qrx::Dialog& d) {
                if (shown) return;
                shown = true;
                const qrx::Hwnd h = d.Handle();
                // The zero timer puts the work off until the event loop runs again, by which time
                // the observer has returned. Only the handle is copied into it, not the reference
                // to the dialog, which may not outlive the observer call.
                QTimer::singleShot(0, [&capture, h] {
                    qrx::PumpMessages();
                    capture(h);
                    // The dialog is looked up anew from its handle, since it may have closed while
                    // messages were pumped. Ending it is what lets Execute return when nobody is
                    // there to click.
                    if (auto* open = dynamic_cast<qrx::Dialog*>(qrx::WindowFromHandle(h)))
                        open->EndDialog(qrx::IDCANCEL);
                });
            });
        }
        const int answer = dlg->Execute();
        // The observer refers to local variables of this function, so it must be removed before
        // any return.
        qrx::SetDialogObserver(nullptr);
        // With a screenshot wanted, an observer that never ran also counts as failure, because no
        // picture was drawn.
        if (answer < 0 || (!screenshot.empty() && !shown)) {
            std::fprintf(stderr, "uishow: the dialog could not be made\n");
            return 1;
        }
        if (screenshot.empty()) std::printf("answer %d\n", answer);
        return rc;
    }
    const qrx::Hwnd h = found->window(values);
    if (!h) {
        std::fprintf(stderr, "uishow: the window could not be made\n");
        return 1;
    }
    if (!screenshot.empty()) {
        // No timer is needed here: the window is modeless, and its messages were already pumped
        // while it was being opened.
        capture(h);
        qrx::DestroyWindow(h);
    } else {
        // Keeps the program running until the user has closed the window.
        qrx::RunLoopUntil([h] { return !qrx::IsWindow(h); }, -1);
    }
    // Handles what closing the window left in the queue while the sample values the window points
    // to still exist.
    qrx::PumpMessages();
    return rc;
}

}  // namespace

// The command line is read and checked in full before the application is set up. After that come
// two separate ways: --class runs an engine dialog in a temporary root, otherwise a resource
// dialog is listed, drawn or run. The exit code is 2 for wrong usage or no display, 1 for other
// failures.
int main(int argc, char** argv) {
    std::string resources, screenshot, module, id, engineClass;
    bool fill = false, list = false, classes = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option with a value counts only if another argument follows. A closing "--screenshot"
        // without a file falls through to the test for a leading dash and ends with the usage
        // text.
        if (a == "--resources" && i + 1 < argc) {
            resources = argv[++i];
        } else if (a == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--fill") {
            fill = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--class" && i + 1 < argc) {
            engineClass = argv[++i];
        } else if (a == "--classes") {
            classes = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (module.empty()) {
            // The first plain argument is the module, the second the id, and a third is an error;
            // options may stand between them.
            module = a;
        } else if (id.empty()) {
            id = a;
        } else {
            Usage();
            return 2;
        }
    }
    // The listing needs neither a display nor resources, so it is answered before the application
    // is set up.
    if (classes) {
        for (const EngineClass& c : EngineClasses()) std::printf("%s\t%s\n", c.name, c.what);
        return 0;
    }
    // With --class, no module or id is needed, and any given are ignored, as are --fill and
    // --list. With --list, the module alone is enough.
    if (engineClass.empty() && (module.empty() || (id.empty() && !list))) {
        Usage();
        return 2;
    }
    // Set before any resources are loaded; the 1 makes the option win over a value already in the
    // environment.
    if (!resources.empty()) ::setenv("QRX_RESOURCES", resources.c_str(), 1);
    // A picture is drawn, and a list made, offscreen, whatever display there is.
    if (!screenshot.empty() || list) {
        qrx::AppInitOffscreen(argc, argv);
    } else if (!qrx::AppInitWithScreen(argc, argv)) {
        std::fprintf(stderr, "%s\n",
                     qrx::Cp932ToUtf8(
                         qrx::SJ("uishow: --screenshot FILE.png で、ダイアログを画面なしに PNG ファイルへ描けます。"))
                         .c_str());
        return 2;
    }
    if (!engineClass.empty()) {
        // The engine reads and writes its settings files: in a root of its
        // own, so none of the user's change.
        char root[] = "/tmp/uishow.XXXXXX";
        // mkdtemp writes the real name over the X characters, so root must be a writable array;
        // the same array then names the folder for QRX_ROOT and for the removal at the end.
        if (!mkdtemp(root)) return 1;
        ::setenv("QRX_ROOT", root, 1);
        // A message box would wait for a click that never comes offscreen.
        if (!screenshot.empty())
            qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall& call) {
                std::fprintf(stderr, "[%s] %s\n", qrx::Cp932ToUtf8(call.caption).c_str(),
                             qrx::Cp932ToUtf8(call.text).c_str());
                return qrx::DefaultButtonOf(call.style);
            });
        const int rc = RunEngineClass(engineClass, screenshot);
        qrx::SetMessageBoxResponder(nullptr);
        qrx::AppShutdown();
        // The folder goes last, after the application has shut down, and also when the run failed,
        // because rc is kept and returned only afterwards.
        std::filesystem::remove_all(root);
        return rc;
    }

    const qrx::ResourceSet& set = qrx::ModuleResources(module);
    int rc = 0;
    if (list) {
        for (const std::string& key : set.DialogKeys()) {
            // The lookup can come back empty, in which case the key is still listed, with an empty
            // caption.
            auto t = set.Dialog(qrx::ResId(std::string_view(key)));
            std::printf("%s\t%s\n", key.c_str(), qrx::Cp932ToUtf8(t ? t->caption : std::string()).c_str());
        }
    } else if (auto tmpl = set.Dialog(ParseId(id)); !tmpl) {
        std::fprintf(stderr, "uishow: no dialog %s in module %s (resources: %s)\n", id.c_str(), module.c_str(),
                     qrx::ResourceFolder().c_str());
        rc = 1;
    } else if (!screenshot.empty()) {
        // For a picture the dialog is created without a modal loop, so it can be filled, shown and
        // drawn step by step here and nobody has to close it.
        qrx::Dialog dlg(qrx::Hwnd(0), tmpl);
        if (!dlg.Create()) {
            std::fprintf(stderr, "uishow: the dialog could not be made\n");
            rc = 1;
        } else {
            // Filled before it is shown, so the first paint already has the sample contents.
            if (fill) Fill(dlg);
            dlg.Show(qrx::SW_SHOW);
            qrx::PumpMessages();
            int w = 0, h = 0;
            qrx::Failure why;
            // Unlike the engine classes, a resource dialog is saved without the drawn title bar,
            // so the size printed is that of the inside alone; the caption is printed from the
            // template.
            if (qrx::SaveWindowPicture(dlg.Handle(), screenshot, &w, &h, &why)) {
                std::printf("%s: %s, %d x %d pixels\n", screenshot.c_str(), qrx::Cp932ToUtf8(tmpl->caption).c_str(), w,
                            h);
            } else {
                SayNotWritten(screenshot, why);
                rc = 1;
            }
            dlg.Destroy();
        }
    } else {
        qrx::Dialog dlg(qrx::Hwnd(0), tmpl);
        // Execute creates the controls and runs the dialog in one call, so there is nothing to
        // fill beforehand; the observer is the moment between the two.
        if (fill) qrx::SetDialogObserver([](qrx::Dialog& d) { Fill(d); });
        int answer = dlg.Execute();
        qrx::SetDialogObserver(nullptr);
        std::printf("answer %d\n", answer);
    }
    // Both dialogs are local to their branches and are already destroyed when the application
    // shuts down.
    qrx::AppShutdown();
    return rc;
}
