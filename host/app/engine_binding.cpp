#include "host/app/engine_binding.h"

#include "platform/cp932.h"

EngineBinding::~EngineBinding() {
    if (lib_) qrx::FreeLibraryHandle(lib_);
}

bool EngineBinding::Load(std::string* error) {
    lib_ = qrx::LoadLibraryByName("QRXWIN.DLL");
    if (!lib_) {
        if (error) *error = qrx::SJ("[QRXWIN.DLL] がロード出来ません。");
        return false;
    }
    start_ = reinterpret_cast<int (*)()>(qrx::GetProcAddressByName(lib_, "QeltoStart"));
    end_ = reinterpret_cast<int (*)()>(qrx::GetProcAddressByName(lib_, "QeltoEnd"));
    if (!start_ || !end_) {
        if (error) *error = qrx::SJ("[QRXWIN.DLL] が正しくロード出来ませんでした。");
        return false;
    }
    return true;
}

int EngineBinding::Start() { return start_ ? start_() : -1; }
int EngineBinding::End() { return end_ ? end_() : -1; }
