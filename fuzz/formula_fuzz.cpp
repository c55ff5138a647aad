// The formula evaluator over arbitrary text.
#include <string>

#include "engine/common/formula/formula.h"
#include "fuzz/fuzz_env.h"

// The whole input is formula text, with no selector byte, so an empty input is evaluated too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string result;
    EvaluateFormula(qrxfuzz::Bytes(data, size), result);
    std::string tokens;
    DumpTokens(tokens);
    return 0;
}
