/* A photo driver for the tests, in place of the photo store's library.
 * It serves the records of a data file whose Linux path is in
 * QRX_PHOTO_DRIVER_DATA: one record a line, names and values separated by
 * TAB bytes (each name and value goes to the engine followed by 0x01). A
 * line "LONG" is a record that fills the whole buffer without an end.
 * Every call is written as one line to the file QRX_PHOTO_DRIVER_LOG.
 * PXD_GetData answers the record of the line with that number (from 1). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define RECORD 4000

static FILE* data;
static int started;

static void Log(const char* fmt, const char* a, int n) {
    const char* path = getenv("QRX_PHOTO_DRIVER_LOG");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fprintf(f, fmt, a ? a : "", n);
    fputc('\n', f);
    fclose(f);
}

static int Fill(const char* line, char* buffer) {
    size_t n = 0;
    if (strncmp(line, "LONG", 4) == 0) {
        for (int i = 0; i < RECORD; ++i) buffer[i] = (i % 2) ? 0x01 : (char)('a' + (i / 2) % 26);
        return 0;
    }
    for (const char* p = line; *p && *p != '\n' && n + 2 < RECORD; ++p) buffer[n++] = *p == '\t' ? 0x01 : *p;
    buffer[n++] = 0x01;
    buffer[n] = '\0';
    return 0;
}

EXPORT int PXD_test(void) { return 0; }

EXPORT int PXD_Start(const char* site) {
    Log("Start %s", site, 0);
    started = getenv("QRX_PHOTO_DRIVER_DATA") != NULL;
    return started ? 0 : 1;
}

EXPORT int PXD_OpenAry(int mode, const char* a, const char* b, const char* c) {
    char text[1024];
    snprintf(text, sizeof text, "%s,%s,%s", a, b, c);
    Log("OpenAry %s %d", text, mode);
    data = fopen(getenv("QRX_PHOTO_DRIVER_DATA"), "r");
    return data ? 0 : 1;
}

EXPORT int PXD_GetAry(char* buffer) {
    char line[8192];
    if (!data || !fgets(line, sizeof line, data)) return 1;
    Log("GetAry%s", "", 0);
    return Fill(line, buffer);
}

EXPORT int PXD_CloseAry(void) {
    Log("CloseAry%s", "", 0);
    if (data) fclose(data);
    data = NULL;
    return 0;
}

EXPORT int PXD_End(void) {
    Log("End%s", "", 0);
    return 0;
}

EXPORT int PXD_Select(unsigned long window, const char* text, int a, int b) {
    char t[1024];
    snprintf(t, sizeof t, "%s %d", text, a);
    Log("Select %s %d", t, b);
    (void)window;
    return strcmp(text, "ng") == 0 ? 1 : 0;
}

EXPORT int PXD_GetData(int number, char* buffer) {
    char line[8192];
    int n = 0, rc = 1;
    FILE* f = fopen(getenv("QRX_PHOTO_DRIVER_DATA"), "r");
    Log("GetData%s %d", "", number);
    while (f && fgets(line, sizeof line, f))
        if (++n == number) {
            rc = Fill(line, buffer);
            break;
        }
    if (f) fclose(f);
    return rc;
}
