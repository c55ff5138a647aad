#include "engine/viewer/engine/package_ops.h"

#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "engine/viewer/view/page_view.h"

namespace {

// The package rewritten with the current values; the field links follow
// the form's pages, which writing moves about.
int Rewrite(TGWinMain& view, const char* file, bool withLayers, bool stampSend) {
    GFILE_DATA* data = withLayers ? view.DataDoc : nullptr;
    GFILE_DATA* form = withLayers ? view.FormDoc : nullptr;
    int written = AppendTxtToFile(CurrentPackagePath(), file, DocumentItems(), data, form, stampSend);
    if (view.FormDoc && view.FormDoc->IsChanged() && view.DataDoc) view.BuildFieldLinks(view.DataDoc->GetCurrentPage());
    return written ? 0 : -1;
}

int PlainCopy(const char* file) { return CopyFileKeepTime(file, CurrentPackagePath()) == 0 ? 0 : -1; }

int CopyWithSeals(const char* file) { return CopyPackageWithStampList(CurrentPackagePath(), file) ? 0 : -1; }

}  // namespace

int MakeDocumentFile(TGWinMain& view, const char* file, int mode) {
    if (!file || !*file) return -1;
    const PackageState& pkg = Package();
    if (mode == 1) {
        if (pkg.EditingAllowed) return Rewrite(view, file, true, false);
        if (!pkg.MailHeaderPresent) return PlainCopy(file);
        return CopyWithSeals(file);
    }
    if (pkg.DataOnlyMode) return Rewrite(view, file, false, false);
    return Rewrite(view, file, true, false);
}

int SaveDocumentToFile(TGWinMain& view, const char* file) {
    if (!file || !*file) return -1;
    const PackageState& pkg = Package();
    if (!pkg.EditingAllowed) {
        if (!pkg.MailHeaderPresent) return PlainCopy(file);
        if (!GetEngineState().electronicSeal) return CopyWithSeals(file);
        return Rewrite(view, file, true, false);
    }
    return Rewrite(view, file, true, true);
}
