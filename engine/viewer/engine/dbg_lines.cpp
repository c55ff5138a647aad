/*
 * Formats trace lines and hands them to the debug log; the helpers that build a text ask
 * IsDbgLogOn first, so a switched-off log costs no formatting.
 */
#include "engine/viewer/engine/dbg_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/common/env/applog.h"

void DbgLine(const char* text) { WriteDbgLog(text); }

void DbgArg(const char* name, const char* value) {
    if (!IsDbgLogOn()) return;
    std::string line = name;
    line += ':';
    line += value ? value : "(null)";
    WriteDbgLog(line.c_str());
}

void DbgArgInt(const char* name, long long value) {
    if (!IsDbgLogOn()) return;
    DbgLinef("%s:%lld", name, value);
}

void DbgArgHex(const char* name, std::uintptr_t value) {
    if (!IsDbgLogOn()) return;
    // The cast fits %llX whatever the width of uintptr_t; 0x1A shows as 0000001A, and wider values
    // keep all digits.
    DbgLinef("%s:%08llX", name, static_cast<unsigned long long>(value));
}

void DbgLinef(const char* format, ...) {
    if (!IsDbgLogOn()) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    WriteDbgLog(text);
}
