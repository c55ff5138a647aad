#include "host/doc/zerivo_doc.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/cab/cabinet.h"
#include "host/clip/web_clip.h"
#include "host/doc/open_failures.h"
#include "host/frames/frame_bars.h"
#include "host/frames/host_frames.h"
#include "host/net/param_list.h"
#include "host/version/version_check.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/held_open.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

constexpr std::size_t kBlock = 32000;
constexpr std::size_t kServerInfoSize = 2048;
constexpr int kOpeLogCode = 11;

// A new empty file "tmp.<pid>.<part>.wqd" in the temporary folder, made by
// this process alone; empty on failure. The engine knows a package by its
// extension.
std::string MakeTempCopyName(int& fd) {
    // A killed process's copy is swept at a later start.
    std::string made;
    fd = qrx::NewWorkFile(qrx::TempFolder() + "tmp", ".wqd", made);
    return fd < 0 ? std::string() : made;
}

}  // namespace

std::vector<std::string> DocumentTitles(const char* buffer, std::size_t size) {
    std::vector<std::string> titles;
    std::size_t i = 0;
    while (i < size && buffer[i]) {
        std::size_t end = i;
        while (end < size && buffer[end]) ++end;
        titles.emplace_back(buffer + i, end - i);
        i = end + 1;
    }
    return titles;
}

std::string AttachmentButtonText(std::size_t titles) {
    if (titles >= 2) {
        char text[64];
        std::snprintf(text, sizeof text, qrx::SJ(" 添付-%d").c_str(), int(titles - 1));
        return text;
    }
    return qrx::SJ(" 添付なし");
}

CZerivoDoc::~CZerivoDoc() {
    if (!DocTempPath.empty()) qrx::DeleteFileAt(DocTempPath);
    DocTempPath.clear();
}

bool CZerivoDoc::LoadCopy(const std::string& sourcePath, const std::string& shownName) {
    const std::string& shown = shownName.empty() ? sourcePath : shownName;
    int out = -1;
    DocTempPath = MakeTempCopyName(out);
    int err = errno;
    // Held from here to the close and reached by no name: what is served
    // is what every save, copy and mail reads, whatever another program
    // does in the temporary folder meanwhile.
    if (out >= 0 && !qrx::HoldFile(DocTempPath, out)) {
        err = errno;
        ::close(out);
        qrx::DeleteFileAt(DocTempPath);
        out = -1;
    }
    if (out < 0) {
        DocTempPath.clear();
        SayNoDocumentCopy(err);
        return false;
    }
    // Why the file could not be read, named as the user gave it.
    auto failure = [&](qrx::Failure f) {
        f.file = shown;
        return f;
    };
    const qrx::ReadRefusalWatch refusals;
    int in = qrx::FileOpen(sourcePath, qrx::kOpenRead);
    if (in < 0) {
        const qrx::Failure f = failure(qrx::FailureFor(sourcePath));
        ::close(out);
        // Another's link on the way: the file may well be there.
        SayDocumentFileUnreadable(f, refusals.TakeText());
        return false;
    }
    std::vector<char> block(kBlock);
    bool first = true, cabinet = false, ok = true;
    qrx::Failure readFailure;
    int writeErr = 0;
    for (;;) {
        long n = qrx::FileRead(in, block.data(), block.size());
        if (n < 0) {
            ok = false;
            readFailure = failure(qrx::FailureOf(sourcePath, errno));
        }
        if (n <= 0) break;
        if (first) {
            first = false;
            cabinet = n >= 4 && std::memcmp(block.data(), "MSCF", 4) == 0;
            if (n >= 2 && block[0] == 'V' && block[1] == 0x0B) {
                ViewOnlyDocument = true;
                block[0] = 'U';
            }
        }
        if (::write(out, block.data(), std::size_t(n)) != n) {
            ok = false;
            writeErr = errno;
            break;
        }
    }
    qrx::FileClose(in);
    if (::close(out) != 0) {
        if (ok) writeErr = errno;
        ok = false;
    }
    if (!ok) {
        // Read whole, the copy could not be written.
        if (readFailure)
            SayDocumentFileUnreadable(readFailure);
        else
            SayNoDocumentCopy(writeErr);
        return false;
    }
    // A cabinet that cannot be unpacked stays as it came; the engine says why it refuses it.
    if (cabinet) UnpackBaseWqd(DocTempPath.c_str());
    return true;
}

void CZerivoDoc::FillDialogBar() {
    if (CDocDialogBar* bar = LastDialogBar()) {
        bar->FillDocumentNames(OptionBuffer, sizeof OptionBuffer);
        bar->At(1013).visible = bar->At(1016).visible = true;
    }
}

void CZerivoDoc::ReadPageSize() {
    if (Qelto().GetPGSize) Qelto().GetPGSize(&pageWidth_, &pageHeight_);
}

bool CZerivoDoc::OnOpenDocument(const std::string& sourcePath, const std::string& shownName) {
    if (!LoadCopy(sourcePath, shownName)) return false;
    documentPath_ = sourcePath;
    // The engine opens the copy; what it says about the file names the user's.
    if (Qelto().CommandCall)
        Qelto().CommandCall(("SET_ShownFileName=" + (shownName.empty() ? sourcePath : shownName)).c_str());
    std::memset(OptionBuffer, 0, sizeof OptionBuffer);
    std::memcpy(OptionBuffer, HostOptionText.data(), qrx::SafeCutLength(HostOptionText, sizeof OptionBuffer - 1));
    openResult_ = Qelto().OpenDoc(ProgramInstance, DocTempPath.c_str(), OptionBuffer, ViewOnlyDocument ? 1 : 0);
    // A package the reader refused has said why; an empty page that takes
    // no command would follow it.
    if (openResult_ < 0) return false;
    ReeditableDocument = openResult_ == 1000;
    if (ReeditableDocument && TheMainFrame()) TheMainFrame()->ShowReeditBar();
    ProcessWebClip(HostFrameWindow);
    ReadPageSize();
    FillDialogBar();

    std::vector<char> info(kServerInfoSize + 1, '\0');
    Qelto().GetSvrInfo(info.data());
    info[kServerInfoSize] = '\0';
    CParamList list;
    list.Parse(info.data());
    if ((Qelto().ChkBtn(kOpeLogCode) & 1) == 0 && list.GetValue("PRGMODE") != "TRANSF") StartOpeLog();
    AppendOpeLog(qrx::SJ("▼▼▼プログラム開始▼▼▼"));
    CopyOpeLogBefore(DocTempPath);
    AppendOpeLogServerInfo(info.data());
    NotifyVersionAtOpen(HostFrameWindow, list);
    return true;
}

bool CZerivoDoc::OnSaveDocument(const std::string& path) {
    std::vector<char> name(path.begin(), path.end());
    name.resize(std::max<std::size_t>(name.size() + 1, 260), '\0');
    Qelto().MakeFile(name.data(), 1);
    return true;
}
