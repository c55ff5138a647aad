#include "host/doc/direct_print.h"

#include <cstdio>
#include <string>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/app/zerivo_app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/print/printer.h"

namespace {

bool IsPdfTarget(const std::string& printer) {
    return printer.size() > 4 && qrx::EqualsNoCase(printer.substr(printer.size() - 4), ".pdf");
}

}  // namespace

int PrintOpenDocument(const HostCommandLine& cmd) {
    const int jobsBefore = qrx::CompletedPrintJobs();
    const int boxesBefore = qrx::MessageBoxesShown();
    // A PDF file is written beside its name and renamed into place only
    // when whole: a print that fails leaves an earlier file as it was.
    const bool pdf = IsPdfTarget(cmd.printer);
    Qelto().PrintDirect(cmd.printer.empty() ? nullptr : cmd.printer.c_str(),
                        cmd.driver.empty() ? nullptr : cmd.driver.c_str(), cmd.port.empty() ? nullptr : cmd.port.c_str(),
                        PrintOptionText.c_str());
    bool done = qrx::CompletedPrintJobs() > jobsBefore;
    if (pdf) done = done && qrx::FileExists(cmd.printer);
    if (done) return 0;
    // A print that wrote nothing is never an exit of success.
    const std::string target = cmd.printer.empty() ? qrx::SJ("既定のプリンタ") : cmd.printer;
    const std::string text = qrx::SJ("書類を印刷できませんでした。\n印刷先: ") + target;
    const bool boxFollows = qrx::MessageBoxesShown() == boxesBefore;
    if (!boxFollows || !qrx::MessageBoxesGoToStandardError())
        std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
    if (boxFollows) qrx::ShowMessageBox(0, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONERROR);
    return 1;
}
