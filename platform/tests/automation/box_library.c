/* A stand-in for the filing program's registration library, for tests
 * only: BoxIn writes the record it was given, one field a line, into the
 * file QRX_TEST_BOX_LOG ("(null)" for a null field, the stamps as bytes);
 * BoxIn2 adds the list name and the item pairs. Built with
 * QRX_BOX_WITHOUT_LIST it is an older library that has no BoxIn2. Each
 * load appends a line to the file QRX_TEST_BOX_LOADED. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

__attribute__((constructor)) static void Loaded(void) {
    const char *path = getenv("QRX_TEST_BOX_LOADED");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fputs("loaded\n", f);
    fclose(f);
}

static void Text(FILE *f, const void *p) { fprintf(f, "%s\n", p ? (const char *)p : "(null)"); }

static void Stamp(FILE *f, const void *p) {
    const uint8_t *b = (const uint8_t *)p;
    if (!b) {
        fputs("(null)\n", f);
        return;
    }
    fprintf(f, "%u-%u-%u %u:%u:%u\n", (unsigned)(b[0] | (b[1] << 8)), b[2], b[3], b[4], b[5], b[6]);
}

static void Record(FILE *f, uintptr_t owner, const void *const *record, const char *buffer1, const char *buffer2) {
    fprintf(f, "owner %lu buffers '%s' '%s'\n", (unsigned long)owner, buffer1, buffer2);
    for (int i = 0; i < 19; ++i) {
        if (i == 1 || i == 4)
            Stamp(f, record[i]);
        else if (i == 7 || i == 8)
            fprintf(f, "%s\n", record[i] ? "set" : "0");
        else
            Text(f, record[i]);
    }
}

EXPORT int BoxIn(uintptr_t owner, const void *const *record, char *buffer1, char *buffer2) {
    const char *path = getenv("QRX_TEST_BOX_LOG");
    if (!path) return 0;
    FILE *f = fopen(path, "w");
    if (!f) return 0;
    Record(f, owner, record, buffer1, buffer2);
    fclose(f);
    return 0;
}

#ifndef QRX_BOX_WITHOUT_LIST
/* As BoxIn, then "list <name>" and "<name>=<content>" for every pair up to
 * the one with a null name, then "end". */
EXPORT int BoxIn2(uintptr_t owner, const void *const *record, char *buffer1, char *buffer2, const char *listName,
                  const char *const *items) {
    const char *path = getenv("QRX_TEST_BOX_LOG");
    if (!path) return 0;
    FILE *f = fopen(path, "w");
    if (!f) return 0;
    Record(f, owner, record, buffer1, buffer2);
    fprintf(f, "list %s\n", listName ? listName : "(null)");
    for (int i = 0; items && items[2 * i]; ++i) fprintf(f, "%s=%s\n", items[2 * i], items[2 * i + 1]);
    fputs("end\n", f);
    fclose(f);
    return 0;
}
#endif
