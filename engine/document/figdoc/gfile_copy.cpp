// Figure document copies: a whole document into a handle, into an archive
// member, over its own file or under a new path; single pages of archive
// members; pages moved out of their source; the appended-file table.
#include "engine/document/figdoc/gfile_copy.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile_hooks.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/figures/fig_env.h"
#include "platform/files.h"

namespace {

// Writes a figure document out as one file, pastes single pages out of archive members and gives
// pages of a source their own files. CopyFigureFile puts the changed page aside, collects all
// wanted pages in a work file, then hands that file to a handle or an archive member, or renames
// it over a path; after a rename the document is opened again from the result. The steps report
// through the shared FioError word, which has to be read before a later call can change it. Form
// archives are worked on with the archive kind switched for the time of the access.
void InvalidateWhole(qrx::Hwnd window) {
    InvalidateWindowRect(window, qrx::Rect{0, 0, INT_MAX / 2, INT_MAX / 2}, true);
}

}  // namespace

// The targets exclude each other: a handle of 1 or more wins over a member name, and a member name
// wins over a plain path. Handle 0 with no member and no path rewrites the document's own file.
// Copies to a handle or member leave the document open under its old name; the other two reopen it
// from the new file. Returns 0 or -1.
int CopyFigureFile(GFILE_DATA* doc, const char* path, const char* member, int handle, bool /*containerSource*/) {
    using namespace gfile_detail;
    if (!doc) return -1;
    enum class Case { ToHandle, ToMember, OverOwnFile, ToPath };
    const std::string target = path ? path : "";
    const std::string memberName = member ? member : "";
    const Case how = handle >= 1           ? Case::ToHandle
                     : !memberName.empty() ? Case::ToMember
                     : target.empty()      ? Case::OverOwnFile
                                           : Case::ToPath;
    // ResetPage below empties the lists in memory, so the index is kept to bring the same page
    // back afterwards.
    const int remembered = doc->current_;
    std::string output;
    bool pageReset = false;

    // Common way out for a failed copy. Create and write errors are blamed on the file being made,
    // others on the file being read. The work file is deleted and FioError is set last, so the
    // caller finds the word of the failure itself and not of the cleanup.
    auto fail = [&](int word) {
        std::string name;
        if (word & (FIO_CREATE_FAILED | FIO_WRITE_FAILED))
            name = !target.empty() ? target : doc->docName_;
        else
            name = how == Case::ToMember ? target : doc->docName_;
        FioShowError(doc->owner_, word, name.c_str());
        if (!output.empty()) qrx::DeleteFileAt(output);
        // A page that could not be put aside still holds its changes in memory.
        if (pageReset) doc->ReloadPage(remembered);
        InvalidateWhole(doc->owner_);
        FioError = word;
        return -1;
    };

    // Changes to the current page exist only in memory until this call, so it has to succeed
    // before ResetPage drops the lists.
    if (doc->SaveCurrentPage(false) != 0) return fail(FioError ? FioError : FIO_CREATE_FAILED);
    doc->ResetPage();
    pageReset = true;
    if (doc->pages_.empty()) doc->AppendEmptyEntries(1);
    int n = doc->GetPageCount();
    if (doc->ConvertSourcePages(n, false) != 0) return fail(FioError ? FioError : FIO_SHORT_READ);

    // The output is always a new file of its own: a work file in this
    // process's working folder, or one beside the file it is to replace, so
    // the document's source is read whole before anything takes its place.
    std::string outDir;
    switch (how) {
        case Case::ToHandle:
            outDir = WorkFolder();
            break;
        case Case::ToMember:
            outDir = WorkFolder();
            // A member does not store empty pages at the end: with five pages of which the last
            // two are empty, n becomes 3. Empty pages further forward stay, so page numbers do not
            // shift. With n at 0 no work file is made.
            n = doc->GetUsedPageCount();
            break;
        case Case::OverOwnFile:
            // Asked before a work file exists, so a refused target costs no writing.
            if (FioIsReadOnly(doc->docName_.c_str())) return fail(FioError);
            outDir = FolderOf(doc->docName_);
            break;
        case Case::ToPath:
            if (FioIsReadOnly(target.c_str())) return fail(FioError);
            outDir = FolderOf(target);
            break;
    }

    if (n > 0) {
        int out = CreateUniqueFile(outDir, "KFW", "TMP", output);
        if (out < 0) return fail(FioError ? FioError : FIO_CREATE_FAILED);
        // The offsets of pages still in the source refer to the document's
        // own source, whatever the target is and whether or not the caller
        // asked for the container: reading them anywhere else copies
        // unrelated bytes.
        bool anyInSource = false;
        for (int i = 0; i < n; ++i) anyInSource |= doc->pages_[size_t(i)].InSource();
        const bool formKind = doc->mode_ == GFILE_DATA::MODE_ARCHIVE_FORM;
        if (formKind) SelectArchiveKind(ARCHIVE_KIND_FORM);
        const int source = anyInSource ? doc->OpenSource() : -1;
        if (formKind) RestoreArchiveKind();
        // Success is judged by FioError alone, so a word left from an earlier call would make a
        // good copy look failed.
        FioError = 0;
        doc->WritePages(out, source, 0, n);
        FioCloseTracked(out);
        // Taken after the close, whose own failure counts as a failed write, and before
        // CloseSource, which could change the word.
        const int word = FioError;
        doc->CloseSource(source);
        if (word) return fail(word);
    }

    switch (how) {
        case Case::ToMember: {
            int rc = 0;
            if (n == 0) {
                // Nothing worth keeping: the member goes (when there is one).
                if (ArchiveHasMember(target.c_str(), memberName.c_str()))
                    rc = ArchiveStoreMember(target.c_str(), memberName.c_str(), nullptr, nullptr);
                if (rc < 0) FioShowError(doc->owner_, -rc, target.c_str());
            } else {
                rc = ArchiveStoreMember(target.c_str(), memberName.c_str(), output.c_str(), nullptr);
                if (rc < 0) {
                    const int word = -rc;
                    // Create and write errors concern the archive; any other word concerns the
                    // work file that was to be read into it.
                    const std::string& name = (word & (FIO_CREATE_FAILED | FIO_WRITE_FAILED)) ? target : output;
                    FioShowError(doc->owner_, word, name.c_str());
                }
                qrx::DeleteFileAt(output);
            }
            // This way out skips the reopening below: the document keeps its pages and only needs
            // its current one back in memory.
            doc->ReloadPage(remembered);
            InvalidateWhole(doc->owner_);
            return rc < 0 ? -1 : 0;
        }
        case Case::ToHandle: {
            int h = FioOpenRead(output.c_str());
            FioError = 0;
            if (h >= 0) {
                CopyFileRange(h, handle, 0, 0);
                FioClose(h);
            } else {
                FioError = FIO_SHORT_READ;
            }
            const int word = FioError;
            if (word) return fail(word);
            qrx::DeleteFileAt(output);
            // The document stays as it was, its changed pages included.
            doc->ReloadPage(remembered);
            return 0;
        }
        case Case::OverOwnFile:
            // On failure the rename leaves both files as they were, and fail then removes the work
            // file, so the old document survives.
            if (!ReplaceWith(output, doc->docName_)) return fail(FIO_CREATE_FAILED);
            break;
        case Case::ToPath:
            if (!ReplaceWith(output, target)) return fail(FIO_CREATE_FAILED);
            // The new name is taken only after the rename has worked; until then an error still
            // finds the document under its old one.
            doc->docName_ = target;
            if (doc->oleDoc_ && GetFigureDocHooks().renameClientDoc)
                GetFigureDocHooks().renameClientDoc(doc->oleDoc_, target);
            break;
    }
    // The page files are needed until the new file is in place. From here the table is empty, and
    // Open has to fill it again from what was written.
    doc->DeleteTempPages();
    doc->state_ = 0;
    doc->current_ = remembered;
    // With no current page the remembered index is -1, and the document opens at page 0.
    if (doc->Open(doc->docName_.c_str(), std::max(remembered, 0), nullptr, nullptr, false) != 0) {
        // The file is written whole but could not be read back. The empty
        // document shown instead must not carry its name: a later save
        // would write it over the file.
        const std::string saved = doc->docName_;
        const size_t dot = saved.rfind('.');
        const size_t slash = saved.find_last_of("\\/");
        // A dot counts only behind the last separator: "C:\a.b\plan" has its dot at 4 and its
        // separator at 6, hence no extension.
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        doc->NewDocument(hasExt ? saved.substr(dot).c_str() : nullptr, 0);
        FioShowError(doc->owner_, FIO_READ_FAILED, saved.c_str());
        InvalidateWhole(doc->owner_);
        return -1;
    }
    InvalidateWhole(doc->owner_);
    return 0;
}

// ---- single pages and sources ---------------------------------------------

int GFILE_DATA::ReadPageFrom(int index, const char* archive, const char* member) {
    // Pastes list 1 of one page of another document into the current page, whose title and
    // settings stay. The other document's version stands in version_ only during the read; finish
    // puts the own one back on each return.
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_FORM);
    const int savedVersion = version_;
    int h = -1;
    auto finish = [&](int rc) {
        version_ = savedVersion;
        if (h >= 0) FioClose(h);
        SelectArchiveKind(ARCHIVE_KIND_ENTRY);
        return rc;
    };
    int memberSize = 0;
    const int found = ArchiveFindMember(archive, member, &memberSize);
    if (found <= 0) return finish(-1);
    int64_t base;
    if (found == ARCHIVE_IN_SPLIT_FILE) {
        base = kSplitHeaderSize;
        h = FioOpenRead(ArchiveSplitFilePath());
    } else {
        base = found;
        h = ArchiveOpen(archive);
    }
    if (h < 0) return finish(-1);
    int64_t avail = FioFileSize(h) - base;
    // The member may end long before the archive does. With a file of 10000 bytes, base 4000 and
    // member size 2500, avail drops from 6000 to 2500, so the directory is not checked against
    // bytes of other members.
    if (memberSize >= 0 && memberSize < avail) avail = memberSize;
    if (avail <= 0 || FioSeek(h, base, SEEK_SET) != base) return finish(FailRead("member size", long(avail)));
    gfile_detail::DirectoryResult dir;
    {
        RecordReader in(h);
        dir = gfile_detail::ReadDirectory(in, base, avail, false);
    }
    // A figure document with a bad table is reported with its reason; a member that is something
    // else just gives -1.
    if (!dir.ok) return finish(dir.damaged ? FailRead(dir.what, dir.value) : -1);
    if (index < 0 || index >= int(dir.pages.size())) return finish(-1);
    version_ = dir.version;
    FigureStreamVersion = dir.version;
    const GPAGE_TBL& e = dir.pages[size_t(index)];
    if (e.damaged) return finish(FailRead("damaged page entry", index));
    return finish(ReadPageBytes(h, e.offset, e.size, true));
}

int GFILE_DATA::DetachPagesFromSource() {
    // Copies each page still in the source into a page file of its own. Entries change one by one,
    // so after a failure the finished ones use their new files and the rest still point into the
    // source.
    const bool formKind = mode_ == MODE_ARCHIVE_FORM;
    if (formKind) SelectArchiveKind(ARCHIVE_KIND_FORM);
    const int source = OpenSource();
    auto finish = [&](int rc) {
        CloseSource(source);
        if (formKind) SelectArchiveKind(ARCHIVE_KIND_ENTRY);
        return rc;
    };
    if (source < 0) return finish(0);
    for (GPAGE_TBL& e : pages_) {
        if (!e.InSource()) continue;
        if (e.size == 0) {
            e.offset = 0;  // an empty page needs no file
            continue;
        }
        std::string name;
        int h = CreatePageFile(formKind ? "CFY" : "CFP", name);
        if (h < 0) return finish(-1);
        CopyFileRange(source, h, e.offset, e.size);
        FioCloseTracked(h);
        if (FioError) {
            // The entry keeps its source until its copy is whole.
            qrx::DeleteFileAt(name);
            return finish(-1);
        }
        e.tempName = std::move(name);
        e.offset = 0;
    }
    return finish(0);
}

int GFILE_DATA::WriteAppendedFiles(int handle) {
    const auto& writer = GetFigureDocHooks().appendReferencedPicture;
    // Entries go straight to the handle, so the buffering RecordWriter is created only after the
    // last of them. The closing zero word is written even when there are no names or no hook.
    for (const std::string& name : appendedNames_)
        if (writer) writer(handle, name);
    RecordWriter out(handle);
    out.I16(0);
    out.Flush();
    appendedNames_.clear();
    return FioError ? -1 : 0;
}

// ---- free operations -------------------------------------------------------

int ReadFigureFilePageSize(int handle, GPageSize& out) {
    // The document may start anywhere in the file: the current position of the handle is taken as
    // its header.
    const int64_t base = FioTell(handle);
    const int64_t size = FioFileSize(handle);
    if (base < 0 || size <= base) return -1;
    gfile_detail::DirectoryResult dir;
    {
        RecordReader in(handle);
        dir = gfile_detail::ReadDirectory(in, base, size - base, false);
    }
    if (!dir.ok || dir.pages.empty()) return -1;
    const GPAGE_TBL& first = dir.pages.front();
    std::string bytes;
    if (!gfile_detail::ReadExact(handle, first.offset, first.size, bytes)) return -1;
    RecordReader in(bytes);
    // In this version a date of four bytes and the title precede the settings. A title length of 5
    // puts them at 4 + 2 + 5 = 11; in other versions they are read from byte 0.
    if (dir.version == kFigureFileVersion) {
        in.Skip(4);
        const int16_t len = in.I16();
        if (len < 0) return -1;
        in.Skip(size_t(len));
    }
    out.paper = in.I16();
    out.orientation = in.I16();
    out.width = in.I16();
    out.height = in.I16();
    // A record that is too short shows up only here, after out has been written, so its values
    // count only when the result is not -1.
    return in.ok() ? int(dir.pages.size()) : -1;
}

bool IsArchiveMemberOfKind(const char* archive, const char* member, int kind) {
    if (kind != 0) SelectArchiveKind(kind);
    const bool r = ArchiveHasMember(archive, member);
    if (kind != 0) RestoreArchiveKind();
    return r;
}

int RemoveArchiveMemberOfKind(const char* archive, const char* member, int kind) {
    if (kind != 0) SelectArchiveKind(kind);
    // A null file name asks for removal, as in CopyFigureFile for a document without used pages; a
    // negative result is a negated FIO word.
    const int r = ArchiveStoreMember(archive, member, nullptr, nullptr);
    if (kind != 0) RestoreArchiveKind();
    return r;
}
