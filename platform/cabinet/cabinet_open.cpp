#include "platform/cabinet/cabinet.h"
#include "platform/facility.h"

namespace qrx {

// Without the reader's library no file is a cabinet one can read; the
// person was told why.
bool IsCabinetFile(std::string_view winPath) {
    const CabinetFacility* cab = CabinetLibrary();
    return cab && cab->isCabinet(winPath);
}

bool CopyCabinet(std::string_view winPath, const std::function<int(const CabMember&)>& copyFile,
                 const std::function<bool(const CabMember&, int fd)>& closeFile) {
    const CabinetFacility* cab = CabinetLibrary();
    return cab && cab->copy(winPath, copyFile, closeFile);
}

}  // namespace qrx
