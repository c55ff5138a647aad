/* The plain C interface an automation object library exports. An outside
 * product registers its library under its ProgID (registry, classes root:
 * "<ProgID>\InprocServer32", default value = the library's path); callers
 * reach its members by name only, as late binding does. */
#ifndef QRX_AUTOMATION_ABI_H
#define QRX_AUTOMATION_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { QRX_AUTO_EMPTY = 0, QRX_AUTO_BOOL = 1, QRX_AUTO_I4 = 2, QRX_AUTO_TEXT = 3 };

/* Results of qrx_auto_invoke. */
enum { QRX_AUTO_OK = 0, QRX_AUTO_UNKNOWN_MEMBER = 1, QRX_AUTO_FAILED = 2 };

typedef struct {
    int type;
    int32_t value;    /* BOOL: 0 false, -1 true; I4: the number */
    const char *text; /* TEXT: UTF-8 */
} QrxAutoArg;

enum { QRX_AUTO_TEXT_MAX = 4096 };

typedef struct {
    int type;
    int32_t value;
    char text[QRX_AUTO_TEXT_MAX]; /* TEXT: UTF-8, NUL-terminated */
} QrxAutoResult;

/* Exported names. */
typedef void *(*QrxAutoCreateFn)(void);
typedef void (*QrxAutoReleaseFn)(void *object);
/* member: the member's name; args: argc arguments; error: a text of the
 * object's own when the call fails (errorSize bytes with its NUL). */
typedef int (*QrxAutoInvokeFn)(void *object, const char *member, const QrxAutoArg *args, int argc,
                               QrxAutoResult *result, char *error, int errorSize);

#define QRX_AUTO_CREATE_NAME "qrx_auto_create"
#define QRX_AUTO_RELEASE_NAME "qrx_auto_release"
#define QRX_AUTO_INVOKE_NAME "qrx_auto_invoke"

#ifdef __cplusplus
}
#endif

#endif
