#pragma once
// The engine library, loaded by name and bound entry point by entry point.
#include <string>

#include "platform/dynlib.h"

class EngineBinding {
public:
    ~EngineBinding();
    // Loads "QRXWIN.DLL" and binds the entry points; on failure the error
    // text (CP932) says which step failed.
    bool Load(std::string* error);
    int Start();
    int End();

private:
    qrx::LibraryHandle lib_ = nullptr;
    int (*start_)() = nullptr;
    int (*end_)() = nullptr;
};
