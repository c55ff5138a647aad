// Texts of the document server: a server information or reply text parsed
// into its name=value list and read back by the names it holds, the reply
// look-up by name, the address checks that decide what gets opened, the
// file name an address gives, and a proxy's offered authentication scheme.
#include <string>
#include <string_view>

#include "fuzz/fuzz_env.h"
#include "host/doc/save_copy.h"
#include "host/net/param_list.h"
#include "platform/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = qrxfuzz::Bytes(data, size);
    CParamList list;
    list.Parse(text);
    std::string query = list.ToQuery();
    std::string value;
    size_t seen = 0;
    for (const auto& entry : list.Entries()) {
        if (++seen > 16) break;
        list.GetValue(entry.name, value);
        GetReplyValue(text, entry.name, value);
        IsWebAddress(entry.value);
        AppendQueryTo(entry.value, query);
    }
    for (const char* name : {"SID", "WQD_RCV", "RURL", "RURL_FRAME", "RESULT", ""}) {
        GetReplyValue(text, name, value);
        list.Take(name);
    }
    list.RemoveStarred();
    // The form is a request body: appending to it must keep every byte encoded.
    std::string form;
    AppendFormField(form, text, text);
    if (form.find_first_of(" \r\n\0", 0, 4) != std::string::npos) __builtin_trap();
    // A name from an address is one plain name, never a path.
    const std::string name = FileNameOfAddress(text);
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") __builtin_trap();
    const unsigned scheme = qrx::HttpAuthOffer(text);
    if (scheme & (scheme - 1)) __builtin_trap();
    return 0;
}
