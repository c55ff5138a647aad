// The macro interpreter over arbitrary text, and the calculation output
// reader over an arbitrary output file. Input: the macro text, a NUL, the
// bytes of "ZUCULC.OUT". Everything that would leave the process (the
// desktop's opener, the CSV download library, the host) answers from here.
#include <string>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/extdata/macro/macro_interpreter.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

namespace {

Tkdats& Items() {
    static Tkdats items(0, 0, 5);
    return items;
}

void ResetItems() {
    Tkdats& t = Items();
    t.items.clear();
    for (const char* name : {"A", "B", "//PARA", "EVT_ONUP"}) {
        Tkdat k;
        k.name = name;
        k.content = "v";
        k.initial = "i";
        t.items.push_back(k);
    }
    Tkdat table;
    table.name = "T";
    table.flags = ITEM_TABLE;
    Tarry col;
    col.name = "C";
    col.cells.Add("=1");
    col.cells.Add("x");
    col.initials.Add("i");
    table.table.columns.push_back(col);
    table.table.order.push_back(0);
    t.items.push_back(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    static bool set = false;
    if (!set) {
        set = true;
        SetDesktopOpenerForTest([](const std::string&) { return true; });
        SetGetCsvForTest([](int, int, const char*, const char*, const char*, const char*) { return 0; });
        SetMacroRunner(&InterpretMacro);
        GetHostCallbacks() = HostCallbacks{};
        GetMacroViewerOps().items = [] { return &Items(); };
        GetMacroViewerOps().selectItemByName = [](qrx::Hwnd, const std::string&, int) { return true; };
    }
    ResetItems();
    CreateSessionTempFolder();
    const std::string_view input = qrxfuzz::Bytes(data, size);
    const size_t nul = input.find('\0');
    const std::string macro(input.substr(0, nul));
    InterpretMacro(1, macro.c_str());
    if (nul != std::string_view::npos) {
        qrxfuzz::WriteInput(CalcExchangePath("ZUCULC.OUT"), input.substr(nul + 1));
        std::string para;
        ReadCalcOutput(Items(), para);
        RunReturnWords(1, para);
    }
    RemoveSessionTempFolder();
    return 0;
}
