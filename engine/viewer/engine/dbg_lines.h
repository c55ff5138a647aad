#pragma once
// The debug-log lines of the entry points: a start line, one line per
// argument ("name:value") and an end line.
#include <cstdint>

void DbgLine(const char* text);
void DbgArg(const char* name, const char* value);  // a null text shows as "(null)"
void DbgArgInt(const char* name, long long value);
void DbgArgHex(const char* name, std::uintptr_t value);
// printf-style line, cut at 1023 bytes.
void DbgLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));
