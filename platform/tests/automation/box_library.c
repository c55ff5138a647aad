/* A stand-in for the filing program's registration library, for tests
 * only: BoxIn writes the record it was given, one field a line, into the
 * file QRX_TEST_BOX_LOG ("(null)" for a null field, the stamps as bytes). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static void Text(FILE *f, const void *p) { fprintf(f, "%s\n", p ? (const char *)p : "(null)"); }

static void Stamp(FILE *f, const void *p) {
    const uint8_t *b = (const uint8_t *)p;
    if (!b) {
        fputs("(null)\n", f);
        return;
    }
    fprintf(f, "%u-%u-%u %u:%u:%u\n", (unsigned)(b[0] | (b[1] << 8)), b[2], b[3], b[4], b[5], b[6]);
}

EXPORT int BoxIn(uintptr_t owner, const void *const *record, char *buffer1, char *buffer2) {
    const char *path = getenv("QRX_TEST_BOX_LOG");
    if (!path) return 0;
    FILE *f = fopen(path, "w");
    if (!f) return 0;
    fprintf(f, "owner %lu buffers '%s' '%s'\n", (unsigned long)owner, buffer1, buffer2);
    for (int i = 0; i < 19; ++i) {
        if (i == 1 || i == 4)
            Stamp(f, record[i]);
        else if (i == 7 || i == 8)
            fprintf(f, "%s\n", record[i] ? "set" : "0");
        else
            Text(f, record[i]);
    }
    fclose(f);
    return 0;
}
