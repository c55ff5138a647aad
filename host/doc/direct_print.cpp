#include "host/doc/direct_print.h"

#include <cstdio>
#include <string>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/app/zerivo_app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/msgbox.h"
#include "platform/print/printer.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

namespace {

bool IsPdfTarget(const std::string& printer) {
    return printer.size() > 4 && qrx::EqualsNoCase(printer.substr(printer.size() - 4), ".pdf");
}

// What the print went on without on purpose (a site file that cannot be
// used means no site, a stored picture that cannot be drawn an empty
// frame): one line on the terminal for each file, with its cause, under a
// heading. Nothing in the way: the print is made, and its exit stays 0.
void SayLeftOut() {
    const std::string text =
        qrx::TakeLeftOutText(qrx::SJ("次のファイルが使えないため、その部分を欠いたまま印刷しました。"));
    if (!text.empty()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
}

}  // namespace

int PrintOpenDocument(const HostCommandLine& cmd) {
    const int jobsBefore = qrx::CompletedPrintJobs();
    const int filesBefore = qrx::CompletedPrintFiles();
    const int boxesBefore = qrx::MessageBoxesShown();
    const std::string target = cmd.printer.empty() ? qrx::SJ("既定のプリンタ") : cmd.printer;
    const std::string notPrinted = qrx::SJ("書類を印刷できませんでした。\n印刷先: ") + target;
    // Said on the terminal as well, unless the box goes there by itself.
    const auto say = [](const std::string& text, bool box) {
        if (!box || !qrx::MessageBoxesGoToStandardError()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
        if (box) qrx::ShowMessageBox(0, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONERROR);
    };
    // A file the document is drawn from (its site's file, a library, the
    // document itself) that another's link kept from being read leaves out
    // what it holds: such a print is not made, an earlier PDF file stays as
    // it was, and the files are named. Settings read so go on with their
    // defaults, as without the file.
    if (const qrx::ReadRefusalWatch run = qrx::ReadRefusalWatch::OfRun(); run.Met(false)) {
        say(notPrinted + "\n\n" + run.TakeText(false), true);
        return 1;
    }
    // A PDF file is written beside its name and renamed into place only
    // when whole: a print that fails leaves an earlier file as it was.
    const bool pdf = IsPdfTarget(cmd.printer);
    // The same for a file the drawing reads (a picture): the job is thrown
    // away at its end.
    const qrx::ReadRefusalWatch drawing;
    qrx::SetPrintsNeedEveryRead(true);
    Qelto().PrintDirect(cmd.printer.empty() ? nullptr : cmd.printer.c_str(),
                        cmd.driver.empty() ? nullptr : cmd.driver.c_str(),
                        cmd.port.empty() ? nullptr : cmd.port.c_str(), PrintOptionText.c_str());
    qrx::SetPrintsNeedEveryRead(false);
    // The job tells whether it put its file in place: its folder may have
    // been renamed meanwhile, and whatever stands at the name now is none
    // of its doing.
    const bool done = pdf ? qrx::CompletedPrintFiles() > filesBefore : qrx::CompletedPrintJobs() > jobsBefore;
    if (done) {
        SayLeftOut();
        return 0;
    }
    if (drawing.Met(false)) {
        say(notPrinted + "\n\n" + drawing.TakeText(false), true);
        return 1;
    }
    // A print that wrote nothing is never an exit of success: one box, the
    // engine's, or this one when the engine said nothing. Its output that
    // could not be written whole (a full disk) is named with the cause, a
    // PDF file as it was given.
    qrx::Failure why = qrx::LastPrintFailure();
    if (why && pdf && why.cause != qrx::Cause::NoCp932Name && !cmd.printerAsGiven.empty() &&
        qrx::SamePath(why.file, cmd.printer))
        why.file = cmd.printerAsGiven;
    say(why ? notPrinted + "\n\n" + qrx::FileWithCause(why) : notPrinted, qrx::MessageBoxesShown() == boxesBefore);
    return 1;
}
