#include "platform/facility.h"
#include "platform/mdb/mdb_database.h"

namespace qrx {

std::unique_ptr<MdbDatabase> OpenMdbDatabase(std::string_view winPath, std::string& error) {
    if (const MdbFacility* mdb = MdbLibrary()) return mdb->open(winPath, error);
    error = "no Access reader";  // the person was told why
    return nullptr;
}

}  // namespace qrx
