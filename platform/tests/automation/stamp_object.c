/* A stand-in for the electronic-seal product's object, for tests only. It
 * answers the members the engine uses from environment variables
 * (QRX_TEST_STAMP_<member>; the two dialogs answer true unless set to "0")
 * and appends every call to the file QRX_TEST_STAMP_LOG. A member named in
 * QRX_TEST_STAMP_FAIL fails with the text "stamp failure". Each load appends
 * a line to the file QRX_TEST_STAMP_LOADED: a library that must not be
 * loaded is seen not to be. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/automation/automation_abi.h"

#define EXPORT __attribute__((visibility("default")))

static const char *Setting(const char *member) {
    char name[128];
    snprintf(name, sizeof name, "QRX_TEST_STAMP_%s", member);
    return getenv(name);
}

static void Log(const char *member, const QrxAutoArg *args, int argc) {
    const char *path = getenv("QRX_TEST_STAMP_LOG");
    if (!path) return;
    FILE *f = fopen(path, "a");
    if (!f) return;
    fputs(member, f);
    for (int i = 0; i < argc; ++i) {
        if (args[i].type == QRX_AUTO_TEXT)
            fprintf(f, " %s", args[i].text ? args[i].text : "");
        else
            fprintf(f, " %d", (int)args[i].value);
    }
    fputc('\n', f);
    fclose(f);
}

__attribute__((constructor)) static void Loaded(void) {
    const char *path = getenv("QRX_TEST_STAMP_LOADED");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fputs("loaded\n", f);
    fclose(f);
}

static const char *const kNumbers[] = {"FileCID", "ImpressCount", "ImpressID", "StampCID", "UserCID"};
static const char *const kTexts[] = {"StampSerialNumber", "UserName",      "GroupNamePath",
                                     "UserLastName",      "UserFirstName", "UserMiddleName"};

static int g_objects;

EXPORT void *qrx_auto_create(void) {
    if (getenv("QRX_TEST_STAMP_NO_OBJECT")) return NULL;
    ++g_objects;
    return &g_objects;
}

EXPORT void qrx_auto_release(void *object) {
    (void)object;
    Log("(released)", NULL, 0);
}

EXPORT int qrx_auto_invoke(void *object, const char *member, const QrxAutoArg *args, int argc, QrxAutoResult *result,
                           char *error, int errorSize) {
    (void)object;
    Log(member, args, argc);
    const char *fail = getenv("QRX_TEST_STAMP_FAIL");
    if (fail && strcmp(fail, member) == 0) {
        snprintf(error, (size_t)errorSize, "stamp failure");
        return QRX_AUTO_FAILED;
    }
    if (strcmp(member, "UserDialog") == 0 || strcmp(member, "StampFaceDialog") == 0) {
        const char *v = Setting(member);
        result->type = QRX_AUTO_BOOL;
        result->value = (v && strcmp(v, "0") == 0) ? 0 : -1;
        return QRX_AUTO_OK;
    }
    if (strcmp(member, "Copy") == 0 || strcmp(member, "Quit") == 0) {
        result->type = QRX_AUTO_EMPTY;
        return QRX_AUTO_OK;
    }
    for (size_t i = 0; i < sizeof kNumbers / sizeof *kNumbers; ++i)
        if (strcmp(member, kNumbers[i]) == 0) {
            const char *v = Setting(member);
            result->type = QRX_AUTO_I4;
            result->value = v ? (int32_t)strtol(v, NULL, 0) : 0;
            return QRX_AUTO_OK;
        }
    for (size_t i = 0; i < sizeof kTexts / sizeof *kTexts; ++i)
        if (strcmp(member, kTexts[i]) == 0) {
            const char *v = Setting(member);
            result->type = QRX_AUTO_TEXT;
            snprintf(result->text, sizeof result->text, "%s", v ? v : "");
            return QRX_AUTO_OK;
        }
    return QRX_AUTO_UNKNOWN_MEMBER;
}
