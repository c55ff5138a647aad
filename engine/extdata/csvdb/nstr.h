#pragma once
// A text with a signed number: the entry-to-column links and the search
// conditions of the external-database import and the table database.
#include <cstdint>
#include <string>
#include <vector>

struct Nstr {
    std::string text;
    int32_t number = -1;
};

using Nstrs = std::vector<Nstr>;
